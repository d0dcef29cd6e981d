// The share card: its texts, word wrap and SVG.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawTestSupport.hpp"
#include "core/report/Card.hpp"
#include "core/report/Tokens.hpp"

namespace Card = hvl::Card;
using Lines = std::vector<std::string>;

namespace {

// Joins a size to its unit in answer texts. The card must never emit it, and wrap treats it as a
// word break that comes back out as an ordinary space.
const std::string kNbsp = "\xC2\xA0";

// Builds a fully filled card text with no tiles and no sample mark. Tests copy it and change
// single fields.
Card::Text plain() {
    Card::Text t;
    t.brand = "Harrowvellin";
    t.machine = "Mac laptop, 16 GB";
    t.answer = "Upgrade to 32" + kNbsp + "GB";
    t.measured = "Measured over 14 days";
    t.confidence = "Confidence: Medium";
    t.site = "harrowvellin.com";
    return t;
}

// Counts matches by restarting the search one byte after each hit, so overlapping matches count:
// "aaa" holds "aa" twice. The tests use it to count tags and classes in generated SVG.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Fills only the four fields the card reads from an evidence item; every other field keeps its
// default.
hvl::Evidence evidence(const std::string& key, const std::string& label, double value, const std::string& unit) {
    hvl::Evidence e;
    e.key = key;
    e.label = label;
    e.value = value;
    e.unit = unit;
    return e;
}

}  // namespace

// Each case gives a text, a maximum line length in characters and the expected lines. At width 26,
// "Keep your 24 GB; when you" has 25 characters, and adding " buy," would make 30, so "buy,"
// starts a new line. At 31, the first line ends at "buy," (30 characters) because adding " 32"
// would give 33. A word longer than the width stays whole on its own line. Runs of whitespace,
// including tab, newline, U+2003 and U+3000, collapse to one space, and ends are trimmed. Empty or
// all-space text gives no lines.
TEST(CardWrap, Table) {
    struct Case {
        std::string text;
        std::int64_t width;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"Upgrade to 32" + kNbsp + "GB", 26, {"Upgrade to 32 GB"}},
        {"Keep your 24 GB; when you buy, 32" + kNbsp + "GB", 26, {"Keep your 24 GB; when you", "buy, 32 GB"}},
        // The no-break space splits words, so the size and its unit can part.
        {"Keep your 24 GB; when you buy, 32" + kNbsp + "GB", 31, {"Keep your 24 GB; when you buy,", "32 GB"}},
        {"exactly twenty-six chars..", 26, {"exactly twenty-six chars.."}},
        {"a abcdefghijklmnopqrstuvwxyz0123 b", 26, {"a", "abcdefghijklmnopqrstuvwxyz0123", "b"}},
        {"  \t a \n\u2003 b\u3000\u3000", 26, {"a b"}},
        {"", 26, {}},
        {" \u00A0 \u2028 ", 26, {}},
        // Lengths count user-perceived characters: "é" written as e + U+0301 is one.
        {"e\u0301e\u0301e\u0301 x", 5, {"e\u0301e\u0301e\u0301 x"}},
        {"\u00FC\u00FC\u00FC x", 5, {"\u00FC\u00FC\u00FC x"}},
    };
    // Streams the input text on failure, so a failing row can be told apart from the others.
    for (const Case& c : cases) EXPECT_EQ(Card::wrap(c.text, c.width), c.lines) << c.text;
}

// Checks the fixed 1200 by 630 frame. Inside the single-quoted font-family attribute, the quoted
// font names appear as &quot; entities. rfind with start 0 is a starts-with test.
TEST(CardSvg, AnswerLinesAndFrame) {
    Card::Text t = plain();
    t.answer = "Keep your 24" + kNbsp + "GB; when you buy, 32" + kNbsp + "GB";
    const std::string s = Card::svg(t);
    EXPECT_EQ(s.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1200\" height=\"630\" "
                      "viewBox=\"0 0 1200 630\" font-family='Inter, -apple-system, &quot;Helvetica Neue&quot;, "
                      "Helvetica, &quot;Segoe UI&quot;, Arial, &quot;DejaVu Sans&quot;, sans-serif'>",
                      0),
              0u);
    // The answer gives the same two lines that wrap gives at width 26. Each line is a tspan at x
    // 60, and the baselines step by 62 (190, then 252), which matches the font size.
    EXPECT_NE(s.find("<text font-size=\"62\" font-weight=\"700\" fill=\"#1D1D1F\" letter-spacing=\"-1.5\">"
                     "<tspan x=\"60\" y=\"190\">Keep your 24 GB; when you</tspan>"
                     "<tspan x=\"60\" y=\"252\">buy, 32 GB</tspan></text>"),
              std::string::npos)
        << s;
    // Every no-break space in the answer must be replaced before output.
    EXPECT_EQ(s.find(kNbsp), std::string::npos);
    // The footer joins measured and confidence with a bar padded by two spaces on each side.
    EXPECT_NE(s.find(">Measured over 14 days  |  Confidence: Medium</text>"), std::string::npos);
    EXPECT_EQ(s.substr(s.size() - 6), "</svg>");
    // Without tiles there is no tile row; without a sample there is no mark.
    EXPECT_EQ(s.find("y=\"335\""), std::string::npos);
    EXPECT_EQ(s.find("x=\"950\""), std::string::npos);
    EXPECT_EQ(s.find("SAMPLE"), std::string::npos);

    // Setting the sample text adds a pill badge 190 wide at x 950. Its label is centred at 1045 =
    // 950 + 190 / 2 using text-anchor middle.
    t.sample = "SAMPLE";
    EXPECT_NE(Card::svg(t).find("<rect x=\"950\" y=\"38\" width=\"190\" height=\"52\" rx=\"26\" fill=\"#ffffff\" "
                                "stroke=\"#9A5B00\" stroke-width=\"2.5\"/><text x=\"1045\" y=\"72\" font-size=\"26\" "
                                "font-weight=\"700\" fill=\"#9A5B00\" text-anchor=\"middle\">SAMPLE</text>"),
              std::string::npos);

    // An empty answer keeps its (empty) text element.
    t.answer = "";
    EXPECT_NE(Card::svg(t).find("letter-spacing=\"-1.5\"></text>"), std::string::npos);
}

// Tiles share the span from x 60 to 1140 (1080 wide), with gaps of 24. For two tiles each is (1080
// − 24) / 2 = 528 wide, and the second starts at 60 + 528 + 24 = 612. For three tiles each is
// (1080 − 48) / 3 = 344 wide, starting at 60, 428 and 796. Value and label text sit 24 to the
// right of the tile edge.
TEST(CardSvg, TileGeometry) {
    struct Case {
        std::size_t n;
        Lines xs;
        Lines valueXs;
        std::string width;
    };
    // A label of 23 characters: one line at widths 72 and 35, two at 22.
    const std::string label = "Memory used at your top";
    for (const Case& c : std::vector<Case>{{1, {"60.0"}, {"84.0"}, "1080.0"},
                                           {2, {"60.0", "612.0"}, {"84.0", "636.0"}, "528.0"},
                                           {3, {"60.0", "428.0", "796.0"}, {"84.0", "452.0", "820.0"}, "344.0"}}) {
        Card::Text t = plain();
        // Each tile is a (value, label) pair with values "10%", "11%", "12%" in order.
        for (std::size_t i = 0; i < c.n; ++i) t.tiles.emplace_back("1" + std::to_string(i) + "%", label);
        const std::string s = Card::svg(t);
        // Without a sample badge, the tiles are the only rects, so the count must equal the tile
        // count.
        EXPECT_EQ(count(s, "<rect x="), c.n);
        for (std::size_t i = 0; i < c.n; ++i) {
            const std::string& vx = c.valueXs[i];
            EXPECT_NE(s.find("<rect x=\"" + c.xs[i] + "\" y=\"335\" width=\"" + c.width +
                             "\" height=\"150\" rx=\"16\" fill=\"#F5F5F7\"/><text x=\"" + vx +
                             "\" y=\"401\" font-size=\"46\" font-weight=\"700\" fill=\"#0071E3\">1" +
                             std::to_string(i) + "%</text>"),
                      std::string::npos)
                << s;
            const std::string labelText =
                c.n == 3 ? "<tspan x=\"" + vx + "\" y=\"441\">Memory used at your</tspan><tspan x=\"" + vx +
                               "\" y=\"463\">top</tspan>"
                         : "<tspan x=\"" + vx + "\" y=\"441\">" + label + "</tspan>";
            EXPECT_NE(s.find("<text font-size=\"18\" fill=\"#6E6E73\">" + labelText + "</text>"), std::string::npos)
                << s;
        }
    }
}

// Fills every string field and one tile with markup and both quote kinds. All five special
// characters must become entities, with the apostrophe as &#x27;.
TEST(CardSvg, EveryTextIsEscaped) {
    const std::string evil = "<b>\"x\" & 'y'</b>";
    const std::string safe = "&lt;b&gt;&quot;x&quot; &amp; &#x27;y&#x27;&lt;/b&gt;";
    Card::Text t{evil, evil, evil, evil, evil, evil, evil, {{evil, evil}}};
    const std::string s = Card::svg(t);
    EXPECT_EQ(s.find("<b>"), std::string::npos);
    EXPECT_EQ(s.find("\"x\""), std::string::npos);
    // Nine copies come from seven text fields plus the tile's value and label, because the footer
    // line repeats the two fields it joins.
    EXPECT_EQ(count(s, safe), 9u) << s;  // brand, machine, sample, answer, value, label, footer x2, site
}

// Card::text leaves catalogue and evidence strings raw; only svg escapes them. The machine line is
// built from the catalogue family, the size with "-inch" and the installed memory; the chip string
// does not appear in it. The last argument controls the sample mark.
TEST(CardText, FromVerdictWithCatalogueTexts) {
    // A model identifier and a catalogue family holding markup and quotes, and an evidence item
    // without a plain label of its own.
    const std::string catalog = R"({"macos": [], "checked": "2025-03-10",
        "model_identifiers": {"Mac<1>\"'": {"family": "<i>\"Book\" & 'Air'</i>", "size_in": 13}}})";
    hvl::Verdict v;
    v.outcome = hvl::Outcome::upgrade;
    v.ramInstalledGB = 16;
    v.ramRecommendedGB = 32;
    v.ramChange = true;
    v.confidence = hvl::Confidence::medium;
    v.stats.days = 1;
    v.evidence = {evidence("red_share", "memory pressure red", 12, "%"),
                  evidence("odd<key>", "a <b>'raw'</b> label", 6.4, "GB"),
                  evidence("used_p95_gb", "used", 20.5, "GB"), evidence("swap_p95_gb", "swap", 1, "GB")};
    hvl::Machine m;
    m.modelID = "Mac<1>\"'";
    m.chip = "Apple <M9> \"Pro\"";
    const Card::Text t = Card::text(v, m, hvl::Catalog::fromData(catalog), true);
    EXPECT_EQ(t.brand, "Harrowvellin");
    EXPECT_EQ(t.machine, "<i>\"Book\" & 'Air'</i> 13-inch, 16 GB");
    EXPECT_EQ(t.answer, "Upgrade to 32" + kNbsp + "GB");
    // One day gives the singular "day".
    EXPECT_EQ(t.measured, "Measured over 1 day");
    EXPECT_EQ(t.confidence, "Confidence: Medium");
    EXPECT_FALSE(t.site.empty());
    EXPECT_EQ(t.sample, "SAMPLE");
    // Four evidence items give three tiles; only the first two are checked.
    ASSERT_EQ(t.tiles.size(), 3u);
    // The red_share item shows its value with the unit and a fixed label in place of its own
    // label.
    EXPECT_EQ(t.tiles[0], (std::pair<std::string, std::string>{"12%", "Struggled for memory"}));
    // An item with an unrecognised key keeps its own label unchanged.
    EXPECT_EQ(t.tiles[1].second, "a <b>'raw'</b> label");

    const std::string s = Card::svg(t);
    EXPECT_NE(s.find(">&lt;i&gt;&quot;Book&quot; &amp; &#x27;Air&#x27;&lt;/i&gt; 13-inch, 16 GB</text>"),
              std::string::npos);
    EXPECT_NE(s.find("a &lt;b&gt;&#x27;raw&#x27;&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(s.find("<i>"), std::string::npos);
    EXPECT_EQ(s.find("<b>"), std::string::npos);

    v.stats.days = 14;
    v.confidence = hvl::Confidence::high;
    // An empty Machine finds no catalogue entry, so the machine line falls back to generic text
    // with the installed size. A false flag leaves no sample mark.
    const Card::Text t14 = Card::text(v, hvl::Machine{}, hvl::Catalog::fromData(catalog), false);
    EXPECT_EQ(t14.measured, "Measured over 14 days");
    EXPECT_EQ(t14.confidence, "Confidence: High");
    EXPECT_EQ(t14.machine, "Mac laptop, 16 GB");
    EXPECT_FALSE(t14.sample);
    // With no evidence there are no tiles, and svg then omits the tile row.
    v.evidence.clear();
    EXPECT_TRUE(Card::text(v, hvl::Machine{}, hvl::Catalog::fromData(catalog), false).tiles.empty());
}

// Pins the page CSS variables. The --sans stack is the same font list the card writes into its
// font-family attribute.
TEST(CardSvg, RootCSS) {
    EXPECT_EQ(hvl::Tokens::rootCSS,
              ":root{--ink:#1d1d1f;--mute:#6e6e73;--surface:#f5f5f7;--line:#d2d2d7;--accent:#0071e3;"
              "--accent-text:#0066cc;--sans:Inter, -apple-system, \"Helvetica Neue\", Helvetica, \"Segoe UI\", "
              "Arial, \"DejaVu Sans\", sans-serif;--mono:ui-monospace, \"SF Mono\", Menlo, Consolas, "
              "\"Liberation Mono\", monospace;color-scheme:light}");
}

// Renders a right-sized verdict through text and svg and hands the result to
// drawtest::expectGolden as card.svg, so any change to layout, colour or wording shows up there.
TEST(CardSvg, Golden) {
    hvl::Verdict v;
    v.outcome = hvl::Outcome::rightSized;
    v.ramInstalledGB = 24;
    v.ramRecommendedGB = 32;
    v.confidence = hvl::Confidence::medium;
    v.stats.days = 14;
    v.evidence = {evidence("red_share", "memory pressure red", 0.3, "%"),
                  evidence("used_p95_gb", "memory used (p95)", 18.46, "GB"),
                  evidence("swap_p95_gb", "swap used (p95)", 1.5, "GB"),
                  evidence("nongreen_share", "memory pressure not green", 30, "%")};
    const std::string catalog = R"({"macos": [],
        "model_identifiers": {"Mac15,7": {"family": "MacBook Pro", "size_in": 16}}})";
    hvl::Machine m;
    m.modelID = "Mac15,7";
    drawtest::expectGolden("card.svg", Card::svg(Card::text(v, m, hvl::Catalog::fromData(catalog), true)));
}
