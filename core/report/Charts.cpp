/*
 * Builds the report's drawings by string concatenation: three day charts as SVG and the ladder's
 * rung list as HTML. Each day chart starts with open, which leaves the svg element open, adds grid
 * and xlabels around its own marks, and appends "</svg>" itself. All charts share one plot box (x
 * 96 to 624, y 16 to 200), and every coordinate goes through d1. The ladder texts take their
 * wording from the copy object through t, so a missing key yields an empty text.
 */
#include "core/report/Charts.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "core/base/Text.hpp"
#include "core/spec/Fmt.hpp"
#include "core/spec/Money.hpp"

namespace hvl::Charts {

// Fmt::f rounds to one decimal, so a negative zero or a value that rounds to "-0.0" is rewritten,
// keeping coordinates free of a minus sign on zero.
std::string d1(double x) {
    std::string s = Fmt::f(x, 1);
    return s == "-0.0" ? "0.0" : s;
}

namespace {



// The plot box: kLeft + kPlotW = 624 and kBottom - kPlotH = kTop; grid, threshold and xlabels
// write 96 and 624 literally, so these must change together with them.
constexpr double kLeft = 96;
constexpr double kPlotW = 528;
constexpr double kTop = 16;
constexpr double kBottom = 200;
constexpr double kPlotH = 184;

// Band width for n rows; 0 for no rows (nothing is drawn per row then).
double bandWidth(std::size_t n) { return n == 0 ? 0.0 : kPlotW / static_cast<double>(n); }

// 184 x v / top, read as 0 when the chart's top is not above 0 (all values 0).
double scaled(double v, double top) {
    // The negated test also sends a NaN top to 0, not only zero or negative tops.
    if (!(top > 0)) return 0.0;
    const double y = kPlotH * v / top;
    // Near the largest number the product overflows; the quotient first keeps it finite.
    return std::isfinite(y) ? y : kPlotH * (v / top);
}

// The top of a chart's scale: `want`, or the largest figure shown when `want` overflows.
double finiteTop(double want, double most) { return std::isfinite(want) ? want : most; }

// An axis-aligned rectangle with every number written through d1.
std::string rect(const std::string& cls, double x, double y, double w, double h) {
    return "<rect class=\"" + cls + "\" x=\"" + d1(x) + "\" y=\"" + d1(y) + "\" width=\"" + d1(w) +
           "\" height=\"" + d1(h) + "\"/>";
}

// A bar whose two top corners are rounded. The radius is capped at the height, half the width and
// 8; e.g. w 20, h 5 gives r = min(5, min(10, 8)) = 5. The path runs up the left side, arcs to the
// top, crosses it, arcs down and closes along the bottom.
std::string roundedTop(const std::string& cls, double x, double y, double w, double h) {
    const double r = std::min(h, std::min(0.5 * w, 8.0));
    const double x2 = x + w;
    const std::string rs = d1(r);
    return "<path class=\"" + cls + "\" d=\"M" + d1(x) + " " + d1(y + h) + " L" + d1(x) + " " +
           d1(y + r) + " A" + rs + " " + rs + " 0 0 1 " + d1(x + r) + " " + d1(y) + " L" +
           d1(x2 - r) + " " + d1(y) + " A" + rs + " " + rs + " 0 0 1 " + d1(x2) + " " +
           d1(y + r) + " L" + d1(x2) + " " + d1(y + h) + " Z\"/>";
}

// A dashed-style threshold across the full plot width at height y.
std::string threshold(double y) {
    return "<line class=\"ch-thr\" x1=\"96\" x2=\"624\" y1=\"" + d1(y) + "\" y2=\"" + d1(y) + "\"/>";
}

// A wording lookup in the copy object; an absent key reads as "".
std::string t(const json::Value& copy, const char* key) {
    return json::getString(copy, key).value_or("");
}


// The UTF-8 bytes of a no-break space, used so a number and its unit never wrap apart.
const char* const kNbsp = "\xC2\xA0";

}  // namespace

// ---- Day charts -------------------------------------------------------------------------------

std::string open(const std::string& uid, const std::string& title, const std::string& description) {
    // Escaped once and used for both the title and the description ids that aria-labelledby points
    // to.
    const std::string u = Fmt::esc(uid);
    return "<svg class=\"ch\" viewBox=\"0 0 640 240\" role=\"img\" aria-labelledby=\"" + u + "-t " +
           u + "-d\" focusable=\"false\"><title id=\"" + u + "-t\">" + Fmt::esc(title) +
           "</title><desc id=\"" + u + "-d\">" + Fmt::esc(description) + "</desc>";
}

std::string grid(const std::vector<std::pair<double, std::string>>& lines) {
    std::string out;
    for (const auto& [y, label] : lines) {
        out += "<line class=\"ch-grid\" x1=\"96\" x2=\"624\" y1=\"" + d1(y) + "\" y2=\"" + d1(y) +
               "\"/>";
        if (!label.empty())
            out += "<text class=\"ch-t\" x=\"90\" y=\"" + d1(y + 4) + "\" text-anchor=\"end\">" +
                   Fmt::esc(label) + "</text>";
    }
    return out;
}

// Labels sit below the plot at y 220. With several rows the ends are anchored start and end, so
// the text stays inside 96 to 624.
std::string xlabels(std::int64_t n, double bw) {
    auto label = [](double x, const char* anchor, std::int64_t day) {
        return "<text class=\"ch-t\" x=\"" + d1(x) + "\" y=\"220\" text-anchor=\"" + anchor +
               "\">Day " + Fmt::i(day) + "</text>";
    };
    if (n <= 0) return "";
    // A single row's label is centred under its band rather than at the plot's left edge.
    if (n == 1) return label(kLeft + 0.5 * bw, "middle", 1);
    return label(96, "start", 1) + label(624, "end", n);
}

// `broken` starts true, so the first point opens with M; a gap makes the next point start a new
// subpath. E.g. a, gap, b, c gives "M a M b L c".
std::string path(const std::vector<std::optional<std::pair<double, double>>>& points) {
    std::string out;
    bool broken = true;
    for (const auto& p : points) {
        if (!p) {
            broken = true;
            continue;
        }
        if (!out.empty()) out += ' ';
        out += broken ? 'M' : 'L';
        out += d1(p->first) + " " + d1(p->second);
        broken = false;
    }
    return out;
}

// Each bar fills the full 184 height, stacked top-down in red, yellow and green. E.g. red 0.1,
// nongreen 0.3 gives 18.4, 36.8 and 128.8. Bars are 70% of the band, inset 15% on each side.
std::string pressureChart(const std::vector<DayRow>& rows, const std::string& uid) {
    std::string out = open(uid, "Memory pressure by day",
                           "One bar per day. Each bar splits that day's readings into fine, "
                           "under strain and ran short.");
    out += grid({{kBottom, ""}, {kTop, "100%"}});
    const double bw = bandWidth(rows.size());
    const double barW = 0.7 * bw;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DayRow& row = rows[i];
        const double x = kLeft + static_cast<double>(i) * bw + 0.15 * bw;
        const std::pair<const char*, double> segments[] = {
            {"ch-r", row.red * kPlotH},
            {"ch-y", (row.nongreen - row.red) * kPlotH},
            {"ch-g", (1 - row.nongreen) * kPlotH},
        };
        double y = kTop;
        bool first = true;
        // Segments without height are not drawn, so the rounded top goes to the first segment that
        // is drawn.
        for (const auto& [cls, h] : segments) {
            if (h > 0) {
                out += first ? roundedTop(cls, x, y, barW, h) : rect(cls, x, y, barW, h);
                first = false;
            }
            y += h;
        }
    }
    out += xlabels(static_cast<std::int64_t>(rows.size()), bw);
    return out + "</svg>";
}

// The scale top is the larger of 1.25 × limit and 1.1 × the highest swap. E.g. limit 4 and most 6
// give top 6.6, so the threshold sits at 200 - 184 × 4 / 6.6 = 88.5.
std::string swapChart(const std::vector<DayRow>& rows, const std::string& uid, double limit) {
    double most = 0;
    for (const DayRow& row : rows)
        if (row.swapP95) most = std::max(most, *row.swapP95);
    const double top = finiteTop(std::max(1.25 * limit, 1.1 * most), std::max(limit, most));
    const double thrY = kBottom - scaled(limit, top);
    std::string out = open(uid, "Swap at busy hours, by day",
                           "A line of each day's swap at busy hours, with a dashed line at " +
                               d1(limit) + " GB.");
    out += grid({{kBottom, ""}, {kTop, d1(top) + " GB"}});
    out += threshold(thrY);
    out += "<text class=\"ch-t ch-thr-t\" x=\"90\" y=\"" + d1(thrY + 4) +
           "\" text-anchor=\"end\">" + d1(limit) + " GB</text>";
    const double bw = bandWidth(rows.size());
    std::vector<std::optional<std::pair<double, double>>> points;
    bool any = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A day without a swap figure gets an empty point, which breaks the line and gets no dot.
        if (!rows[i].swapP95) {
            points.emplace_back();
            continue;
        }
        // Points sit at the centre of each day's band.
        const double cx = kLeft + static_cast<double>(i) * bw + 0.5 * bw;
        points.emplace_back(std::pair{cx, kBottom - scaled(*rows[i].swapP95, top)});
        any = true;
    }
    // When no day has swap, no path and no dots are written, only the frame and threshold.
    if (any) {
        out += "<path class=\"ch-line\" d=\"" + path(points) + "\"/>";
        for (const auto& p : points)
            if (p)
                out += "<circle class=\"ch-dot\" cx=\"" + d1(p->first) + "\" cy=\"" + d1(p->second) +
                       "\" r=\"3.5\"/>";
    }
    out += xlabels(static_cast<std::int64_t>(rows.size()), bw);
    return out + "</svg>";
}

// The top is 10% above the larger of the busiest day and the installed size. E.g. 20 GB used and
// 16 installed give top 22, with the installed line at 200 - 184 × 16 / 22 = 66.2.
std::string memoryChart(const std::vector<DayRow>& rows, double ramGB, const std::string& uid) {
    double most = 0;
    for (const DayRow& row : rows) most = std::max(most, row.usedP95);
    const double top = finiteTop(1.1 * std::max(most, ramGB), std::max(most, ramGB));
    const double instY = kBottom - scaled(ramGB, top);
    std::string out = open(uid, "Memory in use at busy hours, by day",
                           "One bar per day for memory in use at busy hours, with a dashed line at "
                           "the installed " +
                               d1(ramGB) + " GB.");
    out += grid({{kBottom, ""}, {kTop, d1(top) + " GB"}});
    const double bw = bandWidth(rows.size());
    const double barW = 0.7 * bw;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A height that is not above zero, including NaN, is skipped entirely.
        const double h = top > 0 ? rows[i].usedP95 / top * kPlotH : 0.0;
        if (!(h > 0)) continue;
        const double x = kLeft + static_cast<double>(i) * bw + 0.15 * bw;
        out += rect("ch-bar", x, kBottom - h, barW, h);
    }
    // Drawn after the bars so the line lies over them; its label sits 6 above, right-aligned at
    // the plot end.
    out += threshold(instY);
    out += "<text class=\"ch-t ch-thr-t\" x=\"624\" y=\"" + d1(instY - 6) +
           "\" text-anchor=\"end\">installed " + d1(ramGB) + " GB</text>";
    out += xlabels(static_cast<std::int64_t>(rows.size()), bw);
    return out + "</svg>";
}

// ---- Ladder: texts and rungs ------------------------------------------------------------------

std::string joinList(const std::vector<std::string>& items) {
    if (items.empty()) return "";
    if (items.size() == 1) return items[0];
    std::string out;
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += items[i];
    }
    return out + " and " + items.back();
}

std::string whatIf(const LadderScenario& s) {
    std::string out = s.shortName + ": " + Fmt::i(s.gb) + " GB";
    if (s.lo != s.hi) out += ", between " + Fmt::i(s.lo) + " and " + Fmt::i(s.hi) + " GB";
    return out;
}

// Scenarios at or below the recommendation are left out as already covered; with no
// recommendation, every scenario is listed. Each entry keeps its numbers and "GB" joined by
// no-break spaces.
std::string ladderNote(std::optional<std::int64_t> rec, const std::vector<LadderScenario>& scen) {
    std::string lines;
    for (const LadderScenario& s : scen) {
        if (rec && s.gb <= *rec) continue;
        if (!lines.empty()) lines += ' ';
        lines += s.shortName + ": " + Fmt::i(s.lo) + kNbsp;
        if (s.lo != s.hi) lines += std::string("to") + kNbsp + Fmt::i(s.hi) + kNbsp;
        lines += "GB.";
    }
    return lines.empty() ? "" : "What-ifs. " + lines;
}

// Builds rungs for the installed size, the recommendation and the groups of what-ifs above it,
// orders them by GB and optionally prefixes a cost line for each step up.
std::string ladderRungs(std::int64_t have, std::optional<std::int64_t> rec,
                        std::optional<std::int64_t> hi, const std::vector<LadderScenario>& scen,
                        const json::Value& copy, std::optional<double> stepPerGB) {
    struct Rung {
        std::int64_t gb;
        std::string cls, label, size;
        std::vector<std::string> lines;
    };
    std::vector<Rung> rungs;
    // When installed equals recommended, only the recommendation rung appears and it carries
    // rung_same instead.
    if (!rec || *rec != have) {
        Rung r{have, "lr-have", t(copy, "rung_have"), Fmt::i(have) + kNbsp + "GB", {}};
        if (rec) r.lines.push_back(t(copy, have < *rec ? "rung_less" : "rung_more"));
        rungs.push_back(std::move(r));
    }
    std::vector<std::string> covered;
    // Keyed by size, so what-ifs of equal size share one rung and the rungs come out ascending;
    // the covered names keep the scenarios' order.
    std::map<std::int64_t, std::vector<std::string>> above;
    for (const LadderScenario& s : scen) {
        if (rec && s.gb <= *rec)
            covered.push_back(s.covers);
        else
            above[s.gb].push_back(s.shortName);
    }
    if (rec) {
        Rung r{*rec, "lr-mine", t(copy, "rung_mine"), {}, {}};
        // A range is shown only when the top of the band lies above the recommendation.
        r.size = hi && *rec < *hi
                     ? Fmt::i(*rec) + kNbsp + "to" + kNbsp + Fmt::i(*hi) + kNbsp + "GB"
                     : Fmt::i(*rec) + kNbsp + "GB";
        if (*rec == have) r.lines.push_back(t(copy, "rung_same"));
        if (!covered.empty()) r.lines.push_back(text::replaceAll(t(copy, "also"), "{list}", joinList(covered)));
        rungs.push_back(std::move(r));
    }
    for (const auto& [gb, names] : above)
        rungs.push_back({gb, "lr-scn", joinList(names), Fmt::i(gb) + kNbsp + "GB", {}});
    // The stable sort keeps insertion order among equal sizes: installed, then recommended, then
    // what-ifs.
    std::stable_sort(rungs.begin(), rungs.end(),
                     [](const Rung& a, const Rung& b) { return a.gb < b.gb; });
    // The cost of each step up is the GB difference times the price per GB, rounded to the nearest
    // 5. E.g. 8 GB at 26 gives 208/5 + 0.5 = 42.1, floored to 42, so $210. The line goes first
    // among the rung's lines.
    if (stepPerGB) {
        for (std::size_t i = 1; i < rungs.size(); ++i) {
            // A step with no size increase gets no cost line.
            if (rungs[i].gb <= rungs[i - 1].gb) continue;
            const std::int64_t n = rungs[i].gb - rungs[i - 1].gb;
            const double price = 5 * std::floor(static_cast<double>(n) * *stepPerGB / 5 + 0.5);
            std::string line = text::replaceAll(t(copy, "rung_cost_world"), "{n}", Fmt::i(n));
            line = text::replaceAll(line, "{price}", "$" + Money::split(price));
            rungs[i].lines.insert(rungs[i].lines.begin(), line);
        }
    }
    std::string out = "<ol class=\"lr-list\" aria-label=\"" + Fmt::esc(t(copy, "rungs_label")) + "\">";
    for (const Rung& r : rungs) {
        // r.size is built only from numbers and no-break spaces, so it is written unescaped, while
        // labels and lines are escaped.
        out += "<li class=\"lr-rung " + r.cls + "\"><p class=\"lr-t\"><span class=\"lr-l\">" +
               Fmt::esc(r.label) + ":</span> <span class=\"lr-g\">" + r.size + "</span></p>";
        for (const std::string& line : r.lines) out += "<p class=\"lr-c\">" + Fmt::esc(line) + "</p>";
        out += "</li>";
    }
    return out + "</ol>";
}

}  // namespace hvl::Charts
