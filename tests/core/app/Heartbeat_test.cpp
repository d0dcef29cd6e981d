// The heartbeat: state, counts and progress published only on change, the report-ready notice
// once per run, the unload while a finished job stays loaded, the share record, the early look.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/share/ShareClient.hpp"
#include "tests/core/app/ModelHarness.hpp"

namespace fs = std::filesystem;
using hvl::AppModel;
using hvl::MeasureState;
using hvltest::ModelHarness;
using Field = hvl::AppModel::Field;
using Keys = hvl::AppModel::Keys;

namespace {

constexpr std::int64_t T0 = 1'709'510'400;  // the harness clock's start, 2024-03-04 00:00 UTC
constexpr double day = 86400;

// Notifier that notes whether the run was already marked as notified when permission is asked.
class OrderNotifier : public hvltest::FakeNotifier {
public:
    explicit OrderNotifier(ModelHarness& h) : h_(h) {}
    void requestAuthorization(std::function<void(bool)> answer) override {
        markedFirst.push_back(h_.settings().getInt(Keys::reportNotifiedFor).has_value());
        FakeNotifier::requestAuthorization(std::move(answer));
    }
    std::vector<bool> markedFirst;

private:
    ModelHarness& h_;
};

// A model seeing a measuring run with six readings; the job is loaded.
struct Running {
    explicit Running(std::vector<std::string> args = {}) {
        h.settings().setBool(Keys::autoStarted, true);
        if (!args.empty()) h.settings(ModelHarness::sandboxLabel()).setBool(Keys::autoStarted, true);
        hvl::AppPaths paths = args.empty() ? hvl::AppPaths(h.home, hvl::AppPaths::realLabel, 14)
                                           : hvl::AppPaths(h.sandboxHome(), ModelHarness::sandboxLabel(), 14);
        readings = ModelHarness::writeReadings(paths, 2, 3, T0).readings;
        (args.empty() ? h.agent : h.system)->loaded.insert(paths.label);
        notifier = std::make_shared<OrderNotifier>(h);
        h.notifier = notifier;
        model = &h.make(args.empty() ? args : h.sandboxArgs(args));
    }
    ModelHarness h;
    std::shared_ptr<OrderNotifier> notifier;
    AppModel* model = nullptr;
    std::int64_t readings = 0;
};

}  // namespace

TEST(Heartbeat, ReportReadyNoticeOncePerRunAndUnloadWhileLoaded) {
    Running r;
    AppModel& m = *r.model;
    auto& s = r.h.settings();
    EXPECT_EQ(m.state(), MeasureState::measuring(1, 14));
    EXPECT_EQ(m.captureCount(), 6);
    EXPECT_EQ(s.getInt(Keys::reportRunObserved), T0);  // seen in progress
    EXPECT_TRUE(r.notifier->posted.empty());

    // The 14 days pass while the job is still loaded.
    r.h.clock->t += 15 * day;
    r.h.agent->log.clear();
    m.refresh();
    EXPECT_EQ(m.state(), MeasureState::reportReady());
    EXPECT_EQ(m.progress(), 1.0);
    EXPECT_EQ(r.h.agent->log, (std::vector<std::string>{"isLoaded " + m.paths().label, "unload " + m.paths().label}));
    ASSERT_EQ(r.notifier->posted.size(), 1u);
    EXPECT_EQ(r.notifier->posted[0],
              (hvl::ports::Notification{"report-ready", "Your Harrowvellin report is ready",
                                        "6 readings. Open it to see whether this Mac has the right amount of memory.",
                                        true}));
    EXPECT_EQ(r.notifier->markedFirst, std::vector<bool>{true});
    EXPECT_EQ(s.getInt(Keys::reportNotifiedFor), T0);
    EXPECT_EQ(m.menuTitle(), "Report ready");
    EXPECT_EQ(r.h.status->labels.back(), (std::pair<std::string, std::string>{"Harrowvellin, Report ready", "Report ready"}));

    // The job manager still reports the job: unloaded again; no second notice.
    r.h.agent->loaded.insert(m.paths().label);
    m.refresh();
    EXPECT_EQ(std::count(r.h.agent->log.begin(), r.h.agent->log.end(), "unload " + m.paths().label), 2);
    m.refresh();
    EXPECT_EQ(std::count(r.h.agent->log.begin(), r.h.agent->log.end(), "unload " + m.paths().label), 2);
    EXPECT_EQ(r.notifier->posted.size(), 1u);
}

TEST(Heartbeat, RefusedPermissionStillCountsTheNoticeAsGiven) {
    Running r;
    r.notifier->grant = false;
    r.h.clock->t += 15 * day;
    r.model->refresh();
    r.model->refresh();
    EXPECT_TRUE(r.notifier->posted.empty());
    EXPECT_EQ(r.notifier->authorizationRequests, 1);
    EXPECT_EQ(r.h.settings().getInt(Keys::reportNotifiedFor), T0);
}

TEST(Heartbeat, SandboxPrintsTheNoticeUnlessAllowedToNotify) {
    Running quiet({"--no-open"});
    quiet.h.clock->t += 15 * day;
    quiet.model->refresh();
    quiet.model->refresh();
    EXPECT_TRUE(quiet.notifier->posted.empty());
    EXPECT_EQ(quiet.h.diagnostics->lines,
              std::vector<std::string>{"notify (sandbox, not posted): Your Harrowvellin report is ready. 6 readings. "
                                       "Open it to see whether this Mac has the right amount of memory."});
    EXPECT_EQ(quiet.h.settings(ModelHarness::sandboxLabel()).getInt(Keys::reportNotifiedFor), T0);

    Running loud({"--allow-notify"});
    loud.h.clock->t += 15 * day;
    loud.model->refresh();
    EXPECT_EQ(loud.notifier->posted.size(), 1u);
    EXPECT_TRUE(loud.h.diagnostics->lines.empty());
}

TEST(Heartbeat, NoNoticeForARunNeverSeenOrWithoutReadings) {
    // Finished before the app ever saw it measuring.
    ModelHarness h;
    h.settings().setBool(Keys::autoStarted, true);
    hvl::AppPaths paths(h.home, hvl::AppPaths::realLabel, 14);
    ModelHarness::writeReadings(paths, 1, 2, T0 - 20 * static_cast<std::int64_t>(day));
    AppModel& m = h.make();
    EXPECT_EQ(m.state(), MeasureState::reportReady());
    EXPECT_TRUE(h.notifier->posted.empty());

    // Seen, finished, but without readings: "No readings recorded", no notice.
    ModelHarness e;
    e.settings().setBool(Keys::autoStarted, true);
    e.settings().setInt(Keys::reportRunObserved, T0 - 20 * static_cast<std::int64_t>(day));
    hvl::AppPaths epaths(e.home, hvl::AppPaths::realLabel, 14);
    hvltest::writeFile(epaths.startedFile(), std::to_string(T0 - 20 * static_cast<std::int64_t>(day)) + "\n");
    AppModel& em = e.make();
    EXPECT_EQ(em.menuTitle(), "No readings recorded");
    EXPECT_TRUE(e.notifier->posted.empty());
}

TEST(Heartbeat, PublishesOnlyOnChange) {
    Running r;
    AppModel& m = *r.model;
    r.h.published.clear();
    m.refresh();
    for (Field f : {Field::state, Field::captureCount, Field::progress, Field::shareRecord, Field::provisional})
        EXPECT_EQ(r.h.count(f), 0) << static_cast<int>(f);

    // Progress: 0.4000 is published, 0.4004 is not, 0.4006 is.
    const double run = 14 * day;
    r.h.clock->t = T0 + 0.4 * run;
    m.refresh();
    EXPECT_EQ(r.h.count(Field::progress), 1);
    EXPECT_EQ(r.h.count(Field::state), 1);  // day 6 now
    EXPECT_NEAR(m.progress(), 0.4, 1e-6);
    r.h.clock->t = T0 + 0.4004 * run;
    m.refresh();
    EXPECT_EQ(r.h.count(Field::progress), 1);
    EXPECT_NEAR(m.progress(), 0.4, 1e-6);
    r.h.clock->t = T0 + 0.4006 * run;
    m.refresh();
    EXPECT_EQ(r.h.count(Field::progress), 2);

    // A start in the future: progress 0.
    hvltest::writeFile(m.paths().startedFile(), std::to_string(T0 + 10 * static_cast<std::int64_t>(day)) + "\n");
    m.refresh();
    EXPECT_EQ(m.progress(), 0.0);
}

TEST(Heartbeat, ShareRecordFollowsTheShareFile) {
    Running r;
    AppModel& m = *r.model;
    EXPECT_FALSE(m.shareRecord().has_value());
    hvl::ShareRecord record{"abcdefghijklmnopqrstuv", "https://example.test/r/abcdefghijklmnopqrstuv", "tok",
                            std::nullopt, "https://example.test"};
    hvl::ShareClient::save(record, m.paths().shareFile());
    r.h.published.clear();
    m.refresh();
    EXPECT_EQ(m.shareRecord(), record);
    EXPECT_EQ(r.h.count(Field::shareRecord), 1);
    m.refresh();
    EXPECT_EQ(r.h.count(Field::shareRecord), 1);
    fs::remove(m.paths().shareFile());
    m.refresh();
    EXPECT_FALSE(m.shareRecord().has_value());
    EXPECT_EQ(r.h.count(Field::shareRecord), 2);
}

// ---- Early look ----------------------------------------------------------------------------------

TEST(EarlyLook, OnlyTheNewestRequestIsPublished) {
    Running r;
    AppModel& m = *r.model;
    auto& ex = *r.h.executor;
    // Pending: the early look for 6 readings, then the update check.
    ASSERT_EQ(ex.pending(), 2u);
    ex.complete(1);  // the update check (fails locally)
    EXPECT_EQ(m.provisionalFor(), 6);

    // A third day of readings arrives; a second request starts before the first has answered.
    ModelHarness::writeReadings(m.paths(), 1, 3, T0, 0, "2024-03-06");
    m.refresh();
    EXPECT_EQ(m.captureCount(), 9);
    ASSERT_EQ(ex.pending(), 2u);
    r.h.published.clear();
    ex.complete(1);  // the newer one answers first
    ASSERT_TRUE(m.provisional().has_value());
    EXPECT_EQ(m.provisional()->readings, 9);
    ex.complete(0);  // the older one answers late and is dropped
    EXPECT_EQ(m.provisional()->readings, 9);
    EXPECT_EQ(r.h.count(Field::provisional), 1);
    EXPECT_FALSE(m.provisionalMenuLines().empty());
    EXPECT_EQ(m.provisionalMenuLines(), m.provisional()->lines());

    // The same result again publishes nothing.
    m.refreshProvisional();
    ex.runAll();
    EXPECT_EQ(r.h.count(Field::provisional), 1);
    m.refresh();
    EXPECT_EQ(ex.pending(), 0u);  // clean and current: no new request

    // The readings vanish while a request is in flight: cleared at once, the late answer dropped.
    m.refreshProvisional();
    fs::remove_all(m.paths().snapshotDir() / "2024-03-04");
    fs::remove_all(m.paths().snapshotDir() / "2024-03-05");
    fs::remove_all(m.paths().snapshotDir() / "2024-03-06");
    m.refresh();
    EXPECT_EQ(m.captureCount(), 0);
    EXPECT_FALSE(m.provisional().has_value());
    ex.runAll();
    EXPECT_FALSE(m.provisional().has_value());
    EXPECT_TRUE(m.provisionalMenuLines().empty());
}

TEST(EarlyLook, RedoneAtEveryHeartbeatWhileFilesAreDropped) {
    ModelHarness h;
    h.settings().setBool(Keys::autoStarted, true);
    hvl::AppPaths paths(h.home, hvl::AppPaths::realLabel, 14);
    ModelHarness::writeReadings(paths, 1, 4, T0, 1);
    h.agent->loaded.insert(paths.label);
    AppModel& m = h.make();
    h.executor->runAll();
    ASSERT_TRUE(m.provisional().has_value());
    EXPECT_EQ(m.provisional()->dropped, 1);
    m.refresh();
    EXPECT_EQ(h.executor->pending(), 1u);
    // Without resources the check fails, and it is asked again at each heartbeat too.
    ModelHarness n;
    n.settings().setBool(Keys::autoStarted, true);
    n.bundle.resources.reset();
    ModelHarness::writeReadings(hvl::AppPaths(n.home, hvl::AppPaths::realLabel, 14), 1, 2, T0);
    AppModel& nm = n.make();
    n.executor->runAll();
    ASSERT_TRUE(nm.provisional().has_value());
    EXPECT_TRUE(nm.provisional()->checkFailed);
    nm.refresh();
    EXPECT_EQ(n.executor->pending(), 1u);
}

TEST(EarlyLook, MenuLinesOnlyWhileARunIsGoing) {
    Running r;
    r.h.executor->runAll();
    ASSERT_TRUE(r.model->provisional().has_value());
    EXPECT_FALSE(r.model->provisionalMenuLines().empty());
    r.h.clock->t += 15 * day;
    r.model->refresh();
    EXPECT_TRUE(r.model->provisionalMenuLines().empty());
    EXPECT_TRUE(r.model->provisional().has_value());
}
