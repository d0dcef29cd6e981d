#pragma once
// The menu-bar app's one state object. The menu and the windows observe it, and every user
// action is one of its operations. Plain C++: the desktop, the clock, the settings, threads and
// timers are reached through the ports (core/app/Ports.hpp). It is used on the GUI thread only;
// work that takes time runs through the executor and its result comes back to the GUI thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/LaunchOptions.hpp"
#include "core/app/Ports.hpp"
#include "core/app/ShareService.hpp"
#include "core/lifecycle/LaunchControl.hpp"
#include "core/lifecycle/MeasureState.hpp"
#include "core/report/AppResources.hpp"
#include "core/report/Provisional.hpp"
#include "core/report/ReportService.hpp"
#include "core/report/SharePayload.hpp"
#include "core/share/ShareRecord.hpp"
#include "core/share/StatsMessage.hpp"
#include "core/share/StatsOutcome.hpp"
#include "core/share/UpdateCheck.hpp"
#include "core/spec/AppPaths.hpp"

namespace hvl {

class PlanSession;

// What the composition root hands the model: its ports and the factories of the platform's job
// manager control and login item. Tests fill it with fakes.
struct AppEnvironment {
    ports::BundleInfo bundle;
    std::shared_ptr<ports::Clock> clock;
    ports::SettingsOpener openSettings;
    std::shared_ptr<ports::Executor> executor;
    std::shared_ptr<ports::Scheduler> scheduler;
    std::shared_ptr<ports::Notifier> notifier;
    std::shared_ptr<ports::StatusSink> status;
    std::shared_ptr<ports::Shell> shell;
    std::shared_ptr<ports::AlertPresenter> alerts;
    std::shared_ptr<ports::LocaleInfo> locale;
    std::shared_ptr<ports::Diagnostics> diagnostics;
    std::shared_ptr<ports::Installer> installer;

    // The launchctl-style control of the job manager (sandbox mode, and the legacy side of the
    // migration). Unset: SystemLaunchControl with its default program.
    std::function<std::shared_ptr<LaunchControl>()> systemLaunchControl;
    // The registered agent (normal mode), made of the paths, the capture script (none without
    // resources) and the fallback control. Unset: the fallback itself.
    std::function<std::shared_ptr<LaunchControl>(const AppPaths& paths,
                                                 const std::optional<std::filesystem::path>& script,
                                                 std::shared_ptr<LaunchControl> fallback)>
        agentLaunchControl;
    // The login item: the do-nothing one in sandbox mode, the real one otherwise.
    std::function<std::shared_ptr<ports::LoginItemSwitch>(bool sandbox)> loginItem;
    // The share and statistics server for a base address. Unset: ShareClient over HTTP.
    std::function<std::shared_ptr<ShareService>(const std::string& base)> shareService;
    // The address of version.json outside sandbox mode. Unset: UpdateCheck's built-in address.
    std::optional<std::string> updateURL;
    // The unshare limit of the uninstall, in seconds.
    double unshareTimeout = 25.0;
};

class AppModel {
public:
    // The published fields; observers get the field that changed.
    enum class Field {
        update,
        openAtLogin,
        loginNotice,
        startedAutomatically,
        state,
        progress,
        captureCount,
        provisional,
        welcomePage,
        notice,
        busy,
        shareRecord,
        sharePhase,
        sharePayload,
        shareRetention,
        statsMessage,
        statsTicked,
        statsUnavailable,
        statsOutcome,
        contributePhase,
        planPhase,
    };

    struct SharePhase {
        enum class Kind { done, failed, idle, preparing, ready, sending, notEnabled };
        Kind kind = Kind::idle;
        ShareRecord record;   // done
        std::string message;  // failed
        static SharePhase done(ShareRecord r) { return {Kind::done, std::move(r), {}}; }
        static SharePhase failed(std::string m) { return {Kind::failed, {}, std::move(m)}; }
        static SharePhase of(Kind k) { return {k, {}, {}}; }
        bool operator==(const SharePhase&) const = default;
    };

    struct ContributePhase {
        enum class Kind { done, failed, idle, preparing, ready, sending };
        Kind kind = Kind::idle;
        StatsOutcome outcome;  // done
        std::string message;   // failed
        static ContributePhase done(StatsOutcome o) { return {Kind::done, std::move(o), {}}; }
        static ContributePhase failed(std::string m) { return {Kind::failed, {}, std::move(m)}; }
        static ContributePhase of(Kind k) { return {k, {}, {}}; }
        bool operator==(const ContributePhase&) const = default;
    };

    // Not comparable: a ready phase holds the live session.
    struct PlanPhase {
        enum class Kind { ready, failed, idle, loading };
        Kind kind = Kind::idle;
        std::shared_ptr<PlanSession> session;  // ready
        std::string message;                   // failed
    };

    // Builds the model and runs the whole start-up sequence.
    AppModel(LaunchOptions options, AppEnvironment environment);
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // The model of the running app; null before it is made (and after it is gone).
    static AppModel* shared();

    // Observers of the published fields, called on the GUI thread after the field changed.
    using Observer = std::function<void(Field)>;
    int observe(Observer observer);
    void unobserve(int token);

    // ---- Fields ----
    const LaunchOptions& options() const { return options_; }
    const AppPaths& paths() const { return paths_; }
    LaunchControl& launch() { return *launch_; }
    const std::optional<AppResources>& resources() const { return resources_; }
    ports::AppPlace location() const { return location_; }
    ports::Settings& defaults() { return *defaults_; }
    const std::optional<UpdateInfo>& update() const { return update_; }
    bool updateInFlight() const { return updateInFlight_; }
    bool openAtLogin() const { return openAtLogin_; }
    const std::optional<std::string>& loginNotice() const { return loginNotice_; }
    bool startedAutomatically() const { return startedAutomatically_; }
    bool movePrompted() const { return movePrompted_; }
    const MeasureState& state() const { return state_; }
    double progress() const { return progress_; }
    std::int64_t captureCount() const { return captureCount_; }
    const std::optional<ProvisionalResult>& provisional() const { return provisional_; }
    std::int64_t welcomePage() const { return welcomePage_; }
    double welcomeStart() const { return welcomeStart_; }  // seconds since 2001-01-01 00:00 UTC
    std::int64_t provisionalFor() const { return provisionalFor_; }
    const std::optional<std::string>& notice() const { return notice_; }
    bool busy() const { return busy_; }
    const std::optional<ShareRecord>& shareRecord() const { return shareRecord_; }
    const SharePhase& sharePhase() const { return sharePhase_; }
    const std::optional<SharePayload>& sharePayload() const { return sharePayload_; }
    std::int64_t shareRetention() const { return shareRetention_; }
    const std::optional<StatsMessage>& statsMessage() const { return statsMessage_; }
    bool statsTicked() const { return statsTicked_; }
    const std::optional<std::string>& statsUnavailable() const { return statsUnavailable_; }
    const std::optional<StatsOutcome>& statsOutcome() const { return statsOutcome_; }
    const ContributePhase& contributePhase() const { return contributePhase_; }
    const PlanPhase& planPhase() const { return planPhase_; }

    // Opens the scene window with that id; installed by the status item when it is first shown.
    std::function<void(const std::string& id)> openWindowAction;

    // Set by the views.
    void setWelcomePage(std::int64_t page);
    void restartWelcomeClock();
    void setShareRetention(std::int64_t days);
    void setStatsTicked(bool ticked);
    void setSharePhase(SharePhase phase);
    void setContributePhase(ContributePhase phase);

    // ---- Heartbeat and early look ----
    void refresh();
    std::string menuTitle() const;
    void refreshProvisional();
    std::vector<std::string> provisionalMenuLines() const;

    // ---- Measuring and report ----
    void startMeasuring(bool resume);
    void openReport();
    // The notice after a report run: "No verdict yet: <reason>." without a verdict, followed by
    // the first "reco: ... readings parsed ... dropped ..." line that does not say "(none)", with
    // every "reco: " taken out.
    static std::optional<std::string> reportNotice(const ReportOutcome& outcome);
    void startWelcome();
    void showWelcomeOnce(int attempt);

    // ---- Update check ----
    void checkForUpdateIfDue(double now);
    std::int64_t runningBuild() const;

    // ---- Move and login item ----
    void promptMoveIfNeeded(bool force);
    void setOpenAtLogin(bool wanted);

    // ---- Plan ahead ----
    void beginPlan();
    void closePlan();
    void finishPlan(const std::map<std::string, std::string>& answers);

    // ---- Share and statistics ----
    void beginShare();
    void prepareShare();
    void confirmShare();
    void deleteSharedLink();
    void beginContribute();
    void confirmContribute();

    // ---- Uninstall ----
    void uninstall(bool purge);
    // Shows the alert modally and gives the answer (1000 + button index); in sandbox mode with a
    // test answer, answers by itself (see the implementation).
    int ask(const ports::Alert& alert, std::optional<std::int64_t> testAnswer, const std::string& name);

    // The place phrase of the move texts ("Downloads", "the disk image", "a temporary place").
    static std::string placePhrase(ports::AppPlace place);

    // Settings keys of the model and of the first-run rules.
    struct Keys {
        static constexpr const char* agentMigrated = "agentMigrated";
        static constexpr const char* autoStarted = "autoStarted";
        static constexpr const char* loginOffAfterReport = "loginOffAfterReport";
        static constexpr const char* openAtLogin = "openAtLogin";
        static constexpr const char* welcomeShown = "welcomeShown";
        static constexpr const char* moveAttempted = "moveAttempted";
        static constexpr const char* reportRunObserved = "reportRunObserved";
        static constexpr const char* reportNotifiedFor = "reportNotifiedFor";
        static constexpr const char* updateInfo = "updateInfo";
        static constexpr const char* updateCheckedAt = "updateCheckedAt";
    };

    // Clears the notice line of the menu (the menu's "Stop Measuring" does this).
    void clearNotice() { setNotice(std::nullopt); }

private:
    void publish(Field field);
    bool sandbox() const { return options_.sandbox(); }
    bool flag(const char* key) const;
    void setNotice(std::optional<std::string> text);
    void setLoginNotice(std::optional<std::string> text);
    void setBusy(bool value);
    void setPlanPhase(PlanPhase phase);
    void migrateLegacyJobOnce();
    void autoStartOnFirstLaunch();
    void syncLoginItem();
    void notifyReportReady(std::int64_t started);
    void switchLoginItemOffOnceFinished();
    void moveToApplications();
    void apply(const ports::LoginOutcome& outcome);
    ports::LoginOutcome switchLoginItem(bool wanted);
    void finishUninstall(const std::string& notice);
    std::optional<std::string> updateAddress() const;

    LaunchOptions options_;
    AppEnvironment env_;
    AppPaths paths_;
    std::shared_ptr<LaunchControl> launch_;
    std::optional<AppResources> resources_;
    std::shared_ptr<ShareService> share_;
    ports::AppPlace location_ = ports::AppPlace::elsewhere;
    std::shared_ptr<ports::Settings> defaults_;
    std::shared_ptr<ports::LoginItemSwitch> loginItem_;
    std::optional<UpdateInfo> update_;
    bool updateInFlight_ = false;
    bool openAtLogin_ = true;
    std::optional<std::string> loginNotice_;
    bool startedAutomatically_ = false;
    bool movePrompted_ = false;
    MeasureState state_ = MeasureState::notStarted();
    double progress_ = 0;
    std::int64_t captureCount_ = 0;
    std::optional<ProvisionalResult> provisional_;
    std::int64_t welcomePage_ = 0;
    double welcomeStart_ = 0;
    std::int64_t provisionalFor_ = -1;
    ProvisionalGate provisionalGate_;
    std::optional<std::string> notice_;
    bool busy_ = false;
    std::optional<ShareRecord> shareRecord_;
    SharePhase sharePhase_;
    std::optional<SharePayload> sharePayload_;
    std::int64_t shareRetention_ = 90;
    std::optional<StatsMessage> statsMessage_;
    bool statsTicked_ = false;
    std::optional<std::string> statsUnavailable_;
    std::optional<StatsOutcome> statsOutcome_;
    ContributePhase contributePhase_;
    PlanPhase planPhase_;
    std::uint64_t shareGeneration_ = 0;
    std::uint64_t planGeneration_ = 0;
    bool uninstalling_ = false;

    std::map<int, Observer> observers_;
    int nextObserver_ = 0;
    // Cleared when the model goes away, so late results and timers find no model.
    std::shared_ptr<AppModel*> self_;
};

}  // namespace hvl
