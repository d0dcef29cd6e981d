/*
 * Builds the self-contained report page as one HTML string. Section helpers each return a finished
 * fragment, and renderRaw puts them together in a fixed order: head with inline CSS and policy,
 * header, verdict, plan-ahead ladder, evidence tiles, day charts with their table,
 * recommendations, share preview, then footer and script. The day rows are built once in renderRaw
 * and passed to both the charts and the daily table, and the same rows go into the share payload.
 * The content-security policy carries a hash of script(), so the script text embedded at the end
 * must be byte for byte the text that csp() hashes.
 */
#include "core/report/ReportHTML.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <map>

#include "core/base/Json.hpp"
#include "core/report/Card.hpp"
#include "core/report/Charts.hpp"
#include "core/report/LadderScenario.hpp"
#include "core/report/Matcher.hpp"
#include "core/report/Payload.hpp"
#include "core/report/PayloadError.hpp"
#include "core/report/Render.hpp"
#include "core/report/StoreLink.hpp"
#include "core/report/Tokens.hpp"
#include "core/base/Text.hpp"
#include "core/spec/Fmt.hpp"
#include "core/spec/SHA256Hex.hpp"

namespace hvl::ReportHTML {

namespace {

using Fmt::esc;


std::string f0(double x) { return Fmt::f(x, 0); }
std::string f1(double x) { return Fmt::f(x, 1); }

// One decimal, with a negative zero written "0.0".
std::string f1NoNegZero(double x) {
    // Rounding a small negative such as -0.04 gives "-0.0"; only that exact text is rewritten, so
    // -0.06 still comes out as "-0.1".
    std::string s = f1(x);
    return s == "-0.0" ? "0.0" : s;
}

// Reads a number written by Fmt::f back (locale-free); 0 when it cannot be read.
double readBack(const std::string& text) {
    double v = 0;
    // If from_chars cannot parse the text, it leaves v alone, so the 0 set above is returned.
    // Parsing in the "C" style does not depend on the locale, so "6.4" reads as 6.4 on every
    // system.
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// The whole number nearest to x, halves to even; 0 for a figure that is not finite or too large.
std::int64_t nearestEven(double x) {
    // Casting a double outside the int64 range, or NaN, to an integer is undefined behaviour. The
    // ±9.2e18 bound keeps the cast just inside the range of roughly ±9.22e18.
    if (!std::isfinite(x) || x >= 9.2e18 || x <= -9.2e18) return 0;
    // nearbyint follows the current rounding mode. In the default round-to-nearest mode, halves go
    // to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
    return static_cast<std::int64_t>(std::nearbyint(x));
}


// copy[key] when it is a text, else "".
std::string copyText(const json::Value& copy, const char* key) {
    return json::getString(copy, key).value_or("");
}

// copy[key] as an object of texts; empty when missing, not an object, or any value is not a text.
std::map<std::string, std::string> copyTable(const json::Value& copy, const char* key) {
    std::map<std::string, std::string> out;
    const json::Value* table = json::member(copy, key);
    if (!table || !table->is_object()) return out;
    for (auto it = table->begin(); it != table->end(); ++it) {
        // All or nothing: one value that is not a text throws away the whole table, not only that
        // entry. lookup then shows the raw names.
        if (!it.value().is_string()) return {};
        out.emplace(it.key(), it.value().get<std::string>());
    }
    return out;
}

std::string lookup(const std::map<std::string, std::string>& table, const std::string& name) {
    auto it = table.find(name);
    // A name the table lacks is shown as it is, so a missing or rejected table still gives
    // readable, if technical, items.
    return it == table.end() ? name : it->second;
}

std::string dayWord(std::int64_t days) { return days == 1 ? " day" : " days"; }

std::string sampleChip(bool sample) { return sample ? "<span class=\"rp-chip sample\">Example</span>" : ""; }

std::string cardURL(const Verdict& verdict, const Machine& machine, const Catalog& catalog, bool sample) {
    // The share card SVG is Base64-encoded into a data URL. The policy allows data: images, so the
    // page can use it as a link target and a canvas source without a network load.
    return "data:image/svg+xml;base64," + SHA256Hex::base64(Card::svg(Card::text(verdict, machine, catalog, sample)));
}

const char* const kLegendDot =
    "<svg viewBox=\"0 0 10 10\" width=\"10\" height=\"10\" aria-hidden=\"true\" focusable=\"false\"><circle class=\"";

// The three dots use the same ch-g, ch-y and ch-r classes as the chart bars, so the legend colours
// follow the stylesheet.
std::string legend() {
    return std::string("<div class=\"rp-legend\"><span>") + kLegendDot +
           "ch-g\" cx=\"5\" cy=\"5\" r=\"5\"/></svg>Fine</span><span>" + kLegendDot +
           "ch-y\" cx=\"5\" cy=\"5\" r=\"5\"/></svg>Under strain</span>" + "<span>" + kLegendDot +
           "ch-r\" cx=\"5\" cy=\"5\" r=\"5\"/></svg>Ran short</span></div>";
}

}  // namespace

const std::string& script() {
    // Held in a function-local static, so csp() hashes exactly the text the page embeds. The
    // button starts hidden in the markup and only this script shows it, so the PNG option appears
    // only where scripts run. On a click it loads the card's data URL into an image, draws it onto
    // a 1200 x 630 canvas and downloads the PNG through a temporary link.
    static const std::string text =
        "(function(){var b=document.getElementById(\"dl-card\");if(!b)return;b.removeAttribute(\"hidden\");"
        "b.onclick=function(){var i=new Image();i.onload=function(){"
        "var c=document.createElement(\"canvas\");c.width=1200;c.height=630;c.getContext(\"2d\").drawImage(i,0,0);"
        "c.toBlob(function(p){var a=document.createElement(\"a\");a.href=URL.createObjectURL(p);"
        "a.download=\"harrowvellin-verdict-card.png\";document.body.append(a);a.click();a.remove();},"
        "\"image/png\");};i.src=b.getAttribute(\"data-svg\");};})();";
    return text;
}

std::string csp() {
    // Styles must be allowed inline because the stylesheet is inlined. Images are limited to data:
    // URLs. The only script allowed is the one whose SHA-256 matches script(), so editing the
    // script text also changes this policy.
    return "default-src 'none'; style-src 'unsafe-inline'; img-src data:; script-src 'sha256-" +
           SHA256Hex::base64(SHA256Hex::digest(script())) + "'; base-uri 'none'; form-action 'none'";
}

std::string limit(const Evidence& e) {
    if (!e.threshold) return "";
    // Percent thresholds are shown as whole numbers and all others as one-decimal gigabytes. A
    // threshold of 10 with unit "%" gives "limit 10%"; a threshold of 4 with any other unit gives
    // "limit 4.0 GB".
    if (e.unit == "%") return "limit " + f0(*e.threshold) + "%";
    return "limit " + f1(*e.threshold) + " GB";
}

std::string tiles(const Verdict& verdict) {
    const auto values = Render::evidenceTiles(verdict, 4);
    const auto terms = Render::evidenceTerms(verdict, 4);
    // The three lists can differ in length. Taking the smallest keeps evidence[i] in range and
    // pairs each tile with the right limit.
    const std::size_t n = std::min({values.size(), terms.size(), verdict.evidence.size()});
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        std::string term = terms[i];
        const std::string lim = limit(verdict.evidence[i]);
        if (!lim.empty()) term += ", " + lim;
        out += "<li class=\"rp-tile\"><div class=\"v\">" + esc(values[i].first) + "</div><div class=\"l\">" +
               esc(values[i].second) + "</div><div class=\"t\">" + esc(term) + "</div></li>";
    }
    return out;
}

std::string figs(const Verdict& verdict, const std::vector<DayRow>& rows) {
    // Each chart gets its own id (c1, c2, c3), so identifiers inside the inline SVGs on one page
    // stay distinct.
    std::string out = "<figure class=\"rp-fig\" data-visual=\"chart\"><h3>How often memory ran short</h3>" +
                      Charts::pressureChart(rows, "c1") + legend() +
                      "<figcaption>One bar per day. The darker the bar, the more strain.</figcaption></figure>";
    // The swap figure needs both conditions. The verdict must say swap was measured, and at least
    // one day must have a p95 to draw, so a verdict with swap measured but no swap figure on any
    // day gets no empty chart.
    const bool anySwap = std::any_of(rows.begin(), rows.end(), [](const DayRow& r) { return r.swapP95.has_value(); });
    if (verdict.stats.swapMeasured && anySwap) {
        out += "<figure class=\"rp-fig\" data-visual=\"chart\"><h3>Memory pushed out to disk</h3>" +
               Charts::swapChart(rows, "c2", 4.0) +
               "<figcaption>Swap at busy hours. Above the dashed line a day counts towards an upgrade."
               "</figcaption></figure>";
    }
    out += "<figure class=\"rp-fig\" data-visual=\"chart\"><h3>Memory in use against what you have</h3>" +
           Charts::memoryChart(rows, verdict.ramInstalledGB, "c3") +
           "<figcaption>Memory in use at busy hours. A bar at the dashed line used all the installed memory."
           "</figcaption></figure>";
    return out;
}

std::string daysTable(const std::vector<DayRow>& rows) {
    std::string out =
        "<div class=\"rp-scroll\"><table><thead>"
        "<tr><th>Day</th><th>Readings</th><th>Red</th><th>Yellow or red</th><th>Swap p95</th><th>In use p95</th></tr>"
        "</thead><tbody>";
    for (const DayRow& r : rows) {
        // Days without a swap figure get an empty cell, not "0.0 GB", so a missing reading is not
        // shown as zero swap.
        const std::string swap = r.swapP95 ? f1NoNegZero(*r.swapP95) + " GB" : "";
        // Red and nongreen are shares from 0 to 1 and are scaled to percentages here. For example,
        // 0.123 is written as "12%".
        out += "<tr><td>" + Fmt::i(r.day) + "</td><td>" + Fmt::i(r.captures) + "</td><td>" + f0(r.red * 100) +
               "%</td><td>" + f0(r.nongreen * 100) + "%</td>" + "<td>" + swap + "</td><td>" +
               f1NoNegZero(r.usedP95) + " GB</td></tr>";
    }
    return out + "</tbody></table></div>";
}

std::string ladderSection(const Verdict& verdict, const SpecData& spec, const std::string& hintText) {
    // Without a planning horizon or at least one what-if scenario there is nothing to draw, and
    // the page simply leaves out the section.
    if (!verdict.horizonYears || verdict.scenarios.empty()) return "";
    const json::Value copy = spec.ladderCopy();
    const auto dataNames = copyTable(copy, "data_names");
    const auto planNames = copyTable(copy, "plan_names");
    const auto tagWords = copyTable(copy, "tag_words");

    std::vector<LadderScenario> scen;
    for (const Scenario& s : verdict.scenarios)
        scen.push_back(LadderScenario{spec.scenarioRung(s.id), s.gb, s.lo, s.hi, spec.scenarioCovers(s.id)});

    // The installed size is rounded to a whole number for the ladder. For example, 15.9 GB becomes
    // 16, and 0 is used when the figure is not finite.
    const std::int64_t have = nearestEven(verdict.ramInstalledGB);
    const std::optional<std::int64_t> rec = verdict.ramRecommendedGB;
    const std::optional<std::int64_t> hi = Payload::recHi(verdict);
    const std::string rungs = Charts::ladderRungs(have, rec, hi, scen, copy, spec.stepPricePerGB());

    std::string dataItems;
    for (const auto& part : verdict.contributions.data)
        dataItems += "<li>" + esc(lookup(dataNames, part.name)) + ": " + esc(f1(readBack(f1(part.GB)))) + " GB</li>";
    std::string planItems;
    for (const auto& plan : verdict.contributions.plans)
        planItems += "<li>" + esc(lookup(planNames, plan.name)) + ": " + esc(f1(readBack(f1(plan.GB)))) + " GB (" +
                     esc(lookup(tagWords, plan.basis)) + ")</li>";
    std::string assumptionItems;
    for (const Assumption& a : verdict.assumptions)
        assumptionItems += "<li>" + esc(a.heading) + ": " + esc(a.text) + "</li>";

    // The whole-number demand is taken from the one-decimal figure, not from demandGB directly.
    // For example, 7.46 first becomes "7.5", is read back as 7.5 and only then is written with no
    // decimals.
    const std::string intro = text::replaceAll(copyText(copy, "data_intro"), "{gb}", f0(readBack(f1(verdict.demandGB))));

    return "<section class=\"rp-sec\" aria-labelledby=\"ladder\"><h2 id=\"ladder\">" + esc(copyText(copy, "heading")) +
           "</h2>" + "<figure class=\"rp-ladder\">" + rungs + "</figure><div class=\"rp-split\">" + "<div><h3>" +
           esc(copyText(copy, "from_data")) + "</h3><p>" + esc(intro) + "</p><ul>" + dataItems + "</ul></div>" +
           "<div><h3>" + esc(copyText(copy, "from_plans")) + "</h3>" +
           (planItems.empty() ? "<p>" + esc(copyText(copy, "no_plans")) + "</p>" : "<ul>" + planItems + "</ul>") +
           "</div>" + "<div><h3>" + esc(copyText(copy, "assumptions")) + "</h3><ul>" + assumptionItems +
           "</ul><p class=\"rp-fine\">" + esc(hintText) + "</p></div></div></section>";
}

std::string recsSection(const Verdict& verdict, const MatchResult& match, const std::optional<std::string>& storeRegion,
                        const std::optional<std::string>& storeLanguage) {
    const auto& recs = match.recommendations;
    if (recs.empty()) return "";
    // At the memory limit, each item is named by its memory size and shows its title as the middle
    // line, not the reason.
    const bool atLimit = verdict.outcome == Outcome::atLimit;
    const bool anyBuy = std::any_of(recs.begin(), recs.end(), [](const Recommendation& r) { return r.buyURL.has_value(); });

    std::string title;
    switch (verdict.outcome) {
    case Outcome::rightSized: title = "If you replace this machine"; break;
    case Outcome::upgrade: title = "Current configurations that meet it"; break;
    case Outcome::oversized: title = "Current configurations that would have been enough"; break;
    case Outcome::atLimit: title = "Your options, one memory step at a time"; break;
    }
    // This overrides every title from the switch except at the limit. Without any buy link the
    // items are described as classes, not store products.
    if (!anyBuy && !atLimit) title = "Laptop classes that meet it";

    bool commission = false;
    std::string items;
    for (const Recommendation& r : recs) {
        std::string name;
        if (atLimit) name = Fmt::i(r.ramGB) + " GB";
        else if (r.title.find("GB") != std::string::npos) name = r.title;
        else name = r.title + ", " + Fmt::i(r.ramGB) + " GB";
        const std::string& middle = atLimit ? r.title : r.why;
        std::string link;
        // A referral link comes before the plain store link. Only a referral sets the commission
        // flag, which adds the disclosure paragraph at the end.
        if (r.referral && !r.referral->empty()) {
            link = "<a href=\"" + esc(*r.referral) + "\" rel=\"sponsored noopener noreferrer\">View at Apple</a>";
            commission = true;
        } else if (r.buyURL && !r.buyURL->empty()) {
            // The plain store link is first adjusted to the region and language the caller passed.
            link = "<a href=\"" + esc(StoreLink::localize(*r.buyURL, storeRegion, storeLanguage)) +
                   "\" rel=\"noopener noreferrer\">View at Apple</a>";
        }
        items += "<li class=\"rp-rec\"><p class=\"n\">" + esc(name) + "</p><p class=\"p\">" + esc(r.priceText) +
                 "</p>" + "<p class=\"m\">" + esc(middle) + "</p>" +
                 (link.empty() ? std::string() : "<p class=\"k\">" + link + "</p>") + "</li>";
    }

    std::vector<std::string> fine;
    if (anyBuy)
        fine.push_back("Prices are Apple's store prices on " + esc(match.catalogChecked) +
                       " (NL including VAT, US before tax) and change; check the store before buying.");
    else
        fine.push_back("Windows laptops are described as classes (memory size and graphics), not products, so no "
                       "prices are shown.");
    // Each note is escaped as it is added. The loop below writes the fine print without escaping
    // it again, so every entry must already be escaped.
    for (const std::string& note : match.notes) fine.push_back(esc(note));

    std::string out = "<section class=\"rp-sec\" aria-labelledby=\"recs\"><h2 id=\"recs\">" + esc(title) + "</h2>" +
                      "<ul class=\"rp-recs\">" + items + "</ul>";
    for (const std::string& text : fine) out += "<p class=\"rp-fine\">" + text + "</p>";
    if (commission)
        out += "<p class=\"rp-fine\">Some links may earn us a commission. It never changes the verdict: the verdict "
               "above is computed before any link is chosen, and the method is public.</p>";
    return out + "</section>";
}

std::string renderRaw(const Verdict& verdict, const Machine& machine, const MatchResult& match, const Catalog& catalog,
                      const std::vector<Capture>& captures, const std::string& css, bool sample, ShareHint hint,
                      const std::optional<std::string>& storeRegion, const std::optional<std::string>& storeLanguage,
                      std::int64_t dropped, const Engine::DayDemand* dayDemand) {
    const bool app = hint == ShareHint::app;
    const std::string label = Matcher::machineLabel(machine, catalog, verdict.ramInstalledGB);
    // The day rows, made once for the charts, the table and the payload.
    const bool detailed = verdict.horizonYears.has_value();
    // When the engine's per-day demand is passed in, it is used for a detailed verdict. For a
    // verdict without a horizon, an empty DayDemand is used instead. Without it, only the detailed
    // flag is passed and the rows work the demand out again.
    const Payload::DailyRows dayRows =
        dayDemand ? Payload::dailyRows(captures, verdict.ramInstalledGB, detailed ? *dayDemand : Engine::DayDemand{})
                  : Payload::dailyRows(captures, verdict.ramInstalledGB, detailed);
    const std::vector<DayRow>& rows = dayRows.first;

    std::string payloadText;
    std::string shareFailure;
    if (catalog.spec) {
        // A failed payload does not stop the page. The error text becomes the reason shown in the
        // share section instead of the figures.
        try {
            payloadText = Payload::build(verdict, machine, dayRows, match.recommendations, *catalog.spec, 90).text;
        } catch (const PayloadError& e) {
            shareFailure = e.reason;
        } catch (const std::exception& e) {
            shareFailure = e.what();
        }
    } else {
        shareFailure = "the app is missing its spec files";
    }
    // This is built on every run but shown only when no payload text was made.
    const std::string shareMessage = "This machine cannot be shared: " + shareFailure + ".";

    // The no-break pass is applied here to the texts of the verdict section, before escaping.
    // render applies it again over the whole page.
    const std::string answer = Fmt::nb(Render::shortAnswerRaw(verdict));
    const std::string summary = Fmt::nb(Render::plainSummaryRaw(verdict));
    const std::int64_t days = verdict.stats.days;
    const std::string card = cardURL(verdict, machine, catalog, sample);

    std::string page;
    // Reserves room for the page up front: 64 KiB plus the size of the stylesheet.
    page.reserve(64 * 1024 + css.size());

    // 1. Head.
    page += "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
            esc(csp()) +
            "\">\n<meta name=\"referrer\" content=\"no-referrer\">\n<title>Your Harrowvellin verdict</title>\n<style>";
    page += Tokens::rootCSS;
    page += "\nbody{margin:0;background:#fff}\n";
    page += css;
    page += "</style>\n</head>\n<body>\n<main class=\"rp\">\n";

    // 2. Header.
    page += "<header class=\"rp-top\"><span class=\"rp-brand\">Harrowvellin</span><span class=\"rp-machine\">" +
            esc(label) + "</span></header>\n";

    // 3. Verdict.
    std::string reasons;
    for (const std::string& r : verdict.confidenceReasons) reasons += "<li>" + esc(r) + "</li>";
    std::string droppedNote;
    // Only the app reports files it could not read. One file gives "1 reading file could not be
    // read and is not counted here."; two give "2 reading files … are not counted here."
    if (app && dropped > 0)
        droppedNote = "<p class=\"rp-note\">" + Fmt::i(dropped) + " reading file" + (dropped == 1 ? "" : "s") +
                      " could not be read and " + (dropped == 1 ? "is" : "are") + " not counted here.</p>";
    page += "<section class=\"rp-verdict\" aria-labelledby=\"verdict\">\n<h1 class=\"rp-answer\" id=\"verdict\">" +
            esc(answer) + "</h1>\n<p class=\"rp-sub\">" + esc(summary) + "</p>\n<div class=\"rp-meta\">" +
            sampleChip(sample) + "<span class=\"rp-chip\">Confidence: " + esc(confidence::title(verdict.confidence)) +
            "</span><span>Measured over " + Fmt::i(days) + dayWord(days) + ", " + Fmt::i(verdict.stats.nCaptures) +
            " readings</span></div>\n<details><summary>Why this confidence</summary><ul>" + reasons +
            "</ul></details>" + droppedNote + "\n</section>\n";

    // 4. Ladder.
    if (catalog.spec) {
        // The hint points to where the user can change the plan-ahead inputs, worded for the app
        // or the command line.
        const char* fine = app ? "Change any of this, or add what you plan to run, under Plan ahead in the "
                                 "Harrowvellin menu bar item"
                               : "Change any of this, or add what else you run sometimes, with: quorrel intent";
        page += ladderSection(verdict, *catalog.spec, fine);
    }

    // 5. Tiles.
    std::string pinned;
    // When memory was pinned, the demand figure is only a lower bound, and the note says so beside
    // the tiles.
    if (verdict.demandIsLowerBound)
        pinned = "<p class=\"rp-note\">Memory was pinned, so the demand figures on this page are a floor, not your "
                 "real demand: at least " +
                 esc(f1(verdict.demandGB)) + " GB.</p>";
    std::string chipNote;
    // Only one chip note is shown. The GPU being saturated comes before the CPU being saturated,
    // and the "not measured" note appears only when neither was saturated.
    if (verdict.compute.gpuSaturated)
        chipNote = "<p class=\"rp-note\">The graphics chip was saturated in a large share of readings, so a higher "
                   "chip class is part of the answer.</p>";
    else if (verdict.compute.cpuSaturated)
        chipNote = "<p class=\"rp-note\">The processor was saturated in a large share of readings, so a higher chip "
                   "class is part of the answer.</p>";
    else if (!verdict.compute.gpuMeasured)
        chipNote = "<p class=\"rp-note\">GPU load was not measured on this machine, so the graphics chip was not "
                   "judged.</p>";
    page += "\n<section class=\"rp-sec\" aria-labelledby=\"tiles\"><h2 id=\"tiles\">The numbers behind it</h2>\n"
            "<ul class=\"rp-tiles\" data-visual=\"tiles\">" +
            tiles(verdict) + "</ul>" + pinned + chipNote + "</section>\n";

    // 6. Charts.
    page += "<section class=\"rp-sec\" aria-labelledby=\"charts\"><h2 id=\"charts\">What your laptop did, day by "
            "day</h2>\n<div class=\"rp-figs\">" +
            figs(verdict, rows) + "</div>\n<details><summary>Show the numbers</summary>" + daysTable(rows) +
            "</details></section>\n";

    // 7. Recommendations.
    page += recsSection(verdict, match, storeRegion, storeLanguage) + "\n";

    // 8. Share.
    const std::string first = app ? "Nothing about you leaves your Mac unless you click Share or tick Statistics; "
                                    "once a day the app checks " +
                                        Render::site() + " for a newer version."
                                  : std::string("Nothing leaves your Mac unless you click Share or tick Statistics.");
    // The closing text also closes the paragraph opened before `first`. The command-line version
    // adds the command block after it.
    const char* after = app ? " Choose Share in the Harrowvellin menu bar item; it shows exactly what would be sent "
                              "and asks first.</p>"
                            : " Run this in Terminal; it shows exactly what would be sent and asks first.</p>"
                              "<code class=\"rp-cmd\">quorrel share</code>";
    std::string shareBlock;
    // The preview shows the payload text exactly as it would be sent, escaped inside a pre block.
    // Without a payload, the reason it could not be built is shown instead.
    if (!payloadText.empty())
        shareBlock = "<details><summary>What sharing does, and the figures it would send</summary><p>Sharing makes a "
                     "private link that anyone you give it to can open. It shows the figures below and nothing else, "
                     "and you can delete it any time.</p><pre id=\"share-json\">" +
                     esc(payloadText) + "</pre></details>";
    else
        shareBlock = "<p>" + esc(shareMessage) + "</p>";
    // The rp-noprint class marks this section, like the footer's buttons, as something to leave
    // out of a printed copy.
    page += "<section class=\"rp-sec rp-share rp-noprint\" aria-labelledby=\"share\"><h2 id=\"share\">Share this "
            "report, only if you want to</h2><p>" +
            esc(first) + after + shareBlock + "</section>";

    // 9. Footer and script.
    page += "\n<footer class=\"rp-foot\">\n<p>How we decide, threshold by threshold: <a href=\"" +
            Render::methodHref() + "\" rel=\"noopener noreferrer\">" + Render::methodURL() +
            "</a></p>\n<p>Made on your computer, with no network request. Print it to keep a PDF.</p>\n"
            "<div class=\"rp-actions rp-noprint\"><button type=\"button\" class=\"rp-btn\" id=\"dl-card\" data-svg=\"" +
            esc(card) +
            "\" hidden>Download share card (PNG)</button>\n<a class=\"rp-btn\" "
            "download=\"harrowvellin-verdict-card.svg\" href=\"" +
            esc(card) + "\">Download share card (SVG)</a></div>\n</footer>\n</main>\n<script>" + script() +
            "</script>\n</body>\n</html>\n";
    // The card data URL goes into both the hidden PNG button, which the script reads, and the SVG
    // download link, which works even without the script.
    return page;
}

std::string render(const Verdict& verdict, const Machine& machine, const MatchResult& match, const Catalog& catalog,
                   const std::vector<Capture>& captures, const std::string& css, bool sample, ShareHint hint,
                   const std::optional<std::string>& storeRegion, const std::optional<std::string>& storeLanguage,
                   std::int64_t dropped, const Engine::DayDemand* dayDemand) {
    // Applies Fmt::nb once over the finished page, so every space between a number and "GB" in
    // every section becomes a no-break space.
    return Fmt::nb(renderRaw(verdict, machine, match, catalog, captures, css, sample, hint, storeRegion,
                             storeLanguage, dropped, dayDemand));
}

// Uses a fixed policy with no script-src because this page carries no script. It therefore does
// not call csp() or embed script().
std::string renderUnavailable(const std::string& reason, const std::string& css, bool sample) {
    std::string page =
        "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
        "img-src data:; base-uri 'none'; form-action 'none'\">\n<title>No verdict this time</title>\n<style>";
    page += Tokens::rootCSS;
    page += "\nbody{margin:0;background:#fff}\n";
    page += css;
    page += "</style>\n</head>\n<body>\n<main class=\"rp\">\n<header class=\"rp-top\"><span "
            "class=\"rp-brand\">Harrowvellin</span></header>\n<section class=\"rp-verdict\">\n<h1 "
            "class=\"rp-answer\">We could not size this machine</h1>\n<p class=\"rp-sub\">" +
            esc(reason) + "</p><div class=\"rp-meta\">" + sampleChip(sample) +
            "</div></section>\n<footer class=\"rp-foot\"><p>How we decide: <a href=\"" + Render::methodHref() +
            "\" rel=\"noopener noreferrer\">" + Render::methodURL() +
            "</a>. Keep the tool running a few more days and run <code>quorrel report</code> again.</p></footer>\n"
            "</main>\n</body>\n</html>\n";
    return page;
}

}  // namespace hvl::ReportHTML
