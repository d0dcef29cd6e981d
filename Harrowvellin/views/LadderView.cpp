/*
 * Turns the core's ladder layout into a display list at a fixed width of kWidth points and
 * packages it for the view. Every layout unit is multiplied by one factor derived from the
 * layout's width, so coordinates, stroke widths and the font size all scale together. drawing()
 * needs only a finished layout and a palette. view() asks the data for the layout under a given
 * spec, draws it and joins " GB" in the note as in every drawn label.
 */
#include "Harrowvellin/views/LadderView.hpp"

#include "core/base/Text.hpp"

namespace hvl::Ladder {

std::string gbJoined(std::string_view text) { return text::replaceAll(text, " GB", "\u00A0GB"); }

// Draws in a fixed order: track, band, ticks, marks, installed ring, recommended disc, key. Later
// shapes cover earlier ones.
draw::DisplayList drawing(const LadderLayout& L, const Palette& P) {
    // Scale from layout units to points, with 360 used when the width is zero or negative. For
    // example, a layout width of 360 gives s = 420 / 360 ≈ 1.167, so a 13-unit font becomes about
    // 15.2 points.
    const double s = kWidth / static_cast<double>(L.width > 0 ? L.width : 360);
    const double T = static_cast<double>(L.trackY);
    const double K = static_cast<double>(L.keyY);
    auto pt = [s](double x, double y) { return draw::Point{x * s, y * s}; };
    auto sq = [s](double x, double y, double d) { return draw::Rect{x * s, y * s, d * s, d * s}; };
    draw::Font font;
    font.size = 13 * s;

    // The height uses the same factor, so the canvas keeps the layout's proportions.
    draw::DisplayList d(kWidth, static_cast<double>(L.height) * s);
    // Every label is bottom-aligned, so its anchor gives the text's lower edge. A tick label
    // anchored at T + 28 therefore ends 28 layout units below the track line.
    auto label = [&](const std::string& text, draw::Color c, draw::Point at, draw::HAlign h) {
        d.text(gbJoined(text), font, c, at, h, draw::VAlign::Bottom);
    };

    // Track.
    d.line(pt(L.left, T), pt(L.right, T), draw::stroke(P.mute, 2 * s));
    // Band over the recommended range.
    if (L.band) {
        // The band is 16 units tall and centred on the track. Its corner radius of 8 is half its
        // height, so both ends are fully rounded.
        const draw::Rect r{L.band->x0 * s, (T - 8) * s, L.band->width * s, 16 * s};
        d.rect(r, 8 * s, draw::fillAndStroke(P.surface, draw::stroke(P.accent, 1.5 * s)));
    }
    // Ticks with their sizes.
    for (const auto& tick : L.ticks) {
        d.line(pt(tick.x, T - 5), pt(tick.x, T + 5), draw::stroke(P.mute, 1 * s));
        label(tick.label, P.mute, pt(tick.x, T + 28), draw::HAlign::Centre);
    }
    // What-if marks, last first so that the first of the list ends on top.
    for (auto it = L.marks.rbegin(); it != L.marks.rend(); ++it) {
        const auto& m = *it;
        // The stem runs from the label's anchor height down to the top of the marker triangle at T
        // - 11.
        d.line(pt(m.x, m.labelY + 3), pt(m.x, T - 11), draw::stroke(P.mute, 1 * s));
        // A 9-unit-wide triangle whose point touches T - 3, just above the track line.
        d.polygon({pt(m.x - 4.5, T - 11), pt(m.x + 4.5, T - 11), pt(m.x, T - 3)},
                  draw::fillAndStroke(P.ground, draw::stroke(P.accent, 2 * s)));
        draw::TextOp op;
        op.spans.push_back(draw::Span{gbJoined(m.text), font, P.ink});
        op.anchor = pt(m.labelX, m.labelY + 3);
        // A mark flagged as an end has its label extending leftwards from labelX instead of
        // rightwards.
        op.halign = m.end ? draw::HAlign::Trailing : draw::HAlign::Leading;
        op.valign = draw::VAlign::Bottom;
        op.backing = P.ground;
        op.backingMargin = 2;  // points, not scaled
        d.add(std::move(op));
    }
    // Installed size: a ring.
    d.ellipse(sq(L.haveX - 11, T - 11, 22), draw::outline(draw::stroke(P.mute, 1.5 * s)));
    // Recommended size: a disc.
    if (L.baseX) d.ellipse(sq(*L.baseX - 6, T - 6, 12), draw::fill(P.accent));
    // Key line.
    if (L.baseText) {
        // The key disc spans K - 10 to K + 2 vertically at the left edge, and its label starts 20
        // units in.
        d.ellipse(sq(0, K - 10, 12), draw::fill(P.accent));
        label(*L.baseText, P.ink, pt(20, K + 3), draw::HAlign::Leading);
    }
    // The installed-size ring is always keyed, whether or not a recommended size exists.
    d.ellipse(sq(L.haveGlyphX - 6, K - 10, 12), draw::outline(draw::stroke(P.mute, 1.5 * s)));
    label(L.haveText, P.ink, pt(L.haveGlyphX + 14, K + 3), draw::HAlign::Leading);
    if (!L.also.empty()) label(L.also, P.ink, pt(0, K + 23), draw::HAlign::Leading);
    return d;
}

View view(const LadderData& data, const SpecData& spec, const Palette& palette) {
    const LadderLayout layout = data.layout(spec);
    // The layout is computed once and feeds both the canvas and the accessibility description.
    return View{drawing(layout, palette), layout.description, gbJoined(data.note())};
}

}  // namespace hvl::Ladder
