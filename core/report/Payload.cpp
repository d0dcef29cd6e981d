/*
 * Turns a verdict, per-day reading rows and up to three recommendations into the JSON text of a
 * shared report page. build checks the installed size against the spec's accepted sizes, the
 * retention against retentionChoices, and that there is at least one day. It then writes one key
 * per line in a fixed order, rounding figures through the helpers below. dailyRows groups captures
 * by day key and keeps only the newest maxDays days, and methodV hashes the decision-rule registry
 * into a short version tag. Every failure is a thrown PayloadError, so a document is either
 * complete or not produced.
 */
#include "core/report/Payload.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "core/engine/Engine.hpp"
#include "core/engine/EngineDetailed.hpp"
#include "core/report/Recommendation.hpp"
#include "core/spec/Fmt.hpp"
#include "core/spec/SHA256Hex.hpp"
#include "core/spec/SpecData.hpp"

namespace hvl::Payload {

namespace {


// x formatted at d decimals (ties to even) and read back as a double.
double rounded(double x, int d) {
    // Going through the text makes the stored value equal to what the document prints at d
    // decimals; text that from_chars cannot read returns x unrounded.
    const std::string s = Fmt::f(x, d);
    double v = 0;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // from_chars takes no leading "+" but reads "-", "nan" and "inf" forms.
    if (std::from_chars(first, last, v).ec != std::errc()) return x;
    return v;
}

double r1(double x) { return rounded(x, 1); }
double r3(double x) { return rounded(x, 3); }

// A number in the document: the shortest round-trip fixed form, at least one decimal. JSON has no
// form for infinity or not-a-number: such a figure refuses the document instead.
std::string num(double x) {
    // NaN and infinities stop the whole build here rather than writing an invalid token.
    if (!std::isfinite(x)) throw PayloadError("a figure of this verdict is not a finite number");
    return Fmt::shortest(x);
}

// r3 of a share, but 0.001 when a share above 0 rounds to 0.
double shareFloor(double x) {
    // Keeps a nonzero share from printing as none: 0.0004 gives r3 0 and becomes 0.001, while 0
    // stays 0.
    const double v = r3(x);
    return (v == 0 && x > 0) ? 0.001 : v;
}

// r1 of a swap figure, but 0.4 when a figure below 0.5 would be written 0.5 or more.
double swapFigure(double x) {
    // Keeps a figure under one half from crossing it by rounding: 0.46 gives r1 0.5 and is written
    // 0.4. Figures from 0.5 up round as usual.
    const double v = r1(x);
    return (x < 0.5 && v >= 0.5) ? 0.4 : v;
}

// An absent share writes JSON null; a present one must be finite or num throws.
std::string optShare(const std::optional<double>& x) { return x ? num(r3(*x)) : std::string("null"); }

std::string joinInts(const std::vector<std::int64_t>& xs) {
    std::string out;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (i) out += ", ";
        out += Fmt::i(xs[i]);
    }
    return out;
}

// The installed size as a whole number when it is one and the spec lists it.
std::optional<std::int64_t> acceptedSize(double gb, const std::vector<std::int64_t>& sizes) {
    // Fractional or non-finite sizes such as 15.5 are refused before the cast; 16 passes only when
    // the spec's list contains 16.
    if (!std::isfinite(gb) || std::trunc(gb) != gb) return std::nullopt;
    // 2^63 is exactly representable; everything below it converts safely.
    if (gb < -9223372036854775808.0 || gb >= 9223372036854775808.0) return std::nullopt;
    const auto whole = static_cast<std::int64_t>(gb);
    if (std::find(sizes.begin(), sizes.end(), whole) == sizes.end()) return std::nullopt;
    return whole;
}

// The pressure class of one reading for the day rows: 0, 1, 2, or nothing.
std::optional<int> dayClass(const Capture& c, double ramGB) {
    // A recorded pressure level decides alone; an unrecognised level gives nothing and does not
    // fall back to compression.
    if (c.pressureLevel) {
        if (*c.pressureLevel == T::pressureNormal) return 0;
        if (*c.pressureLevel == T::pressureWarn) return 1;
        if (*c.pressureLevel == T::pressureCritical) return 2;
        return std::nullopt;
    }
    // Without a level, compressed memory as a share of installed memory stands in. At or above the
    // critical ratio it gives 2, at or above the elevated ratio 1. Missing compression, or a ramGB
    // that is not positive, gives nothing.
    if (!c.compressedGB || !(ramGB > 0)) return std::nullopt;
    const double ratio = *c.compressedGB / ramGB;
    if (ratio >= T::legacyCompressedCriticalRatio) return 2;
    if (ratio >= T::legacyCompressedElevatedRatio) return 1;
    return 0;
}

}  // namespace

const std::vector<std::int64_t>& retentionChoices() {
    static const std::vector<std::int64_t> choices = {30, 90, 365};
    return choices;
}

const std::vector<std::string>& tileKeys() {
    static const std::vector<std::string> keys = {"red_share",   "nongreen_share", "used_p95_gb",
                                                  "swap_p95_gb", "gpu_share",      "cpu_share"};
    return keys;
}

const std::vector<FieldHelp>& fieldHelp() {
    static const std::vector<FieldHelp> rows = {
        {"schema_v, method_v", "version of this format and of the decision rules that produced the verdict"},
        {"platform, machine_id", "macos or windows; the Mac model identifier (for example Mac15,6), or null"},
        {"ram_gb", "installed memory"},
        {"outcome, answer_kind, confidence", "the verdict, its wording key and its confidence level"},
        {"ram_rec_gb, ram_change",
         "memory the verdict recommends, and whether that is a change (1) or not (0)"},
        {"ram_rec_hi_gb",
         "only when the recommended size has a band: the top of it (ram_rec_gb is the bottom): the at-limit "
         "range, or the largest size a heavy day would pick"},
        {"horizon_years, need_gb",
         "only for the detailed estimate: the years the Mac is kept, and the memory your busy days need "
         "(plans included) in GB"},
        {"scenarios",
         "only for the detailed estimate: the what-ifs (if your usage grows, small or medium local AI), each "
         "[id, size GB, range low, range high, GB it adds, 1 if your own plans put it in the answer]"},
        {"contrib",
         "only for the detailed estimate: what the busy-day need is made of, from your data [name, GB] and "
         "from your plans [workload class, GB, measured/vendor/argued]; never which answers you gave"},
        {"n_captures, n_days", "how many captures, over how many days"},
        {"red_share, nongreen_share",
         "share of captures at the worst memory pressure, and at the two worst levels (0 to 1)"},
        {"swap_p50_gb, swap_p95_gb", "typical and busy-hour swap, in GB (null if not measured)"},
        {"used_p95_gb, demand_gb",
         "memory your work needs at busy hours, and (older method) memory in use plus swap, in GB"},
        {"gpu_share, cpu_share",
         "share of captures with the graphics chip or processor saturated (null if not measured)"},
        {"tiles", "which four figures the report page shows as tiles"},
        {"recs", "up to three catalog entries (id and memory size); prices and text are looked up on the server"},
        {"days",
         "one row per day: [day number, captures, red share, red-or-yellow share, swap p95 GB, memory in use "
         "p95 GB]"},
        {"retention_days", "how long the shared page stays up before it is deleted"},
    };
    return rows;
}

DailyRows dailyRows(const std::vector<Capture>& captures, double ramGB, bool detailed) {
    // Per-day demand is computed only for the detailed estimate; an empty map makes every day use
    // the p95 of memory in use.
    return dailyRows(captures, ramGB, detailed ? Engine::dayDemand(captures) : Engine::DayDemand{});
}

DailyRows dailyRows(const std::vector<Capture>& captures, double ramGB, const Engine::DayDemand& demand) {
    // std::map keeps days in ascending key order, so day numbers follow that order; captures
    // without a timestamp are left out.
    std::map<std::int64_t, std::vector<const Capture*>> byDay;
    for (const Capture& c : captures)
        if (c.ts) byDay[c.ts->dayKey()].push_back(&c);

    std::vector<DayRow> rows;
    rows.reserve(byDay.size());
    for (const auto& [key, day] : byDay) {
        std::int64_t classified = 0, red = 0, nongreen = 0;
        std::vector<double> swap, used;
        for (const Capture* c : day) {
            // Shares count only captures that got a class, while captures counts every capture of
            // the day; a day with none classified keeps DayRow's default shares.
            if (const auto cls = dayClass(*c, ramGB)) {
                ++classified;
                if (*cls == 2) ++red;
                if (*cls >= 1) ++nongreen;
            }
            if (c->swapUsedGB) swap.push_back(*c->swapUsedGB);
            if (c->usedGB) used.push_back(*c->usedGB);
        }
        DayRow row;
        row.day = static_cast<std::int64_t>(rows.size()) + 1;
        row.captures = static_cast<std::int64_t>(day.size());
        if (classified > 0) {
            row.red = r3(double(red) / double(classified));
            row.nongreen = r3(double(nongreen) / double(classified));
        }
        if (!swap.empty()) row.swapP95 = r1(Engine::percentile(swap, 95));
        // The day's demand figure wins over the p95 of memory in use; a day with neither keeps the
        // default.
        if (const auto it = demand.find(key); it != demand.end())
            row.usedP95 = r1(it->second);
        else if (!used.empty())
            row.usedP95 = r1(Engine::percentile(used, 95));
        rows.push_back(row);
    }

    std::int64_t dropped = 0;
    // With more rows than maxDays, the oldest rows are dropped and the rest renumbered from 1. The
    // dropped count is returned so the caller can report it.
    if (static_cast<std::int64_t>(rows.size()) > maxDays) {
        dropped = static_cast<std::int64_t>(rows.size()) - maxDays;
        rows.erase(rows.begin(), rows.begin() + dropped);
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i].day = static_cast<std::int64_t>(i) + 1;
    }
    return {std::move(rows), dropped};
}

// Sorting a copy by name, then value, makes the tag independent of registry order. The pairs are
// written as a JSON array and hashed with SHA-256, and the tag is "m" plus the first 8 hex digits.
std::string methodV(const std::vector<T::RegistryEntry>& registry) {
    std::vector<T::RegistryEntry> sorted = registry;
    // std::string compares as unsigned bytes (char_traits<char>::compare), i.e. UTF-8 byte order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const T::RegistryEntry& a, const T::RegistryEntry& b) {
        if (a.name != b.name) return a.name < b.name;
        return a.value < b.value;
    });
    std::string text = "[";
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i) text += ", ";
        text += "[" + Fmt::jsonString(sorted[i].name) + ", " + Fmt::jsonString(sorted[i].value) + "]";
    }
    text += "]";
    return "m" + SHA256Hex::hex(SHA256Hex::digest(text)).substr(0, 8);
}

std::string methodV() {
    // Computed from the built-in registry on the first call and reused afterwards.
    static const std::string v = methodV(T::registry());
    return v;
}

std::string answerKind(const Verdict& v) {
    // Upgrades without a memory change are chip answers, split by which unit saturated (GPU when
    // gpuSaturated, else CPU) and by whether memory was clean.
    switch (v.outcome) {
        case Outcome::rightSized:
            return "RIGHT_SIZED";
        case Outcome::upgrade:
            if (v.ramChange) return "UPGRADE_MEMORY";
            if (v.stats.memoryClean) return v.compute.gpuSaturated ? "CHIP_GPU_MEM_FINE" : "CHIP_CPU_MEM_FINE";
            return v.compute.gpuSaturated ? "CHIP_GPU" : "CHIP_CPU";
        case Outcome::oversized:
            return "OVERSIZED";
        case Outcome::atLimit:
            return v.ladder.empty() ? "AT_LIMIT_TOP" : "AT_LIMIT_LADDER";
    }
    // Reached only for an outcome value outside the listed cases.
    return "RIGHT_SIZED";
}

std::optional<std::int64_t> recHi(const Verdict& v) {
    // An explicit range wins. Otherwise a detailed estimate reports the heavy-day size when it
    // exceeds the recommendation: recommended 24 with spreadHi 32 gives 32.
    if (v.ramRangeGB) return v.ramRangeGB->second;
    if (v.horizonYears && v.ramRecommendedGB && *v.ramRecommendedGB < v.stats.spreadHi) return v.stats.spreadHi;
    return std::nullopt;
}

SharePayload build(const Verdict& verdict, const Machine& machine, const std::vector<Capture>& captures,
                   const std::vector<Recommendation>& recs, const SpecData& spec, std::int64_t retentionDays) {
    // Rows use per-day demand only when the verdict has a horizon, which matches when build writes
    // the detailed block.
    return build(verdict, machine, dailyRows(captures, verdict.ramInstalledGB, verdict.horizonYears.has_value()),
                 recs, spec, retentionDays);
}

SharePayload build(const Verdict& verdict, const Machine& machine, const DailyRows& days,
                   const std::vector<Recommendation>& recs, const SpecData& spec, std::int64_t retentionDays) {
    // Checks run before any output, in this order: installed size, retention, then rows. The first
    // check that fails throws with the accepted values listed.
    const std::vector<std::int64_t> sizes = spec.installedSizes();
    const auto ramGB = acceptedSize(verdict.ramInstalledGB, sizes);
    if (!ramGB)
        throw PayloadError("installed memory of " + Fmt::g(verdict.ramInstalledGB) +
                           " GB is not a size the shared page accepts (" + joinInts(sizes) + ")");
    const auto& choices = retentionChoices();
    if (std::find(choices.begin(), choices.end(), retentionDays) == choices.end())
        throw PayloadError("retention must be one of (" + joinInts(choices) + ")");
    const bool detailed = verdict.horizonYears.has_value();
    const auto& [rows, dropped] = days;
    if (rows.empty()) throw PayloadError("no measured days");

    std::vector<std::string> lines;
    // The key is escaped here, but value is inserted as is, so callers pass text that is already
    // JSON.
    auto line = [&lines](const char* key, const std::string& value) {
        lines.push_back(" " + Fmt::jsonString(key) + ": " + value);
    };
    const Stats& st = verdict.stats;

    std::int64_t nCaptures = 0;
    // Counted from the kept rows, so captures on trimmed days are not in n_captures.
    for (const DayRow& r : rows) nCaptures += r.captures;

    line("schema_v", Fmt::i(schemaV));
    line("method_v", Fmt::jsonString(methodV()));
    line("platform", Fmt::jsonString("macos"));
    line("machine_id", machine.modelID ? Fmt::jsonString(*machine.modelID) : "null");
    line("ram_gb", Fmt::i(*ramGB));
    line("outcome", Fmt::jsonString(outcome::raw(verdict.outcome)));
    line("answer_kind", Fmt::jsonString(answerKind(verdict)));
    line("confidence", Fmt::jsonString(confidence::raw(verdict.confidence)));
    line("ram_rec_gb", verdict.ramRecommendedGB ? Fmt::i(*verdict.ramRecommendedGB) : "null");
    line("ram_change", verdict.ramChange ? "1" : "0");
    line("n_captures", Fmt::i(nCaptures));
    line("n_days", Fmt::i(static_cast<std::int64_t>(rows.size())));
    line("red_share", num(shareFloor(st.redShare)));
    line("nongreen_share", num(shareFloor(st.nongreenShare)));
    line("swap_p50_gb", st.swapMeasured ? num(swapFigure(st.swapP50GB)) : "null");
    line("swap_p95_gb", st.swapMeasured ? num(swapFigure(st.swapP95GB)) : "null");
    line("used_p95_gb", num(r1(st.usedP95GB)));
    line("demand_gb", num(r1(verdict.demandGB)));
    // ram_rec_hi_gb is written only when recHi finds a top, and the horizon block only for
    // detailed verdicts, so the set of keys varies.
    if (const auto hi = recHi(verdict)) line("ram_rec_hi_gb", Fmt::i(*hi));
    if (detailed) {
        line("horizon_years", Fmt::i(*verdict.horizonYears));
        line("need_gb", verdict.needGB ? num(r1(*verdict.needGB)) : "null");
        std::string s = "[";
        for (std::size_t i = 0; i < verdict.scenarios.size(); ++i) {
            const Scenario& sc = verdict.scenarios[i];
            if (i) s += ",";
            s += "[" + Fmt::jsonString(sc.id) + "," + Fmt::i(sc.gb) + "," + Fmt::i(sc.lo) + "," + Fmt::i(sc.hi) +
                 "," + num(r1(sc.deltaGB)) + "," + (sc.chosen ? "1" : "0") + "]";
        }
        line("scenarios", s + "]");
        std::string c = "{\"data\":[";
        for (std::size_t i = 0; i < verdict.contributions.data.size(); ++i) {
            const auto& d = verdict.contributions.data[i];
            if (i) c += ",";
            c += "[" + Fmt::jsonString(d.name) + "," + num(r1(d.GB)) + "]";
        }
        c += "],\"plans\":[";
        for (std::size_t i = 0; i < verdict.contributions.plans.size(); ++i) {
            const auto& p = verdict.contributions.plans[i];
            if (i) c += ",";
            c += "[" + Fmt::jsonString(p.name) + "," + num(r1(p.GB)) + "," + Fmt::jsonString(p.basis) + "]";
        }
        line("contrib", c + "]}");
    }
    line("gpu_share", optShare(verdict.compute.gpuShare));
    line("cpu_share", optShare(verdict.compute.cpuShare));
    {
        const auto& keys = tileKeys();
        std::string t = "[";
        bool first = true;
        // Only the first four evidence entries are considered and keys outside tileKeys are
        // skipped, so tiles can hold fewer than four.
        const std::size_t n = std::min<std::size_t>(verdict.evidence.size(), 4);
        for (std::size_t i = 0; i < n; ++i) {
            const std::string& k = verdict.evidence[i].key;
            if (std::find(keys.begin(), keys.end(), k) == keys.end()) continue;
            if (!first) t += ",";
            first = false;
            t += Fmt::jsonString(k);
        }
        line("tiles", t + "]");
    }
    {
        std::string r = "[";
        // At most three picks are written, each reduced to its id and memory size.
        const std::size_t n = std::min<std::size_t>(recs.size(), 3);
        for (std::size_t i = 0; i < n; ++i) {
            if (i) r += ",";
            r += "{\"id\":" + Fmt::jsonString(recs[i].configID) + ",\"ram_gb\":" + Fmt::i(recs[i].ramGB) + "}";
        }
        line("recs", r + "]");
    }
    {
        std::string d = "[\n";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const DayRow& r = rows[i];
            if (i) d += ",\n";
            // Each day row sits on its own line. A missing swap figure writes null, while red,
            // nongreen and usedP95 go through num.
            d += "  [" + Fmt::i(r.day) + "," + Fmt::i(r.captures) + "," + num(r.red) + "," + num(r.nongreen) + "," +
                 (r.swapP95 ? num(*r.swapP95) : std::string("null")) + "," + num(r.usedP95) + "]";
        }
        line("days", d + "\n ]");
    }
    line("retention_days", Fmt::i(retentionDays));

    // Lines are joined with commas and newlines inside one object, which ends with a trailing
    // newline.
    std::string text = "{\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += ",\n";
        text += lines[i];
    }
    text += "\n}\n";

    SharePayload out;
    // bytes and text carry the same content.
    out.bytes.assign(text.begin(), text.end());
    out.text = std::move(text);
    out.retentionDays = retentionDays;
    out.droppedDays = dropped;
    return out;
}

}  // namespace hvl::Payload
