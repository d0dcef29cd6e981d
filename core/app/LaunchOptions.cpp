/*
 * Parses the launch arguments into LaunchOptions in one left-to-right walk. Bare switches take one
 * slot. Text and number options take the next argument as their value, whatever it looks like.
 * Anything unknown is passed over. Number options go through parseSeconds and parseWhole, and
 * timerMillis turns a parsed delay into a timer interval. A repeated option overwrites the earlier
 * value, and nothing here reports an error.
 */
#include "core/app/LaunchOptions.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <system_error>

namespace hvl {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<double> LaunchOptions::parseSeconds(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    // One sign is stripped by hand because from_chars rejects a leading "+"; a second sign, as in
    // "+-1", is refused just after.
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    auto fmt = std::chars_format::general;
    // from_chars never accepts a "0x" prefix, so it is removed and the format switched to hex:
    // "0x1p3" reads as 8. A bare "0x" stays general and fails on the leftover "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        fmt = std::chars_format::hex;
        if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    }
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, fmt);
    // Out of range: a too large magnitude gives infinity and a too small one 0, as the platform's
    // conversion does. The wider type tells which; beyond even its range the exponent's sign does.
    if (ec == std::errc::result_out_of_range && ptr == end) {
        long double wide = 0;
        auto [wptr, wec] = std::from_chars(text.data(), end, wide, fmt);
        if (wec == std::errc() && wptr == end) {
            // For "1e400" the wider type holds a value above 1, so the result is infinity;
            // "1e-400" lies below 1 and gives 0.
            value = wide > 1 ? INFINITY : 0.0;
        } else {
            // The wider type overflowed too, so the sign after the exponent marker decides:
            // "1e-99999" gives 0, "1e99999" infinity.
            auto e = text.find_first_of(fmt == std::chars_format::hex ? "pP" : "eE");
            bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
            value = tiny ? 0.0 : INFINITY;
        }
    } else if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// Every character is checked before conversion, so "1.5" or " 7" is refused; a value beyond 64
// bits fails in from_chars.
std::optional<std::int64_t> LaunchOptions::parseWhole(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (!isDigit(c)) return std::nullopt;
    // from_chars takes the "-" itself; a "+" is left out.
    std::string_view number = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    const char* end = number.data() + number.size();
    auto [ptr, ec] = std::from_chars(number.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// The tables map option names to member pointers, so each group runs through one code path.
// companion and second let one name set two flags: "--show-contribute" also sets
// contributeOnLaunch.
LaunchOptions::LaunchOptions(const std::vector<std::string>& args) {
    using Text = std::optional<std::string> LaunchOptions::*;
    struct TextOption {
        const char* name;
        Text field;
        bool LaunchOptions::*companion;  // a switch the option also sets, or null
    };
    static const TextOption textOptions[] = {
        {"--sandbox-home", &LaunchOptions::sandboxHome, nullptr},
        {"--share-base", &LaunchOptions::shareBase, nullptr},
        {"--snapshot-welcome", &LaunchOptions::snapshotWelcome, nullptr},
        {"--tour-welcome", &LaunchOptions::tourWelcome, &LaunchOptions::showWelcome},
        {"--snapshot-plan", &LaunchOptions::snapshotPlan, &LaunchOptions::showPlan},
        {"--appearance", &LaunchOptions::appearance, nullptr},
        {"--snapshot-menu", &LaunchOptions::snapshotMenu, nullptr},
        {"--snapshot-share", &LaunchOptions::snapshotShare, nullptr},
        {"--snapshot-contribute", &LaunchOptions::snapshotContribute, nullptr},
        {"--move-answer", &LaunchOptions::moveAnswer, nullptr},
        {"--install-dir", &LaunchOptions::installDir, nullptr},
        {"--update-url", &LaunchOptions::updateURL, nullptr},
        {"--region", &LaunchOptions::region, nullptr},
        {"--uninstall-answer", &LaunchOptions::uninstallAnswer, nullptr},
        {"--finish-answer", &LaunchOptions::finishAnswer, nullptr},
        {"--snapshot-alerts", &LaunchOptions::snapshotAlerts, nullptr},
    };
    struct Switch {
        const char* name;
        bool LaunchOptions::*field;
        bool LaunchOptions::*second;
    };
    static const Switch switches[] = {
        {"--no-open", &LaunchOptions::noOpen, nullptr},
        {"--start-on-launch", &LaunchOptions::startOnLaunch, nullptr},
        {"--report-on-launch", &LaunchOptions::reportOnLaunch, nullptr},
        {"--show-share", &LaunchOptions::showShare, nullptr},
        {"--show-contribute", &LaunchOptions::showContribute, &LaunchOptions::contributeOnLaunch},
        {"--show-plan", &LaunchOptions::showPlan, nullptr},
        {"--show-welcome", &LaunchOptions::showWelcome, nullptr},
        {"--allow-notify", &LaunchOptions::allowNotify, nullptr},
        {"--keep-menu-open", &LaunchOptions::keepMenuOpen, nullptr},
    };

    // The walk starts at 1 to skip the program path. A value option takes the next slot
    // unconditionally, so "--region --no-open" stores "--no-open" as the region.
    std::size_t i = 1;
    while (i < args.size()) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        const std::string* value = hasValue ? &args[i + 1] : nullptr;
        bool matched = false;

        // This option takes no value; it fixes the delay at 1.5 seconds.
        if (arg == "--open-menu") {
            openMenuAfter = 1.5;
            ++i;
            continue;
        }
        for (const Switch& s : switches) {
            if (arg == s.name) {
                this->*s.field = true;
                if (s.second) this->*s.second = true;
                matched = true;
                break;
            }
        }
        if (matched) {
            ++i;
            continue;
        }
        for (const TextOption& o : textOptions) {
            if (arg == o.name) {
                // The companion switch is set even when the value is missing.
                if (o.companion) this->*o.companion = true;
                // A missing value clears any earlier value instead of keeping it.
                if (value) this->*o.field = *value;
                else this->*o.field = std::nullopt;
                matched = true;
                break;
            }
        }
        if (!matched) {
            if (arg == "--open-menu-after") {
                openMenuAfter = value ? parseSeconds(*value) : std::nullopt;
                matched = true;
            } else if (arg == "--quit-after") {
                quitAfter = value ? parseSeconds(*value) : std::nullopt;
                matched = true;
            } else if (arg == "--welcome-page") {
                welcomePage = std::nullopt;
                if (value) {
                    // The page is clamped into 0...3: "-2" gives 0 and "9" gives 3. Text that is
                    // not a whole number leaves none.
                    if (auto page = parseWhole(*value)) welcomePage = *page < 0 ? 0 : (*page > 3 ? 3 : *page);
                }
                matched = true;
            } else if (arg == "--build") {
                build = value ? parseWhole(*value) : std::nullopt;
                matched = true;
            } else if (arg == "--plan-pick") {
                // Without a value the pick returns to the default "biggest".
                planPick = value ? *value : std::string("biggest");
                matched = true;
            }
        }
        if (!matched) {
            ++i;  // not an option: skipped without a message
            continue;
        }
        if (!hasValue) break;  // a value option standing last ends the walk
        // The option and its value are skipped together.
        i += 2;
    }
}

// NaN is tested first because it fails every comparison. Any delay at or below 0, negative
// infinity included, then gives 0, and only after that is positive infinity refused. 1.5 gives
// 1500, and 0.0001 rounds up to 1.
std::optional<int> timerMillis(double seconds) {
    if (std::isnan(seconds)) return std::nullopt;
    if (seconds <= 0) return 0;
    if (!std::isfinite(seconds)) return std::nullopt;
    const double ms = std::ceil(seconds * 1000.0);
    // The negated comparison keeps values that do not fit an int away from the cast.
    if (!(ms <= static_cast<double>(INT_MAX))) return std::nullopt;
    return static_cast<int>(ms);
}

}  // namespace hvl
