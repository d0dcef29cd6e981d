// Share and statistics actions through a fake client and against the local test server.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/ShareServer.hpp"
#include "tests/core/app/ModelHarness.hpp"

namespace fs = std::filesystem;
using hvl::AppModel;
using hvltest::ModelHarness;
using Field = hvl::AppModel::Field;
using Kind = hvl::AppModel::SharePhase::Kind;
using CKind = hvl::AppModel::ContributePhase::Kind;
using Keys = hvl::AppModel::Keys;

namespace {

// Start time passed to the readings writer for every Sharing model.
constexpr std::int64_t T0 = 1'709'510'400;

// A model with a measuring run whose readings give a verdict; start-up work already done.
struct Sharing {
    // Stores autoStarted, optionally writes readings that give a verdict, builds the model and
    // runs its start-up jobs. Publications are then cleared, so each test sees only its own.
    explicit Sharing(std::vector<std::string> args = {}, bool readings = true) {
        h.settings().setBool(Keys::autoStarted, true);
        if (readings) ModelHarness::writeReadings(hvl::AppPaths(h.home, hvl::AppPaths::realLabel, 14), 2, 6, T0);
        m = &h.make(std::move(args));
        h.executor->runAll();
        h.published.clear();
    }
    ModelHarness h;
    AppModel* m = nullptr;
};

// A fixed record compared by value after saving and loading, so every field must survive the round
// trip.
hvl::ShareRecord record() {
    return {"abcdefghijklmnopqrstuv", "https://example.test/r/abcdefghijklmnopqrstuv", "secret", "2026-12-31",
            "https://example.test"};
}

// Position of the first publication of f in the list, or -1 when it was never published.
std::ptrdiff_t firstIndex(const std::vector<Field>& fields, Field f) {
    auto it = std::find(fields.begin(), fields.end(), f);
    return it == fields.end() ? -1 : it - fields.begin();
}

}  // namespace

// beginShare moves to preparing and queues one job. The statistics tick starts off. The payload
// defaults to 90 days of retention, and statsMessage is published before both the payload and the
// phase.
TEST(Share, PreparedInTheBackgroundStatisticsFirst) {
    Sharing s;
    AppModel& m = *s.m;
    m.beginShare();
    EXPECT_EQ(m.sharePhase().kind, Kind::preparing);
    EXPECT_FALSE(m.statsTicked());
    ASSERT_EQ(s.h.executor->pending(), 1u);
    s.h.published.clear();
    s.h.executor->runAll();
    EXPECT_EQ(m.sharePhase().kind, Kind::ready);
    ASSERT_TRUE(m.sharePayload().has_value());
    EXPECT_EQ(m.sharePayload()->retentionDays, 90);
    EXPECT_TRUE(m.statsMessage().has_value());
    EXPECT_FALSE(m.statsUnavailable().has_value());
    EXPECT_LT(firstIndex(s.h.published, Field::statsMessage), firstIndex(s.h.published, Field::sharePayload));
    EXPECT_LT(firstIndex(s.h.published, Field::statsMessage), firstIndex(s.h.published, Field::sharePhase));
}

// Without readings, both failure texts start with "no verdict yet (" and the share text ends with
// a period; the reason inside the parentheses is not fixed here. Without resources, beginShare
// fails at once, and no job needs to run.
TEST(Share, NothingToShareWithoutAVerdict) {
    Sharing s({}, false);
    AppModel& m = *s.m;
    m.beginShare();
    s.h.executor->runAll();
    ASSERT_EQ(m.sharePhase().kind, Kind::failed);
    EXPECT_EQ(m.sharePhase().message.rfind("Nothing to share: no verdict yet (", 0), 0u) << m.sharePhase().message;
    EXPECT_EQ(m.sharePhase().message.back(), '.');
    ASSERT_TRUE(m.statsUnavailable().has_value());
    EXPECT_EQ(m.statsUnavailable()->rfind("Public statistics cannot be offered: no verdict yet (", 0), 0u);
    EXPECT_FALSE(m.sharePayload().has_value());
    EXPECT_FALSE(m.statsMessage().has_value());

    ModelHarness n;
    n.bundle.resources.reset();
    AppModel& nm = n.make();
    nm.beginShare();
    EXPECT_EQ(nm.sharePhase(), AppModel::SharePhase::failed("The app is missing its report files."));
}

// Two preparations queue two jobs. The newer 365-day result lands first and the older one is
// dropped on arrival. The tick survives a retention change, but beginShare resets it.
TEST(Share, RetentionChangeKeepsTheTickAndTheNewestPreparationWins) {
    Sharing s;
    AppModel& m = *s.m;
    m.beginShare();
    s.h.executor->runAll();
    m.setStatsTicked(true);
    m.setShareRetention(30);
    m.prepareShare();
    m.setShareRetention(365);
    m.prepareShare();
    EXPECT_TRUE(m.statsTicked());
    ASSERT_EQ(s.h.executor->pending(), 2u);
    s.h.executor->complete(1);  // the 365-day payload first
    s.h.executor->complete(0);  // the 30-day one arrives late and is dropped
    ASSERT_TRUE(m.sharePayload().has_value());
    EXPECT_EQ(m.sharePayload()->retentionDays, 365);
    EXPECT_EQ(m.sharePhase().kind, Kind::ready);
    // Opening the window again starts unticked.
    m.beginShare();
    EXPECT_FALSE(m.statsTicked());
}

// Confirming while idle or preparing does nothing: the single pending job is still the
// preparation. Of the two confirms once ready, only the first sends. The record is saved to the
// share file and reloaded into shareRecord.
TEST(Share, ConfirmActsOnlyWhenReadyAndSendsOnce) {
    Sharing s;
    AppModel& m = *s.m;
    m.confirmShare();  // idle
    m.beginShare();
    m.confirmShare();  // preparing
    EXPECT_EQ(s.h.executor->pending(), 1u);
    s.h.executor->runAll();
    s.h.share->shareOutcome = hvl::ShareOutcome::shared(record());
    m.confirmShare();
    m.confirmShare();  // the second press finds the phase sending
    EXPECT_EQ(m.sharePhase().kind, Kind::sending);
    s.h.executor->runAll();
    EXPECT_EQ(s.h.share->calls, std::vector<std::string>{"share"});  // unticked: no contribution
    EXPECT_EQ(m.sharePhase(), AppModel::SharePhase::done(record()));
    EXPECT_FALSE(m.statsOutcome().has_value());
    EXPECT_EQ(hvl::ShareClient::load(m.paths().shareFile()), record());
    EXPECT_EQ(m.shareRecord(), record());  // refreshed
}

// With the tick on, the contribution is sent after the share, whether the share fails or is not
// enabled. No share file is written in either case.
TEST(Share, TickedContributionGoesOutEvenWhenTheShareFails) {
    struct Row {
        hvl::ShareOutcome outcome;
        AppModel::SharePhase phase;
    };
    const Row rows[] = {
        {hvl::ShareOutcome::failed("the server answered 400"),
         AppModel::SharePhase::failed("Not shared: the server answered 400. Nothing was stored.")},
        {hvl::ShareOutcome::notEnabled(), AppModel::SharePhase::of(Kind::notEnabled)},
    };
    for (const Row& r : rows) {
        Sharing s;
        AppModel& m = *s.m;
        m.beginShare();
        s.h.executor->runAll();
        m.setStatsTicked(true);
        s.h.share->shareOutcome = r.outcome;
        s.h.share->statsOutcome = hvl::StatsOutcome::tooMany();
        m.confirmShare();
        s.h.executor->runAll();
        EXPECT_EQ(s.h.share->calls, (std::vector<std::string>{"share", "contribute"}));
        EXPECT_EQ(m.sharePhase(), r.phase);
        EXPECT_EQ(m.statsOutcome(), hvl::StatsOutcome::tooMany());
        EXPECT_FALSE(fs::exists(m.paths().shareFile()));
    }
}

// The share file path is made a folder, so saving fails. The phase is still done, a notice
// explains the missing delete link, and no record loads.
TEST(Share, SavedRecordFailureStillDone) {
    Sharing s;
    AppModel& m = *s.m;
    m.beginShare();
    s.h.executor->runAll();
    fs::create_directories(m.paths().shareFile());  // share.json cannot be written over a folder
    s.h.share->shareOutcome = hvl::ShareOutcome::shared(record());
    m.confirmShare();
    s.h.executor->runAll();
    EXPECT_EQ(m.sharePhase(), AppModel::SharePhase::done(record()));
    ASSERT_TRUE(m.notice().has_value());
    EXPECT_EQ(m.notice()->rfind("Shared, but the delete link could not be saved: ", 0), 0u) << *m.notice();
    EXPECT_FALSE(m.shareRecord().has_value());
}

// Saving a record and refreshing loads it. A failed unshare keeps the record and shows the
// client's message. A second, successful delete clears both.
TEST(Share, DeleteLinkNoticeThenRefresh) {
    Sharing s;
    AppModel& m = *s.m;
    hvl::ShareClient::save(record(), m.paths().shareFile());
    m.refresh();
    ASSERT_TRUE(m.shareRecord().has_value());
    s.h.share->unshareMessage = "Not deleted: the server answered 500.";
    m.deleteSharedLink();
    s.h.executor->runAll();
    EXPECT_EQ(m.notice(), "Not deleted: the server answered 500.");
    EXPECT_TRUE(m.shareRecord().has_value());
    s.h.share->unshareMessage.reset();
    m.deleteSharedLink();
    s.h.executor->runAll();
    EXPECT_EQ(m.notice(), "Deleted. The link no longer works.");
    EXPECT_FALSE(m.shareRecord().has_value());
}

// confirmContribute before any preparation queues nothing. Of two confirms once ready, only one
// reaches the client.
TEST(Contribute, PhasesAndTexts) {
    Sharing s;
    AppModel& m = *s.m;
    m.confirmContribute();  // nothing prepared
    EXPECT_EQ(s.h.executor->pending(), 0u);
    m.beginContribute();
    EXPECT_EQ(m.contributePhase().kind, CKind::preparing);
    s.h.executor->runAll();
    EXPECT_EQ(m.contributePhase().kind, CKind::ready);
    ASSERT_TRUE(m.statsMessage().has_value());
    s.h.share->statsOutcome = hvl::StatsOutcome::counted();
    m.confirmContribute();
    m.confirmContribute();
    s.h.executor->runAll();
    EXPECT_EQ(s.h.share->calls, std::vector<std::string>{"contribute"});
    EXPECT_EQ(m.contributePhase(), AppModel::ContributePhase::done(hvl::StatsOutcome::counted()));
    EXPECT_EQ(m.statsOutcome(), hvl::StatsOutcome::counted());

    // Without readings, the contribution fails with a "no verdict yet (" prefix.
    Sharing none({}, false);
    none.m->beginContribute();
    none.h.executor->runAll();
    ASSERT_EQ(none.m->contributePhase().kind, CKind::failed);
    EXPECT_EQ(none.m->contributePhase().message.rfind("Nothing to contribute: no verdict yet (", 0), 0u);

    // Without resources it passes through preparing.
    ModelHarness n;
    n.bundle.resources.reset();
    AppModel& nm = n.make();
    n.published.clear();
    nm.beginContribute();
    EXPECT_EQ(nm.contributePhase(), AppModel::ContributePhase::failed("The app is missing its report files."));
    // Two publications: preparing, then failed.
    EXPECT_EQ(n.count(Field::contributePhase), 2);
}

// --show-contribute in sandbox mode starts preparing the contribution during make, with no
// beginContribute call.
TEST(Contribute, StartUpPreparesTheMessageInSandboxMode) {
    ModelHarness h;
    h.settings(ModelHarness::sandboxLabel()).setBool(Keys::autoStarted, true);
    AppModel& m = h.make(h.sandboxArgs({"--show-contribute"}));
    EXPECT_EQ(m.contributePhase().kind, CKind::preparing);
}

TEST(Share, AgainstTheLocalServer) {
    hvltest::ShareServer server;
    // The first model uses the fake client. realShare is set afterwards, so the model is made
    // again and talks to the local server.
    Sharing s({"--share-base", server.base("any")});
    s.h.realShare = true;
    s.m = &s.h.make({"--share-base", server.base("any")});
    s.h.executor->runAll();
    AppModel& m = *s.m;
    m.beginShare();
    s.h.executor->runAll();
    ASSERT_EQ(m.sharePhase().kind, Kind::ready) << m.sharePhase().message;
    m.setStatsTicked(true);
    m.confirmShare();
    s.h.executor->runAll();
    ASSERT_EQ(m.sharePhase().kind, Kind::done) << m.sharePhase().message;
    EXPECT_EQ(m.sharePhase().record.id, hvltest::ShareServer::shareID());
    ASSERT_TRUE(m.statsOutcome().has_value());
    EXPECT_EQ(m.statsOutcome()->kind, hvl::StatsOutcome::Kind::counted);
    ASSERT_TRUE(m.shareRecord().has_value());
    EXPECT_EQ(m.shareRecord()->id, hvltest::ShareServer::shareID());

    m.deleteSharedLink();
    s.h.executor->runAll();
    EXPECT_EQ(m.notice(), "Deleted. The link no longer works.");
    EXPECT_FALSE(m.shareRecord().has_value());
    std::vector<std::string> routes;
    for (const auto& r : server.requests()) routes.push_back(r.method + " " + r.route);
    // The server must see exactly three requests, in this order: the report, the statistics, then
    // the delete for the returned id.
    EXPECT_EQ(routes, (std::vector<std::string>{"POST /api/report", "POST /api/stats",
                                                "DELETE /api/report/" + hvltest::ShareServer::shareID()}));
}
