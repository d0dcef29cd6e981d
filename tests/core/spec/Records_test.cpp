/*
 * Pins the record types and fixed tables that the rest of the core reads. It checks the file
 * locations derived from a home folder and a label, the order and values of the constants
 * registry, and the exact raw strings of the verdict enums. It also covers how Evidence formats a
 * value by unit, the default state of the records, and a hash over the whole registry. Each test
 * builds its own values, and no state is shared between tests.
 */
#include <gtest/gtest.h>

#include "core/engine/Intent.hpp"
#include <algorithm>

#include "core/spec/AppPaths.hpp"
#include "core/spec/Fmt.hpp"
#include "core/spec/SHA256Hex.hpp"
#include "core/spec/T.hpp"
#include "core/spec/Verdict.hpp"

using namespace hvl;

TEST(AppPaths, DerivesEveryLocation) {
    // Every derived path hangs off the home folder given here; the label and the day count are
    // stored alongside.
    const AppPaths p("/Users/someone", AppPaths::realLabel, 14);
    struct Case { std::filesystem::path got; const char* want; };
    // snapshotDir and purgeDir resolve to the same folder, and the launch agent files sit under
    // Library/LaunchAgents rather than the data folder.
    const Case cases[] = {
        {p.snapshotDir(), "/Users/someone/MacBook-Quorrel"},
        {p.purgeDir(), "/Users/someone/MacBook-Quorrel"},
        {p.reportDir(), "/Users/someone/MacBook-Quorrel/report"},
        {p.startedFile(), "/Users/someone/MacBook-Quorrel/.started"},
        {p.doneFile(), "/Users/someone/MacBook-Quorrel/DONE"},
        {p.marker(), "/Users/someone/MacBook-Quorrel/.hvl-owned"},
        {p.shareFile(), "/Users/someone/MacBook-Quorrel/share.json"},
        {p.launchAgents(), "/Users/someone/Library/LaunchAgents"},
        {p.plist(), "/Users/someone/Library/LaunchAgents/com.harrowvellin.capture.plist"},
        {p.oldPlist(), "/Users/someone/Library/LaunchAgents/com.workload-quorrel.snapshot.plist"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got.string(), c.want);
    EXPECT_EQ(p.days, 14);

    // The label only shapes the plist name: appending ".sandbox" turns it into
    // "com.harrowvellin.capture.sandbox.plist", while the data folder keeps its fixed name.
    const AppPaths sandbox("/tmp/box", std::string(AppPaths::realLabel) + ".sandbox", 3);
    EXPECT_EQ(sandbox.plist().string(), "/tmp/box/Library/LaunchAgents/com.harrowvellin.capture.sandbox.plist");
    EXPECT_EQ(sandbox.snapshotDir().string(), "/tmp/box/MacBook-Quorrel");
    EXPECT_EQ(sandbox.days, 3);
}

TEST(Constants, RegistryHoldsEveryConstantInOrder) {
    const auto& reg = T::registry();
    // The exact count makes any added or removed constant fail here as well as in the fingerprint
    // below.
    ASSERT_EQ(reg.size(), 61u);
    struct Case { std::size_t index; const char* name; const char* value; };
    // Spot checks by position, so reordering the registry fails even when the values are
    // unchanged.
    const Case cases[] = {
        {0, "PRESSURE_LEVEL_NORMAL", "1"},
        {5, "WIN_COMMIT_ELEVATED_PCT", "80.0"},
        {14, "OVERSIZED_MAX_RED_SHARE", "0.0"},
        {18, "DEMAND_PERCENTILE", "95"},
        {45, "HEAVIER_SCALE", "0.9"},
        {46, "LIGHTER_SCALE", "1.15"},
        {60, "CONF_COST_MARGIN", "0.03"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reg[c.index].name, c.name);
        EXPECT_EQ(reg[c.index].value, c.value);
    }
    // registry() hands back the same object on every call, not a fresh copy.
    EXPECT_EQ(&T::registry(), &reg);
    EXPECT_EQ(T::headroomFraction, 0.2);
    EXPECT_EQ(T::minRecommendedRAMGB, 16);
}

TEST(VerdictEnums, RawValuesRoundTripExactly) {
    EXPECT_EQ(outcome::fromRaw("AT_LIMIT_CANNOT_JUDGE"), Outcome::atLimit);
    EXPECT_EQ(outcome::fromRaw("RIGHT_SIZED"), Outcome::rightSized);
    EXPECT_EQ(outcome::raw(Outcome::oversized), "OVERSIZED");
    EXPECT_EQ(outcome::raw(Outcome::upgrade), "UPGRADE");
    // Parsing is exact: wrong case, surrounding spaces and the empty string are rejected, and
    // "LOW" is a confidence value, not an outcome.
    for (const char* bad : {"right_sized", " UPGRADE", "UPGRADE ", "", "LOW"})
        EXPECT_FALSE(outcome::fromRaw(bad)) << bad;

    EXPECT_EQ(confidence::fromRaw("MEDIUM"), Confidence::medium);
    EXPECT_FALSE(confidence::fromRaw("High"));
    EXPECT_EQ(confidence::title(Confidence::high), "High");
    EXPECT_EQ(confidence::title(Confidence::medium), "Medium");
    EXPECT_EQ(confidence::title(Confidence::low), "Low");
    // The enum order is meaningful, so confidences can be compared with < and the highest one
    // picked.
    EXPECT_LT(Confidence::low, Confidence::medium);
    EXPECT_LT(Confidence::medium, Confidence::high);
}

TEST(Evidence, Display) {
    struct Case { double value; const char* unit; const char* want; };
    const Case cases[] = {
        {12, "%", "12%"}, {4.6, "%", "5%"}, {12, "GB", "12.0 GB"}, {6.4, "GB", "6.4 GB"}, {6.4, "gb", "6.4 GB"},
    };
    for (const auto& c : cases) {
        Evidence e;
        e.value = c.value;
        e.unit = c.unit;
        // threshold and n are held fixed, so only value and unit vary between the cases.
        e.threshold = 99;
        e.n = 3;
        EXPECT_EQ(e.display(), c.want);
    }
}

TEST(Records, Defaults) {
    const Stats s;
    EXPECT_EQ(s.nCaptures, 0);
    EXPECT_EQ(s.usedP95GB, 0.0);
    EXPECT_FALSE(s.detailed);
    // freeP10Pct tests false here, so it starts out unset rather than holding a reading.
    EXPECT_FALSE(s.freeP10Pct);

    const Intent intent;
    EXPECT_EQ(intent.years, 5);
    EXPECT_EQ(intent.typical, "typical");
    EXPECT_TRUE(intent.peaks.empty());
    EXPECT_TRUE(intent.ignored.empty());

    const Contributions c;
    EXPECT_TRUE(c.data.empty() && c.plans.empty());

    // The reason is reachable both through what() and as the reason field.
    const InsufficientData err("no readings");
    EXPECT_STREQ(err.what(), "no readings");
    EXPECT_EQ(err.reason, "no readings");
}

// The method fingerprint over the registry: sorted by name, each pair written as a JSON array,
// SHA-256, first eight hex digits. Any wrong name or value among the constants changes it.
TEST(Constants, RegistryFingerprint) {
    // A copy, so sorting it leaves the registry's own order intact for the other tests.
    auto entries = T::registry();
    // Ties on name fall back to value, so the text stays the same whatever order the registry
    // lists duplicates in.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.name != b.name ? a.name < b.name : a.value < b.value;
    });
    std::string text = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) text += ", ";
        text += "[" + Fmt::jsonString(entries[i].name) + ", " + Fmt::jsonString(entries[i].value) + "]";
    }
    text += "]";
    // Only the first eight hex digits are kept, prefixed with "m".
    EXPECT_EQ("m" + SHA256Hex::hex(SHA256Hex::digest(text)).substr(0, 8), "m742d97c3");
}
