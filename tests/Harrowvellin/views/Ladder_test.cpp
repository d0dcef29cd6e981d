// The ladder drawing: operations in painting order, scaling, backing only behind what-if labels.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <filesystem>
#include <variant>

#include "Harrowvellin/QtTestApp.hpp"
#include "Harrowvellin/views/LadderView.hpp"
#include "Harrowvellin/views/Painter.hpp"
#include "Harrowvellin/views/Site.hpp"
#include "core/report/Charts.hpp"
#include "support/TestSupport.hpp"

using namespace hvl;

namespace {

const double s = 420.0 / 360.0;
const std::string nbsp = "\u00A0";

LadderLayout full() {
    LadderLayout L;
    L.width = 360;
    L.height = 120;
    L.trackY = 60;
    L.ticks = {{8, 24, "8"}, {16, 170, "16"}, {32, 316, "32 GB"}};
    L.band = LadderLayout::Band{161, 164};
    L.marks = {{200, 207, 20, "AI 32 GB", false}, {300, 293, 8, "VMs 48 GB", true}};
    L.haveX = 24;
    L.baseX = 170;
    L.keyY = 100;
    L.baseText = "recommended 16 GB";
    L.haveGlyphX = 160;
    L.haveText = "what you have";
    L.also = "Also covers: growth";
    L.description = "A ladder.";
    return L;
}

// One letter per operation: L line, R rect, P path, E ellipse, T text.
std::string kinds(const draw::DisplayList& d) {
    std::string k;
    for (const auto& op : d.ops()) {
        if (std::holds_alternative<draw::LineOp>(op)) k += 'L';
        else if (std::holds_alternative<draw::RectOp>(op)) k += 'R';
        else if (std::holds_alternative<draw::PathOp>(op)) k += 'P';
        else if (std::holds_alternative<draw::EllipseOp>(op)) k += 'E';
        else if (std::holds_alternative<draw::TextOp>(op)) k += 'T';
        else k += '?';
    }
    return k;
}

}  // namespace

TEST(Ladder, PaintsInOrderWithMarksReversedAndOnlyWhatIfLabelsBacked) {
    const Palette P = Palette::light();
    const auto d = Ladder::drawing(full(), P);
    // track, band, 3 × (tick, label), 2 × (leader, triangle, label), ring, dot, key dot + text,
    // key ring + text, also.
    EXPECT_EQ(kinds(d), "LR" "LTLTLT" "LPT" "LPT" "E" "E" "ET" "ET" "T");
    EXPECT_DOUBLE_EQ(d.width(), 420);
    EXPECT_DOUBLE_EQ(d.height(), 120 * s);

    const auto texts = d.texts();
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts[2], "32" + nbsp + "GB");
    // The second mark is painted first, the first mark last (on top).
    EXPECT_EQ(texts[3], "VMs 48" + nbsp + "GB");
    EXPECT_EQ(texts[4], "AI 32" + nbsp + "GB");
    EXPECT_EQ(texts[5], "recommended 16" + nbsp + "GB");

    const auto textOps = d.all<draw::TextOp>();
    for (std::size_t i = 0; i < textOps.size(); ++i) {
        const bool whatIf = i == 3 || i == 4;
        EXPECT_EQ(textOps[i]->backing.has_value(), whatIf) << i;
        EXPECT_DOUBLE_EQ(textOps[i]->spans[0].font.size, 13 * s);
        EXPECT_EQ(textOps[i]->valign, draw::VAlign::Bottom);
    }
    // The end-anchored label: right edge at labelX, backing 2 points (unscaled) either side.
    const auto* vms = textOps[3];
    EXPECT_EQ(vms->halign, draw::HAlign::Trailing);
    EXPECT_DOUBLE_EQ(vms->anchor.x, 293 * s);
    EXPECT_DOUBLE_EQ(vms->anchor.y, (8 + 3) * s);
    EXPECT_DOUBLE_EQ(vms->backingMargin, 2);
    EXPECT_EQ(*vms->backing, P.ground);
    EXPECT_EQ(textOps[4]->halign, draw::HAlign::Leading);
    // Tick labels hang centred under their tick, 28 units below the track.
    EXPECT_EQ(textOps[0]->halign, draw::HAlign::Centre);
    EXPECT_DOUBLE_EQ(textOps[0]->anchor.y, 88 * s);

    // Stroke widths grow with the scale.
    const auto lines = d.all<draw::LineOp>();
    EXPECT_DOUBLE_EQ(lines[0]->stroke.width, 2 * s);
    EXPECT_EQ(lines[0]->from, (draw::Point{24 * s, 60 * s}));
    EXPECT_EQ(lines[0]->to, (draw::Point{316 * s, 60 * s}));
    const auto* band = d.all<draw::RectOp>()[0];
    EXPECT_EQ(band->rect, (draw::Rect{161 * s, 52 * s, 164 * s, 16 * s}));
    EXPECT_DOUBLE_EQ(band->radius, 8 * s);
    EXPECT_EQ(*band->paint.fill, P.surface);
    EXPECT_DOUBLE_EQ(band->paint.stroke->width, 1.5 * s);
    // The triangle of the second mark (painted first) points down onto the track.
    const auto* tri = d.all<draw::PathOp>()[0];
    ASSERT_EQ(tri->elements.size(), 4u);
    EXPECT_EQ(std::get<draw::PathMove>(tri->elements[0]).p, (draw::Point{295.5 * s, 49 * s}));
    EXPECT_EQ(std::get<draw::PathLine>(tri->elements[2]).p, (draw::Point{300 * s, 57 * s}));
    EXPECT_EQ(*tri->paint.fill, P.ground);
    // Ring at the installed size, dot at the recommended one, key glyphs.
    const auto ellipses = d.all<draw::EllipseOp>();
    EXPECT_EQ(ellipses[0]->rect, (draw::Rect{13 * s, 49 * s, 22 * s, 22 * s}));
    EXPECT_FALSE(ellipses[0]->paint.fill.has_value());
    EXPECT_EQ(ellipses[1]->rect, (draw::Rect{164 * s, 54 * s, 12 * s, 12 * s}));
    EXPECT_EQ(ellipses[2]->rect, (draw::Rect{0, 90 * s, 12 * s, 12 * s}));
    EXPECT_EQ(ellipses[3]->rect, (draw::Rect{154 * s, 90 * s, 12 * s, 12 * s}));
    EXPECT_DOUBLE_EQ(textOps[6]->anchor.x, 174 * s);
    EXPECT_DOUBLE_EQ(textOps[7]->anchor.y, 123 * s);
}

TEST(Ladder, LeavesOutWhatIsAbsent) {
    LadderLayout L = full();
    L.band.reset();
    L.baseX.reset();
    L.baseText.reset();
    L.also.clear();
    L.marks.clear();
    const auto d = Ladder::drawing(L, Palette::light());
    EXPECT_EQ(kinds(d), "L" "LTLTLT" "E" "ET");
    EXPECT_TRUE(d.all<draw::PathOp>().empty());
}

TEST(Ladder, GbJoinedReplacesEverySpaceBeforeGb) {
    EXPECT_EQ(Ladder::gbJoined("16 GB to 24 GB"), "16" + nbsp + "GB to 24" + nbsp + "GB");
    EXPECT_EQ(Ladder::gbJoined("GB first, no GB"), "GB first, no" + nbsp + "GB");
    EXPECT_EQ(Ladder::gbJoined(""), "");
}

namespace {

bool overlap(const draw::Rect& a, const draw::Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

std::string show(const draw::Rect& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + " x " +
           std::to_string(r.h) + ")";
}

}  // namespace

TEST(Ladder, SystemFontIsTheBundledSansSerif) {
    test::qtApp();
    ASSERT_GT(SiteFont::registerFrom(HVL_BUILD_DIR "/Harrowvellin.app/Contents/Resources"), 0);
    EXPECT_EQ(SiteFont::systemFamily(), "Inter");
    const QFont f = draw::toQFont(draw::Font{});
    EXPECT_EQ(QFontInfo(f).family().toStdString(), "Inter");
    // A named family stays what it is.
    EXPECT_EQ(QFontInfo(draw::toQFont(SiteFont::garamond(13))).family().toStdString(), "EB Garamond");
}

// With the longest key texts the ladder can show, every measured label stays inside the 420 points
// and clear of the ring, the dot and the key glyphs, and the key line's labels clear of each other.
TEST(Ladder, MeasuredLabelsFitBesideTheGlyphs) {
    test::qtApp();
    SiteFont::registerFrom(HVL_BUILD_DIR "/Harrowvellin.app/Contents/Resources");
    const SpecData spec(hvltest::sourceDir() / "spec");
    const LadderScenario grows{"Apps grow", 24, 24, 24, spec.scenarioCovers("grows")};
    const LadderScenario mid{"32B AI model", 36, 36, 36, spec.scenarioCovers("local-ai-mid")};
    const LadderScenario large{"70B AI model", 128, 96, 128, spec.scenarioCovers("local-ai-large")};
    struct Case {
        std::int64_t have;
        std::optional<std::int64_t> rec, hi;
        std::vector<LadderScenario> scenarios;
        std::string mine, have_, also;
    };
    const std::vector<Case> cases = {
        {8, 64, 128, {grows, large}, "Our pick: 64 to 128", "You have 8", "apps growing over the years"},
        {128, 36, 48, {mid}, "Our pick: 36 to 48", "You have 128", "a mid-sized local AI model."},
        {128, 128, std::nullopt, {grows}, "Our pick: 128", "You have 128", "apps growing"},
        {128, std::nullopt, std::nullopt, {large}, "", "You have 128", ""},
    };
    const Palette P = Palette::light();
    for (const Case& c : cases) {
        const LadderLayout L = Charts::ladderLayout(spec.ladderSizes(), c.have, c.rec, c.hi, c.scenarios,
                                                    spec.ladderCopy());
        SCOPED_TRACE(L.description);
        // The texts are the long ones meant.
        ASSERT_EQ(L.baseText.value_or("").rfind(c.mine, 0), 0u);
        ASSERT_EQ(L.haveText.rfind(c.have_, 0), 0u);
        ASSERT_NE(L.also.find(c.also), std::string::npos);

        const auto d = Ladder::drawing(L, P);
        std::vector<draw::Rect> glyphs;
        for (const auto* e : d.all<draw::EllipseOp>()) glyphs.push_back(e->rect);
        ASSERT_EQ(glyphs.size(), L.baseText ? 4u : 2u);
        std::vector<draw::Rect> key;
        const double keyTop = (static_cast<double>(L.keyY) - 20) * 420.0 / 360.0;
        for (const auto* t : d.all<draw::TextOp>()) {
            const draw::Rect box = draw::textBox(*t);
            SCOPED_TRACE(t->text() + " " + show(box));
            EXPECT_GE(box.x, 0);
            EXPECT_LE(box.maxX(), Ladder::kWidth);
            for (const auto& g : glyphs) EXPECT_FALSE(overlap(box, g)) << show(g);
            if (box.y >= keyTop) {
                for (const auto& k : key) EXPECT_FALSE(overlap(box, k)) << show(k);
                key.push_back(box);
            }
        }
        EXPECT_EQ(key.size(), 1u + (L.baseText ? 1 : 0) + (L.also.empty() ? 0 : 1));
    }
}
