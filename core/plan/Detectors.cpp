/*
 * Turns a run's readings into Detection records. detect walks the settings' detector list and
 * hands each known entry to its algorithm. window, vm_block and gpu_heavy share one time-sorted
 * list of complete readings, while bursts filters the raw readings itself. Every algorithm reads
 * its numbers from the entry's thresholds object through the tolerant readers in the anonymous
 * namespace, so a missing or malformed key becomes 0 or nothing instead of an error. Each
 * algorithm derives a day count, looks up its confidence and passes both through claim, so claimed
 * is never set without detected.
 */
#include "core/plan/Detectors.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "core/engine/Engine.hpp"
#include "core/engine/EngineDetailed.hpp"
#include "core/spec/Fmt.hpp"
#include "core/spec/SpecData.hpp"

namespace hvl::Detectors {

namespace {

// One shared empty object, so thresholds can return a reference even when the entry has none; it
// lives for the whole program.
const json::Value& emptyObject() {
    static const json::Value v = json::Value::object();
    return v;
}

// The object's member when it is an array of objects only; nothing otherwise.
const json::Value* objectList(const json::Value& obj, const char* key) {
    const json::Value* v = json::member(obj, key);
    if (!v || !v->is_array()) return nullptr;
    for (const auto& e : *v)
        if (!e.is_object()) return nullptr;
    return v;
}

const json::Value& thresholds(const json::Value& entry) {
    const json::Value* t = json::member(entry, "thresholds");
    return t && t->is_object() ? *t : emptyObject();
}

std::optional<double> real(const json::Value& obj, const char* key) {
    const json::Value* v = json::member(obj, key);
    if (!v) return std::nullopt;
    return json::asDouble(*v);
}

// An integer key: the number cut toward zero, clamped so that the conversion is defined.
std::optional<std::int64_t> integer(const json::Value& obj, const char* key) {
    const std::optional<double> d = real(obj, key);
    // NaN is rejected first: clamp would pass it through, and casting NaN to an integer is
    // undefined.
    if (!d || std::isnan(*d)) return std::nullopt;
    const double t = std::trunc(std::clamp(*d, -1e9, 1e9));
    return static_cast<std::int64_t>(t);
}

double realOr0(const json::Value& obj, const char* key) { return real(obj, key).value_or(0.0); }
std::int64_t intOr0(const json::Value& obj, const char* key) { return integer(obj, key).value_or(0); }

// A settings list that is missing or holds a non-object gives 0 confidence, as if no row applied.
double tableConfidence(std::int64_t days, const json::Value& settings) {
    const json::Value* t = objectList(settings, "confidence_by_days_seen");
    return t ? confidence(days, *t) : 0.0;
}

// plural(1, "day") gives "1 day" and plural(3, "day") gives "3 days"; 0 also takes the plural.
std::string plural(std::int64_t n, const std::string& word) { return Fmt::i(n) + " " + word + (n == 1 ? "" : "s"); }

double pct(const std::vector<double>& v, double p) { return Engine::percentile(v, p); }

}  // namespace

std::vector<Capture> sortedRich(const std::vector<Capture>& captures) {
    std::vector<Capture> out;
    for (const Capture& c : captures) {
        if (c.ts && c.usedGB && c.wiredGB && c.anonGB && c.purgeableGB && c.fileGB && c.compLogicalGB &&
            c.compPhysGB)
            out.push_back(c);
    }
    // Stable, so readings with equal times keep their input order; runs found later by index
    // follow this order.
    std::stable_sort(out.begin(), out.end(), [](const Capture& a, const Capture& b) { return *a.ts < *b.ts; });
    return out;
}

std::vector<std::vector<Capture>> byDay(const std::vector<Capture>& captures) {
    std::vector<std::vector<Capture>> groups;
    std::map<std::int64_t, std::size_t> at;
    for (const Capture& c : captures) {
        if (!c.ts) continue;
        // emplace inserts only on a new day key, and then the stored index equals the current
        // group count, so one empty group is appended to match it.
        const auto [it, fresh] = at.emplace(c.ts->dayKey(), groups.size());
        if (fresh) groups.emplace_back();
        groups[it->second].push_back(c);
    }
    return groups;
}

double confidence(std::int64_t days, const json::Value& table) {
    double result = 0;
    if (!table.is_array()) return 0;
    // Rows are taken in file order, not sorted. With rows days_gte 1 → 0.3 and 3 → 0.6, days 4
    // gives 0.6 and days 2 gives 0.3. The same rows listed the other way round give 0.3 for days
    // 4.
    for (const auto& row : table) {
        const std::optional<std::int64_t> gte = integer(row, "days_gte");
        if (!gte) continue;
        if (days >= *gte) result = realOr0(row, "confidence");
    }
    return result;
}

bool claim(const json::Value& entry, const json::Value& settings, bool detected, double conf) {
    if (!detected) return false;
    // A missing, false or non-boolean claimed_capable all fail here.
    if (json::getBool(entry, "claimed_capable") != std::optional<bool>(true)) return false;
    const json::Value* cal = json::member(entry, "calibrated_from");
    if (!cal || !cal->is_array() || cal->empty()) return false;
    return conf >= realOr0(settings, "claim_min_confidence");
}

Detection window(const std::vector<Capture>& rich, const json::Value& entry, const json::Value& settings) {
    const json::Value& th = thresholds(entry);
    Detection d;
    d.id = "window";
    std::vector<double> totals;
    for (const Engine::Day& day : Engine::dayPeaks(Engine::points(rich)))
        if (day.n >= 6) totals.push_back(day.stack + day.rest);  // ascending day order already
    const std::int64_t n = std::int64_t(totals.size());
    d.ofDays = n;
    if (n < 2) {
        d.says = "Too few days to compare.";
        return d;
    }
    double mean = 0;
    for (double t : totals) mean += t;
    mean /= double(n);
    double sq = 0;
    for (double t : totals) sq += (t - mean) * (t - mean);
    // Population standard deviation over the mean: totals 10 and 20 give mean 15, sd 5 and cv
    // about 0.33.
    const double sd = std::sqrt(sq / double(n));
    const double cv = mean > 0 ? sd / mean : 0;
    const auto maxIt = std::max_element(totals.begin(), totals.end());  // first of equal maxima
    const std::int64_t busiest = std::int64_t(maxIt - totals.begin());
    // Indexes at or after recentStart are the last record_recent_days days: n 5 with 2 gives 3, so
    // a peak at index 3 or 4 counts. A missing key gives n, which never matches.
    const std::int64_t recentStart = n - intOr0(th, "record_recent_days");
    std::vector<double> desc = totals;
    std::sort(desc.begin(), desc.end(), std::greater<double>());
    // n is at least 2 here, so desc[1] exists. For the gap test, top totals 30 and 20 give (30 -
    // 20) / 20 = 0.5.
    const double top1 = desc[0], top2 = desc[1];
    const bool gap = top2 > 0 && (top1 - top2) / top2 > realOr0(th, "top_two_gap_min");
    const std::optional<std::int64_t> minDays = integer(th, "min_measured_days");
    // A missing min_measured_days sends every run down this branch, so window is then never
    // detected.
    if (!minDays || n < *minDays) {
        d.confidence = realOr0(th, "confidence_few_days");
        d.says = "Your days were alike.";
    } else {
        d.detected = cv > realOr0(th, "busy_day_cv_min") || busiest >= recentStart || gap;
        d.confidence = realOr0(th, "confidence_enough_days");
        d.says = d.detected ? "Your busiest day was one of the last days, or your days varied a lot."
                            : "Your days were alike.";
    }
    d.days = d.detected ? 1 : 0;
    d.claimed = claim(entry, settings, d.detected, d.confidence);
    return d;
}

Detection bursts(const std::vector<Capture>& captures, const json::Value& entry, const json::Value& settings) {
    const json::Value& th = thresholds(entry);
    std::vector<Capture> timed;
    for (const Capture& c : captures)
        if (c.ts && c.pressureLevel) timed.push_back(c);
    std::stable_sort(timed.begin(), timed.end(), [](const Capture& a, const Capture& b) { return *a.ts < *b.ts; });
    const auto days = byDay(timed);
    // Negative counts would read as "no limit" / "no neighbours"; they count as 0.
    const std::int64_t maxRed = std::max<std::int64_t>(intOr0(th, "max_red_captures"), 0);
    const std::int64_t c = std::max<std::int64_t>(intOr0(th, "calm_captures_either_side"), 0);
    std::int64_t count = 0;
    for (const auto& day : days) {
        const std::int64_t len = std::int64_t(day.size());
        // Levels 4 and up are red and 1 and below are calm; 2 and 3 are neither, so they end a red
        // run but cannot serve as calm neighbours.
        auto red = [&](std::int64_t i) { return *day[std::size_t(i)].pressureLevel >= 4; };
        auto calm = [&](std::int64_t i) { return *day[std::size_t(i)].pressureLevel <= 1; };
        bool counts = false;
        std::int64_t i = 0;
        while (i < len) {
            if (!red(i)) {
                ++i;
                continue;
            }
            const std::int64_t s = i;
            std::int64_t e = s;
            while (e < len && red(e)) ++e;
            // s >= c and e + c <= len keep every neighbour index inside the day. With c 2, maxRed
            // 1 and levels 1,1,4,1,1 the run is s 2, e 3, and indexes 1 and 3, then 0 and 4, are
            // all calm, so the day counts. A maxRed of 0 never passes, because a run holds at
            // least one reading.
            bool ok = e - s <= maxRed && s >= c && e + c <= len;
            for (std::int64_t k = 1; ok && k <= c; ++k) ok = calm(s - k) && calm(e + k - 1);
            if (ok) counts = true;
            i = e;
        }
        // A day counts once, however many bursts it holds.
        if (counts) ++count;
    }
    Detection d;
    d.id = "bursts";
    d.detected = count > 0;
    d.days = count;
    d.ofDays = std::int64_t(days.size());
    d.confidence = tableConfidence(count, settings);
    d.claimed = claim(entry, settings, d.detected, d.confidence);
    d.says = count >= 1 ? "Short heavy moments on " + plural(count, "day") + ", like an export or a build."
                        : "No short heavy moments were seen.";
    return d;
}

Detection vmBlock(const std::vector<Capture>& rich, const json::Value& entry, const json::Value& settings) {
    const json::Value& th = thresholds(entry);
    Detection d;
    d.id = "vm_block";
    std::vector<std::vector<Capture>> full;
    for (auto& day : byDay(rich))
        if (day.size() > 5) full.push_back(std::move(day));
    // Days are then compared in day-key order, whatever order byDay produced.
    std::stable_sort(full.begin(), full.end(),
                     [](const auto& a, const auto& b) { return a.front().ts->dayKey() < b.front().ts->dayKey(); });
    const std::int64_t N = std::int64_t(full.size());
    d.ofDays = N;
    if (N < 2) {
        d.says = "Too few days to see a fixed block.";
        return d;
    }
    const double ratio = realOr0(th, "flat_min_ratio_of_median");
    std::vector<double> floors;
    std::vector<bool> flat;
    for (const auto& day : full) {
        std::vector<double> values;
        // Each reading contributes anonGB minus purgeableGB, never below 0. The day's floor is its
        // lowest such value, and the day is flat when that floor reaches ratio times the day's
        // median.
        for (const Capture& c : day) values.push_back(std::max(*c.anonGB - *c.purgeableGB, 0.0));
        const double floor = *std::min_element(values.begin(), values.end());
        floors.push_back(floor);
        flat.push_back(floor >= ratio * pct(values, 50));
    }
    // base is the lowest floor over all days; a block is how far a flat day's floor stands above
    // it.
    const double base = *std::min_element(floors.begin(), floors.end());
    const double blockMin = realOr0(th, "block_min_gb");
    std::vector<double> blocks;
    for (std::size_t i = 0; i < floors.size(); ++i)
        if (floors[i] - base >= blockMin && flat[i]) blocks.push_back(floors[i] - base);
    const std::int64_t absentMin = std::max<std::int64_t>(intOr0(th, "must_be_absent_on_days_min"), 0);
    double m = 0;
    if (!blocks.empty()) {
        m = pct(blocks, 50);
        const auto [lo, hi] = std::minmax_element(blocks.begin(), blocks.end());
        // Detected when the blocks agree in size, meaning their range over their median is at most
        // size_spread_max (a 2 GB range around a median of 8 gives 0.25), and enough days carry no
        // block.
        d.detected = m > 0 && (*hi - *lo) / m <= realOr0(th, "size_spread_max") &&
                     N - std::int64_t(blocks.size()) >= absentMin;
    }
    // days, and so the table confidence, stay 0 unless the block was detected.
    d.days = d.detected ? std::int64_t(blocks.size()) : 0;
    d.confidence = tableConfidence(d.days, settings);
    d.claimed = claim(entry, settings, d.detected, d.confidence);
    if (d.detected) {
        d.gb = m;
        d.says = "A fixed block of about " + Fmt::f(m, 0) + " GB sat in memory on " + Fmt::i(d.days) + " of " +
                 Fmt::i(N) + " days.";
    } else {
        d.says = "No fixed memory block was seen.";
    }
    return d;
}

Detection gpuHeavy(const std::vector<Capture>& rich, const json::Value& entry, const json::Value& settings,
                   const SpecData& spec) {
    const json::Value& th = thresholds(entry);
    Detection d;
    d.id = "gpu_heavy";
    // ofDays counts every day with rich readings, including days that have no graphics reading.
    d.ofDays = std::int64_t(byDay(rich).size());
    std::vector<Capture> kept;
    for (const Capture& c : rich)
        if (c.gpuInUseGB) kept.push_back(c);
    if (kept.empty()) {
        d.says = "Graphics memory was not captured.";
        return d;
    }
    std::vector<double> wired;
    for (const Capture& c : kept) wired.push_back(*c.wiredGB);
    // usual is the median wired amount over the readings that carry a graphics figure.
    const double usual = pct(wired, 50);
    const double minGpu = realOr0(th, "gpu_in_use_min_gb");
    const double factor = realOr0(th, "wired_rise_vs_median_factor");
    std::optional<std::int64_t> minRun = integer(th, "min_consecutive_captures");
    if (minRun && *minRun < 1) minRun = 1;  // a run of no readings would mark a day with no size to state
    std::vector<double> heavy;
    std::int64_t hit = 0;
    // Runs are closed at the end of each day, so a run never spans two day keys.
    for (const auto& day : byDay(kept)) {
        bool marked = false;
        std::vector<double> run;
        auto close = [&] {
            // A missing minRun rejects every run, so nothing is then detected.
            if (minRun && std::int64_t(run.size()) >= *minRun && !run.empty()) {
                heavy.insert(heavy.end(), run.begin(), run.end());
                marked = true;
            }
            run.clear();
        };
        for (const Capture& c : day) {
            const double g = *c.gpuInUseGB;
            // A reading is heavy when graphics use reaches minGpu and wired rises above the median
            // by at least factor times that use: median 10, graphics 8 and factor 0.5 need wired
            // of 14 or more.
            if (g >= minGpu && *c.wiredGB - usual >= factor * g) {
                run.push_back(g);
            } else {
                close();
            }
        }
        close();
        if (marked) ++hit;
    }
    d.detected = hit > 0;
    d.days = hit;
    d.confidence = tableConfidence(hit, settings);
    d.claimed = claim(entry, settings, d.detected, d.confidence);
    // gb is the 90th percentile of graphics use across all kept runs on all days.
    if (!heavy.empty()) d.gb = pct(heavy, 90);
    if (!heavy.empty() && d.claimed && d.confidence >= realOr0(th, "size_class_min_confidence")) {
        const double band = realOr0(th, "size_class_band");
        std::vector<std::string> candidates;
        for (const std::string& size : SpecData::llmSizes()) {
            const double need = spec.weightsGB(size) + spec.kvGB(size, 8192) + spec.runtimeGB();
            // A size matches when gb lies within band of its need: need 20 and band 0.1 accept 18
            // to 22. Only a single match is named; none or several leave sizeClass empty.
            if (std::fabs(*d.gb - need) <= need * band) candidates.push_back(size);
        }
        if (candidates.size() == 1) d.sizeClass = candidates.front();
    }
    // hit >= 1 means at least one run was kept, so heavy is non-empty and gb is set when it is
    // read here.
    d.says = hit >= 1 ? "Something held a lot of graphics memory on " + Fmt::i(hit) + " of " + Fmt::i(d.ofDays) +
                            " days, up to about " + Fmt::f(*d.gb, 0) + " GB."
                      : "No sustained heavy graphics memory was seen.";
    return d;
}

std::vector<Detection> detect(const std::vector<Capture>& captures, double /*ramGB*/, const SpecData& spec,
                              const std::optional<json::Value>& settingsIn) {
    const json::Value& settings = settingsIn ? *settingsIn : spec.detectorSpec();
    std::vector<Detection> out;
    const json::Value* list = objectList(settings, "detectors");
    if (!list) return out;
    std::optional<std::vector<Capture>> rich;
    // The rich list is built on first use only and then shared by every later detector in the
    // loop.
    auto richList = [&]() -> const std::vector<Capture>& {
        if (!rich) rich = sortedRich(captures);
        return *rich;
    };
    for (const json::Value& entry : *list) {
        const std::optional<std::string> id = json::getString(entry, "id");
        if (!id) continue;
        if (*id == "window") out.push_back(window(richList(), entry, settings));
        else if (*id == "bursts") out.push_back(bursts(captures, entry, settings));
        else if (*id == "vm_block") out.push_back(vmBlock(richList(), entry, settings));
        else if (*id == "gpu_heavy") out.push_back(gpuHeavy(richList(), entry, settings, spec));
    }
    return out;
}

}  // namespace hvl::Detectors
