/*
 * Wraps the app model in the two tour targets that the automation drives. Each target keeps the
 * model it was made for and, through live(), acts on it only while it is still AppModel::shared().
 * After the app's model is replaced, phase() reports other, failedMessage() is empty and
 * showPage() does nothing. The plan target takes the ready phase's session the first time phase()
 * sees ready and keeps it, so later selections, moves and refreshes reach that session even if the
 * model's phase changes. Pictures are taken of windows found by title.
 */
#include "Harrowvellin/TourTargets.hpp"

#include "Harrowvellin/AutomationQt.hpp"
#include "Harrowvellin/views/ModelWindows.hpp"
#include "core/app/AppModel.hpp"
#include "core/app/PlanSession.hpp"

namespace hvl::automation {

namespace {

// The model the target was made for, as long as it is still the app's model.
AppModel* live(AppModel* model) { return AppModel::shared() == model ? model : nullptr; }

class ModelPlanTour : public PlanTourTarget {
public:
    ModelPlanTour(AppModel& model, ports::Diagnostics& diag) : model_(&model), diag_(&diag) {}

    Phase phase() override {
        AppModel* m = live(model_);
        if (!m) return Phase::other;
        switch (m->planPhase().kind) {
            case AppModel::PlanPhase::Kind::ready:
                // The session is fetched once; if readySession gives null, this call reports other
                // and the next call tries again.
                if (!session_) session_ = ModelWindows::readySession(*m);
                return session_ ? Phase::ready : Phase::other;
            case AppModel::PlanPhase::Kind::failed: return Phase::failed;
            default: return Phase::other;
        }
    }
    std::string failedMessage() override {
        AppModel* m = live(model_);
        return m ? m->planPhase().message : std::string();
    }
    std::optional<std::vector<PickInfo>> currentOptions() override {
        // Until phase() has seen the ready phase, there is no session and so no options.
        if (!session_) return std::nullopt;
        return ModelWindows::pickInfos(session_->configurator());
    }
    void select(const std::string& optionId) override {
        if (session_) session_->configurator().select(optionId);
    }
    void next() override { move([](Configurator& c) { c.next(); }); }
    void skip() override { move([](Configurator& c) { c.skip(); }); }
    void refresh() override {
        if (session_) session_->refresh();
    }
    void photograph(const std::string& path) override { snapshotWindow(kPlanTitle, path, *diag_); }

private:
    template <class Move>
    void move(Move&& f) {
        if (!session_) return;
        // An exception from next or skip is swallowed, so one failing step does not end the tour.
        try {
            f(session_->configurator());
        } catch (...) {
            // The tour goes on with the session as it is.
        }
    }

    AppModel* model_;
    ports::Diagnostics* diag_;
    std::shared_ptr<PlanSession> session_;
};

class ModelWelcomeTour : public WelcomeTourTarget {
public:
    ModelWelcomeTour(AppModel& model, ports::Diagnostics& diag) : model_(&model), diag_(&diag) {}
    void showPage(std::int64_t page) override {
        if (AppModel* m = live(model_)) {
            m->setWelcomePage(page);
            // The clock restarts after the page is set, so it counts from the page now shown.
            m->restartWelcomeClock();
        }
    }
    void photograph(const std::string& path) override { snapshotWindow(kWelcomeTitle, path, *diag_); }

private:
    AppModel* model_;
    ports::Diagnostics* diag_;
};

}  // namespace

// The target holds model and diag by pointer, so both must outlive it.
std::shared_ptr<PlanTourTarget> planTourTarget(AppModel& model, ports::Diagnostics& diag) {
    return std::make_shared<ModelPlanTour>(model, diag);
}

std::shared_ptr<WelcomeTourTarget> welcomeTourTarget(AppModel& model, ports::Diagnostics& diag) {
    return std::make_shared<ModelWelcomeTour>(model, diag);
}

}  // namespace hvl::automation
