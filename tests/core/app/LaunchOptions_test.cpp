/*
 * Tests command-line parsing into LaunchOptions. Each case prepends a program path, then a lambda
 * edits a default-built LaunchOptions into the expected value, and the whole struct is compared,
 * so a stray field makes the case fail. Separate tests cover the seconds parser on out-of-range
 * and non-finite text, and the conversion of seconds to timer milliseconds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/app/LaunchOptions.hpp"

using hvl::LaunchOptions;

namespace {

// The program path is prepended because the constructor never reads element 0, as the
// ProgramPathAloneAndEmptyList test shows.
LaunchOptions parse(std::vector<std::string> args) {
    args.insert(args.begin(), "/Applications/Harrowvellin.app/Contents/MacOS/Harrowvellin");
    return LaunchOptions(args);
}

struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void(LaunchOptions&)> expect;  // edits the defaults into the expected value
};

}  // namespace

TEST(LaunchOptions, Table) {
    // The rows show these rules. When a value option is the last argument, its field goes back to
    // its default. A value is taken exactly as written, even if it starts with "--". --open-menu
    // sets 1.5 s. A seconds value must be the whole text as strtod reads it, with no spaces or
    // junk. A bad value resets the field. --welcome-page is clamped to 0..3 only after a
    // successful integer parse. --build accepts the full int64 range. Option names are
    // case-sensitive and have no "=" form.
    const std::vector<Case> cases = {
        {"no arguments", {}, [](LaunchOptions&) {}},
        {"sandbox home last resets it", {"--sandbox-home", "/a", "--sandbox-home"}, [](LaunchOptions&) {}},
        {"value beginning with --", {"--sandbox-home", "--no-open"},
         [](LaunchOptions& o) { o.sandboxHome = "--no-open"; }},
        {"value option last ends the walk", {"--no-open", "--region"}, [](LaunchOptions& o) { o.noOpen = true; }},
        {"snapshot-plan last still sets showPlan", {"--snapshot-plan"}, [](LaunchOptions& o) { o.showPlan = true; }},
        {"tour-welcome sets folder and showWelcome", {"--tour-welcome", "/t"},
         [](LaunchOptions& o) { o.tourWelcome = "/t"; o.showWelcome = true; }},
        {"tour-welcome last", {"--tour-welcome", "/t", "--tour-welcome"}, [](LaunchOptions& o) { o.showWelcome = true; }},
        {"plan-pick value", {"--plan-pick", "first"}, [](LaunchOptions& o) { o.planPick = "first"; }},
        {"plan-pick last goes back to biggest", {"--plan-pick", "first", "--plan-pick"}, [](LaunchOptions&) {}},
        {"show-contribute sets two fields", {"--show-contribute"},
         [](LaunchOptions& o) { o.showContribute = true; o.contributeOnLaunch = true; }},
        {"open-menu-after then open-menu", {"--open-menu-after", "2", "--open-menu"},
         [](LaunchOptions& o) { o.openMenuAfter = 1.5; }},
        {"open-menu then a bad open-menu-after", {"--open-menu", "--open-menu-after", "soon"}, [](LaunchOptions&) {}},
        {"open-menu then open-menu-after", {"--open-menu", "--open-menu-after", "+2.25"},
         [](LaunchOptions& o) { o.openMenuAfter = 2.25; }},
        {"seconds with exponent and hex", {"--quit-after", "1e1", "--open-menu-after", "0x1p3"},
         [](LaunchOptions& o) { o.quitAfter = 10; o.openMenuAfter = 8; }},
        {"seconds negative", {"--quit-after", "-3"}, [](LaunchOptions& o) { o.quitAfter = -3; }},
        {"seconds with spaces or junk", {"--quit-after", " 3", "--open-menu-after", "3s"}, [](LaunchOptions&) {}},
        {"seconds with trailing space", {"--quit-after", "3 "}, [](LaunchOptions&) {}},
        {"seconds with two signs", {"--quit-after", "+-3"}, [](LaunchOptions&) {}},
        {"seconds empty", {"--quit-after", ""}, [](LaunchOptions&) {}},
        {"later value wins", {"--region", "DE", "--region", "FR"}, [](LaunchOptions& o) { o.region = "FR"; }},
        {"welcome page clamped high", {"--welcome-page", "7"}, [](LaunchOptions& o) { o.welcomePage = 3; }},
        {"welcome page clamped low", {"--welcome-page", "-2"}, [](LaunchOptions& o) { o.welcomePage = 0; }},
        {"welcome page with plus", {"--welcome-page", "+2"}, [](LaunchOptions& o) { o.welcomePage = 2; }},
        {"welcome page word", {"--welcome-page", "two"}, [](LaunchOptions&) {}},
        {"welcome page spaces", {"--welcome-page", " 3"}, [](LaunchOptions&) {}},
        {"welcome page decimal", {"--welcome-page", "1.0"}, [](LaunchOptions&) {}},
        {"welcome page huge clamps only after converting", {"--welcome-page", "99999999999999999999"}, [](LaunchOptions&) {}},
        {"build", {"--build", "-12"}, [](LaunchOptions& o) { o.build = -12; }},
        {"build at the 64-bit limit", {"--build", "9223372036854775807"},
         [](LaunchOptions& o) { o.build = std::numeric_limits<std::int64_t>::max(); }},
        {"build overflow", {"--build", "9223372036854775808"}, [](LaunchOptions&) {}},
        {"build sign only", {"--build", "-"}, [](LaunchOptions&) {}},
        {"build later bad value erases", {"--build", "5", "--build", "x"}, [](LaunchOptions&) {}},
        {"letter case and equals sign skipped", {"--No-Open", "--region=DE", "--NO-OPEN"}, [](LaunchOptions&) {}},
        {"capture is not an option here", {"--no-open", "--capture"}, [](LaunchOptions& o) { o.noOpen = true; }},
        {"start-on-launch parsed without sandbox", {"--start-on-launch"}, [](LaunchOptions& o) { o.startOnLaunch = true; }},
        {"every switch",
         {"--no-open", "--start-on-launch", "--report-on-launch", "--show-share", "--show-plan", "--show-welcome",
          "--allow-notify", "--keep-menu-open"},
         [](LaunchOptions& o) {
             // Each switch sets only its own flag. Only --show-contribute, in an earlier row, sets
             // a second field.
             o.noOpen = o.startOnLaunch = o.reportOnLaunch = o.showShare = o.showPlan = o.showWelcome = true;
             o.allowNotify = o.keepMenuOpen = true;
         }},
        {"every text option",
         {"--sandbox-home", "h", "--share-base", "b", "--snapshot-welcome", "w", "--snapshot-plan", "p",
          "--appearance", "dark", "--snapshot-menu", "m", "--snapshot-share", "s", "--snapshot-contribute", "c",
          "--move-answer", "move", "--install-dir", "i", "--update-url", "u", "--region", "r",
          "--uninstall-answer", "0", "--finish-answer", "trash", "--snapshot-alerts", "a"},
         [](LaunchOptions& o) {
             // --snapshot-plan also turns on showPlan, just as --tour-welcome turns on
             // showWelcome.
             o.sandboxHome = "h"; o.shareBase = "b"; o.snapshotWelcome = "w"; o.snapshotPlan = "p"; o.showPlan = true;
             o.appearance = "dark"; o.snapshotMenu = "m"; o.snapshotShare = "s"; o.snapshotContribute = "c";
             o.moveAnswer = "move"; o.installDir = "i"; o.updateURL = "u"; o.region = "r";
             o.uninstallAnswer = "0"; o.finishAnswer = "trash"; o.snapshotAlerts = "a";
         }},
    };
    // Each case starts from defaults, so a no-op lambda asserts that the arguments changed
    // nothing.
    for (const Case& c : cases) {
        LaunchOptions expected;
        c.expect(expected);
        EXPECT_EQ(parse(c.args), expected) << c.name;
    }
}

// Both an empty list and a list holding one option equal the defaults. sandbox() is true only when
// --sandbox-home actually received a value.
TEST(LaunchOptions, ProgramPathAloneAndEmptyList) {
    EXPECT_EQ(LaunchOptions(std::vector<std::string>{}), LaunchOptions());
    EXPECT_EQ(LaunchOptions(std::vector<std::string>{"--no-open"}), LaunchOptions());  // first element never examined
    EXPECT_EQ(LaunchOptions().planPick, "biggest");
    EXPECT_FALSE(parse({"--sandbox-home"}).sandbox());
    EXPECT_TRUE(parse({"--sandbox-home", "/tmp/x"}).sandbox());
}

// Out-of-range text turns into ±infinity or 0 instead of being rejected, and "inf" and "nan" are
// accepted. "0x" and "1,5" fail because they are not complete numbers.
TEST(LaunchOptions, SecondsOutOfRangeAndNonFinite) {
    EXPECT_EQ(LaunchOptions::parseSeconds("1e999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(LaunchOptions::parseSeconds("-1e999"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(LaunchOptions::parseSeconds("1e-999"), 0.0);
    EXPECT_EQ(LaunchOptions::parseSeconds("inf"), std::numeric_limits<double>::infinity());
    auto n = LaunchOptions::parseSeconds("nan");
    ASSERT_TRUE(n.has_value());
    EXPECT_TRUE(std::isnan(*n));
    EXPECT_FALSE(LaunchOptions::parseSeconds("0x").has_value());
    EXPECT_FALSE(LaunchOptions::parseSeconds("1,5").has_value());
}

// Negative seconds and -inf give 0. A tiny positive value rounds up, so 0.0001 s gives 1 ms.
// 2147483.647 s gives exactly INT_MAX ms. Any value past int range, +inf or NaN gives nullopt.
TEST(LaunchOptions, TimerMillis) {
    struct Row {
        double seconds;
        std::optional<int> ms;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Row rows[] = {
        {1.5, 1500}, {0, 0}, {-3, 0}, {-inf, 0}, {0.0001, 1}, {2147483.647, 2147483647},
        {2147483.648, std::nullopt}, {1e300, std::nullopt}, {inf, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(hvl::timerMillis(r.seconds), r.ms) << r.seconds;
}
