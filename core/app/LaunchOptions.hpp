#pragma once
// The parsed command line of the menu-bar app. Most options serve the sandbox and screenshot mode,
// which "--sandbox-home" turns on; each consumer applies its own rules (including the sandbox gate).
// The parser is a pure function: it never fails, never prints and never checks a path or word.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hvl {

struct LaunchOptions {
    std::optional<std::string> sandboxHome;
    std::optional<std::string> shareBase;
    bool noOpen = false;
    std::optional<double> openMenuAfter;  // seconds
    bool startOnLaunch = false;
    bool reportOnLaunch = false;
    bool showShare = false;
    bool showContribute = false;
    bool showPlan = false;
    bool showWelcome = false;
    std::optional<std::string> snapshotWelcome;
    std::optional<std::int64_t> welcomePage;  // clamped to 0...3
    std::optional<std::string> tourWelcome;
    std::optional<std::string> snapshotPlan;
    std::string planPick = "biggest";
    bool contributeOnLaunch = false;
    std::optional<std::string> appearance;
    std::optional<std::string> snapshotMenu;
    std::optional<std::string> snapshotShare;
    std::optional<std::string> snapshotContribute;
    std::optional<double> quitAfter;  // seconds
    std::optional<std::string> moveAnswer;
    std::optional<std::string> installDir;
    std::optional<std::string> updateURL;
    bool allowNotify = false;
    std::optional<std::string> region;
    std::optional<std::int64_t> build;
    bool keepMenuOpen = false;
    std::optional<std::string> uninstallAnswer;
    std::optional<std::string> finishAnswer;
    std::optional<std::string> snapshotAlerts;

    // All defaults.
    LaunchOptions() = default;
    // Parses a full argument list whose first element is the program path (never examined).
    explicit LaunchOptions(const std::vector<std::string>& args);

    // Sandbox mode: "--sandbox-home" was given with a value.
    bool sandbox() const { return sandboxHome.has_value(); }

    bool operator==(const LaunchOptions&) const = default;

    // Seconds: the whole text as a floating-point number ("+2", "1e3", "inf", "nan" and hex floats
    // such as "0x1p3" convert; spaces and trailing characters do not).
    static std::optional<double> parseSeconds(std::string_view text);
    // Whole numbers: one optional "+" or "-", then decimal digits only, within 64 bits.
    static std::optional<std::int64_t> parseWhole(std::string_view text);
};

// The delay of a timer in whole milliseconds for a delay in seconds: a delay at or below 0 gives 0
// (runs at once); a non-finite delay or one above the largest timer interval (2^31-1 ms) gives none,
// which the caller treats as if the option were absent. Fractions of a millisecond round up.
std::optional<int> timerMillis(double seconds);

}  // namespace hvl
