// The statistics message: bands, laptop class, exact bytes; the contribution request and its
// outcomes against the local server; the share flow's order.
#include <gtest/gtest.h>

#include "core/report/AppResources.hpp"
#include "core/report/PayloadError.hpp"
#include "core/share/PublicStats.hpp"
#include "core/share/ShareFlow.hpp"
#include "support/ShareServer.hpp"
#include "support/TestSupport.hpp"
#include "tools/fixtures/FixtureGen.hpp"

namespace {

using namespace hvl;
using hvltest::ShareServer;

// One laptop of each family, one desktop family and one entry whose family is a number, enough to
// cover every branch of the family lookup in machineClass.
Catalog smallCatalog() {
    return Catalog::fromData(R"({"macos":[],"model_identifiers":{
        "Mac15,6":{"family":"MacBook Pro"},"Mac14,2":{"family":"MacBook Air"},"iMac1,1":{"family":"iMac"},
        "Odd1,1":{"family":5}}})");
}

TEST(PublicStats, Bands) {
    struct Case {
        std::string got, want;
    };
    // Band edges belong to the upper band: 0.05 is already 5_10 and 1 GB of swap is 1_4; zero or
    // negative pressure is none, and a missing swap or share is na. RAM rounds up to the next
    // tier, so 12 gives 16 and 17 gives 24, and 48 or more is 48+.
    const std::vector<Case> cases{
        {PublicStats::pressureBand(0), "none"},       {PublicStats::pressureBand(-0.1), "none"},
        {PublicStats::pressureBand(0.049), "lt5"},    {PublicStats::pressureBand(0.05), "5_10"},
        {PublicStats::pressureBand(0.1), "10_25"},    {PublicStats::pressureBand(0.25), "gte25"},
        {PublicStats::swapBand(std::nullopt), "na"},  {PublicStats::swapBand(0.99), "lt1"},
        {PublicStats::swapBand(1), "1_4"},            {PublicStats::swapBand(4), "4_8"},
        {PublicStats::swapBand(8), "gte8"},           {PublicStats::shareBand(std::nullopt), "na"},
        {PublicStats::shareBand(0.049), "lt5"},       {PublicStats::shareBand(0.05), "5_20"},
        {PublicStats::shareBand(0.2), "20_50"},       {PublicStats::shareBand(0.5), "gte50"},
        {PublicStats::ramTier(8), "8"},               {PublicStats::ramTier(12), "16"},
        {PublicStats::ramTier(16), "16"},             {PublicStats::ramTier(17), "24"},
        {PublicStats::ramTier(32), "32"},             {PublicStats::ramTier(48), "48+"},
        {PublicStats::ramTier(64), "48+"},
    };
    // The index is printed because two failing rows can show the same pair of strings.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

TEST(PublicStats, MachineClass) {
    const Catalog catalog = smallCatalog();
    struct Case {
        std::optional<std::string> model, chip;
        std::string want;
    };
    // The class joins the catalogue family with the chip's tier word: Max and Ultra give mbp-max
    // and Pro gives mbp-m-pro even on an Air model, while a plain chip gives mba-m-base or
    // mbp-m-base. The tier must be a whole word ("Professional" counts as plain) and the chip
    // prefix is case-sensitive; an unknown model, a missing value, a desktop, a family that is not
    // text or another chip maker all give mac-other.
    const std::vector<Case> cases{
        {"Mac15,6", "Apple M3 Max", "mbp-max"},
        {"Mac14,2", "Apple M2", "mba-m-base"},
        {"Mac14,2", "Apple M2 Pro", "mbp-m-pro"},
        {"Mac14,2", "Apple M1 Ultra", "mbp-max"},
        {"Mac15,6", "Apple M2 Professional", "mbp-m-base"},
        {"Mac15,6", "Apple M3", "mbp-m-base"},
        {"Mac99,9", "Apple M3 Pro", "mac-other"},  // not in the catalogue
        {std::nullopt, "Apple M3 Pro", "mac-other"},
        {"Mac15,6", "Intel Core i7", "mac-other"},
        {"Mac15,6", std::nullopt, "mac-other"},
        {"Mac15,6", "apple m3", "mac-other"},  // case-sensitive
        {"iMac1,1", "Apple M3", "mac-other"},
        {"Odd1,1", "Apple M3", "mac-other"},  // a family that is not text
    };
    for (const Case& c : cases) {
        Machine m;
        m.modelID = c.model;
        m.chip = c.chip;
        EXPECT_EQ(PublicStats::machineClass(m, catalog), c.want) << c.model.value_or("-") << " " << c.chip.value_or("-");
    }
}

TEST(PublicStats, MessageBytes) {
    // A verdict at its limit on 16 GB: a 3% red share falls in pressure lt5, a 2 GB swap p95 in
    // 1_4, the unset GPU share is na, and 1% CPU is lt5.
    Verdict v;
    v.outcome = Outcome::atLimit;
    v.ramInstalledGB = 16;
    v.stats.redShare = 0.03;
    v.stats.swapMeasured = true;
    v.stats.swapP95GB = 2.0;
    v.compute.cpuShare = 0.01;
    Machine m;
    m.modelID = "Mac15,6";
    m.chip = "Apple M3 Pro";
    const StatsMessage msg = PublicStats::build(v, m, smallCatalog());
    // Compact JSON with keys in a fixed order and one closing newline; the next check requires the
    // bytes to carry the same characters.
    EXPECT_EQ(msg.text,
              "{\"v\":1,\"platform\":\"macos\",\"class\":\"mbp-m-pro\",\"ram_tier\":\"16\",\"verdict\":\"AT_LIMIT\","
              "\"pressure_band\":\"lt5\",\"swap_band\":\"1_4\",\"gpu_band\":\"na\",\"cpu_band\":\"lt5\"}\n");
    EXPECT_EQ(std::string(msg.bytes.begin(), msg.bytes.end()), msg.text);

    // Swap that was not measured is "na", whatever the figure.
    v.outcome = Outcome::upgrade;
    v.stats.swapMeasured = false;
    v.stats.swapP95GB = 10;
    const std::string t = PublicStats::build(v, m, smallCatalog()).text;
    EXPECT_NE(t.find("\"verdict\":\"UPGRADE\""), std::string::npos);
    EXPECT_NE(t.find("\"swap_band\":\"na\""), std::string::npos);
}

TEST(PublicStats, HelpRowsAndConsent) {
    std::vector<std::string> fields;
    for (const auto& row : PublicStats::fieldHelp()) fields.push_back(row.fields);
    // One help row per message key, in message order, with platform and class, and the GPU and CPU
    // bands, sharing a row.
    EXPECT_EQ(fields, (std::vector<std::string>{"v", "platform, class", "ram_tier", "verdict", "pressure_band",
                                                "swap_band", "gpu_band, cpu_band"}));
    EXPECT_TRUE(PublicStats::checkbox().starts_with("Add my numbers to public statistics. "));
    EXPECT_TRUE(PublicStats::checkbox().ends_with("after that it cannot be singled out or withdrawn."));
    // The version string is pinned here because the client sends it in a header with each
    // contribution, as ContributionOutcomes checks.
    EXPECT_STREQ(PublicStats::consentVersion, "2026-10-a");
}

TEST(PublicStats, PrepareFromAReadingsFolder) {
    hvltest::TempDir dir;
    const Catalog catalog = AppResources::repo(hvltest::sourceDir()).loadCatalog();
    try {
        // A fresh folder has no readings, so prepare throws PayloadError; reaching ADD_FAILURE
        // means nothing was thrown.
        PublicStats::prepare(dir.path(), catalog);
        ADD_FAILURE() << "no error";
    } catch (const PayloadError& e) {
        EXPECT_EQ(e.reason, "no verdict yet (no readable readings)");
    }
    fixtures::Options o;
    o.profile = fixtures::Profile::busy;
    // Generated busy-profile readings; the fixture machine is expected to classify as mbp-m-pro
    // with 16 GB.
    fixtures::write(dir.path(), o);
    const StatsMessage m = PublicStats::prepare(dir.path(), catalog);
    EXPECT_TRUE(m.text.starts_with("{\"v\":1,\"platform\":\"macos\",\"class\":\"mbp-m-pro\",\"ram_tier\":\"16\","))
        << m.text;
    EXPECT_TRUE(m.text.ends_with("\"}\n"));
    // No space anywhere in the text confirms the compact form.
    EXPECT_EQ(m.text.find(' '), std::string::npos);
}

// ---- Contributing -------------------------------------------------------------------------------

StatsMessage message() {
    // Bytes copy the text, so the body the server records can be compared with text.
    StatsMessage m;
    m.text = "{\"v\":1,\"platform\":\"macos\"}\n";
    m.bytes.assign(m.text.begin(), m.text.end());
    return m;
}

TEST(PublicStats, ContributionOutcomes) {
    ShareServer server;
    const std::string wording = "the server counts only under a newer wording of the statistics box; update the app";
    struct Case {
        std::string scenario;
        StatsOutcome want;
        std::string sentence;
    };
    // The status alone decides: only 200 counts, so 201 fails here although a share accepts it;
    // 422 means the server wants a newer wording of the box; 429 and 503 have their own kinds
    // whatever the body. An empty sentence skips the sentence check for that row.
    const std::vector<Case> cases{
        {"consent", StatsOutcome::counted(),
         "Sent. Each IPv4 address, or IPv6 /48 block, is counted at most once per quarter, so a repeat is ignored. It "
         "cannot be taken back later."},
        {"ok200", StatsOutcome::counted(), ""},
        {"created201", StatsOutcome::failed("the server answered 201"), "Not counted: the server answered 201."},
        {"wording422", StatsOutcome::failed(wording), "Not counted: " + wording + "."},
        {"toomany429", StatsOutcome::tooMany(),
         "Not counted: this network has already contributed recently (one contribution per network per quarter). "
         "Nothing was stored."},
        {"disabled503", StatsOutcome::notEnabled(), "Statistics are not switched on yet. Nothing was counted."},
        {"gone404", StatsOutcome::failed("the server answered 404"), "Not counted: the server answered 404."},
        {"err500", StatsOutcome::failed("the server answered 500"), ""},
        {"huge429", StatsOutcome::tooMany(), ""},  // the reply body is never used, however large
    };
    for (const Case& c : cases) {
        // A fresh client for each row with the default session and a 5-second time-out.
        const StatsOutcome got = ShareClient(server.base(c.scenario), {}, 5).contribute(message());
        EXPECT_EQ(got, c.want) << c.scenario << ": " << got.message;
        if (!c.sentence.empty()) {
            EXPECT_EQ(got.sentence(), c.sentence);
        }
    }
    const auto reqs = server.requests();
    // One logged request per row shows no retry; the first fixes the wire form: POST to /api/stats
    // with the app's user agent, a JSON content type, the consent version header and the message
    // text as the body.
    ASSERT_EQ(reqs.size(), cases.size());
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].route, "/api/stats");
    EXPECT_EQ(reqs[0].header("user-agent"), "harrowvellin-app");
    EXPECT_EQ(reqs[0].header("content-type"), "application/json");
    EXPECT_EQ(reqs[0].header("x-hvl-consent"), "2026-10-a");
    EXPECT_EQ(reqs[0].body, message().text);

    // A dropped connection fails with the endpoint named and a transport reason after the colon.
    const StatsOutcome dropped = ShareClient(server.base("hangup"), {}, 5).contribute(message());
    EXPECT_EQ(dropped.kind, StatsOutcome::Kind::failed);
    EXPECT_TRUE(dropped.sentence().starts_with("Not counted: could not reach " + server.base("hangup") + "/api/stats: "))
        << dropped.sentence();
    ShareServer::Options slow;
    slow.slow = std::chrono::milliseconds(3000);
    ShareServer slowServer(slow);
    // A 0.3-second client time-out against a 3-second server delay.
    EXPECT_EQ(ShareClient(slowServer.base("slow"), {}, 0.3).contribute(message()),
              StatsOutcome::failed("could not reach " + slowServer.base("slow") + "/api/stats: the request timed out"));
    // Plain http to a non-loopback host is refused as a bad address before anything is sent.
    EXPECT_EQ(ShareClient("http://example.com", {}, 5).contribute(message()),
              StatsOutcome::failed("bad address http://example.com/api/stats"));
}

TEST(PublicStats, ShareFlowSendsTheTickedMessageAfterTheShareWhateverItsOutcome) {
    ShareServer server;
    SharePayload p;
    p.text = "{}";
    p.bytes = {'{', '}'};

    // A failed share still contributes, after the share.
    ShareFlowResult r = ShareFlow::run(p, message(), true, ShareClient(server.base("err500"), {}, 5));
    // Both routes share one base, so err500 fails the share and the contribution alike, and the
    // log has the report first.
    EXPECT_EQ(r.report, ShareOutcome::failed("the server answered 500"));
    EXPECT_EQ(r.statistics, StatsOutcome::failed("the server answered 500"));
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].route, "/api/report");
    EXPECT_EQ(reqs[1].route, "/api/stats");

    // Ticked without a message, or unticked: only the share.
    for (const auto& [stats, ticked] : std::vector<std::pair<std::optional<StatsMessage>, bool>>{
             {std::nullopt, true}, {message(), false}}) {
        server.clearRequests();
        // Statistics stays nullopt, meaning no attempt, which is not the same as a failed outcome.
        r = ShareFlow::run(p, stats, ticked, ShareClient(server.base("created201"), {}, 5));
        EXPECT_EQ(r.report.kind, ShareOutcome::Kind::shared);
        EXPECT_EQ(r.statistics, std::nullopt);
        // created201 counts as a shared report, and one logged request proves no statistics went
        // out.
        EXPECT_EQ(server.requestCount(), 1u);
    }
}

}  // namespace
