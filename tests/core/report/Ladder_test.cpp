// The ladder of sold sizes: geometry, label placement, drawing, rungs and note.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawTestSupport.hpp"
#include "core/report/Charts.hpp"
#include "core/report/LadderData.hpp"
#include "core/spec/Fmt.hpp"

using hvl::LadderScenario;
namespace Charts = hvl::Charts;
namespace json = hvl::json;

namespace {

const std::vector<std::int64_t> kSizes = {8, 16, 24, 32, 48, 64, 96, 128};

json::Value copy() {
    return json::Value{{"mine", "Our pick: {gb}"},
                       {"have", "You have {gb}"},
                       {"also", "It also covers {list}."},
                       {"rung_have", "What you have"},
                       {"rung_less", "Less than your work needs."},
                       {"rung_more", "More than your work needs."},
                       {"rung_mine", "Our pick"},
                       {"rung_same", "Right for your work: keep it."},
                       {"rungs_label", "Memory sizes"},
                       {"rung_cost_world", "{n} GB more costs about {price}."}};
}

LadderScenario scen(const std::string& name, std::int64_t gb, std::int64_t lo, std::int64_t hi,
                    const std::string& covers = "") {
    return LadderScenario{name, gb, lo, hi, covers.empty() ? "covers " + name : covers};
}

std::string d1(double x) { return hvl::Fmt::f(x, 1); }

}  // namespace

TEST(LadderLayout, Positions) {
    auto g = Charts::ladderLayout(kSizes, 16, std::nullopt, std::nullopt, {}, copy());
    ASSERT_EQ(g.ticks.size(), 8u);
    const char* xs[] = {"24.0", "65.7", "107.4", "149.1", "190.9", "232.6", "274.3", "316.0"};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(d1(g.ticks[i].x), xs[i]);
        EXPECT_EQ(g.ticks[i].label, i == 7 ? "128 GB" : std::to_string(kSizes[i]));
    }
    EXPECT_DOUBLE_EQ(g.haveX, g.ticks[1].x);
    EXPECT_EQ(g.width, 360);
    EXPECT_EQ(g.left, 24);
    EXPECT_EQ(g.right, 316);

    // An installed size not on sale gets its own position.
    g = Charts::ladderLayout({16, 24, 32}, 18, 24, std::nullopt, {}, copy());
    ASSERT_EQ(g.ticks.size(), 4u);
    EXPECT_EQ(g.ticks[1].size, 18);
    EXPECT_DOUBLE_EQ(g.haveX, 24 + 292.0 / 3);
    EXPECT_EQ(g.ticks[3].label, "32 GB");

    // A single size sits at the left end.
    g = Charts::ladderLayout({16}, 16, 16, std::nullopt, {}, copy());
    ASSERT_EQ(g.ticks.size(), 1u);
    EXPECT_EQ(g.ticks[0].x, 24);
    EXPECT_EQ(g.ticks[0].label, "16 GB");
    EXPECT_EQ(g.haveX, 24);
    EXPECT_EQ(g.baseX, 24);
}

TEST(LadderLayout, VerticalLayoutLegendAndBand) {
    // Nothing above the recommendation: no marks.
    auto g = Charts::ladderLayout(kSizes, 16, 32, std::nullopt, {}, copy());
    EXPECT_TRUE(g.marks.empty());
    EXPECT_EQ(g.trackY, 22);
    EXPECT_EQ(g.keyY, 72);
    EXPECT_EQ(g.height, 84);
    EXPECT_EQ(g.also, "");
    EXPECT_EQ(g.baseText, "Our pick: 32 GB");
    EXPECT_EQ(g.haveText, "You have 16 GB");
    EXPECT_EQ(g.haveGlyphX, 7.0 * 15 + 48);
    EXPECT_FALSE(g.band);

    // Covered what-ifs give the "also" line and a taller drawing; a band from 32 to 48.
    g = Charts::ladderLayout(kSizes, 16, 32, 48, {scen("A", 24, 24, 24, "a"), scen("B", 32, 24, 32, "b")},
                             copy());
    EXPECT_EQ(g.also, "It also covers a and b.");
    EXPECT_EQ(g.height, 104);
    EXPECT_EQ(g.baseText, "Our pick: 32 to 48 GB");
    ASSERT_TRUE(g.band);
    EXPECT_DOUBLE_EQ(g.band->x0, g.ticks[3].x - 9);
    EXPECT_DOUBLE_EQ(g.band->width, g.ticks[4].x - g.ticks[3].x + 18);
    EXPECT_EQ(g.description, "Our pick: 32 to 48 GB. You have 16 GB. It also covers a and b.");

    // A band top not on sale: no band; a recommendation not on sale: no baseX. Legend still names them.
    g = Charts::ladderLayout(kSizes, 16, 36, 40, {}, copy());
    EXPECT_FALSE(g.band);
    EXPECT_FALSE(g.baseX);
    EXPECT_EQ(g.baseText, "Our pick: 36 to 40 GB");

    // No recommendation: no legend text of it, the glyph at 6; every what-if is above.
    g = Charts::ladderLayout(kSizes, 16, std::nullopt, std::nullopt, {scen("A", 24, 24, 24)}, copy());
    EXPECT_FALSE(g.baseText);
    EXPECT_EQ(g.haveGlyphX, 6);
    EXPECT_EQ(g.marks.size(), 1u);

    // Legend widths count user-perceived characters: a no-break space and a decomposed accent
    // are one character each.
    json::Value c = copy();
    c["mine"] = "Choix\xC2\xA0: e\xCC\x81 {gb}";
    g = Charts::ladderLayout(kSizes, 16, 32, std::nullopt, {}, c);
    EXPECT_EQ(g.haveGlyphX, 7.0 * 15 + 48);  // "Choix : é 32 GB"
}

TEST(LadderLayout, MarksAndLabels) {
    // Two what-ifs at 48 share one mark; one more at the top end must be labelled on the left.
    auto g = Charts::ladderLayout(kSizes, 16, 32, std::nullopt,
                                  {scen("A", 48, 48, 48), scen("Big", 128, 96, 128), scen("B", 48, 32, 64)},
                                  copy());
    ASSERT_EQ(g.marks.size(), 2u);
    EXPECT_EQ(g.trackY, 74);
    EXPECT_EQ(g.keyY, 124);
    const auto& top = g.marks[0].x == 316 ? g.marks[0] : g.marks[1];
    const auto& mid = g.marks[0].x == 316 ? g.marks[1] : g.marks[0];
    EXPECT_EQ(mid.text, "A and B: 48 GB");
    EXPECT_FALSE(mid.end);
    EXPECT_DOUBLE_EQ(mid.labelX, mid.x + 7);
    EXPECT_EQ(top.text, "Big: 128 GB");
    EXPECT_TRUE(top.end);
    EXPECT_EQ(top.labelX, 309);
    // Row 0 is nearest the track (labelY = trackY - 20), row 1 26 higher.
    EXPECT_EQ(g.marks[0].labelY, 54);
    EXPECT_EQ(g.marks[1].labelY, 28);
    EXPECT_EQ(g.description,
              "Our pick: 32 GB. You have 16 GB. A: 48 GB. Big: 128 GB, between 96 and 128 GB. "
              "B: 48 GB, between 32 and 64 GB.");

    // A what-if whose size has no position is described but not marked.
    g = Charts::ladderLayout(kSizes, 16, 32, std::nullopt, {scen("Odd", 40, 40, 40)}, copy());
    EXPECT_TRUE(g.marks.empty());
    EXPECT_EQ(g.description, "Our pick: 32 GB. You have 16 GB. Odd: 40 GB.");
}

TEST(LadderPlace, Search) {
    using Item = Charts::PlaceItem;
    using P = Charts::Placed;
    EXPECT_EQ(Charts::place({}), std::vector<P>{});

    // One entry: the first split (right) with its full label.
    EXPECT_EQ(Charts::place({Item{100, "A: 16 GB", "16 GB"}}), (std::vector<P>{{100, "A: 16 GB", 107, false}}));

    // A full label that fits on neither side falls back to the short one.
    const std::string longName(30, 'x');
    EXPECT_EQ(Charts::place({Item{180, longName, "48 GB"}}), (std::vector<P>{{180, "48 GB", 187, false}}));

    // The left entry's label covers the right mark, so the right one is stacked first (nearest
    // the track); both keep full labels on the right (cost 0, 0).
    EXPECT_EQ(Charts::place({Item{65.5, "Beta: 16 GB", "16 GB"}, Item{24, "Alpha: 8 GB", "8 GB"}}),
              (std::vector<P>{{65.5, "Beta: 16 GB", 72.5, false}, {24, "Alpha: 8 GB", 31, false}}));

    // Fewer short labels count before fewer left labels: at 300 only the short label fits on the
    // right (cost 1, 0), the full one fits on the left (cost 0, 1), so the full one goes left.
    EXPECT_EQ(Charts::place({Item{300, "C: 9 GB", "9 GB"}}), (std::vector<P>{{300, "C: 9 GB", 293, true}}));

    // Marks at every position of a sixteen-size ladder: whatever the split, the last label on the
    // right and the first on the left cover each other's marks, so every candidate fails.
    std::vector<Item> dense;
    for (std::size_t i = 0; i < 16; ++i) {
        const double x = 24 + 292.0 * static_cast<double>(i) / 15;
        const std::string gb = std::to_string(8 * (i + 1));
        dense.push_back(Item{x, "Plan " + gb + ": " + gb + " GB", gb + " GB"});
    }
    EXPECT_FALSE(Charts::place(dense));
    // With every other mark left out, a placement exists.
    std::vector<Item> sparse;
    for (std::size_t i = 0; i < dense.size(); i += 2) sparse.push_back(dense[i]);
    EXPECT_TRUE(Charts::place(sparse));

    // The fallback still places every label, each inside the canvas.
    const auto rows = Charts::placeFallback(dense);
    ASSERT_EQ(rows.size(), dense.size());
    for (const auto& r : rows) {
        const double w = 7.0 * static_cast<double>(r.text.size());
        const double l = r.end ? r.tx - w : r.tx;
        EXPECT_GE(l, 8) << r.text;
        EXPECT_LE(l + w, 346) << r.text;
    }
}

TEST(LadderLayout, NoPlacementTakesTheFallback) {
    std::vector<std::int64_t> sizes;
    std::vector<LadderScenario> all;
    for (std::int64_t gb = 8; gb <= 128; gb += 8) {
        sizes.push_back(gb);
        all.push_back(scen("Plan " + std::to_string(gb), gb, gb, gb));
    }
    const auto g = Charts::ladderLayout(sizes, 16, std::nullopt, std::nullopt, all, copy());
    ASSERT_EQ(g.marks.size(), 16u);
    EXPECT_EQ(g.trackY, 22 + 26 * 16);
    // Each label takes its first position that fits: the full label on the right, else on the left.
    // No label can be stacked clear of the others, so they stack from the left.
    EXPECT_EQ(g.marks[0].text, "Plan 8: 8 GB");
    EXPECT_EQ(g.marks[15].text, "Plan 128: 128 GB");
    EXPECT_TRUE(g.marks[15].end);
    EXPECT_EQ(g.marks[15].labelX, 309);
    for (const auto& m : g.marks) {
        if (m.x < 200) {
            EXPECT_FALSE(m.end) << m.text;
        }
    }
    const std::string svg = Charts::ladderChart(sizes, 16, std::nullopt, std::nullopt, all, copy(), "c4");
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.substr(svg.size() - 6), "</svg>");
}

TEST(LadderText, NoteWhatIfAndJoinList) {
    const std::string nbsp = "\xC2\xA0";
    EXPECT_EQ(Charts::ladderNote(16, {scen("A", 32, 24, 32)}),
              "What-ifs. A: 24" + nbsp + "to" + nbsp + "32" + nbsp + "GB.");
    EXPECT_EQ(Charts::ladderNote(16, {scen("A", 24, 24, 24), scen("B", 16, 8, 16), scen("C", 64, 48, 64)}),
              "What-ifs. A: 24" + nbsp + "GB. C: 48" + nbsp + "to" + nbsp + "64" + nbsp + "GB.");
    EXPECT_EQ(Charts::ladderNote(32, {scen("A", 24, 24, 32)}), "");
    EXPECT_EQ(Charts::ladderNote(std::nullopt, {}), "");

    EXPECT_EQ(Charts::whatIf(scen("A", 32, 24, 48)), "A: 32 GB, between 24 and 48 GB");
    EXPECT_EQ(Charts::whatIf(scen("A", 32, 32, 32)), "A: 32 GB");

    EXPECT_EQ(Charts::joinList({"a"}), "a");
    EXPECT_EQ(Charts::joinList({"a", "b"}), "a and b");
    EXPECT_EQ(Charts::joinList({"a", "b", "c"}), "a, b and c");
}

TEST(LadderRungs, InstalledBelowRecommended) {
    const std::string nbsp = "\xC2\xA0";
    EXPECT_EQ(Charts::ladderRungs(16, 32, std::nullopt, {scen("Grow", 24, 24, 24, "growth")}, copy(), 2.5),
              "<ol class=\"lr-list\" aria-label=\"Memory sizes\">"
              "<li class=\"lr-rung lr-have\"><p class=\"lr-t\"><span class=\"lr-l\">What you have:</span> "
              "<span class=\"lr-g\">16" + nbsp + "GB</span></p><p class=\"lr-c\">Less than your work needs.</p></li>"
              "<li class=\"lr-rung lr-mine\"><p class=\"lr-t\"><span class=\"lr-l\">Our pick:</span> "
              "<span class=\"lr-g\">32" + nbsp + "GB</span></p><p class=\"lr-c\">16 GB more costs about $40.</p>"
              "<p class=\"lr-c\">It also covers growth.</p></li></ol>");
}

TEST(LadderRungs, OrderPricesAndSameSize) {
    const std::string nbsp = "\xC2\xA0";
    // Installed equals recommended: no installed rung; the pick says keep it. What-ifs above
    // follow ascending, grouped by size; no price without a price per GB.
    const std::string same = Charts::ladderRungs(
        32, 32, 48, {scen("Z", 64, 64, 64), scen("A", 48, 48, 48), scen("B", 48, 48, 48)}, copy(), std::nullopt);
    EXPECT_EQ(same.find("lr-have"), std::string::npos);
    EXPECT_NE(same.find("<span class=\"lr-g\">32" + nbsp + "to" + nbsp + "48" + nbsp + "GB</span></p>"
                        "<p class=\"lr-c\">Right for your work: keep it.</p></li>"
                        "<li class=\"lr-rung lr-scn\"><p class=\"lr-t\"><span class=\"lr-l\">A and B:</span>"),
              std::string::npos)
        << same;
    EXPECT_LT(same.find("A and B:"), same.find("Z:"));
    EXPECT_EQ(same.find("costs"), std::string::npos);

    // Installed above the recommendation comes after it; prices are rounded to a multiple of 5 with
    // halves going up (1 x 12.5 = 12.5 -> 15), a rung level with the one before gets none.
    const std::string more = Charts::ladderRungs(
        17, 16, std::nullopt, {scen("Q", 17, 17, 17), scen("P", 18, 18, 18)}, copy(), 12.5);
    const auto pick = more.find("lr-mine"), have = more.find("lr-have"), q = more.find(">Q:"),
               p = more.find(">P:");
    EXPECT_LT(pick, have);
    EXPECT_LT(have, q);
    EXPECT_LT(q, p);
    EXPECT_NE(more.find("<p class=\"lr-c\">1 GB more costs about $15.</p><p class=\"lr-c\">More than your work needs.</p>"),
              std::string::npos)
        << more;
    EXPECT_NE(more.find(">Q:</span> <span class=\"lr-g\">17" + nbsp + "GB</span></p></li>"), std::string::npos);
    EXPECT_NE(more.find(">P:</span> <span class=\"lr-g\">18" + nbsp +
                        "GB</span></p><p class=\"lr-c\">1 GB more costs about $15.</p></li></ol>"),
              std::string::npos);
    // Thousands are grouped: 1000 GB x 2.5 = 2500.
    EXPECT_NE(Charts::ladderRungs(16, 1016, std::nullopt, {}, copy(), 2.5).find("about $2,500."), std::string::npos);
}

TEST(LadderText, DataTextsAreEscaped) {
    const std::string evil = "<b>\"A\" & 'B'</b>";
    const std::string safe = "&lt;b&gt;&quot;A&quot; &amp; &#x27;B&#x27;&lt;/b&gt;";
    json::Value c = copy();
    c["rungs_label"] = evil;
    c["have"] = evil + " {gb}";
    const std::vector<LadderScenario> s = {scen(evil, 64, 48, 64, evil), scen("X", 24, 24, 24, evil)};
    const std::string svg = Charts::ladderChart(kSizes, 16, 32, std::nullopt, s, c, "c4");
    const std::string rungs = Charts::ladderRungs(16, 32, std::nullopt, s, c, 2.5);
    for (const std::string& out : {svg, rungs}) {
        EXPECT_EQ(out.find(evil), std::string::npos) << out;
        EXPECT_EQ(out.find("<b>"), std::string::npos) << out;
        EXPECT_NE(out.find(safe), std::string::npos) << out;
    }
}

TEST(LadderData, FromVerdict) {
    const auto& spec = drawtest::shippedSpec();
    hvl::Verdict v;
    v.ramInstalledGB = 16.5;
    v.ramRecommendedGB = 24;
    v.scenarios = {hvl::Scenario{"local-ai-mid", "label", 48, 32, 64, 0, std::nullopt, false},
                   hvl::Scenario{"unknown-id", "label", 24, 24, 24, 0, std::nullopt, false}};
    auto d = hvl::LadderData::of(v, spec);
    EXPECT_EQ(d.sizes, spec.ladderSizes());
    EXPECT_EQ(d.have, 16);  // halves to even
    EXPECT_EQ(d.rec, 24);
    EXPECT_FALSE(d.hi);
    ASSERT_EQ(d.scenarios.size(), 2u);
    EXPECT_EQ(d.scenarios[0], (LadderScenario{"32B AI model", 48, 32, 64, "a mid-sized local AI model"}));
    EXPECT_EQ(d.scenarios[1].shortName, "unknown-id");
    EXPECT_EQ(d.note(), Charts::ladderNote(24, d.scenarios));

    v.ramInstalledGB = 17.5;
    v.horizonYears = 4;
    v.stats.spreadHi = 32;
    d = hvl::LadderData::of(v, spec);
    EXPECT_EQ(d.have, 18);
    EXPECT_EQ(d.hi, 32);  // from the spread with a horizon

    v.ramRangeGB = std::pair<std::int64_t, std::int64_t>{24, 48};
    EXPECT_EQ(hvl::LadderData::of(v, spec).hi, 48);  // the range wins
    v.ramRangeGB.reset();
    v.stats.spreadHi = 24;
    EXPECT_FALSE(hvl::LadderData::of(v, spec).hi);  // not above the recommendation
    v.horizonYears.reset();
    v.stats.spreadHi = 64;
    EXPECT_FALSE(hvl::LadderData::of(v, spec).hi);  // no horizon
}

TEST(LadderData, GoldenDrawing) {
    const auto& spec = drawtest::shippedSpec();
    hvl::Verdict v;
    v.ramInstalledGB = 16;
    v.ramRecommendedGB = 24;
    v.ramRangeGB = std::pair<std::int64_t, std::int64_t>{24, 32};
    v.horizonYears = 4;
    v.scenarios = {hvl::Scenario{"grows", "", 24, 24, 24, 0, std::nullopt, false},
                   hvl::Scenario{"local-ai-small", "", 36, 32, 36, 0, std::nullopt, false},
                   hvl::Scenario{"local-ai-mid", "", 48, 48, 48, 0, std::nullopt, false},
                   hvl::Scenario{"local-ai-large", "", 128, 96, 128, 0, std::nullopt, false}};
    const auto d = hvl::LadderData::of(v, spec);
    const std::string svg = d.svg(spec);
    EXPECT_EQ(svg, Charts::ladderChart(d.sizes, d.have, d.rec, d.hi, d.scenarios, spec.ladderCopy(), "c4"));
    drawtest::expectGolden("ladder.svg", svg);
}
