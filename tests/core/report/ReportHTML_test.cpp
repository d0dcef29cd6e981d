// report.html and the no-verdict page: the policy and its script hash, the wording by caller,
// escaping, which sections appear, the day table and the recommendations.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/report/AppResources.hpp"
#include "core/report/LadderData.hpp"
#include "core/report/ReportHTML.hpp"
#include "core/report/ReportService.hpp"
#include "core/report/Tokens.hpp"
#include "core/spec/Fmt.hpp"
#include "core/spec/SHA256Hex.hpp"
#include "support/TestSupport.hpp"
#include "tools/fixtures/FixtureGen.hpp"

namespace hvl {
namespace {

namespace fs = std::filesystem;
using Hint = ReportHTML::ShareHint;

// One real evaluation (detailed counters, busy, three days), made once for the whole file.
struct Fixture {
    // Held by value, so the parse, verdict and match stay usable after the temporary readings
    // folder they came from is deleted at the end of the initialiser.
    Catalog catalog;
    ParseResult parse;
    Verdict verdict;
    MatchResult match;
};

// Builds the evaluation on the first call through a function-local static, so every test shares
// one generated folder and one pipeline run. The language runs that first initialisation once,
// even under threads. If the lambda throws, the static stays uninitialised and the next call tries
// again.
const Fixture& fixture() {
    static const Fixture f = [] {
        hvltest::TempDir tmp;
        fixtures::Options o;
        o.profile = fixtures::Profile::busy;
        o.days = 3;
        // Three days of the busy profile; the sections test below expects 144 readings from this
        // folder, 48 a day.
        fixtures::write(tmp / "data", o);
        Catalog catalog = AppResources::repo(hvltest::sourceDir()).loadCatalog();
        auto e = ReportService::evaluate((tmp / "data").string(), "", catalog);
        // Every test dereferences the verdict, so a run without one stops here with a plain
        // message instead of a null access later.
        if (!e.verdict()) throw std::runtime_error("fixture gave no verdict");
        return Fixture{catalog, e.verdict()->parse, e.verdict()->verdict, e.verdict()->match};
    }();
    return f;
}

// Renders the final page with the fixture's machine and captures, region NL and language nl.
// Verdict, hint, dropped count, stylesheet, catalog or match can each be swapped, so a test
// changes one input at a time. Empty optionals fall back to the fixture's own catalog and match.
std::string page(const Verdict& v, Hint hint = Hint::app, std::int64_t dropped = 0, const std::string& css = "",
                 const std::optional<Catalog>& catalog = std::nullopt, const std::optional<MatchResult>& match = std::nullopt) {
    const Fixture& f = fixture();
    return ReportHTML::render(v, *f.parse.machine, match.value_or(f.match), catalog.value_or(f.catalog),
                              f.parse.captures, css, false, hint, std::string("NL"), std::string("nl"), dropped);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Returns the text from the end of the first open to the next close after it, or an empty string
// when either is absent, so a missing section and an empty one compare alike; between("a<x>b</x>",
// "<x>", "</x>") gives "b".
std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const auto a = text.find(open);
    if (a == std::string::npos) return "";
    const auto b = text.find(close, a + open.size());
    if (b == std::string::npos) return "";
    return text.substr(a + open.size(), b - a - open.size());
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // Restarts one character past each hit, so overlapping hits all count: count("aaa", "aa") is
    // 2.
    for (auto p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

// ---- Policy and script -------------------------------------------------------------------------

TEST(ReportHTML, PolicyHashMatchesTheScriptTheFinalPageCarries) {
    const std::string html = page(fixture().verdict);
    // Exactly one script element, so the text that between cuts out is the whole script and the
    // only one the hash must cover.
    ASSERT_EQ(count(html, "<script>"), 1u);
    const std::string embedded = between(html, "<script>", "</script>");
    EXPECT_EQ(embedded, ReportHTML::script());

    // The policy names the script by the base64 of its SHA-256 digest; 32 digest bytes encode to
    // 44 characters with one padding sign, hence the size check below.
    const std::string hash = SHA256Hex::base64(SHA256Hex::digest(embedded));
    const std::string policy = "default-src 'none'; style-src 'unsafe-inline'; img-src data:; script-src 'sha256-" +
                               hash + "'; base-uri 'none'; form-action 'none'";
    EXPECT_EQ(ReportHTML::csp(), policy);
    EXPECT_EQ(hash.size(), 44u);
    // The meta attribute holds the escaped policy: its single quotes become character references,
    // as Fmt::esc writes them for data further down.
    EXPECT_EQ(between(html, "<meta http-equiv=\"Content-Security-Policy\" content=\"", "\">"), Fmt::esc(policy));

    // The no-break-space pass leaves the script alone, and the script cannot end its element early.
    EXPECT_EQ(Fmt::nb(ReportHTML::script()), ReportHTML::script());
    // A "</" inside the script would let the HTML parser end the script element there.
    EXPECT_FALSE(has(ReportHTML::script(), "</"));
    EXPECT_TRUE(has(ReportHTML::script(), "dl-card"));
    EXPECT_TRUE(has(ReportHTML::script(), "harrowvellin-verdict-card.png"));
    // One line of 484 characters.
    EXPECT_EQ(ReportHTML::script().size(), 484u);
    // The length and the single-line form are pinned exactly, so any edit to the script shows up
    // here as well as in the policy check above.
    EXPECT_FALSE(has(ReportHTML::script(), "\n"));
}

TEST(ReportHTML, NoVerdictPageIsFixedTextWithoutScript) {
    // A marker rule, to see the caller's stylesheet placed after the built-in rules inside the
    // same style element.
    const std::string css = "p{color:red}";
    // The no-verdict page's policy has no script-src because the page carries no script. The
    // reason is escaped (<could> becomes &lt;could&gt;), and the true flag adds the Example chip.
    const std::string expected =
        std::string("<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
                    "'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'\">\n"
                    "<title>No verdict this time</title>\n<style>") +
        std::string(Tokens::rootCSS) +
        "\nbody{margin:0;background:#fff}\np{color:red}</style>\n</head>\n<body>\n<main class=\"rp\">\n"
        "<header class=\"rp-top\"><span class=\"rp-brand\">Harrowvellin</span></header>\n"
        "<section class=\"rp-verdict\">\n<h1 class=\"rp-answer\">We could not size this machine</h1>\n"
        "<p class=\"rp-sub\">6 of 10 files &lt;could&gt; not be read</p><div class=\"rp-meta\">"
        "<span class=\"rp-chip sample\">Example</span></div></section>\n"
        "<footer class=\"rp-foot\"><p>How we decide: <a href=\"https://harrowvellin.com/method\" "
        "rel=\"noopener noreferrer\">harrowvellin.com/method</a>. Keep the tool running a few more days and run "
        "<code>quorrel report</code> again.</p></footer>\n</main>\n</body>\n</html>\n";
    EXPECT_EQ(ReportHTML::renderUnavailable("6 of 10 files <could> not be read", css, true), expected);
    // With the flag false the chip is left out.
    EXPECT_FALSE(has(ReportHTML::renderUnavailable("x", css, false), "Example"));
}

// ---- Wording by caller -------------------------------------------------------------------------

TEST(ReportHTML, HintDecidesTheDroppedNoteAndTheShareWording) {
    struct Case {
        Hint hint;
        std::int64_t dropped;
        const char* note;  // nullptr: no note
    };
    // One dropped file takes the singular wording and two take the plural. Zero dropped gives no
    // note, and the terminal hint gives none even with five dropped.
    const Case cases[] = {
        {Hint::app, 0, nullptr},
        {Hint::app, 1, "<p class=\"rp-note\">1 reading file could not be read and is not counted here.</p>"},
        {Hint::app, 2, "<p class=\"rp-note\">2 reading files could not be read and are not counted here.</p>"},
        {Hint::terminal, 5, nullptr},
    };
    for (const Case& c : cases) {
        const std::string html = page(fixture().verdict, c.hint, c.dropped);
        // The dropped count is streamed so a failure names its case.
        EXPECT_EQ(has(html, "could not be read and"), c.note != nullptr) << c.dropped;
        if (c.note) {
            EXPECT_TRUE(has(html, c.note));
        }
    }
    // The share paragraph differs by hint. The app page points at the menu bar item and shows no
    // command block. The terminal page ends with the rp-cmd command. Both end just before a
    // details element.
    const std::string app = page(fixture().verdict, Hint::app);
    EXPECT_TRUE(has(app, "<p>Nothing about you leaves your Mac unless you click Share or tick Statistics; once a day "
                         "the app checks harrowvellin.com for a newer version. Choose Share in the Harrowvellin menu "
                         "bar item; it shows exactly what would be sent and asks first.</p><details>"));
    EXPECT_TRUE(has(app, "under Plan ahead in the Harrowvellin menu bar item</p>"));
    EXPECT_FALSE(has(app, "rp-cmd"));
    const std::string term = page(fixture().verdict, Hint::terminal);
    EXPECT_TRUE(has(term, "<p>Nothing leaves your Mac unless you click Share or tick Statistics. Run this in Terminal; "
                          "it shows exactly what would be sent and asks first.</p><code class=\"rp-cmd\">quorrel "
                          "share</code><details>"));
    EXPECT_TRUE(has(term, "with: quorrel intent</p>"));
}

// ---- Escaping and the no-break-space pass ------------------------------------------------------

TEST(ReportHTML, DataIsEscapedAndTheStylesheetInsertedUnchanged) {
    Verdict v = fixture().verdict;
    // Strings carrying each character Fmt::esc must replace: < > " & and '.
    v.confidenceReasons = {"<b>\"Tom & Jerry's\"</b>"};
    v.assumptions.push_back({"a<i>", "b&c"});
    const std::string css = ".x>p{content:'a&b'}";
    const std::string html = page(v, Hint::app, 0, css);
    EXPECT_TRUE(has(html, "<li>&lt;b&gt;&quot;Tom &amp; Jerry&#x27;s&quot;&lt;/b&gt;</li>"));
    EXPECT_TRUE(has(html, "<li>a&lt;i&gt;: b&amp;c</li>"));
    // No raw <b> anywhere: the injected one was escaped and the page's own markup uses none.
    EXPECT_FALSE(has(html, "<b>"));
    // The stylesheet goes in as given, with its > and & left unescaped.
    EXPECT_TRUE(has(html, "\nbody{margin:0;background:#fff}\n.x>p{content:'a&b'}</style>"));

    // Every number before "GB" in the page text is joined to it by a no-break space.
    const std::string raw = ReportHTML::renderRaw(v, *fixture().parse.machine, fixture().match, fixture().catalog,
                                                  fixture().parse.captures, css, false, Hint::app, std::nullopt,
                                                  std::nullopt, 0);
    EXPECT_EQ(html.size(), Fmt::nb(raw).size());
    EXPECT_TRUE(has(raw, "16 GB"));
    EXPECT_FALSE(has(html, "16 GB"));
    EXPECT_TRUE(has(html, "16\u00a0GB"));
}

// ---- Sections ----------------------------------------------------------------------------------

TEST(ReportHTML, SectionsAppearOnlyWithTheirData) {
    const Verdict& base = fixture().verdict;
    // Both must hold in the fixture, or the removals below would prove nothing about what hides
    // the ladder.
    ASSERT_TRUE(base.horizonYears);
    ASSERT_FALSE(base.scenarios.empty());
    const std::string full = page(base);
    // The full page has the ladder, three cards c1 to c3, the recommendations and the share JSON
    // block.
    EXPECT_TRUE(has(full, "aria-labelledby=\"ladder\""));
    EXPECT_TRUE(has(full, "<ol class=\"lr-list\""));
    EXPECT_TRUE(has(full, "id=\"c1-t\"") && has(full, "id=\"c2-t\"") && has(full, "id=\"c3-t\""));
    EXPECT_TRUE(has(full, "aria-labelledby=\"recs\""));
    EXPECT_TRUE(has(full, "<pre id=\"share-json\">{\n"));
    // Three days at 48 readings each.
    EXPECT_TRUE(has(full, "Measured over 3 days, 144 readings"));

    Verdict noHorizon = base;
    // The ladder needs both a horizon and at least one scenario; dropping either hides it.
    noHorizon.horizonYears.reset();
    EXPECT_FALSE(has(page(noHorizon), "aria-labelledby=\"ladder\""));
    Verdict noScenarios = base;
    noScenarios.scenarios.clear();
    EXPECT_FALSE(has(page(noScenarios), "aria-labelledby=\"ladder\""));

    Verdict noSwap = base;
    // Without measured swap the second card goes, and the other two keep their ids, so ids are not
    // renumbered.
    noSwap.stats.swapMeasured = false;
    const std::string two = page(noSwap);
    EXPECT_TRUE(has(two, "id=\"c1-t\"") && has(two, "id=\"c3-t\""));
    EXPECT_FALSE(has(two, "id=\"c2-t\""));

    Verdict oneDay = base;
    // Only the day count changes: the readings figure stays 144 and the unit turns singular.
    oneDay.stats.days = 1;
    EXPECT_TRUE(has(page(oneDay), "Measured over 1 day, 144 readings"));

    // An empty MatchResult has no recommendations, so the recommendations section is omitted.
    EXPECT_FALSE(has(page(base, Hint::app, 0, "", std::nullopt, MatchResult{}), "aria-labelledby=\"recs\""));

    Catalog noSpec = fixture().catalog;
    // With no spec the ladder is gone, and the share section keeps only the sentence that the
    // machine cannot be shared.
    noSpec.spec.reset();
    const std::string bare = page(base, Hint::app, 0, "", noSpec);
    EXPECT_FALSE(has(bare, "aria-labelledby=\"ladder\""));
    EXPECT_TRUE(has(bare, "<p>This machine cannot be shared: the app is missing its spec files.</p></section>"));

    Verdict pinned = base;
    pinned.demandIsLowerBound = true;
    // 17.25 prints as 17.2, so this tie does not round up. The note about the saturated graphics
    // chip follows straight after the demand note.
    pinned.demandGB = 17.25;
    pinned.compute.gpuSaturated = true;
    const std::string notes = page(pinned);
    EXPECT_TRUE(has(notes, "real demand: at least 17.2\u00a0GB.</p><p class=\"rp-note\">The graphics chip was saturated"));
}

TEST(ReportHTML, LadderIntroRoundsTheDemandTwice) {
    Verdict v = fixture().verdict;
    v.demandGB = 13.46;  // 13.5 first, then 14 (f0 of 13.46 would be 13)
    // With no plans, the intro is followed by the spec's no_plans copy, escaped, as checked below.
    v.contributions.plans.clear();
    const std::string section = ReportHTML::ladderSection(v, *fixture().catalog.spec, "fine print");
    // The intro is the first paragraph after the section's h3, and its {gb} placeholder must be
    // filled.
    const std::string intro = between(section, "</h3><p>", "</p>");
    EXPECT_TRUE(has(intro, "14 GB")) << intro;
    EXPECT_FALSE(has(intro, "{gb}"));
    // The fine print passed in closes the section inside two div wrappers.
    EXPECT_TRUE(has(section, "<p class=\"rp-fine\">fine print</p></div></div></section>"));
    const std::string noPlans = fixture().catalog.spec->ladderCopy().value("no_plans", std::string());
    EXPECT_TRUE(has(section, "<p>" + Fmt::esc(noPlans) + "</p>"));
}

TEST(ReportHTML, TilesShowTermAndLimit) {
    Evidence pct;
    pct.unit = "%";
    pct.threshold = 5;
    Evidence gb;
    gb.unit = "GB";
    gb.threshold = 4;
    Evidence none;
    none.unit = "GB";
    // Percent thresholds print as whole numbers with no space, and GB thresholds with one decimal
    // and a space. No threshold gives an empty string.
    EXPECT_EQ(ReportHTML::limit(pct), "limit 5%");
    EXPECT_EQ(ReportHTML::limit(gb), "limit 4.0 GB");
    EXPECT_EQ(ReportHTML::limit(none), "");

    const std::string tiles = ReportHTML::tiles(fixture().verdict);
    // At most four tiles, and fewer when the verdict has fewer evidence items.
    EXPECT_EQ(count(tiles, "<li class=\"rp-tile\">"), std::min<std::size_t>(4, fixture().verdict.evidence.size()));
    Verdict v = fixture().verdict;
    ASSERT_FALSE(v.evidence.empty());
    v.evidence.resize(1);
    // With no threshold, the tile's t div holds only the escaped label, with no limit text after
    // it.
    v.evidence[0].threshold.reset();
    const std::string one = ReportHTML::tiles(v);
    EXPECT_EQ(between(one, "<div class=\"t\">", "</div>"), Fmt::esc(v.evidence[0].label));
}

TEST(ReportHTML, DayTableWritesFixedFiguresAndEmptySwapCells) {
    std::vector<DayRow> rows(2);
    // Fields follow the columns: day, readings, red share, yellow-or-red share, swap p95 and
    // in-use p95.
    rows[0] = DayRow{1, 48, 0.125, 0.5, -0.04, 12.34};
    rows[1] = DayRow{2, 3, 0.0, 1.0, std::nullopt, -0.04};
    // Shares print as whole percentages; 0.125 shows as 12%, so the half does not round up. GB
    // figures get one decimal, and -0.04 prints as 0.0 GB with no minus. A missing swap figure
    // leaves an empty cell.
    EXPECT_EQ(ReportHTML::daysTable(rows),
              "<div class=\"rp-scroll\"><table><thead><tr><th>Day</th><th>Readings</th><th>Red</th><th>Yellow or "
              "red</th><th>Swap p95</th><th>In use p95</th></tr></thead><tbody>"
              "<tr><td>1</td><td>48</td><td>12%</td><td>50%</td><td>0.0 GB</td><td>12.3 GB</td></tr>"
              "<tr><td>2</td><td>3</td><td>0%</td><td>100%</td><td></td><td>0.0 GB</td></tr>"
              "</tbody></table></div>");
}

// ---- Recommendations ---------------------------------------------------------------------------

Recommendation rec(const std::string& title, std::int64_t gb) {
    // Fills every field the card shows; the price carries an & to check escaping.
    Recommendation r;
    r.configID = "id";
    r.title = title;
    r.ramGB = gb;
    r.priceText = "\u20ac1.999 & more";
    r.why = "why it fits";
    return r;
}

TEST(ReportHTML, RecommendationsFollowTheOutcomeAndTheirLinks) {
    Verdict v = fixture().verdict;
    v.outcome = Outcome::upgrade;
    MatchResult m;
    m.catalogChecked = "2025-03-12";
    // No recommendations means no section at all.
    EXPECT_EQ(ReportHTML::recsSection(v, m, std::nullopt, std::nullopt), "");

    // Classes without any store link.
    m.recommendations = {rec("Windows laptop, 32 GB", 32), rec("Workstation class", 64)};
    // Without buy links the items are classes. A title that already ends in its size is kept as
    // is; otherwise ", N GB" is added. The class fine print comes before the escaped notes.
    m.notes = {"a <note>"};
    std::string s = ReportHTML::recsSection(v, m, std::nullopt, std::nullopt);
    EXPECT_TRUE(has(s, "<h2 id=\"recs\">Laptop classes that meet it</h2>"));
    EXPECT_TRUE(has(s, "<p class=\"n\">Windows laptop, 32 GB</p><p class=\"p\">\u20ac1.999 &amp; more</p><p "
                       "class=\"m\">why it fits</p></li>"));
    EXPECT_TRUE(has(s, "<p class=\"n\">Workstation class, 64 GB</p>"));
    EXPECT_TRUE(has(s, "<p class=\"rp-fine\">Windows laptops are described as classes (memory size and graphics), "
                       "not products, so no prices are shown.</p><p class=\"rp-fine\">a &lt;note&gt;</p></section>"));

    // A store link localised to the region, and one referral: the commission line once, last.
    m.recommendations[0].buyURL = "https://www.apple.com/shop/buy-mac/macbook-air/13-inch";
    // With region NL, the first link gets an nl segment after the host and loses its last path
    // segment; the link text names the store.
    m.recommendations[1].buyURL = "https://www.apple.com/shop/buy-mac/macbook-pro/14-inch";
    // A referral link is escaped and marked sponsored, and it adds the commission line exactly
    // once, at the end.
    m.recommendations[1].referral = "https://example.com/r?a=1&b=2";
    s = ReportHTML::recsSection(v, m, std::string("NL"), std::string("nl"));
    EXPECT_TRUE(has(s, "<h2 id=\"recs\">Current configurations that meet it</h2>"));
    EXPECT_TRUE(has(s, "<p class=\"k\"><a href=\"https://www.apple.com/nl/shop/buy-mac/macbook-air\" "
                       "rel=\"noopener noreferrer\">View at Apple</a></p>"));
    EXPECT_TRUE(has(s, "<a href=\"https://example.com/r?a=1&amp;b=2\" rel=\"sponsored noopener noreferrer\">"));
    EXPECT_TRUE(has(s, "Prices are Apple's store prices on 2025-03-12 (NL including VAT, US before tax)"));
    EXPECT_EQ(count(s, "Some links may earn us a commission."), 1u);
    EXPECT_TRUE(has(s, "the method is public.</p></section>"));

    // At the limit: sizes as names, titles as the middle line, the title kept without links.
    v.outcome = Outcome::atLimit;
    // At the limit the size becomes the name and the title moves to the middle line, still without
    // links.
    m.recommendations = {rec("MacBook Pro 16-inch, M4 Max", 16)};
    s = ReportHTML::recsSection(v, m, std::nullopt, std::nullopt);
    EXPECT_TRUE(has(s, "<h2 id=\"recs\">Your options, one memory step at a time</h2>"));
    EXPECT_TRUE(has(s, "<p class=\"n\">16 GB</p><p class=\"p\">\u20ac1.999 &amp; more</p><p class=\"m\">MacBook Pro "
                       "16-inch, M4 Max</p></li>"));

    const std::pair<Outcome, const char*> titles[] = {
        {Outcome::rightSized, "If you replace this machine"},
        {Outcome::oversized, "Current configurations that would have been enough"}};
    // With a buy link set, the two remaining outcomes are checked for their headings.
    m.recommendations[0].buyURL = "https://www.apple.com/shop/buy-mac/macbook-pro";
    for (const auto& [o, title] : titles) {
        v.outcome = o;
        EXPECT_TRUE(has(ReportHTML::recsSection(v, m, std::nullopt, std::nullopt), std::string(">") + title + "</h2>"));
    }
}

// ---- The stylesheet ----------------------------------------------------------------------------

std::set<std::string> classesIn(const std::string& markup) {
    std::set<std::string> names;
    // Walks every class=" attribute. A missing closing quote makes the search return npos, and the
    // rest of the markup is then taken as the list.
    for (auto p = markup.find("class=\""); p != std::string::npos; p = markup.find("class=\"", p + 1)) {
        const auto start = p + 7;
        const std::string list = markup.substr(start, markup.find('"', start) - start);
        std::size_t a = 0;
        // Splits on single spaces and skips the empty pieces that doubled spaces leave;
        // class="rp-chip sample" gives rp-chip and sample.
        while (a < list.size()) {
            std::size_t b = list.find(' ', a);
            if (b == std::string::npos) b = list.size();
            if (b > a) names.insert(list.substr(a, b - a));
            a = b + 1;
        }
    }
    return names;
}

TEST(ReportHTML, StylesheetStylesEveryClassAndLoadsNothing) {
    const std::string css = hvltest::readFile(AppResources::repo(hvltest::sourceDir()).css);
    ASSERT_FALSE(css.empty());

    // Every class of the page, of both hints, the no-verdict page and the ladder drawing.
    Verdict v = fixture().verdict;
    // Lower-bound demand and two dropped files make the page emit its note classes too.
    v.demandIsLowerBound = true;
    std::set<std::string> classes = classesIn(page(v, Hint::app, 2));
    for (const auto& c : classesIn(page(v, Hint::terminal, 0))) classes.insert(c);
    for (const auto& c : classesIn(ReportHTML::renderUnavailable("r", "", true))) classes.insert(c);
    const SpecData& spec = *fixture().catalog.spec;
    for (const auto& c : classesIn(LadderData::of(v, spec).svg(spec))) classes.insert(c);
    // Classes named by hand, so the stylesheet must cover them even when none of the renders above
    // emits them.
    for (const char* c : {"rp-cmd", "sample", "ld-band", "ld-base", "ld-scn", "ld-lead"}) classes.insert(c);
    // A class counts as styled when a selector uses it before {, a comma, a space, >, another
    // class or a pseudo-element.
    for (const std::string& c : classes) {
        if (c.size() == 1) continue;  // .v .l .t .n .p .m .k are styled under their parents
        EXPECT_TRUE(has(css, "." + c + "{") || has(css, "." + c + ",") || has(css, "." + c + " ") ||
                    has(css, "." + c + ">") || has(css, "." + c + ".") || has(css, "." + c + "::"))
            << "report.css does not style ." << c;
    }
    // One-letter classes are checked only in their parents' descendant selectors.
    for (const char* child : {".rp-tile .v", ".rp-tile .l", ".rp-tile .t", ".rp-rec .n", ".rp-rec .p", ".rp-rec .m",
                              ".rp-rec .k"})
        EXPECT_TRUE(has(css, child)) << child;

    // The policy allows no loads, and the no-break-space pass must not change the stylesheet.
    EXPECT_FALSE(has(css, "url("));
    // The page policy is default-src 'none' with images only from data:, so any url(), import or
    // font load would be blocked.
    EXPECT_FALSE(has(css, "@import"));
    EXPECT_FALSE(has(css, "@font-face"));
    // A "</" would let the parser end the style element early, since the stylesheet is inserted
    // unescaped.
    EXPECT_FALSE(has(css, "</"));
    // The pass runs over the whole page, stylesheet included, so it must find nothing in it to
    // change.
    EXPECT_EQ(Fmt::nb(css), css);
    // The print rules must exist and hide rp-noprint elements.
    EXPECT_TRUE(has(css, "@media print"));
    EXPECT_TRUE(has(css, ".rp-noprint{display:none"));
}

}  // namespace
}  // namespace hvl
