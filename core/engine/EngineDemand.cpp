// Demand points and busy-day peaks: what each detailed reading really needed, and each day's
// busiest readings condensed to one figure.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "core/engine/EngineDetailed.hpp"
#include "core/spec/T.hpp"

namespace hvl::Engine {

namespace {

// Minutes covered by one counter window (4 hours).
constexpr std::int64_t kWindowMinutes = static_cast<std::int64_t>(T::hotWindowHours * 60.0);
constexpr double kBytesPerGB = 1073741824.0;  // 2^30

bool finite(const std::optional<double>& v) { return v && std::isfinite(*v); }

// A reading with a time stamp and all seven detailed figures. A figure that could not be held as a
// finite number (a damaged reading) counts as absent.
bool isDetailed(const Capture& c) {
    return c.ts && finite(c.usedGB) && finite(c.wiredGB) && finite(c.anonGB) && finite(c.purgeableGB) &&
           finite(c.fileGB) && finite(c.compLogicalGB) && finite(c.compPhysGB);
}

std::int64_t minuteStamp(const CaptureTime& t) { return t.daysSinceEpoch() * 1440 + t.hour * 60 + t.minute; }

// b − a for two counter readings; absent when the counter went down (a reset between readings).
// Computed without signed overflow and returned as a double.
std::optional<double> counterDiff(std::int64_t a, std::int64_t b) {
    if (b < a) return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
    return static_cast<double>(d);
}

// The interval between neighbours a (earlier) and b (later), when its counters are usable.
std::optional<Win> interval(const Capture& a, const Capture& b, std::int64_t minutes) {
    if (minutes < 1 || minutes > kWindowMinutes) return std::nullopt;
    if (!a.pageBytes || !a.swapins || !a.swapouts || !a.pageins || !a.decompressions) return std::nullopt;
    if (!b.pageBytes || !b.swapins || !b.swapouts || !b.pageins || !b.decompressions) return std::nullopt;
    if (*a.pageBytes != *b.pageBytes) return std::nullopt;
    const auto si = counterDiff(*a.swapins, *b.swapins);
    const auto so = counterDiff(*a.swapouts, *b.swapouts);
    const auto pi = counterDiff(*a.pageins, *b.pageins);
    const auto dc = counterDiff(*a.decompressions, *b.decompressions);
    if (!si || !so || !pi || !dc) return std::nullopt;
    const double page = static_cast<double>(*b.pageBytes);
    Win w;
    w.nd = 1;
    w.swapins = *si;
    w.swapouts = *so;
    w.pageinGB = *pi * page / kBytesPerGB;
    w.decompGB = *dc * page / kBytesPerGB;
    return w;
}

void add(Win& sum, const Win& w) {
    sum.nd += w.nd;
    sum.swapins += w.swapins;
    sum.swapouts += w.swapouts;
    sum.pageinGB += w.pageinGB;
    sum.decompGB += w.decompGB;
}

bool allFinite(const Pt& p) {
    return std::isfinite(p.stack) && std::isfinite(p.rest) && std::isfinite(p.ceiling) && std::isfinite(p.total) &&
           std::isfinite(p.hotSwap) && std::isfinite(p.gpu) && std::isfinite(p.cs) && std::isfinite(p.cache);
}

}  // namespace

bool richUse(const std::vector<Capture>& captures) {
    std::int64_t detailed = 0;
    for (const Capture& c : captures)
        if (isDetailed(c)) ++detailed;
    return detailed >= 1 && static_cast<double>(detailed) >= T::richMinShare * static_cast<double>(captures.size());
}

std::map<std::size_t, Win> windows(const std::vector<Capture>& captures) {
    struct Place {
        std::size_t pos;
        std::int64_t stamp;
    };
    std::vector<Place> order;
    for (std::size_t i = 0; i < captures.size(); ++i)
        if (captures[i].ts) order.push_back({i, minuteStamp(*captures[i].ts)});
    std::stable_sort(order.begin(), order.end(), [](const Place& a, const Place& b) { return a.stamp < b.stamp; });

    const std::size_t m = order.size();
    // The interval ending at each place (place k spans places k − 1 to k).
    std::vector<std::optional<Win>> ending(m);
    for (std::size_t k = 1; k < m; ++k)
        ending[k] = interval(captures[order[k - 1].pos], captures[order[k].pos], order[k].stamp - order[k - 1].stamp);

    // Walk back from each anchor through the intervals that start within the window.
    std::vector<Win> own(m);
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t k = i; k >= 1 && order[i].stamp - order[k - 1].stamp <= kWindowMinutes; --k)
            if (ending[k]) add(own[i], *ending[k]);
    }

    // A reading without a window borrows the first usable one of a reading up to 4 hours later.
    std::map<std::size_t, Win> result;
    for (std::size_t i = 0; i < m; ++i) {
        Win w = own[i];
        if (w.nd == 0) {
            for (std::size_t j = i + 1; j < m && order[j].stamp - order[i].stamp <= kWindowMinutes; ++j) {
                if (own[j].nd > 0) {
                    w = own[j];
                    break;
                }
            }
        }
        result[order[i].pos] = w;
    }
    return result;
}

std::vector<Pt> points(const std::vector<Capture>& captures) {
    const std::map<std::size_t, Win> wins = windows(captures);
    const double allowanceGB = T::pageinBaselineGBPerHour * T::hotWindowHours;
    std::vector<Pt> out;
    for (std::size_t i = 0; i < captures.size(); ++i) {
        const Capture& c = captures[i];
        if (!isDetailed(c)) continue;
        const double swap = finite(c.swapUsedGB) ? *c.swapUsedGB : 0.0;
        const double gpuInUse = finite(c.gpuInUseGB) ? *c.gpuInUseGB : 0.0;
        const double wired = *c.wiredGB;
        const double compPhys = *c.compPhysGB;
        const double compressor = std::max(*c.compLogicalGB, compPhys);

        const auto wit = wins.find(i);
        const Win win = wit != wins.end() ? wit->second : Win{};
        double hot = 1.0;
        double decompressed = 0.0;
        double pageins = 0.0;
        if (win.nd > 0) {
            hot = 0.0;
            if (win.swapins > 0) {
                const double outs = win.swapouts < 2 ? 1.0 : win.swapouts;
                hot = std::min(1.0, win.swapins / outs);
            }
            decompressed = compressor > 0 ? std::min(1.0, win.decompGB / compressor) : 0.0;
            pageins = win.pageinGB;
        }

        const double fileBacked = *c.fileGB + *c.purgeableGB;
        const double warm = std::min(fileBacked, T::cacheWarmGB);
        const double excess = pageins - allowanceGB;
        double cache = warm;
        if (excess > 0) cache = warm + std::min(std::max(fileBacked - T::cacheWarmGB, 0.0), excess);

        Pt p;
        p.day = c.ts->dayKey();
        const std::int64_t wd = ((c.ts->daysSinceEpoch() + 3) % 7 + 7) % 7;
        p.weekday = wd < 5;
        p.gpu = std::min(wired, gpuInUse);
        p.stack = wired - p.gpu + std::max(*c.anonGB - *c.purgeableGB, 0.0);
        p.hotSwap = hot * swap;
        p.cs = compPhys + (compressor - compPhys) * decompressed + p.hotSwap;
        p.cache = cache;
        p.rest = p.gpu + p.cs + p.cache;
        p.total = p.stack + p.rest;
        p.ceiling = p.stack + p.gpu + compressor + swap + p.cache;
        if (finite(c.gpuInUseGB)) p.gpuUse = c.gpuInUseGB;
        if (finite(c.freePct)) p.freePct = c.freePct;
        p.deltas = win.nd;
        // Figures so large that their sums overflow leave the reading out rather than reach a sort.
        if (!allFinite(p)) continue;
        out.push_back(p);
    }
    return out;
}

std::vector<Day> dayPeaks(const std::vector<Pt>& pts) {
    std::map<std::int64_t, std::vector<const Pt*>> byDay;
    for (const Pt& p : pts) byDay[p.day].push_back(&p);

    std::vector<Day> out;
    out.reserve(byDay.size());
    for (auto& [key, list] : byDay) {
        const std::int64_t n = static_cast<std::int64_t>(list.size());
        const double want = std::ceil(T::dayPeakShare * static_cast<double>(n) - 0.000000001);
        std::int64_t take = static_cast<std::int64_t>(want);
        if (take < T::dayPeakMinCaptures) take = T::dayPeakMinCaptures;
        if (take > n) take = n;

        Day d;
        d.key = key;
        d.n = n;
        d.weekday = list.front()->weekday;
        std::vector<const Pt*> busiest = list;
        std::stable_sort(busiest.begin(), busiest.end(),
                         [](const Pt* a, const Pt* b) { return a->total > b->total; });
        for (std::int64_t i = 0; i < take; ++i) {
            const Pt& p = *busiest[static_cast<std::size_t>(i)];
            d.stack += p.stack;
            d.rest += p.rest;
            d.ceiling += p.ceiling;
            d.gpu += p.gpu;
            d.cs += p.cs;
            d.cache += p.cache;
        }
        const double t = static_cast<double>(take);
        d.stack /= t;
        d.rest /= t;
        d.ceiling /= t;
        d.gpu /= t;
        d.cs /= t;
        d.cache /= t;
        // Means of figures near the double range can overflow; such a day is left out.
        if (!std::isfinite(d.stack) || !std::isfinite(d.rest) || !std::isfinite(d.stack + d.rest) ||
            !std::isfinite(d.ceiling) || !std::isfinite(d.gpu) || !std::isfinite(d.cs) || !std::isfinite(d.cache))
            continue;
        out.push_back(d);
    }
    return out;
}

DayDemand demandOfDays(const std::vector<Day>& days) {
    DayDemand out;
    for (const Day& d : days) out[d.key] = d.stack + d.rest;
    return out;
}

DayDemand dayDemand(const std::vector<Capture>& captures) { return demandOfDays(dayPeaks(points(captures))); }

}  // namespace hvl::Engine
