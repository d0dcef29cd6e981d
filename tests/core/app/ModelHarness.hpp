/*
 * ModelHarness keeps one fake for each port as a shared_ptr field. environment() passes them to
 * AppModel through factories that also record what the model asked for: settings suite names, the
 * agent script, the sandbox flag and the share base. make() discards any earlier model and builds
 * a new one, recording every field it publishes. settings() and the openSettings factory use the
 * same suites map, so a test can seed a suite before make() and read back what the model wrote.
 * Because the fakes are shared, a test can change them after make() and the model sees the change.
 */
#pragma once
// A model on fakes: a temporary home, the source tree's resources, in-memory settings suites,
// recording job-manager controls, a fake login item and installer, and an executor and scheduler
// the test drives. Nothing reaches the network or the user's files.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/AppModel.hpp"
#include "core/app/ShareService.hpp"
#include "support/AppFakes.hpp"
#include "support/FakeLaunchctl.hpp"
#include "support/ShareServer.hpp"
#include "support/TestSupport.hpp"
#include "tools/fixtures/FixtureGen.hpp"

namespace hvltest {

// A share service that answers from a script and records what it was asked.
class FakeShareService : public hvl::ShareService {
public:
    // Records the payload and returns the scripted shareOutcome, which defaults to notEnabled.
    hvl::ShareOutcome share(const hvl::SharePayload& payload) override {
        calls.push_back("share");
        shared.push_back(payload);
        return shareOutcome;
    }
    // Deletes the share file only when no failure message is scripted. The stop token is ignored.
    std::optional<std::string> unshare(const std::filesystem::path& file, std::stop_token) override {
        calls.push_back("unshare");
        if (!unshareMessage) std::filesystem::remove(file);
        return unshareMessage;
    }
    hvl::StatsOutcome contribute(const hvl::StatsMessage& message) override {
        calls.push_back("contribute");
        contributed.push_back(message);
        return statsOutcome;
    }
    hvl::ShareOutcome shareOutcome = hvl::ShareOutcome::notEnabled();
    hvl::StatsOutcome statsOutcome = hvl::StatsOutcome::counted();
    std::optional<std::string> unshareMessage;
    std::vector<std::string> calls;
    std::vector<hvl::SharePayload> shared;
    std::vector<hvl::StatsMessage> contributed;
};

class ModelHarness {
public:
    // The home folder lives under the TempDir. Resources come from the source tree, and tests
    // reset or replace them to simulate missing or broken files.
    ModelHarness() {
        home = dir.path() / "home";
        std::filesystem::create_directories(home);
        bundle.bundlePath = home / "Applications" / "Harrowvellin.app";
        bundle.executableName = "Harrowvellin";
        bundle.identifier = "com.harrowvellin.app";
        bundle.version = "41";
        bundle.resources = hvl::AppResources::repo(sourceDir());
        bundle.userHome = home;
        bundle.arguments = {"/x/Harrowvellin.app/Contents/MacOS/Harrowvellin"};
        // Nothing listens there: a request made by mistake fails at once, locally.
        updateURL = "http://127.0.0.1:" + std::to_string(closedPort()) + "/version.json";
    }

    // The lambdas capture this, so the harness must outlive the model. This holds because it owns
    // the model and destroys it first.
    hvl::AppEnvironment environment() {
        hvl::AppEnvironment env;
        env.bundle = bundle;
        env.clock = clock;
        // nullopt and "" map to the same default suite. Every request is logged. refuseSuites
        // refuses only named suites and still serves the default one.
        env.openSettings = [this](const std::optional<std::string>& suite) -> std::shared_ptr<hvl::ports::Settings> {
            const std::string name = suite.value_or("");
            openedSuites.push_back(name);
            if (suite && refuseSuites) return nullptr;
            auto& s = suites[name];
            if (!s) s = std::make_shared<FakeSettings>();
            return s;
        };
        env.executor = executor;
        env.scheduler = scheduler;
        env.notifier = notifier;
        env.status = status;
        env.shell = shell;
        env.alerts = alerts;
        env.locale = locale;
        env.diagnostics = diagnostics;
        env.installer = installer;
        // Counts how many times the model asks for the system control, but always returns the same
        // recording instance.
        env.systemLaunchControl = [this] {
            ++systemControlsMade;
            return system;
        };
        // Records the script passed in and ignores the paths and the given control; the shared
        // agent fake is always returned.
        env.agentLaunchControl = [this](const hvl::AppPaths&, const std::optional<std::filesystem::path>& script,
                                        std::shared_ptr<hvl::LaunchControl>) -> std::shared_ptr<hvl::LaunchControl> {
            agentScript = script;
            return agent;
        };
        env.loginItem = [this](bool sandbox) -> std::shared_ptr<hvl::ports::LoginItemSwitch> {
            loginItemSandbox = sandbox;
            return loginItem;
        };
        // Records the base. When realShare is set, it returns a real ShareClient service aimed at
        // that base instead of the scripted fake.
        env.shareService = [this](const std::string& base) -> std::shared_ptr<hvl::ShareService> {
            shareBase = base;
            if (realShare) return std::make_shared<hvl::ShareClientService>(hvl::ShareClient(base, {}, 2.0));
            return share;
        };
        env.updateURL = updateURL;
        env.unshareTimeout = unshareTimeout;
        return env;
    }

    // Builds the model from these arguments (the program path is added in front).
    hvl::AppModel& make(std::vector<std::string> args = {}) {
        // bundle.arguments gets the same list that LaunchOptions parses. The old model is
        // destroyed before the new one is built.
        args.insert(args.begin(), "/x/Harrowvellin.app/Contents/MacOS/Harrowvellin");
        bundle.arguments = args;
        model.reset();
        model = std::make_unique<hvl::AppModel>(hvl::LaunchOptions(args), environment());
        model->observe([this](hvl::AppModel::Field f) { published.push_back(f); });
        return *model;
    }

    // The sandbox home option comes first, followed by any extra arguments.
    std::vector<std::string> sandboxArgs(std::vector<std::string> more = {}) {
        std::vector<std::string> args{"--sandbox-home", sandboxHome().string()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    std::filesystem::path sandboxHome() const { return dir.path() / "sandbox"; }

    // Creates the suite on first use, so tests can seed settings before the model exists. "" is
    // the default suite.
    FakeSettings& settings(const std::string& suite = "") {
        auto& s = suites[suite];
        if (!s) s = std::make_shared<FakeSettings>();
        return *s;
    }
    // The sandbox suite label is the real label with ".sandbox" appended.
    static std::string sandboxLabel() { return std::string(hvl::AppPaths::realLabel) + ".sandbox"; }

    // Counts publications of f since published was last cleared.
    int count(hvl::AppModel::Field f) const {
        int n = 0;
        for (auto p : published) n += p == f;
        return n;
    }

    // Readings in the data folder of `paths`: `days` days of `perDay` readings starting at the
    // fixture's first day, with the run started at `started`.
    static hvl::fixtures::Summary writeReadings(const hvl::AppPaths& paths, int days, int perDay, std::int64_t started,
                                                int dropped = 0, const std::string& start = "2024-03-04") {
        // dropped becomes malformed.noPhysMem: that many files lack a PhysMem line. For example,
        // with 3 files and dropped = 1, the model reports 2 parsed and 1 dropped.
        hvl::fixtures::Options o;
        o.days = days;
        o.perDay = perDay;
        o.start = start;
        o.startedEpoch = started;
        o.malformed.noPhysMem = dropped;
        return hvl::fixtures::write(paths.snapshotDir(), o);
    }

    TempDir dir;
    std::filesystem::path home;
    hvl::ports::BundleInfo bundle;
    std::string updateURL;
    double unshareTimeout = 25.0;
    // The clock starts at the same epoch second as T0 in the tests.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(1'709'510'400.0);  // 2024-03-04 00:00 UTC
    std::shared_ptr<FakeExecutor> executor = std::make_shared<FakeExecutor>();
    // The scheduler is bound to this clock, so advancing the scheduler also moves the time the
    // model reads.
    std::shared_ptr<FakeScheduler> scheduler = std::make_shared<FakeScheduler>(*clock);
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    std::shared_ptr<FakeStatusSink> status = std::make_shared<FakeStatusSink>();
    std::shared_ptr<FakeShell> shell = std::make_shared<FakeShell>();
    std::shared_ptr<FakeAlertPresenter> alerts = std::make_shared<FakeAlertPresenter>();
    std::shared_ptr<FakeLocale> locale = std::make_shared<FakeLocale>();
    std::shared_ptr<FakeDiagnostics> diagnostics = std::make_shared<FakeDiagnostics>();
    std::shared_ptr<FakeInstaller> installer = std::make_shared<FakeInstaller>();
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
    std::shared_ptr<RecordingLaunchControl> system = std::make_shared<RecordingLaunchControl>(true);
    std::shared_ptr<RecordingLaunchControl> agent = std::make_shared<RecordingLaunchControl>(false);
    std::shared_ptr<FakeShareService> share = std::make_shared<FakeShareService>();
    bool realShare = false;
    std::string shareBase;
    std::map<std::string, std::shared_ptr<FakeSettings>> suites;
    std::vector<std::string> openedSuites;
    bool refuseSuites = false;
    int systemControlsMade = 0;
    std::optional<std::filesystem::path> agentScript;
    std::optional<bool> loginItemSandbox;
    std::vector<hvl::AppModel::Field> published;
    // Declared last so it is destroyed first, before the fakes and the TempDir its factories refer
    // to.
    std::unique_ptr<hvl::AppModel> model;
};

}  // namespace hvltest
