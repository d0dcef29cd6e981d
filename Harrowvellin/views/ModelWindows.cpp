/*
 * Connects the share, statistics and plan windows to the shared AppModel. Free functions turn
 * model phases and data into each screen's Inputs. Small binding structs forward the view's user
 * actions to model calls. Bound and BoundPlan each own a binding and a ModelLink, so a window
 * refreshes whenever the model publishes; the plan window also observes the ready plan session.
 * install() registers a named factory for each window that builds it only while a shared model
 * exists.
 */
#include "Harrowvellin/views/ModelWindows.hpp"

#include <QPointer>

#include "Harrowvellin/WindowRegistry.hpp"
#include "core/app/AppModel.hpp"
#include "core/app/PlanSession.hpp"
#include "core/plan/Configurator.hpp"
#include "core/share/PublicStats.hpp"
#include "core/share/ShareClient.hpp"

namespace hvl::ModelWindows {

// Builds a ShareClient only to read its trimmed base, so the window shows the same base the
// model's own client uses.
std::string shareBase(const AppModel& model) {
    // The model's client is made from the same option; ShareClient trims the base the same way.
    return ShareClient(model.options().shareBase.value_or(ShareClient::defaultBase())).base;
}

// Returns null unless the plan phase is ready, and also when a ready phase carries no session.
std::shared_ptr<PlanSession> readySession(const AppModel& model) {
    const auto& phase = model.planPhase();
    return phase.kind == AppModel::PlanPhase::Kind::ready ? phase.session : nullptr;
}

namespace {

std::vector<std::pair<std::string, std::string>> statsHelp() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& h : PublicStats::fieldHelp()) out.emplace_back(h.fields, h.explanation);
    return out;
}

// A window's phase for the model's phase of the same name (the share and statistics windows; the
// share window's extra phase is its own).
template <class P, class K>
P samePhase(K kind) {
    // Phases are matched by name. Any kind without a same-named screen phase falls to Idle, which
    // is why the share window maps notEnabled itself before calling this.
    switch (kind) {
        case K::done: return P::Done;
        case K::failed: return P::Failed;
        case K::preparing: return P::Preparing;
        case K::ready: return P::Ready;
        case K::sending: return P::Sending;
        default: return P::Idle;
    }
}

}  // namespace

ShareScreen::Inputs shareInputs(const AppModel& m) {
    using K = AppModel::SharePhase::Kind;
    using P = ShareScreen::Phase;
    ShareScreen::Inputs in;
    const auto& phase = m.sharePhase();
    in.phase = phase.kind == K::notEnabled ? P::NotEnabled : samePhase<P>(phase.kind);
    in.failedMessage = phase.message;
    in.recordURL = phase.record.url;
    in.deleteToken = phase.record.delete_token;
    if (const auto& p = m.sharePayload()) {
        in.hasPayload = true;
        in.payloadText = p->text;
        in.droppedDays = p->droppedDays;
    }
    in.retention = m.shareRetention();
    in.base = shareBase(m);
    if (const auto& s = m.statsMessage()) in.statsText = s->text;
    in.statsTicked = m.statsTicked();
    in.statsUnavailable = m.statsUnavailable();
    if (const auto& o = m.statsOutcome()) in.statsSentence = o->sentence();
    in.statsConsent = PublicStats::checkbox();
    in.statsFieldHelp = statsHelp();
    return in;
}

ContributeScreen::Inputs contributeInputs(const AppModel& m) {
    using K = AppModel::ContributePhase::Kind;
    using P = ContributeScreen::Phase;
    ContributeScreen::Inputs in;
    const auto& phase = m.contributePhase();
    in.phase = samePhase<P>(phase.kind);
    in.failedMessage = phase.message;
    // The outcome fields are filled only once the phase is done. In other phases they keep their
    // defaults.
    if (phase.kind == K::done) {
        in.counted = phase.outcome.kind == StatsOutcome::Kind::counted;
        in.outcomeSentence = phase.outcome.sentence();
    }
    if (const auto& s = m.statsMessage()) in.statsText = s->text;
    in.base = shareBase(m);
    in.consent = PublicStats::checkbox();
    in.fieldHelp = statsHelp();
    return in;
}

PlanScreen::Inputs sessionInputs(PlanSession& session) {
    const Configurator& c = session.configurator();
    PlanScreen::Inputs in;
    in.phase = PlanScreen::Phase::Ready;
    // When the configurator has no current question, current stays unset.
    if (auto q = c.current()) {
        PlanScreen::Question question;
        question.title = q->title;
        for (const auto& o : q->options) question.options.push_back({o.id, o.label, o.consequence});
        in.current = std::move(question);
    }
    in.progressNumbers = c.progressNumbers();
    in.canGoBack = c.canGoBack();
    in.pending = c.pending();
    for (const auto& r : c.summaryRows()) in.summaryRows.push_back({r.id, r.topic, r.answer, r.skipped});
    in.skippedLine = c.skippedLine();
    in.copy = c.copy();
    in.hasLadder = session.ladder().has_value();
    in.headline = session.headline();
    in.why = session.why();
    return in;
}

// Used for every phase; sessionInputs takes over only when a ready phase holds a session.
PlanScreen::Inputs planInputs(const AppModel& m) {
    using K = AppModel::PlanPhase::Kind;
    const auto& phase = m.planPhase();
    PlanScreen::Inputs in;
    switch (phase.kind) {
        case K::ready:
            // A ready phase without a session is shown as still loading.
            if (phase.session) return sessionInputs(*phase.session);
            in.phase = PlanScreen::Phase::Loading;
            break;
        case K::failed:
            in.phase = PlanScreen::Phase::Failed;
            in.failedMessage = phase.message;
            break;
        case K::idle: in.phase = PlanScreen::Phase::Idle; break;
        case K::loading: in.phase = PlanScreen::Phase::Loading; break;
    }
    return in;
}

// Returns nullopt when there is no current question, and otherwise one entry per option of that
// question, in the same order.
std::optional<std::vector<automation::PickInfo>> pickInfos(const Configurator& c) {
    const auto q = c.current();
    if (!q) return std::nullopt;
    std::vector<automation::PickInfo> out;
    for (const auto& o : q->options) out.push_back({o.id, o.sig.rec, o.changes});
    return out;
}

namespace {

// The model a window is bound to, for as long as it lives: observing stops when the window goes,
// and nothing is called on a model that went first (it is then no longer the shared one).
class ModelLink {
public:
    // The QPointer becomes null once the widget is destroyed, so a publish that arrives after that
    // calls nothing. The token is kept for unobserving.
    ModelLink(AppModel& model, QWidget* view, std::function<void(AppModel::Field)> onPublish)
        : model_(&model) {
        QPointer<QWidget> guard(view);
        token_ = model.observe([guard, onPublish = std::move(onPublish)](AppModel::Field f) {
            if (guard) onPublish(f);
        });
    }
    ~ModelLink() {
        // Unobserves only if this model is still the shared one. A replaced model is left
        // untouched.
        if (AppModel::shared() == model_) model_->unobserve(token_);
    }
    ModelLink(const ModelLink&) = delete;
    ModelLink& operator=(const ModelLink&) = delete;
    AppModel& model() const { return *model_; }

private:
    AppModel* model_;
    int token_ = 0;
};

struct ShareModel : ShareBinding {
    AppModel& m;
    explicit ShareModel(AppModel& model) : m(model) {}
    ShareScreen::Inputs inputs() const override { return shareInputs(m); }
    // Choosing the current retention again does nothing. Any other value is stored and the share
    // payload is prepared again for it.
    void chooseRetention(std::int64_t days) override {
        if (days == m.shareRetention()) return;
        m.setShareRetention(days);
        m.prepareShare();
    }
    void setTicked(bool ticked) override { m.setStatsTicked(ticked); }
    void confirm() override { m.confirmShare(); }
    void dismiss() override { m.setSharePhase(AppModel::SharePhase::of(AppModel::SharePhase::Kind::idle)); }
};

struct ContributeModel : ContributeBinding {
    AppModel& m;
    explicit ContributeModel(AppModel& model) : m(model) {}
    ContributeScreen::Inputs inputs() const override { return contributeInputs(m); }
    void confirm() override { m.confirmContribute(); }
    void dismiss() override { m.setContributePhase(AppModel::ContributePhase::of(AppModel::ContributePhase::Kind::idle)); }
};

struct PlanModel : PlanBinding {
    AppModel& m;
    explicit PlanModel(AppModel& model) : m(model) {}
    PlanScreen::Inputs inputs() const override { return planInputs(m); }
    // Returns a pointer into the session, which stays valid only while the session is alive.
    const LadderData* ladder() const override {
        const auto s = readySession(m);
        return s && s->ladder() ? &*s->ladder() : nullptr;
    }
    const SpecData* spec() const override {
        const auto s = readySession(m);
        return s ? &s->spec() : nullptr;
    }
    // A configurator move: its error is dropped, then the session is refreshed (which redraws).
    template <class Move>
    void move(Move&& f) {
        const auto s = readySession(m);  // kept alive through the refresh
        if (!s) return;
        // Any exception from the configurator is swallowed, so the refresh below still runs.
        try {
            f(s->configurator());
        } catch (...) {
        }
        s->refresh();
    }
    void select(const std::string& id) override {
        move([&](Configurator& c) { c.select(id); });
    }
    void next() override {
        move([](Configurator& c) { c.next(); });
    }
    void skip() override {
        move([](Configurator& c) { c.skip(); });
    }
    void back() override {
        move([](Configurator& c) { c.back(); });
    }
    void edit(const std::string& id) override {
        move([&](Configurator& c) { c.edit(id); });
    }
    // Does nothing when no session is ready; otherwise hands the configurator's answers to the
    // model.
    void finish() override {
        if (const auto s = readySession(m)) m.finishPlan(s->configurator().answers());
    }
    void close() override { m.closePlan(); }
};

// A window that redraws whenever the model publishes (the share and statistics windows).
template <class View, class Binding>
class Bound : public View {
public:
    // Delegates so the binding exists before the View base is built around a reference to it.
    // Moving the unique_ptr into binding_ keeps that address, so the reference stays valid.
    explicit Bound(AppModel& model)
        : Bound(model, std::make_unique<Binding>(model)) {}

private:
    // link_ is declared last, so observing starts only once the binding is owned. On destruction
    // it goes first, ending observation before the binding is freed.
    Bound(AppModel& model, std::unique_ptr<Binding> binding)
        : View(*binding), binding_(std::move(binding)), link_(model, this, [this](AppModel::Field) { this->refresh(); }) {}

    std::unique_ptr<Binding> binding_;
    ModelLink link_;
};

// The plan window follows the model and, while the phase holds a session, that session too.
class BoundPlan : public PlanAheadView {
public:
    BoundPlan(AppModel& model, std::unique_ptr<PlanModel> binding)
        : PlanAheadView(*binding),
          binding_(std::move(binding)),
          link_(model, this, [this](AppModel::Field f) {
              // A change of plan phase may bring a different session, so the session is
              // re-followed before the redraw.
              if (f == AppModel::Field::planPhase) follow();
              refresh();
          }) {
        // Starts following whatever session is ready when the window is created.
        follow();
    }
    // Stops observing the session when the window closes. The model link ends through its own
    // destructor.
    ~BoundPlan() override { unfollow(); }

private:
    void follow() {
        const auto s = readySession(link_.model());
        // Already following this exact session: it is not observed a second time.
        if (s && s == session_.lock()) return;
        unfollow();
        if (!s) return;
        QPointer<QWidget> guard(this);
        // Every refresh of the session ends by publishing its revision: one redraw per refresh.
        token_ = s->observe([guard, this](PlanSession::Field f) {
            if (guard && f == PlanSession::Field::revision) refresh();
        });
        session_ = s;
    }
    void unfollow() {
        // If the session is already gone, there is nothing left to unobserve.
        if (auto old = session_.lock()) old->unobserve(token_);
        session_.reset();
    }

    std::unique_ptr<PlanModel> binding_;
    ModelLink link_;
    std::weak_ptr<PlanSession> session_;
    int token_ = 0;
};

}  // namespace

// Each factory returns a new widget without a parent; the caller decides who owns it.
ShareView* makeShare(AppModel& model) { return new Bound<ShareView, ShareModel>(model); }

ContributeView* makeContribute(AppModel& model) { return new Bound<ContributeView, ContributeModel>(model); }

PlanAheadView* makePlan(AppModel& model) { return new BoundPlan(model, std::make_unique<PlanModel>(model)); }

void install(WindowRegistry& registry) {
    // Each window over the shared model; none while there is no model.
    const std::pair<const char*, QWidget* (*)(AppModel&)> windows[] = {
        {"share", [](AppModel& m) -> QWidget* { return makeShare(m); }},
        {"stats", [](AppModel& m) -> QWidget* { return makeContribute(m); }},
        {"plan", [](AppModel& m) -> QWidget* { return makePlan(m); }},
    };
    // Each name gets a factory that captures a plain function pointer to the matching maker.
    for (const auto& [name, make] : windows)
        registry.setFactory(name, [make]() -> QWidget* {
            AppModel* m = AppModel::shared();
            // Without a shared model the factory returns null and no window is made.
            return m ? make(*m) : nullptr;
        });
}

}  // namespace hvl::ModelWindows
