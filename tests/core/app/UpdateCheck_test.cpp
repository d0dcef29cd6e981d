// The app's update check against the local test server: the answers, the in-flight guard, the
// daily rule, the restore at start-up, a file: address, the running build.
#include <gtest/gtest.h>

#include <limits>

#include "support/ShareServer.hpp"
#include "tests/core/app/ModelHarness.hpp"

using hvl::AppModel;
using hvltest::ModelHarness;
using Keys = hvl::AppModel::Keys;

namespace {

// A well-formed answer that offers build 50 as version "2.0". The tests set --build to 49 or 50
// around it to get an offer or none.
const std::string validBody =
    R"({"schema":1,"version":"2.0","build":50,"url":"https://harrowvellin.com/d/Harrowvellin-2.0.zip",)"
    R"("sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"})";

// A sandbox model whose update check asks `url`, already measuring (no start-up noise).
AppModel& sandboxModel(ModelHarness& h, const std::string& url, const std::string& build) {
    // Presetting autoStarted in the sandbox suite keeps make() from starting a run, so the
    // executor holds only the update check. --update-url and --build reach the model only through
    // sandboxArgs.
    h.settings(ModelHarness::sandboxLabel()).setBool(Keys::autoStarted, true);
    return h.make(h.sandboxArgs({"--update-url", url, "--build", build}));
}

}  // namespace

// make() starts the check, and it stays in flight until the executor runs. updateCheckedAt is
// stored when the check starts. A valid answer offers only when its build is above the running
// one: 42 against 41 offers, 42 against 42 does not. Answers that arrive but cannot be used
// (not_json, bad_host) are still stored and log "no newer build". HTTP errors and a hang-up store
// nothing and log nothing.
TEST(UpdateCheck, AnswersOfTheServer) {
    hvltest::ShareServer server;
    struct Row {
        const char* scenario;
        const char* build;
        std::optional<std::int64_t> offered;
        bool stored;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"valid", "41", 42, true, {"update check: offer 1.2.42 (42)"}},
        {"valid", "42", std::nullopt, true, {"update check: no newer build"}},
        {"not_json", "1", std::nullopt, true, {"update check: no newer build"}},
        {"bad_host", "1", std::nullopt, true, {"update check: no newer build"}},
        {"err500", "1", std::nullopt, false, {}},
        {"err404", "1", std::nullopt, false, {}},
        {"hangup", "1", std::nullopt, false, {}},
    };
    for (const Row& r : rows) {
        ModelHarness h;
        AppModel& m = sandboxModel(h, server.base(r.scenario) + "/version.json", r.build);
        auto& s = h.settings(ModelHarness::sandboxLabel());
        EXPECT_TRUE(m.updateInFlight()) << r.scenario;
        EXPECT_EQ(s.getTime(Keys::updateCheckedAt), h.clock->t) << r.scenario;  // stored before the answer
        h.executor->runAll();
        EXPECT_FALSE(m.updateInFlight()) << r.scenario;
        // Compares only the offered build number, or nullopt when there is no offer.
        EXPECT_EQ(m.update() ? std::optional<std::int64_t>(m.update()->build) : std::nullopt, r.offered) << r.scenario;
        EXPECT_EQ(s.has(Keys::updateInfo), r.stored) << r.scenario;
        EXPECT_EQ(h.diagnostics->lines, r.lines) << r.scenario;
    }
    EXPECT_EQ(server.requests().front().method, "GET");
}

// A file address is read like a server answer: 50 is above 49, so it offers, and the raw body is
// stored byte for byte under updateInfo.
TEST(UpdateCheck, AFileAddressCountsAsAnAnswer) {
    ModelHarness h;
    hvltest::writeFile(h.dir.path() / "version.json", validBody);
    AppModel& m = sandboxModel(h, "file://" + (h.dir.path() / "version.json").string(), "49");
    h.executor->runAll();
    ASSERT_TRUE(m.update().has_value());
    EXPECT_EQ(m.update()->build, 50);
    EXPECT_EQ(h.diagnostics->lines, std::vector<std::string>{"update check: offer 2.0 (50)"});
    EXPECT_EQ(h.settings(ModelHarness::sandboxLabel()).getBytes(Keys::updateInfo), validBody);
}

// executor->started counts the checks begun. At t+2 days a check is due but one is in flight, so
// nothing starts. After it finishes, t+86399 is under a day and is skipped, while t+86400, exactly
// a day, starts the second. That check stores t+86400, so the next call at an earlier time counts
// as due and starts the third.
TEST(UpdateCheck, OneRequestAtATimeAndOnceADay) {
    hvltest::ShareServer server;
    ModelHarness h;
    AppModel& m = sandboxModel(h, server.base("valid") + "/version.json", "1");
    const double t = h.clock->t;
    EXPECT_EQ(h.executor->started, 1);
    m.checkForUpdateIfDue(t + 2 * 86400);  // due, but one is in flight
    EXPECT_EQ(h.executor->started, 1);
    h.executor->runAll();
    m.checkForUpdateIfDue(t + 86399);
    EXPECT_EQ(h.executor->started, 1);
    m.checkForUpdateIfDue(t + 86400);
    EXPECT_EQ(h.executor->started, 2);
    h.executor->runAll();
    m.checkForUpdateIfDue(t + 86400 - 1);  // the clock was set back: due at once
    EXPECT_EQ(h.executor->started, 3);
    h.executor->runAll();
    EXPECT_EQ(server.requestCount(), 3u);

    // The heartbeat checks too.
    h.scheduler->advance(86400);
    // One day of scheduler time makes the heartbeat run the due check.
    EXPECT_EQ(h.executor->started, 4);
}

// A stored answer under a day old is restored at start-up and compared with the running build
// without any request: 50 is offered to 49 and not to 50.
TEST(UpdateCheck, StoredAnswerRestoredAtStartUpWithoutARequest) {
    struct Row {
        const char* build;
        bool offered;
    };
    for (const Row r : {Row{"49", true}, Row{"50", false}}) {
        ModelHarness h;
        auto& s = h.settings(ModelHarness::sandboxLabel());
        s.setBytes(Keys::updateInfo, validBody);
        s.setTime(Keys::updateCheckedAt, h.clock->t - 3600);
        AppModel& m = sandboxModel(h, "http://127.0.0.1:1/version.json", r.build);
        EXPECT_EQ(m.update().has_value(), r.offered) << r.build;
        EXPECT_EQ(h.executor->started, 0);
    }
    // A sandbox without an address neither restores nor asks.
    ModelHarness h;
    // Without --update-url the sandbox does not restore the stored answer and never stamps
    // updateCheckedAt.
    auto& s = h.settings(ModelHarness::sandboxLabel());
    s.setBytes(Keys::updateInfo, validBody);
    s.setBool(Keys::autoStarted, true);
    AppModel& m = h.make(h.sandboxArgs({"--build", "1"}));
    EXPECT_FALSE(m.update().has_value());
    EXPECT_EQ(h.executor->started, 0);
    EXPECT_FALSE(s.has(Keys::updateCheckedAt));
}

// The stored offer is restored at start-up, and since the last check is two days old a new check
// also starts. Its not-JSON answer withdraws the offer and replaces the stored bytes with the new
// body.
TEST(UpdateCheck, AnAnswerThatNoLongerOffersWithdrawsTheOffer) {
    hvltest::ShareServer server;
    ModelHarness h;
    auto& s = h.settings(ModelHarness::sandboxLabel());
    s.setBytes(Keys::updateInfo, validBody);
    s.setTime(Keys::updateCheckedAt, h.clock->t - 2 * 86400);
    AppModel& m = sandboxModel(h, server.base("not_json") + "/version.json", "1");
    EXPECT_TRUE(m.update().has_value());
    h.executor->runAll();
    EXPECT_FALSE(m.update().has_value());
    EXPECT_EQ(s.getBytes(Keys::updateInfo), "not json");
}

// runningBuild parses the bundle version as an integer and accepts a leading "+". Letters, an
// empty string or a missing version give the int64 maximum. A numeric --build replaces the
// bundle's build only in sandbox mode, and a non-numeric one falls back to the bundle's.
TEST(UpdateCheck, RunningBuild) {
    struct Row {
        std::optional<std::string> version;
        std::vector<std::string> args;
        std::int64_t build;
    };
    const std::int64_t never = std::numeric_limits<std::int64_t>::max();
    const Row rows[] = {
        {"41", {}, 41},
        {"+7", {}, 7},
        {"4a", {}, never},
        {"", {}, never},
        {std::nullopt, {}, never},
        {"41", {"--build", "12"}, 41},  // the option counts only in sandbox mode
        {"41", {"--sandbox-home", "S", "--build", "12"}, 12},
        {"41", {"--sandbox-home", "S", "--build", "x"}, 41},
    };
    for (const Row& r : rows) {
        ModelHarness h;
        h.bundle.version = r.version;
        h.settings().setBool(Keys::autoStarted, true);
        h.settings(ModelHarness::sandboxLabel()).setBool(Keys::autoStarted, true);
        std::vector<std::string> args = r.args;
        // "S" stands for the sandbox home, which is known only once the harness exists.
        for (auto& a : args)
            if (a == "S") a = h.sandboxHome().string();
        EXPECT_EQ(h.make(args).runningBuild(), r.build) << r.version.value_or("(none)");
    }
}
