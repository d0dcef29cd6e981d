/*
 * Turns a Verdict into the texts the user sees: a short answer, a plain-language summary, evidence
 * tiles and terms, and a plain-text report. Figures rounds the shares, swap and demand once, so
 * each summary sentence is chosen on the same numbers it then prints. The Raw functions build the
 * wording by outcome, and their public forms pass it through Fmt::nb. renderTxt joins the short
 * answer, Matcher's machine label and selected evidence items into a few lines that end with the
 * site and method links from siteSettings.
 */
#include "core/report/Render.hpp"

#include <charconv>
#include <cmath>
#include <set>

#include "core/base/Text.hpp"
#include "core/engine/Words.hpp"
#include "core/report/Matcher.hpp"
#include "core/report/SiteSettings.hpp"
#include "core/spec/Fmt.hpp"

namespace hvl::Render {

namespace {


// Shorthands for the formatters the sentences use; b1 writes a busy-hour GB figure in
// Fmt::busyGb's style.
std::string f0(double x) { return Fmt::f(x, 0); }
std::string f1(double x) { return Fmt::f(x, 1); }
std::string b1(double x) { return Fmt::busyGb(x); }

// x written with d decimals and read back; x itself when the text does not read back.
double rounded(double x, int d) {
    // Formats with Fmt::f and parses the result back, so later comparisons use the same value the
    // text shows; for example, 0.046 at two decimals gives "0.05" and then 0.05.
    const std::string text = Fmt::f(x, d);
    double out = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, out);
    // If parsing fails or any character is left over, x comes back unrounded.
    if (ec != std::errc() || ptr != last) return x;
    return out;
}

// A share rounded to three decimals, never 0 when the share is above 0.
double share3(double s) {
    const double r = rounded(s, 3);
    // For example, 0.0004 rounds to 0 and is raised to 0.001, so percent later says "under 1%"
    // instead of "0%".
    return (s > 0 && r == 0) ? 0.001 : r;
}

// A swap figure rounded to one decimal, kept below 0.5 when the unrounded value is below it.
double swap1(double gb) {
    const double r = rounded(gb, 1);
    // For example, 0.46 would round to 0.5 and pass strainNote's 0.5 spill threshold; it is held
    // at 0.4.
    return (gb < 0.5 && r >= 0.5) ? 0.4 : r;
}

// The figures every plain summary sentence is chosen on.
struct Figures {
    std::string have;
    // Shares between 0 and 1, after share3.
    double red = 0;
    double ng = 0;
    // The same shares times 100, compared with the 5 and 25 percent thresholds below.
    double redPct = 0;
    double ngPct = 0;
    // Set only when swap was measured; otherwise both stay 0.
    double swap95 = 0;
    double swap50 = 0;
    // Absent when swap was not measured, which strainNote words as "swap use was not captured".
    std::optional<double> swapNote;
    double busy = 0;
    // Present only when the verdict carries needGB.
    std::optional<double> need;
};

Figures figures(const Verdict& v) {
    Figures f;
    // Fmt::g keeps an installed size that is not a whole number.
    f.have = Fmt::g(v.ramInstalledGB) + " GB";
    f.red = share3(v.stats.redShare);
    f.ng = share3(v.stats.nongreenShare);
    f.redPct = f.red * 100;
    f.ngPct = f.ng * 100;
    if (v.stats.swapMeasured) {
        f.swap95 = swap1(v.stats.swapP95GB);
        f.swap50 = swap1(v.stats.swapP50GB);
        f.swapNote = f.swap95;
    }
    f.busy = rounded(v.demandGB, 1);
    if (v.needGB) f.need = rounded(*v.needGB, 1);
    return f;
}

bool differsFromInstalled(const Verdict& v) {
    // The 1e-9 tolerance keeps 16 against 16.0 from counting as a difference; without a
    // recommendation the answer is false.
    return v.ramRecommendedGB &&
           std::fabs(static_cast<double>(*v.ramRecommendedGB) - v.ramInstalledGB) > 1e-9;
}

// The recommended size as text. The engine always sets one where the texts need it; should it be
// missing, the texts speak of "a larger size" instead of inventing a figure.
std::string recText(const Verdict& v, const std::string& orElse) {
    return v.ramRecommendedGB ? Fmt::i(*v.ramRecommendedGB) + " GB" : orElse;
}

// A saturated GPU gives "graphics chip"; anything else gives "processor".
std::string chipWord(const Verdict& v) { return v.compute.gpuSaturated ? "graphics chip" : "processor"; }

// An evidence item's value as shown: a whole percentage for the unit "%", else "6.4 GB".
std::string shown(const Evidence& e) { return e.unit == "%" ? percent(e.value) : e.display(); }

std::size_t countOf(const Verdict& v, std::int64_t n) {
    // Zero or negative n gives no items; n is capped at the evidence count, so 3 items with n = 5
    // gives 3.
    if (n <= 0) return 0;
    const auto size = static_cast<std::uint64_t>(v.evidence.size());
    return static_cast<std::size_t>(std::min<std::uint64_t>(size, static_cast<std::uint64_t>(n)));
}


}  // namespace

std::string site() { return std::string(siteSettings.site); }
// methodURL has no scheme and is used in plain text; methodHref adds https for links.
std::string methodURL() { return site() + "/method"; }
std::string methodHref() { return "https://" + site() + "/method"; }

const std::map<std::string, std::string>& plainLabel() {
    // Built once on first call; keys not listed here fall back on the evidence item's own label in
    // evidenceTiles.
    static const std::map<std::string, std::string> table = {
        {"red_share", "Struggled for memory"},
        {"nongreen_share", "Memory under strain"},
        {"used_p95_gb", "Memory used at your busiest"},
        {"swap_p95_gb", "Spilled onto the disk at your busiest"},
        {"gpu_share", "Graphics chip maxed out"},
        {"cpu_share", "Processor maxed out"},
    };
    return table;
}

std::string percent(double pct) {
    const std::string whole = f0(pct);
    // A share above 0 that rounds to "0" becomes "under 1%", so 0.3 gives "under 1%" while exactly
    // 0 gives "0%".
    if (pct > 0 && whole == "0") return "under 1%";
    return whole + "%";
}

std::string shortAnswerRaw(const Verdict& v) {
    switch (v.outcome) {
        case Outcome::rightSized:
            // A right-sized verdict whose recommendation differs, such as 18 GB installed with 24
            // recommended, gives "Keep your 18 GB; when you buy, 24 GB".
            if (differsFromInstalled(v))
                return "Keep your " + Fmt::g(v.ramInstalledGB) + " GB; when you buy, " + Fmt::i(*v.ramRecommendedGB) +
                       " GB";
            return "Right-sized";
        case Outcome::upgrade:
            if (v.ramChange)
                return v.ramRecommendedGB ? "Upgrade to " + Fmt::i(*v.ramRecommendedGB) + " GB" : "Upgrade to more memory";
            // No memory change means the chip is the limit; memoryClean picks which wording is
            // used.
            if (v.stats.memoryClean) return "Memory is fine; the chip is the limit";
            return "The " + chipWord(v) + " is the main limit";
        case Outcome::oversized:
            return v.ramRecommendedGB ? "More than you need: " + Fmt::i(*v.ramRecommendedGB) + " GB is enough"
                                      : "More than you need";
        case Outcome::atLimit:
            // A range phrase comes first, an empty ladder means the top size already, and any
            // other case cannot be judged.
            if (v.ramRangeGB) return Words::rangePhrase(*v.ramRangeGB);
            if (v.ladder.empty()) return "At the limit of what a laptop offers";
            return "Too close to the limit to judge";
    }
    // Reached only for an outcome outside the four handled.
    return "";
}

std::string shortAnswer(const Verdict& v) { return Fmt::nb(shortAnswerRaw(v)); }

std::string strainNote(double red, double nongreen, std::optional<double> swap) {
    std::vector<std::string> clauses;
    if (red > 0) clauses.push_back("it ran short in " + percent(red * 100) + " of readings");
    if (nongreen >= 0.1) clauses.push_back("it was under strain in " + percent(nongreen * 100) + " of readings");
    // Without swap, "not captured" is added only when no other clause exists; swap of 0.5 or more
    // adds a spill clause; lower swap with no clause gives the fallback. For example, red 0,
    // strain 0.05 and swap 0.2 give "it was not fully clean".
    if (!swap) {
        if (clauses.empty()) clauses.push_back("swap use was not captured");
    } else if (*swap >= 0.5) {
        clauses.push_back(f1(*swap) + " GB spilled onto the disk at busy hours");
    } else if (clauses.empty()) {
        return "it was not fully clean";
    }
    return text::join(clauses, " and ");
}

std::string plainSummaryRaw(const Verdict& v) {
    const Figures f = figures(v);
    switch (v.outcome) {
        case Outcome::rightSized: {
            // differsFromInstalled already requires a recommended size, so the dereference always
            // has a value here.
            const std::string extra =
                differsFromInstalled(v) ? " " + f.have + " is not a size on sale today: keep using it; when you buy, " +
                                              Fmt::i(*v.ramRecommendedGB) + " GB."
                                        : std::string();
            // The clean wording needs measured swap and all three figures under their thresholds;
            // with unmeasured swap, the strain branch is always taken.
            if (v.stats.swapMeasured && f.red <= 0 && f.ng < 0.1 && f.swap95 < 0.5)
                return "Your " + f.have + " kept up. Memory stayed comfortable and the chip had room to spare." + extra;
            return "Your " + f.have + " was enough, though memory was not clean (" + strainNote(f.red, f.ng, f.swapNote) +
                   "). It was never short enough to ask for more, and the chip had room to spare." + extra;
        }
        case Outcome::upgrade: {
            if (!v.ramChange) {
                const std::string chip = chipWord(v);
                if (v.stats.memoryClean)
                    return "Memory kept up. The " + chip +
                           " was maxed out for much of the time, so a stronger chip would show.";
                return "The " + chip +
                       " was maxed out for much of the time, so a stronger chip would show. Memory was not clean "
                       "either (" +
                       strainNote(f.red, f.ng, f.swapNote) + "), but not short enough to ask for more than your " +
                       f.have + ".";
            }
            // With no horizon, the clause is chosen on red at 5 percent, otherwise strain; for
            // example, red 3 and strain 40 give "was under strain in 40% of readings".
            if (!v.horizonYears) {
                const std::string clause = f.redPct >= 5 ? "ran short in " + percent(f.redPct) + " of readings"
                                                         : "was under strain in " + percent(f.ngPct) + " of readings";
                // The spill detail appears only with measured swap and adds usedP95GB rounded to
                // one decimal.
                const std::string spill = v.stats.swapMeasured ? ": " + f1(rounded(v.stats.usedP95GB, 1)) +
                                                                     " GB in use plus " + f1(f.swap95) +
                                                                     " GB spilled onto the disk"
                                                               : std::string();
                return "Your " + f.have + " " + clause + ". At your busiest you needed about " + b1(f.busy) + " GB" +
                       spill + ".";
            }
            std::string lead;
            // lead stays empty when red is below 5 percent and strain is below 25 percent.
            if (f.redPct >= 5)
                lead = "Your " + f.have + " ran short in " + percent(f.redPct) + " of readings. ";
            else if (f.ngPct >= 25)
                lead = "Your " + f.have + " was under strain in " + percent(f.ngPct) + " of readings. ";
            // The plans clause needs a need at least 0.45 GB above busy: busy 20.1 and need 20.6
            // add it, while need 20.4 leaves it out.
            const std::string plans = (f.need && *f.need - f.busy >= 0.45)
                                          ? ", about " + b1(*f.need) + " GB with your plans"
                                          : std::string();
            return lead + "On your busy days you need about " + b1(f.busy) + " GB" + plans + ", so " +
                   recText(v, "a larger size") + " keeps room to spare.";
        }
        case Outcome::oversized:
            // With a horizon, the sentence speaks of what the work needed rather than what was
            // used.
            if (!v.horizonYears)
                return "At your busiest you used about " + b1(f.busy) + " GB and memory never ran short.";
            return "At your busiest your work needed about " + b1(f.busy) + " GB, and memory never ran short.";
        case Outcome::atLimit: {
            std::string counters;
            if (v.ramRangeGB) {
                const auto [lo, hi] = *v.ramRangeGB;
                // A range whose ends are equal is stated as one figure.
                counters = lo == hi ? " The counters put it at about " + Fmt::i(lo) + " GB."
                                    : " The counters put it between " + Fmt::i(lo) + " and " + Fmt::i(hi) + " GB.";
            }
            if (!v.ladder.empty()) {
                // With a ladder, measured swap and red below 50 percent are described through
                // strain and typical swap; otherwise through the pinned share.
                if (v.stats.swapMeasured && f.redPct < 50)
                    return "Your " + f.have + " was under strain in " + percent(f.ngPct) + " of readings with " +
                           f1(f.swap50) + " GB on the disk in a typical reading, so your real need stays hidden." +
                           counters;
                return "Your " + f.have + " was pinned for " + percent(f.redPct) +
                       " of readings, so your real need stays hidden." + counters;
            }
            // With an empty ladder the installed size is the top one; the wording goes by red at 5
            // percent, then strain at 25, and otherwise by busy-hour swap.
            if (f.redPct >= 5)
                return "Your " + f.have + " ran short in " + percent(f.redPct) +
                       " of readings, and it is the most memory a laptop comes with.";
            if (f.ngPct >= 25)
                return "Your " + f.have + " was under strain in " + percent(f.ngPct) +
                       " of readings, and it is the most memory a laptop comes with.";
            return "Your " + f.have + " was under strain in " + percent(f.ngPct) + " of readings with " +
                   f1(f.swap95) + " GB spilled onto the disk at busy hours, and it is the most memory a laptop comes with.";
        }
    }
    return "";
}

std::string plainSummary(const Verdict& v) { return Fmt::nb(plainSummaryRaw(v)); }

std::vector<std::pair<std::string, std::string>> evidenceTiles(const Verdict& v, std::int64_t n) {
    std::vector<std::pair<std::string, std::string>> tiles;
    const auto& labels = plainLabel();
    for (std::size_t i = 0; i < countOf(v, n); ++i) {
        const Evidence& e = v.evidence[i];
        auto it = labels.find(e.key);
        // Each tile holds the value text first and the label second; plainLabel's wording
        // overrides the item's label.
        tiles.emplace_back(shown(e), it != labels.end() ? it->second : e.label);
    }
    return tiles;
}

std::vector<std::string> evidenceTerms(const Verdict& v, std::int64_t n) {
    std::vector<std::string> terms;
    // Terms always use the evidence item's own label, not the plain labels.
    for (std::size_t i = 0; i < countOf(v, n); ++i) terms.push_back(v.evidence[i].label);
    return terms;
}

bool keepsThenBuys(const Verdict& v) { return v.outcome == Outcome::rightSized && differsFromInstalled(v); }

std::string renderTxt(const Verdict& v, const Machine& m, const Catalog& c, bool sample) {
    // The first item of each key counts.
    std::map<std::string, const Evidence*> byKey;
    // emplace does not overwrite, so the first item for each key is kept.
    for (const Evidence& e : v.evidence) byKey.emplace(e.key, &e);
    auto find = [&](const std::string& key) -> const Evidence* {
        auto it = byKey.find(key);
        return it == byKey.end() ? nullptr : it->second;
    };

    std::vector<std::string> parts;
    if (const Evidence* e = find("red_share"))
        parts.push_back(e->value != 0 ? "memory pressure red in " + shown(*e) + " of readings"
                                      : std::string("memory pressure never red"));
    if (const Evidence* e = find("used_p95_gb")) parts.push_back(shown(*e) + " in use at busy hours");
    // Swap below 0.1 is left out of the report.
    if (const Evidence* e = find("swap_p95_gb"); e != nullptr && e->value >= 0.1)
        parts.push_back(shown(*e) + " swapped to disk");
    if (const Evidence* e = find("gpu_share")) parts.push_back("GPU saturated in " + shown(*e) + " of readings");
    if (const Evidence* e = find("cpu_share")) parts.push_back("CPU saturated in " + shown(*e) + " of readings");

    std::string out;
    // The SAMPLE tag is added only when sample is true.
    out += "Harrowvellin verdict: " + Fmt::nb(shortAnswerRaw(v)) + (sample ? "  [SAMPLE]" : "") + "\n";
    out += "Machine: " + Matcher::machineLabel(m, c, v.ramInstalledGB) + "\n";
    out += "Measured: " + text::join(parts, "; ") + ".\n";
    // "day" takes an s for every count except 1.
    out += "Measured over " + Fmt::i(v.stats.days) + " day" + (v.stats.days == 1 ? "" : "s") + " (" +
           Fmt::i(v.stats.nCaptures) + " readings). Confidence: " + confidence::raw(v.confidence) + ".\n";
    out += "How we decide: " + methodURL() + "\n";
    out += "Measure yours free: " + site() + "\n";
    return out;
}

}  // namespace hvl::Render
