// The ladder's geometry, its label placement and its SVG drawing.
#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <utility>

#include "core/base/Utf8.hpp"
#include "core/report/Charts.hpp"
#include "core/base/Text.hpp"
#include "core/spec/Fmt.hpp"

namespace hvl::Charts {

namespace {



// A wording lookup in the ladder copy; an absent key reads as "".
std::string t(const json::Value& copy, const char* key) {
    return json::getString(copy, key).value_or("");
}


// Label geometry.
constexpr double kCharW = 7;
// kGap separates a mark from its label. kMinX and kMaxX bound labels inside the 360-wide drawing.
// kClear is extra margin when testing whether a label covers another mark.
constexpr double kGap = 7;
constexpr double kMinX = 8;
constexpr double kMaxX = 346;
constexpr double kClear = 4;

// The extent of a label of `text` beside a mark at x.
struct Span {
    double l, r;
};
// Width is estimated at 7 per grapheme. E.g. "32 GB" at x 100 spans 107 to 142 on the right, or 58
// to 93 on the left.
Span spanOf(double x, const std::string& text, bool leftSide) {
    const double w = kCharW * static_cast<double>(utf8::graphemeCount(text));
    if (leftSide) return {x - kGap - w, x - kGap};
    return {x + kGap, x + kGap + w};
}
bool fits(const Span& s) { return s.l >= kMinX && s.r <= kMaxX; }

// One label as chosen for an entry of the x-sorted order.
struct Choice {
    // Indexes xs, so the mark's x is read from the sorted order.
    std::size_t entry;  // index into the x-sorted order
    std::string text;
    Span span;
    bool leftSide;
};

// Stacks the chosen labels: repeatedly the first remaining entry whose label (with its clearance)
// covers no other remaining mark. Nothing when it gets stuck, unless `force`, which then takes the
// first remaining entry.
std::optional<std::vector<Choice>> stack(const std::vector<double>& xs, std::vector<Choice> remaining,
                                         bool force) {
    // Each loop picks the earliest remaining label that covers no other remaining mark's x within
    // its clearance; taking a mark out frees labels that covered it. E.g. marks at 100 and 120:
    // the first label, spanning 107 to 142, covers 120, so the label at 120 is taken first and the
    // one at 100 next.
    std::vector<Choice> rows;
    while (!remaining.empty()) {
        std::size_t pick = remaining.size();
        for (std::size_t e = 0; e < remaining.size() && pick == remaining.size(); ++e) {
            const Span& s = remaining[e].span;
            bool clear = true;
            for (std::size_t o = 0; o < remaining.size() && clear; ++o) {
                if (o == e) continue;
                const double x = xs[remaining[o].entry];
                if (x >= s.l - kClear && x <= s.r + kClear) clear = false;
            }
            if (clear) pick = e;
        }
        // With no clear label, the arrangement fails, or with force the first remaining label is
        // taken regardless, so a forced call always yields a list.
        if (pick == remaining.size()) {
            if (!force) return std::nullopt;
            pick = 0;
        }
        rows.push_back(std::move(remaining[pick]));
        // Erasing in place keeps the remaining labels in their x order.
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    return rows;
}

// Left labels are anchored at their end, kGap left of the mark; right labels start kGap right of
// it.
std::vector<Placed> toPlaced(const std::vector<double>& xs, const std::vector<Choice>& rows) {
    std::vector<Placed> out;
    for (const Choice& c : rows) {
        const double x = xs[c.entry];
        out.push_back({x, c.text, c.leftSide ? x - kGap : c.span.l, c.leftSide});
    }
    return out;
}

// Stable, so marks at equal x keep their input order.
std::vector<PlaceItem> sortedByX(const std::vector<PlaceItem>& items) {
    std::vector<PlaceItem> order = items;
    std::stable_sort(order.begin(), order.end(),
                     [](const PlaceItem& a, const PlaceItem& b) { return a.x < b.x; });
    return order;
}

}  // namespace

// Tries every split point L: entries before L go right, from L onward left. L runs from n down to
// 0, so all-right comes first. Pass 0 prefers full labels and pass 1 uses only short ones. E.g. n
// = 2 tries both right, then the second left, then both left.
std::optional<std::vector<Placed>> place(const std::vector<PlaceItem>& items) {
    const std::vector<PlaceItem> order = sortedByX(items);
    const std::size_t n = order.size();
    std::vector<double> xs;
    for (const PlaceItem& it : order) xs.push_back(it.x);

    std::optional<std::vector<Placed>> best;
    std::pair<std::size_t, std::size_t> bestCost{0, 0};
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t L = n + 1; L-- > 0;) {
            std::vector<Choice> chosen;
            std::size_t shorts = 0, lefts = 0;
            bool failed = false;
            for (std::size_t p = 0; p < n && !failed; ++p) {
                const bool leftSide = p >= L;
                const PlaceItem& it = order[p];
                bool placed = false;
                if (pass == 0) {
                    const Span s = spanOf(it.x, it.full, leftSide);
                    if (fits(s)) {
                        chosen.push_back({p, it.full, s, leftSide});
                        placed = true;
                    }
                }
                if (!placed) {
                    const Span s = spanOf(it.x, it.shortText, leftSide);
                    if (fits(s)) {
                        chosen.push_back({p, it.shortText, s, leftSide});
                        placed = true;
                        ++shorts;
                    }
                }
                // One label that fits on neither length ruins this split.
                if (!placed) failed = true;
                if (placed && leftSide) ++lefts;
            }
            if (failed) continue;
            // A split whose labels cannot be stacked clear of the marks is dropped.
            auto rows = stack(xs, std::move(chosen), false);
            if (!rows) continue;
            // Cost compares fewer short labels first, then fewer left labels; the strict < keeps
            // the first arrangement found among equal costs.
            const std::pair<std::size_t, std::size_t> cost{shorts, lefts};
            if (!best || cost < bestCost) {
                best = toPlaced(xs, *rows);
                bestCost = cost;
            }
        }
    }
    return best;
}

// Always yields a list: an item that fits nowhere takes its short text on the right even out of
// bounds, and the forced stack never fails.
std::vector<Placed> placeFallback(const std::vector<PlaceItem>& items) {
    const std::vector<PlaceItem> order = sortedByX(items);
    std::vector<double> xs;
    for (const PlaceItem& it : order) xs.push_back(it.x);
    std::vector<Choice> chosen;
    for (std::size_t p = 0; p < order.size(); ++p) {
        const PlaceItem& it = order[p];
        const std::pair<const std::string*, bool> tries[] = {
            {&it.full, false}, {&it.shortText, false}, {&it.full, true}, {&it.shortText, true}};
        std::optional<Choice> pick;
        for (const auto& [text, leftSide] : tries) {
            const Span s = spanOf(it.x, *text, leftSide);
            if (fits(s)) {
                pick = Choice{p, *text, s, leftSide};
                break;
            }
        }
        if (!pick) pick = Choice{p, it.shortText, spanOf(it.x, it.shortText, false), false};
        chosen.push_back(std::move(*pick));
    }
    return toPlaced(xs, *stack(xs, std::move(chosen), true));
}

// A triangle 9 wide and 8 tall whose tip sits at (x, y).
std::string tri(double x, double y, const std::string& cls) {
    return "<polygon class=\"" + cls + "\" points=\"" + Charts::d1(x - 4.5) + "," + Charts::d1(y - 8) + " " +
           Charts::d1(x + 4.5) + "," + Charts::d1(y - 8) + " " + Charts::d1(x) + "," + Charts::d1(y) + "\"/>";
}

LadderLayout ladderLayout(const std::vector<std::int64_t>& sizes, std::int64_t have,
                          std::optional<std::int64_t> rec, std::optional<std::int64_t> hi,
                          const std::vector<LadderScenario>& scen, const json::Value& copy) {
    LadderLayout out;

    // 1. Positions.
    std::set<std::int64_t> distinct(sizes.begin(), sizes.end());
    // The installed size is added so it always has a position, even when it is not on sale.
    distinct.insert(have);
    const std::vector<std::int64_t> all(distinct.begin(), distinct.end());
    const std::size_t n = all.size();
    std::map<std::int64_t, double> xOf;
    // Positions go by rank, not by GB value: spread evenly from 24 to 316, so 4 sizes land at 24,
    // 121.3, 218.7 and 316; a lone size sits at 24.
    for (std::size_t i = 0; i < n; ++i)
        xOf[all[i]] = n == 1 ? 24.0
                             : 24.0 + 292.0 * static_cast<double>(i) / static_cast<double>(n - 1);
    // Returns nothing for a size that has no place on the track.
    auto position = [&](std::int64_t gb) -> std::optional<double> {
        auto it = xOf.find(gb);
        if (it == xOf.end()) return std::nullopt;
        return it->second;
    };

    std::vector<const LadderScenario*> above, covered;
    // With a recommendation, what-ifs at or below it go to the covered legend line and the rest
    // get marks; without one, all of them get marks.
    for (const LadderScenario& s : scen) (rec && s.gb <= *rec ? covered : above).push_back(&s);

    // 2. Marks to place: the placeable what-ifs grouped by size, in first-occurrence order.
    std::vector<std::int64_t> groupOrder;
    std::map<std::int64_t, std::vector<std::string>> groups;
    for (const LadderScenario* s : above) {
        // A what-if whose size is off the track gets no mark but still gets a sentence in the
        // description.
        if (!position(s->gb)) continue;
        // The map merges names by size, while groupOrder keeps the order in which each size first
        // appears.
        auto [it, fresh] = groups.try_emplace(s->gb);
        if (fresh) groupOrder.push_back(s->gb);
        it->second.push_back(s->shortName);
    }
    std::vector<PlaceItem> entries;
    for (std::int64_t gb : groupOrder)
        entries.push_back({xOf[gb], joinList(groups[gb]) + ": " + Fmt::i(gb) + " GB", Fmt::i(gb) + " GB"});

    // 3-5. Placement, rows and marks.
    std::optional<std::vector<Placed>> placed = place(entries);
    // Each placed row adds 26 to the drawing's top. E.g. 2 rows give trackY 74 and keyY 124, with
    // labels at y 54 (row nearest the track) and 28.
    const std::vector<Placed> rows = placed ? std::move(*placed) : placeFallback(entries);
    const auto k = static_cast<std::int64_t>(rows.size());
    out.trackY = 22 + 26 * k;
    out.keyY = out.trackY + 50;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double labelY = static_cast<double>(26 * k + 2 - 26 * static_cast<std::int64_t>(i));
        out.marks.push_back({rows[i].x, rows[i].tx, labelY, rows[i].text, rows[i].end});
    }

    // 6. Legend texts.
    if (rec) {
        // A range is written only when the top of the band lies above the recommendation.
        const std::string recText = !hi || *rec >= *hi ? Fmt::i(*rec) + " GB"
                                                       : Fmt::i(*rec) + " to " + Fmt::i(*hi) + " GB";
        out.baseText = text::replaceAll(t(copy, "mine"), "{gb}", recText);
    }
    out.haveText = text::replaceAll(t(copy, "have"), "{gb}", Fmt::i(have) + " GB");
    if (!covered.empty()) {
        std::vector<std::string> names;
        for (const LadderScenario* s : covered) names.push_back(s->covers);
        out.also = text::replaceAll(t(copy, "also"), "{list}", joinList(names));
    }

    // 7. Band.
    if (rec && hi && *rec < *hi && position(*rec) && position(*hi)) {
        const double x0 = *position(*rec);
        out.band = LadderLayout::Band{x0 - 9, *position(*hi) - x0 + 18};
    }

    // 8. Legend glyph of the installed size.
    out.haveGlyphX = out.baseText
                         ? kCharW * static_cast<double>(utf8::graphemeCount(*out.baseText)) + 48
                         : 6;

    // 9-11. Ticks, marks on the track, size.
    for (std::size_t i = 0; i < n; ++i)
        out.ticks.push_back({all[i], xOf[all[i]], Fmt::i(all[i]) + (i + 1 == n ? " GB" : "")});
    // `have` was inserted into xOf, so this lookup always finds it. The legend glyph for the
    // installed size, set above, follows the recommendation text (7 per grapheme plus 48), or sits
    // at 6 when there is none.
    out.haveX = xOf[have];
    if (rec) out.baseX = position(*rec);
    // The drawing ends 12 below the legend, plus 20 for the covered line when there is one.
    out.height = out.keyY + 12 + (out.also.empty() ? 0 : 20);

    // 12. Description.
    std::vector<std::string> sentences;
    // The description follows the legend's order: recommendation, installed size, each uncovered
    // what-if and the covered list.
    if (out.baseText) sentences.push_back(*out.baseText + ".");
    sentences.push_back(out.haveText + ".");
    for (const LadderScenario* s : above) sentences.push_back(whatIf(*s) + ".");
    if (!out.also.empty()) sentences.push_back(out.also);
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        if (i > 0) out.description += ' ';
        out.description += sentences[i];
    }
    return out;
}

std::string ladderChart(const std::vector<std::int64_t>& sizes, std::int64_t have,
                        std::optional<std::int64_t> rec, std::optional<std::int64_t> hi,
                        const std::vector<LadderScenario>& scen, const json::Value& copy,
                        const std::string& uid) {
    const LadderLayout g = ladderLayout(sizes, have, rec, hi, scen, copy);
    const std::string u = Fmt::esc(uid);
    // Integer track and legend baselines, written with Fmt::i instead of d1.
    const std::int64_t T = g.trackY, K = g.keyY;
    std::string out = "<svg class=\"ch ld\" viewBox=\"0 0 360 " + Fmt::i(g.height) +
                      "\" role=\"img\" aria-labelledby=\"" + u + "-t " + u +
                      "-d\" focusable=\"false\">";
    out += "<title id=\"" + u + "-t\">Your size on the sizes Apple sells</title><desc id=\"" + u +
           "-d\">" + Fmt::esc(g.description) + "</desc>";
    // The axis spans exactly the range that positions are spread over.
    out += "<line class=\"ld-axis\" x1=\"24\" x2=\"316\" y1=\"" + Fmt::i(T) + "\" y2=\"" + Fmt::i(T) + "\"/>";
    if (g.band)
        out += "<rect class=\"ld-band\" x=\"" + Charts::d1(g.band->x0) + "\" y=\"" + Fmt::i(T - 8) +
               "\" width=\"" + Charts::d1(g.band->width) + "\" height=\"16\" rx=\"8\"/>";
    // Tick labels are built from numbers only and are written unescaped.
    for (const LadderLayout::Tick& tick : g.ticks)
        out += "<line class=\"ld-tick\" x1=\"" + Charts::d1(tick.x) + "\" x2=\"" + Charts::d1(tick.x) + "\" y1=\"" +
               Fmt::i(T - 5) + "\" y2=\"" + Fmt::i(T + 5) + "\"/><text class=\"ld-tt\" x=\"" + Charts::d1(tick.x) +
               "\" y=\"" + Fmt::i(T + 28) + "\" text-anchor=\"middle\">" + tick.label + "</text>";
    // Drawn from the highest row down, so rows nearer the track paint over the leader lines of
    // rows above them.
    for (auto m = g.marks.rbegin(); m != g.marks.rend(); ++m) {
        // The leader runs from just below the label down to the triangle's top at T - 11; the
        // triangle's tip rests at T - 3.
        out += "<line class=\"ld-lead\" x1=\"" + Charts::d1(m->x) + "\" x2=\"" + Charts::d1(m->x) + "\" y1=\"" +
               Charts::d1(m->labelY + 3) + "\" y2=\"" + Charts::d1(static_cast<double>(T - 11)) + "\"/>";
        out += tri(m->x, static_cast<double>(T - 3), "ld-scn");
        out += "<text class=\"ld-t\" x=\"" + Charts::d1(m->labelX) + "\" y=\"" + Charts::d1(m->labelY) + "\"" +
               (m->end ? " text-anchor=\"end\"" : "") + ">" + Fmt::esc(m->text) + "</text>";
    }
    // The installed circle (r 11) is drawn before the recommended one (r 6), so when both share a
    // size the smaller one shows inside it.
    out += "<circle class=\"ld-have\" cx=\"" + Charts::d1(g.haveX) + "\" cy=\"" + Fmt::i(T) + "\" r=\"11\"/>";
    if (g.baseX)
        out += "<circle class=\"ld-base\" cx=\"" + Charts::d1(*g.baseX) + "\" cy=\"" + Fmt::i(T) + "\" r=\"6\"/>";
    if (g.baseText)
        out += "<circle class=\"ld-base\" cx=\"6\" cy=\"" + Fmt::i(K - 4) +
               "\" r=\"6\"/><text class=\"ld-t\" x=\"20\" y=\"" + Fmt::i(K) + "\">" +
               Fmt::esc(*g.baseText) + "</text>";
    out += "<circle class=\"ld-have\" cx=\"" + Charts::d1(g.haveGlyphX) + "\" cy=\"" + Fmt::i(K - 4) +
           "\" r=\"6\"/><text class=\"ld-t\" x=\"" + Charts::d1(g.haveGlyphX + 14) + "\" y=\"" + Fmt::i(K) +
           "\">" + Fmt::esc(g.haveText) + "</text>";
    if (!g.also.empty())
        out += "<text class=\"ld-t\" x=\"0\" y=\"" + Fmt::i(K + 20) + "\">" + Fmt::esc(g.also) + "</text>";
    return out + "</svg>";
}

}  // namespace hvl::Charts
