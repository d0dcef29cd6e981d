/*
 * Reads a share payload's JSON text back into labelled rows for display. rows parses the text
 * once, then looks up each known key in a fixed order. It emits a row only when that key holds a
 * usable value. gb, pct and integer turn raw JSON values into the displayed text, and outcomes
 * maps an outcome code to plain words.
 */
#include "core/report/ShareSummary.hpp"

#include <charconv>
#include <cmath>

#include "core/report/Render.hpp"
#include "core/spec/Fmt.hpp"

namespace hvl::ShareSummary {

namespace {


// A nullptr from an absent key gives nothing; otherwise json::asInt decides whether the value
// counts as an integer.
std::optional<std::int64_t> integer(const json::Value* v) {
    return v ? json::asInt(*v) : std::nullopt;
}

}  // namespace

const std::vector<OutcomeWords>& outcomes() {
    static const std::vector<OutcomeWords> table = {
        {"RIGHT_SIZED", "Right-sized"},
        {"UPGRADE", "More memory recommended"},
        {"OVERSIZED", "More memory than you use"},
        {"AT_LIMIT_CANNOT_JUDGE", "At the limit of what can be measured"},
    };
    return table;
}

std::optional<std::string> gb(const json::Value* value) {
    if (!value) return std::nullopt;
    const auto x = json::asDouble(*value);
    if (!x) return std::nullopt;
    // Integer literals take this branch, so 16 gives "16 GB".
    if (const auto whole = json::asInt(*value)) return Fmt::i(*whole) + " GB";
    // A fractional literal with a whole value (16.0) counts as whole too, within the 64-bit range.
    if (std::isfinite(*x) && std::trunc(*x) == *x && *x >= -9223372036854775808.0 && *x < 9223372036854775808.0)
        return Fmt::i(static_cast<std::int64_t>(*x)) + " GB";
    // Example: 0.4 gives "0.4 GB".
    return Fmt::f(*x, 1) + " GB";
}

std::optional<std::string> pct(const json::Value* value) {
    if (!value) return std::nullopt;
    const auto x = json::asDouble(*value);
    if (!x) return std::nullopt;
    // As everywhere else, a share above 0 that would read "0%" reads "under 1%".
    return Render::percent(*x * 100) + " of readings";
}

std::vector<Row> rows(std::string_view text) {
    std::vector<Row> out;
    const auto doc = json::parse(text);
    // Malformed text or a non-object document gives no rows at all.
    if (!doc || !doc->is_object()) return out;
    const json::Value& o = *doc;
    auto m = [&o](std::string_view key) { return json::member(o, key); };

    if (const auto id = json::getString(o, "machine_id")) out.push_back({"Mac", *id});
    if (const auto v = gb(m("ram_gb"))) out.push_back({"Installed memory", *v});
    if (const auto code = json::getString(o, "outcome")) {
        std::string words = *code;
        // A code not in the table keeps its raw text as the words.
        for (const auto& e : outcomes())
            if (e.code == *code) words = e.words;
        out.push_back({"Verdict", words});
    }
    // The upper bound is shown only next to a lower one, as "16 GB to 24 GB"; a lone ram_rec_hi_gb
    // gives no row.
    if (const auto lo = gb(m("ram_rec_gb"))) {
        std::string v = *lo;
        if (const auto hi = gb(m("ram_rec_hi_gb"))) v += " to " + *hi;
        out.push_back({"Recommended memory", v});
    }
    {
        const auto n = integer(m("n_captures"));
        const auto d = integer(m("n_days"));
        // Both counts are required. Example: 120 and 1 read "120 over 1 day"; "day" is singular
        // only for exactly 1.
        if (n && d) out.push_back({"Readings", Fmt::i(*n) + " over " + Fmt::i(*d) + (*d == 1 ? " day" : " days")});
    }
    if (const auto v = gb(m("used_p95_gb"))) out.push_back({"Memory your work needs at busy hours", *v});
    if (const auto v = gb(m("swap_p95_gb"))) out.push_back({"Swap at busy hours", *v});
    if (const auto v = pct(m("red_share"))) out.push_back({"At the worst memory pressure", *v});
    // Only the number of daily entries is shown, never their content.
    if (const json::Value* days = m("days"); days && days->is_array()) {
        const auto n = static_cast<std::int64_t>(days->size());
        out.push_back({"Daily figures", Fmt::i(n) + (n == 1 ? " row" : " rows") + ", one per day, no dates"});
    }
    // Shown only when retention_days is an integer, for example "30 days".
    if (const auto r = integer(m("retention_days"))) out.push_back({"Link deleted after", Fmt::i(*r) + " days"});
    return out;
}

}  // namespace hvl::ShareSummary
