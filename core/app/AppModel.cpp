// Start-up, heartbeat, early look, measuring and report actions, update check.
#include "core/app/AppModel.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <variant>

#include "core/app/ErrorText.hpp"
#include "core/base/Text.hpp"
#include "core/lifecycle/Lifecycle.hpp"
#include "core/lifecycle/ReadyNotice.hpp"
#include "core/lifecycle/StateMachine.hpp"
#include "core/lifecycle/SystemLaunchControl.hpp"
#include "core/report/ReportService.hpp"
#include "core/spec/Fmt.hpp"
#include "core/share/ShareClient.hpp"

namespace hvl {

namespace {

// The one instance that AppModel::shared returns. The constructor sets it at step 11, and the
// destructor clears it only if it still points at the instance being destroyed.
AppModel* sharedModel = nullptr;

// Converts seconds since 1970 into the lifecycle clock's time point. duration_cast truncates any
// fraction finer than that clock's tick.
Lifecycle::Clock::time_point timePoint(double secondsSince1970) {
    using namespace std::chrono;
    return Lifecycle::Clock::time_point(duration_cast<Lifecycle::Clock::duration>(duration<double>(secondsSince1970)));
}

// A sandbox home gets its own label, the real label plus ".sandbox". This keeps its job and
// settings apart from the installed copy's. Both branches pass the same 14.
AppPaths makePaths(const LaunchOptions& options, const ports::BundleInfo& bundle) {
    if (options.sandboxHome)
        return AppPaths(std::filesystem::path(*options.sandboxHome), std::string(AppPaths::realLabel) + ".sandbox", 14);
    return AppPaths(bundle.userHome, AppPaths::realLabel, 14);
}

// An address as the platform would form one from the text: not empty, printable ASCII without
// spaces. Whether anything answers there is the fetch's business.
bool formsAddress(const std::string& text) {
    if (text.empty()) return false;
    // Treating bytes up to 0x20 and from 0x7f up as invalid rejects control characters, the space,
    // DEL and every non-ASCII byte. For example, "a b" fails at the space.
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7f) return false;
    return true;
}

}  // namespace

// ---- Construction and start-up ---------------------------------------------------------------

AppModel::AppModel(LaunchOptions options, AppEnvironment environment)
    : options_(std::move(options)),
      env_(std::move(environment)),
      paths_(makePaths(options_, env_.bundle)),
      self_(std::make_shared<AppModel*>(this)) {
    // Throws before any numbered start-up step runs. systemLaunchControl, agentLaunchControl and
    // shareService are optional ports; only the first gets a default, on the next line.
    if (!env_.clock || !env_.openSettings || !env_.executor || !env_.scheduler || !env_.notifier || !env_.status ||
        !env_.shell || !env_.alerts || !env_.locale || !env_.diagnostics || !env_.installer || !env_.loginItem)
        throw std::invalid_argument("AppModel needs every port");
    // The default factory builds a fresh SystemLaunchControl on every call, so each caller gets
    // its own instance.
    if (!env_.systemLaunchControl) env_.systemLaunchControl = [] { return std::make_shared<SystemLaunchControl>(); };

    // 1-2. Initial values; the welcome clock starts now.
    welcomeStart_ = env_.clock->now() - ports::referenceDateOffset;

    // 4. Resources of the bundle.
    resources_ = env_.bundle.resources;

    // 5. The job manager.
    if (sandbox()) {
        // A sandbox always drives the system launcher directly. Otherwise, the agent factory, when
        // present, wraps that launcher and receives the capture script whenever the bundle has
        // resources.
        launch_ = env_.systemLaunchControl();
    } else {
        std::optional<std::filesystem::path> script;
        if (resources_) script = resources_->captureScript;
        auto fallback = env_.systemLaunchControl();
        launch_ = env_.agentLaunchControl ? env_.agentLaunchControl(paths_, script, fallback) : fallback;
    }

    // 6. The share client, with the base address honoured in every mode.
    const std::string base = options_.shareBase ? *options_.shareBase : ShareClient::defaultBase();
    // Either path gets the same base address, whether it comes from the launch option or from
    // ShareClient's default.
    share_ = env_.shareService ? env_.shareService(base) : std::make_shared<ShareClientService>(ShareClient(base));

    // 7. Where this copy runs from.
    location_ = env_.installer->classify(env_.bundle.bundlePath, env_.bundle.userHome);

    // 8-9. Flags and the model's own keys share one suite: the sandbox label's, or the standard one.
    if (sandbox()) defaults_ = env_.openSettings(paths_.label);
    // A sandbox whose own suite does not open falls back to the standard suite. Only a missing
    // standard suite is fatal.
    if (!defaults_) defaults_ = env_.openSettings(std::nullopt);
    if (!defaults_) throw std::invalid_argument("AppModel needs the standard settings");

    // 10. The login item.
    loginItem_ = env_.loginItem(sandbox());

    // 11. Reachable from now on.
    sharedModel = this;

    // 12. Note the launch for the mover: a copy in Applications may be offered a move again later.
    if (location_ == ports::AppPlace::applications && flag(Keys::moveAttempted))
        defaults_->setBool(Keys::moveAttempted, false);

    // Steps 13, 15 and 16 run only for a copy that does not need moving, as does the legacy
    // migration outside the sandbox.
    const bool fixedPlace = !ports::needsMove(location_);

    // 13. Repair a job that points into an older place of the app.
    if (fixedPlace && resources_) Lifecycle::healIfMoved(paths_, resources_->captureScript, *launch_);

    // 14. Launch-time work.
    if (sandbox()) {
        // Launch-option actions are honoured only in the sandbox; a real install ignores them.
        if (options_.startOnLaunch) startMeasuring(false);
        if (options_.reportOnLaunch) openReport();
        if (options_.contributeOnLaunch) beginContribute();
    } else if (fixedPlace) {
        migrateLegacyJobOnce();
    }

    // 15-16.
    refresh();
    // refresh runs first because autoStartOnFirstLaunch reads state_, which refresh derives.
    if (fixedPlace) {
        autoStartOnFirstLaunch();
        syncLoginItem();
    }

    // 17. The heartbeat.
    auto alive = self_;
    auto clock = env_.clock;
    env_.scheduler->every(60.0, [alive, clock] {
        if (AppModel* model = *alive) {
            model->refresh();
            model->checkForUpdateIfDue(clock->now());
        }
    });

    // 18.
    checkForUpdateIfDue(env_.clock->now());
}

// Clearing the cell cancels every pending heartbeat, retry and background callback that captured
// self_.
AppModel::~AppModel() {
    *self_ = nullptr;
    if (sharedModel == this) sharedModel = nullptr;
}

AppModel* AppModel::shared() { return sharedModel; }

int AppModel::observe(Observer observer) {
    // Tokens start at 1 and only increase, so a removed token is never handed out again.
    const int token = ++nextObserver_;
    observers_[token] = std::move(observer);
    return token;
}

void AppModel::unobserve(int token) { observers_.erase(token); }

void AppModel::publish(Field field) {
    // The loop runs over a copy, so an observer that adds or removes observers does not invalidate
    // the iteration. Empty callbacks are skipped.
    const auto observers = observers_;  // an observer may add or remove observers
    for (const auto& [token, observer] : observers)
        if (observer) observer(field);
}

// A key that was never written reads as false.
bool AppModel::flag(const char* key) const { return defaults_->getBool(key).value_or(false); }

void AppModel::setNotice(std::optional<std::string> text) {
    notice_ = std::move(text);
    publish(Field::notice);
}

void AppModel::setLoginNotice(std::optional<std::string> text) {
    loginNotice_ = std::move(text);
    publish(Field::loginNotice);
}

void AppModel::setBusy(bool value) {
    busy_ = value;
    publish(Field::busy);
}

void AppModel::setWelcomePage(std::int64_t page) {
    welcomePage_ = page;
    publish(Field::welcomePage);
}

void AppModel::restartWelcomeClock() { welcomeStart_ = env_.clock->now() - ports::referenceDateOffset; }

void AppModel::setShareRetention(std::int64_t days) {
    shareRetention_ = days;
    publish(Field::shareRetention);
}

void AppModel::setStatsTicked(bool ticked) {
    statsTicked_ = ticked;
    publish(Field::statsTicked);
}

void AppModel::setSharePhase(SharePhase phase) {
    sharePhase_ = std::move(phase);
    publish(Field::sharePhase);
}

void AppModel::setContributePhase(ContributePhase phase) {
    contributePhase_ = std::move(phase);
    publish(Field::contributePhase);
}

void AppModel::setPlanPhase(PlanPhase phase) {
    planPhase_ = std::move(phase);
    publish(Field::planPhase);
}

void AppModel::migrateLegacyJobOnce() {
    // The flag is set even when migration fails, so migration is attempted at most once per
    // settings suite. The first launch control only reads the state; a second one handles the
    // legacy job.
    if (flag(Keys::agentMigrated)) return;
    auto inspect = env_.systemLaunchControl();
    const StateInputs inputs = Lifecycle::readInputs(paths_, *inspect, timePoint(env_.clock->now()));
    const bool finished = StateMachine::derive(inputs).kind == MeasureState::Kind::reportReady;
    auto legacy = env_.systemLaunchControl();
    const auto result = Lifecycle::migrateLegacyJob(paths_, *legacy, *launch_, finished);
    if (result.kind == Lifecycle::MigrationResult::Kind::failed) setNotice(result.message);
    defaults_->setBool(Keys::agentMigrated, true);
}

void AppModel::autoStartOnFirstLaunch() {
    const bool alreadyAutoStarted = flag(Keys::autoStarted);
    // startedAutomatically is published only if starting actually reached a measuring state. A
    // failed start leaves it false.
    const bool should = !ports::needsMove(location_) && !alreadyAutoStarted &&
                        state_.kind == MeasureState::Kind::notStarted;
    if (!should) return;
    startMeasuring(false);
    if (state_.isMeasuring()) {
        startedAutomatically_ = true;
        publish(Field::startedAutomatically);
    }
}

void AppModel::syncLoginItem() {
    // An unset preference means opening at login. The reconcile result goes through apply, so the
    // login item follows the stored choice.
    openAtLogin_ = defaults_->getBool(Keys::openAtLogin).value_or(true);
    publish(Field::openAtLogin);
    apply(loginItem_->reconcile(openAtLogin_, location_));
}

// ---- Heartbeat ---------------------------------------------------------------------------------

void AppModel::refresh() {
    // One heartbeat. It reads the job state once, then publishes each field only when it changed,
    // so a quiet 60-second tick notifies no observer.
    const StateInputs inputs = Lifecycle::readInputs(paths_, *launch_, timePoint(env_.clock->now()));

    const MeasureState derived = StateMachine::derive(inputs);
    if (!(derived == state_)) {
        state_ = derived;
        publish(Field::state);
    }
    if (inputs.captureCount != captureCount_) {
        captureCount_ = inputs.captureCount;
        publish(Field::captureCount);
    }

    // The early look is recomputed only when Provisional says the capture count or the cached
    // result calls for it.
    if (Provisional::needsRecompute(provisionalFor_, inputs.captureCount, provisional_)) refreshProvisional();

    double progress = 0;
    if (inputs.startedEpoch) progress = StateMachine::progress(*inputs.startedEpoch, inputs.now, inputs.days);
    // A finished run always shows full progress, whatever the elapsed time says. The 0.0005
    // threshold keeps ticks quiet: 0.5000 to 0.5004 publishes nothing.
    if (state_.kind == MeasureState::Kind::reportReady) progress = 1;
    if (std::fabs(progress - progress_) > 0.0005) {
        progress_ = progress;
        publish(Field::progress);
    }

    // ReadyNotice compares the run start it last observed and the start it last notified for.
    // notifyReportReady stores the start epoch, so each run is announced at most once.
    const std::int64_t observed = defaults_->getInt(Keys::reportRunObserved).value_or(0);
    const std::int64_t notified = defaults_->getInt(Keys::reportNotifiedFor).value_or(0);
    const auto decision =
        ReadyNotice::decide(state_, inputs.startedEpoch, inputs.captureCount > 0, observed, notified);
    if (decision.observe) defaults_->setInt(Keys::reportRunObserved, *decision.observe);

    if (state_.kind == MeasureState::Kind::reportReady) {
        // Once the report is ready, a still-loaded job is unloaded on the next heartbeat.
        if (inputs.jobLoaded) launch_->unload(paths_.plist(), paths_.label);
        if (inputs.startedEpoch && decision.notify) notifyReportReady(*inputs.startedEpoch);
    }

    // The share file is reloaded on every tick, and the record is published only when it differs.
    auto record = ShareClient::load(paths_.shareFile());
    if (record != shareRecord_) {
        shareRecord_ = std::move(record);
        publish(Field::shareRecord);
    }

    const std::string title = menuTitle();
    // The status item gets a spoken label with the app name in front and the bare title as its
    // visible text.
    env_.status->label("Harrowvellin, " + title, title);
}

std::string AppModel::menuTitle() const {
    // A finished run with no readings gets its own title instead of the state's title.
    if (state_.kind == MeasureState::Kind::reportReady && captureCount_ <= 0) return "No readings recorded";
    return state_.title();
}

void AppModel::notifyReportReady(std::int64_t started) {
    // The run is recorded as notified before authorization is asked. A denied request therefore
    // does not trigger a new attempt on every heartbeat.
    defaults_->setInt(Keys::reportNotifiedFor, started);
    const std::string body = Fmt::i(captureCount_) +
                             " readings. Open it to see whether this Mac has the right amount of memory.";
    const std::string title = "Your Harrowvellin report is ready";
    // A sandbox posts only with allowNotify. Otherwise it writes the message to diagnostics.
    if (!sandbox() || options_.allowNotify) {
        auto notifier = env_.notifier;
        ports::Notification note{"report-ready", title, body, true};
        notifier->requestAuthorization([notifier, note](bool granted) {
            if (granted) notifier->add(note);
        });
    } else {
        env_.diagnostics->line("notify (sandbox, not posted): " + title + ". " + body);
    }
}

// ---- Early look ------------------------------------------------------------------------------

void AppModel::refreshProvisional() {
    const std::int64_t count = captureCount_;
    // provisionalFor_ is set before any work starts, so the next heartbeat does not start the same
    // count again. A new gate generation is taken even when the function returns early.
    provisionalFor_ = count;
    const std::int64_t generation = provisionalGate_.begin();
    // With no readings, any earlier early look is dropped and nothing runs in the background.
    if (count <= 0) {
        if (provisional_) {
            provisional_.reset();
            publish(Field::provisional);
        }
        return;
    }
    const std::string dir = paths_.snapshotDir().string();
    const std::optional<AppResources> resources = resources_;
    auto alive = self_;
    env_.executor->detach<ProvisionalResult>(
        [count, dir, resources] {
            // The catalogue loader runs on the worker and throws a filesystem error when the
            // bundle has no resources. provisionalResult decides what to do with that error.
            return ReportService::provisionalResult(count, dir, [resources]() -> Catalog {
                if (!resources)
                    throw std::filesystem::filesystem_error(
                        "the app's resources are missing", std::make_error_code(std::errc::no_such_file_or_directory));
                return resources->loadCatalog();
            });
        },
        [alive, generation](ProvisionalResult result) {
            AppModel* model = *alive;
            // The callback drops a result when the model is gone or when the gate does not accept
            // its generation. An equal result is not published again.
            if (!model || !model->provisionalGate_.accept(generation)) return;
            if (!model->provisional_ || !(*model->provisional_ == result)) {
                model->provisional_ = std::move(result);
                model->publish(Field::provisional);
            }
        });
}

std::vector<std::string> AppModel::provisionalMenuLines() const {
    // The early look appears in the menu only while measuring or stopped, and only once a result
    // has arrived.
    const bool running = state_.kind == MeasureState::Kind::measuring || state_.kind == MeasureState::Kind::stopped;
    if (running && provisional_) return provisional_->lines();
    return {};
}

// ---- Measuring and report ----------------------------------------------------------------------

void AppModel::startMeasuring(bool resume) {
    // A copy that must be moved first gets the move prompt instead of starting.
    if (ports::needsMove(location_)) {
        promptMoveIfNeeded(true);
        return;
    }
    if (!resources_) {
        setNotice("The app is missing its measuring script. Reinstall Harrowvellin.");
        return;
    }
    try {
        // On success, the notice is cleared and autoStarted is set, so first-launch auto-start
        // never fires again. Only a fresh start (not a resume) resets loginOffAfterReport.
        Lifecycle::start(paths_, resources_->captureScript, *launch_, timePoint(env_.clock->now()), resume);
        setNotice(std::nullopt);
        if (!resume) defaults_->setBool(Keys::loginOffAfterReport, false);
        defaults_->setBool(Keys::autoStarted, true);
    } catch (...) {
        // Any failure becomes a notice, and refresh below still runs to show the real state.
        setNotice(ErrorText::describe(std::current_exception()));
    }
    refresh();
}

void AppModel::openReport() {
    if (!resources_) {
        setNotice("The app is missing its report files. Reinstall Harrowvellin.");
        return;
    }
    // Busy stays set until the callback runs. If the model is destroyed first, nothing clears it.
    setBusy(true);
    const std::string dir = paths_.snapshotDir().string();
    const std::string outDir = paths_.reportDir().string();
    const bool noOpen = options_.noOpen;
    // The region option overrides the locale only in the sandbox.
    const std::optional<std::string> region =
        sandbox() && options_.region ? options_.region : env_.locale->region();
    const std::optional<std::string> language = env_.locale->language();
    const AppResources resources = *resources_;
    using Result = std::variant<ReportOutcome, std::exception_ptr>;
    auto alive = self_;
    env_.executor->detach<Result>(
        [dir, outDir, resources, region, language]() -> Result {
            // The worker catches everything, so a failure comes back as the exception_ptr
            // alternative instead of escaping the executor.
            try {
                return ReportService::generate(dir, outDir, resources, "", ReportHTML::ShareHint::app, false, region,
                                               language);
            } catch (...) {
                return std::current_exception();
            }
        },
        [alive, noOpen](Result result) {
            AppModel* model = *alive;
            if (!model) return;
            model->setBusy(false);
            if (auto* error = std::get_if<std::exception_ptr>(&result)) {
                model->setNotice("Could not make the report: " + ErrorText::sentence(*error));
                return;
            }
            const ReportOutcome& outcome = std::get<ReportOutcome>(result);
            // A report with nothing to say sets an empty notice, which clears any earlier message.
            const std::optional<std::string> notice = reportNotice(outcome);
            model->setNotice(notice);
            if (!noOpen) model->env_.shell->open(outcome.reportURL.string());
            // Finishing a report can turn off opening at login, but only once measuring has
            // reached reportReady.
            model->switchLoginItemOffOnceFinished();
        });
}

std::optional<std::string> AppModel::reportNotice(const ReportOutcome& outcome) {
    std::optional<std::string> notice;
    // With no stated reason, the message reads "No verdict yet: not enough readings."
    if (!outcome.verdictWritten) notice = "No verdict yet: " + outcome.noVerdictReason.value_or("not enough readings") + ".";
    for (const std::string& line : outcome.log) {
        // Takes the first "reco: " log line that reports parsed and dropped readings, unless it
        // says "(none)". It strips the prefix and appends the rest after any no-verdict text.
        if (line.rfind("reco: ", 0) != 0 || line.find("readings parsed") == std::string::npos ||
            line.find("dropped") == std::string::npos || line.find("(none)") != std::string::npos)
            continue;
        const std::string rest = text::replaceAll(line, "reco: ", "");
        notice = notice ? *notice + " " + rest : rest;
        break;
    }
    return notice;
}

void AppModel::switchLoginItemOffOnceFinished() {
    if (state_.kind != MeasureState::Kind::reportReady) return;
    // The flag is set before openAtLogin is checked. A user who had already switched login off is
    // therefore never switched again, and neither is one who switches it back on.
    if (flag(Keys::loginOffAfterReport)) return;
    defaults_->setBool(Keys::loginOffAfterReport, true);
    if (!openAtLogin_) return;
    setOpenAtLogin(false);
    // The explanation is shown only when no login notice is already pending.
    if (!loginNotice_)
        setNotice("Measuring is finished, so Harrowvellin no longer opens at login. Switch Open at Login back on "
                  "here if you want it.");
}

void AppModel::startWelcome() {
    // The starting page comes from the launch option and defaults to the first page. The welcome
    // clock restarts, and the state and early look are refreshed before the window opens.
    setWelcomePage(options_.welcomePage.value_or(0));
    restartWelcomeClock();
    refresh();
    refreshProvisional();
    env_.shell->activate();
    if (openWindowAction) openWindowAction("welcome");
}

void AppModel::showWelcomeOnce(int attempt) {
    // Only the first attempt checks whether the welcome should show. Retries every 0.25 s go
    // straight to waiting for openWindowAction, for 40 attempts in all (about 10 s), then give up.
    if (attempt <= 0) {
        const bool should = !ports::needsMove(location_) && !flag(Keys::welcomeShown) && state_.isMeasuring();
        if (!should) return;
    }
    if (openWindowAction) {
        startWelcome();
        // welcomeShown is recorded only when the window action existed.
        defaults_->setBool(Keys::welcomeShown, true);
    } else if (attempt < 40) {
        auto alive = self_;
        env_.scheduler->after(0.25, [alive, attempt] {
            if (AppModel* model = *alive) model->showWelcomeOnce(attempt + 1);
        });
    }
}

// ---- Update check ------------------------------------------------------------------------------

std::optional<std::string> AppModel::updateAddress() const {
    // In the sandbox, only an update address from the launch options that forms a valid address is
    // used. There is no default, so without one the check is off.
    if (sandbox()) {
        if (options_.updateURL && formsAddress(*options_.updateURL)) return options_.updateURL;
        return std::nullopt;
    }
    // Outside the sandbox, an injected update URL wins over UpdateCheck's default.
    return env_.updateURL ? *env_.updateURL : UpdateCheck::defaultURL();
}

std::int64_t AppModel::runningBuild() const {
    if (sandbox() && options_.build) return *options_.build;
    if (env_.bundle.version)
        if (auto build = LaunchOptions::parseWhole(*env_.bundle.version)) return *build;
    // A build that cannot be read is treated as the largest possible build number.
    return std::numeric_limits<std::int64_t>::max();
}

void AppModel::checkForUpdateIfDue(double now) {
    const auto address = updateAddress();
    if (!address) return;

    if (!update_) {
        // A stored reply is parsed only while no offer is held. This lets the menu show an offer
        // before any fetch completes.
        if (auto stored = defaults_->getBytes(Keys::updateInfo)) {
            update_ = UpdateCheck::offer(UpdateCheck::parse(*stored), runningBuild());
            publish(Field::update);
        }
    }
    // At most one fetch is in flight. If the model is destroyed mid-fetch, the flag dies with it.
    if (updateInFlight_) return;
    const auto last = defaults_->getTime(Keys::updateCheckedAt);
    if (!UpdateCheck::isDue(last ? std::optional(timePoint(*last)) : std::nullopt, timePoint(now))) return;

    updateInFlight_ = true;
    // The check time is stored before fetching, so a failed fetch still waits until the next due
    // time.
    defaults_->setTime(Keys::updateCheckedAt, now);
    const std::int64_t build = runningBuild();
    const std::string url = *address;
    const bool allowFile = sandbox();  // only the sandbox's own address may name a local file
    auto alive = self_;
    env_.executor->detach<UpdateCheck::Fetch>(
        [url, allowFile] { return UpdateCheck::fetch(url, allowFile); },
        [alive, build](UpdateCheck::Fetch result) {
            AppModel* model = *alive;
            if (!model) return;
            // The in-flight flag is cleared for every result kind. Only a successful reply
            // replaces the stored bytes and the offer.
            model->updateInFlight_ = false;
            if (result.kind != UpdateCheck::Fetch::Kind::reply) return;
            if (result.status != 0 && result.status != 200) return;  // a reply that is not HTTP counts as success
            model->defaults_->setBytes(Keys::updateInfo, result.body);
            model->update_ = UpdateCheck::offer(UpdateCheck::parse(result.body), build);
            model->publish(Field::update);
            if (model->update_)
                model->env_.diagnostics->line("update check: offer " + model->update_->version + " (" +
                                              Fmt::i(model->update_->build) + ")");
            else
                model->env_.diagnostics->line("update check: no newer build");
        });
}

}  // namespace hvl
