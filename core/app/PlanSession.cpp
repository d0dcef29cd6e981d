/*
 * Holds a plan window's state and tells observers, field by field, as refresh recomputes it.
 * Observers are kept by token in a map and hear changes in registration order.
 */
#include "core/app/PlanSession.hpp"

namespace hvl {

PlanSession::PlanSession(std::unique_ptr<Configurator> configurator, SpecData spec)
    : configurator_(std::move(configurator)), spec_(std::move(spec)) {
    // No observer can exist yet, so this refresh only fills the state and sets revision to 1.
    refresh();
}

void PlanSession::refresh() {
    try {
        ladder_ = LadderData::of(configurator_->liveVerdict(), spec_);
    } catch (...) {
        ladder_.reset();
    }
    publish(Field::ladder);
    if (configurator_->isSummary()) {
        try {
            auto [headline, why] = configurator_->summaryHeadline();
            headline_ = std::move(headline);
            why_ = std::move(why);
            publish(Field::headline);
            publish(Field::why);
        } catch (...) {
        }
    }
    ++revision_;
    publish(Field::revision);
}

int PlanSession::observe(Observer observer) {
    const int token = ++nextObserver_;
    observers_[token] = std::move(observer);
    return token;
}

void PlanSession::unobserve(int token) { observers_.erase(token); }

void PlanSession::publish(Field field) {
    // The loop runs over a copy, so an observer may observe or unobserve during the call without
    // breaking it.
    const auto observers = observers_;
    for (const auto& [token, observer] : observers)
        if (observer) observer(field);
}

}  // namespace hvl
