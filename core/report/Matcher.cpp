/*
 * Chooses up to three current laptop configurations from the catalogue's JSON entries for a
 * verdict, and builds the notes, price text and reasons shown with them. match first narrows the
 * catalogue through computeFilter when the chip was saturated. At-limit verdicts then get one
 * configuration per ladder rung; other verdicts get the smallest fitting memory option of each
 * configuration, sorted by sortLess and kept once per model. makeRec turns each pick into a
 * Recommendation: priceText chooses between a per-step price and the starting price, and why
 * writes the reason sentence for the outcome's mode. Missing or malformed JSON members read as
 * empty text, zero or absent rather than failing.
 */
#include "core/report/Matcher.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "core/base/Text.hpp"
#include "core/readings/Rx.hpp"
#include "core/report/Render.hpp"
#include "core/spec/Fmt.hpp"
#include "core/spec/Money.hpp"

namespace hvl::Matcher {

namespace {

using json::Value;

// A number taken as a whole number (fraction dropped); nothing when not finite or outside int64.
std::optional<std::int64_t> whole(double x) {
    // Infinite and NaN inputs have no whole value; callers turn the nothing into 0 or skip the
    // item.
    if (!std::isfinite(x)) return std::nullopt;
    const double t = std::trunc(x);
    // Both bounds are exact as doubles: -2^63 is the lowest int64 and 2^63 is one past the
    // highest, so the cast below never overflows.
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

std::optional<double> dbl(const Value& obj, std::string_view key) { return json::getDouble(obj, key); }

// A missing, non-numeric or non-finite member reads as 0, so a configuration without gpu_cores
// gets the title "0-core GPU" and counts as having 0 cores in comparisons.
std::int64_t intOf(const Value& obj, std::string_view key) {
    const std::optional<double> d = dbl(obj, key);
    if (!d) return 0;
    return whole(*d).value_or(0);
}

std::string str(const Value& obj, std::string_view key) { return json::getString(obj, key).value_or(""); }

// A single shared empty object lets objectOf return a reference in every case, so lookups can
// chain without null checks.
const Value& emptyObject() {
    static const Value empty = Value::object();
    return empty;
}

// An object member, or an empty object when absent or not an object.
const Value& objectOf(const Value& obj, std::string_view key) {
    const Value* v = json::member(obj, key);
    return (v != nullptr && v->is_object()) ? *v : emptyObject();
}


// Only A to Z are folded; every other byte passes through unchanged, which is all chipClass needs
// to match ASCII words.
std::string lowerASCII(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// "ram_options_gb" as whole numbers; empty when absent or when any element is not a number.
std::vector<std::int64_t> ramOptions(const Value& config) {
    std::vector<std::int64_t> out;
    const Value* list = json::member(config, "ram_options_gb");
    if (list == nullptr || !list->is_array()) return out;
    for (const Value& item : *list) {
        const std::optional<double> d = json::asDouble(item);
        // One bad element discards the whole list, so such a configuration offers no size, gets no
        // cheapestRAM and never becomes a candidate.
        if (!d) return {};
        const std::optional<std::int64_t> w = whole(*d);
        if (!w) return {};
        out.push_back(*w);
    }
    return out;
}

// The smallest offered size at or above need. Options 8, 16 and 24 with need 12 give 16; need 32
// gives nothing, so the configuration drops out of the candidates.
std::optional<std::int64_t> cheapestRAM(const Value& config, std::int64_t need) {
    std::optional<std::int64_t> best;
    for (std::int64_t r : ramOptions(config))
        if (r >= need && (!best || r < *best)) best = r;
    return best;
}

// A configuration paired with the memory size it would be sold at; config points into the
// catalogue's macos vector, which must outlive the candidate list.
struct Candidate {
    const Value* config;
    std::int64_t ram;
};

// Orders candidates by memory size, then starting euro price, then GPU cores, then id, each
// ascending, so the first candidate is the smallest and cheapest.
bool sortLess(const Candidate& a, const Candidate& b) {
    if (a.ram != b.ram) return a.ram < b.ram;
    const std::optional<double> ea = dbl(objectOf(*a.config, "starting_price"), "eur");
    const std::optional<double> eb = dbl(objectOf(*b.config, "starting_price"), "eur");
    const bool noA = !ea.has_value();
    const bool noB = !eb.has_value();
    // When only one side has a euro starting price, the priced one sorts first; unpriced ones fall
    // to the end of their memory size.
    if (noA != noB) return !noA;
    const double pa = ea.value_or(0);
    const double pb = eb.value_or(0);
    if (pa != pb) return pa < pb;
    const std::int64_t ga = intOf(*a.config, "gpu_cores");
    const std::int64_t gb = intOf(*b.config, "gpu_cores");
    if (ga != gb) return ga < gb;
    // Comparing ids last breaks remaining ties, so the catalogue's order matters only for entries
    // whose ids also match.
    return str(*a.config, "id") < str(*b.config, "id");
}

std::string title(const Value& config) {
    return str(config, "family") + " " + Fmt::i(intOf(config, "size_in")) + "-inch, " + str(config, "chip") + " (" +
           Fmt::i(intOf(config, "cpu_cores")) + "-core CPU, " + Fmt::i(intOf(config, "gpu_cores")) + "-core GPU)";
}

// Swaps every comma and period in Money::split's text, trading the grouping and decimal marks for
// the euro figure; the dollar form keeps them as split writes them.
std::string euro(double amount) {
    std::string s = Money::split(amount);
    for (char& c : s) {
        if (c == ',')
            c = '.';
        else if (c == '.')
            c = ',';
    }
    return "\u20AC" + s;
}

std::string dollar(double amount) { return "$" + Money::split(amount); }


struct Priced {
    std::optional<double> eur;
    std::optional<double> usd;
    std::string text;
};

// Prefers the price of the exact memory step, and only that path fills eur and usd, which rankNote
// relies on. Otherwise it falls back to the starting price, naming the size it applies to, and
// last to a fixed text.
Priced priceText(const Value& config, std::int64_t ram) {
    Priced p;
    // The member name is the size as Fmt::i writes it: ram 16 looks up ram_step_prices["16"]. An
    // absent step yields the empty object and no prices.
    const Value& step = objectOf(objectOf(config, "ram_step_prices"), Fmt::i(ram));
    const std::optional<double> stepEUR = dbl(step, "eur");
    const std::optional<double> stepUSD = dbl(step, "usd");
    if (stepEUR || stepUSD) {
        std::vector<std::string> parts;
        if (stepEUR) parts.push_back(euro(*stepEUR) + " (NL, incl. VAT)");
        if (stepUSD) parts.push_back(dollar(*stepUSD) + " (US, before tax)");
        p.eur = stepEUR;
        p.usd = stepUSD;
        p.text = text::join(parts, " / ");
        return p;
    }
    const Value& start = objectOf(config, "starting_price");
    const std::optional<double> startEUR = dbl(start, "eur");
    const std::optional<double> startUSD = dbl(start, "usd");
    // This path leaves p.eur and p.usd empty, since the starting price belongs to another size;
    // the text says the chosen step is priced in the configurator.
    if (startEUR || startUSD) {
        std::vector<std::string> parts;
        if (startEUR) parts.push_back(euro(*startEUR));
        if (startUSD) parts.push_back(dollar(*startUSD));
        // Presence is checked as a number; the size is then truncated by intOf, so 16.0 prints as
        // 16 GB.
        const std::string size = dbl(start, "applies_to_ram_gb")
                                     ? Fmt::i(intOf(start, "applies_to_ram_gb")) + " GB"
                                     : std::string("Apple does not state which RAM size");
        p.text = "Starts at " + text::join(parts, " / ") + " (" + size + "); the " + Fmt::i(ram) +
                 " GB step is priced in Apple's configurator";
        return p;
    }
    p.text = "Price not published; see the Apple Store";
    return p;
}

// rung is set only for ladder picks. why is moved in: it is either the ladder step's buys text or
// a sentence from why().
Recommendation makeRec(const Value& config, std::int64_t ram, std::string why, std::optional<std::int64_t> rung) {
    Recommendation rec;
    rec.configID = str(config, "id");
    rec.title = title(config);
    rec.ramGB = ram;
    Priced p = priceText(config, ram);
    rec.priceEUR = p.eur;
    rec.priceUSD = p.usd;
    rec.priceText = std::move(p.text);
    const Value& start = objectOf(config, "starting_price");
    rec.startsAtEUR = dbl(start, "eur");
    rec.startsAtUSD = dbl(start, "usd");
    // startsAtRAMGB stays absent when applies_to_ram_gb is missing or not finite.
    if (const std::optional<double> applies = dbl(start, "applies_to_ram_gb")) rec.startsAtRAMGB = whole(*applies);
    rec.why = std::move(why);
    rec.buyURL = json::getString(config, "buy_url");
    rec.referral = json::getString(config, "referral");
    rec.ladderRAMGB = rung;
    return rec;
}

struct Filtered {
    std::vector<const Value*> configs;
    std::optional<std::string> note;
};

std::optional<std::int64_t> rankOf(const std::optional<std::string>& cls) {
    if (!cls) return std::nullopt;
    const auto& ranks = chipRank();
    auto it = ranks.find(*cls);
    if (it == ranks.end()) return std::nullopt;
    return it->second;
}

// Without any saturation, every configuration passes and no note is set; match reads the missing
// note as "the filter did nothing".
Filtered computeFilter(const std::vector<Value>& all, const Verdict& verdict, const Machine& machine) {
    Filtered out;
    if (!verdict.compute.gpuSaturated && !verdict.compute.cpuSaturated) {
        for (const Value& c : all) out.configs.push_back(&c);
        return out;
    }
    // mine is the user's tier (base 0, pro 1, max 2), or nothing when the chip name is missing or
    // unrecognised.
    const std::optional<std::int64_t> mine = rankOf(chipClass(machine.chip));
    const std::int64_t myGPU = machine.gpuCores.value_or(0);
    for (const Value& c : all) {
        const std::optional<std::string> cls = json::getString(c, "chip_class");
        const std::optional<std::int64_t> tier = rankOf(cls);
        // Once the filter applies, catalogue entries whose chip_class is missing or not a known
        // tier are dropped.
        if (!tier) continue;
        bool keep = false;
        // An unknown own chip keeps tiers 1 and 2. A Max owner keeps only max configurations with
        // more GPU cores than theirs, with an unknown count taken as 0. Anyone else keeps any
        // strictly higher tier, so a pro owner keeps only max.
        if (!mine)
            keep = *tier == 1 || *tier == 2;
        else if (*mine == 2)
            keep = *cls == "max" && intOf(c, "gpu_cores") > myGPU;
        else
            keep = *tier > *mine;
        if (keep) out.configs.push_back(&c);
    }
    // The note says which rule narrowed the list, and its presence also marks that the filter ran.
    if (!mine)
        out.note = "Your chip could not be identified, so the list is limited to Pro and Max chips.";
    else if (*mine == 2)
        out.note = "You already have a Max chip; limited to Max variants with more GPU cores.";
    else
        out.note = "Limited to a higher chip class than yours, because the chip was saturated.";
    return out;
}

// Builds the reason sentence for one pick. mode comes from match as upgrade, oversized, compute or
// same; any other text falls through to the same wording.
std::string why(const Verdict& v, const Value& config, std::int64_t ram, std::string_view mode) {
    const bool horizon = v.horizonYears.has_value();
    // With a horizon the busy-day need is used, falling back to the measured demand when need is
    // absent.
    const double d = horizon ? v.needGB.value_or(v.demandGB) : v.demandGB;
    const std::string dText = Fmt::f(d, 0);
    const std::string lead =
        horizon ? "Your busy days need about " + dText + " GB" : "Your measured demand is about " + dText + " GB";
    // The share of ram left after demand: d 12 with ram 16 gives 25. A demand above ram, a zero
    // ram or a NaN result becomes 0.
    double freePct = ram > 0 ? (1.0 - d / static_cast<double>(ram)) * 100.0 : 0.0;
    if (!(freePct > 0)) freePct = 0;
    const std::string freeText = Fmt::f(freePct, 0);
    const std::string red = Render::percent(100.0 * v.stats.redShare);
    const double installed = v.ramInstalledGB;
    const std::string i = Fmt::g(installed);
    const std::string r = Fmt::i(ram);

    if (mode == "upgrade") {
        std::string s = r + " GB is " + Fmt::g(static_cast<double>(ram) - installed) + " GB more than your " + i +
                        " GB. " + lead + ", so this keeps about " + freeText + "% free";
        if (v.stats.redShare > 0) s += " (memory pressure red in " + red + " of readings)";
        return s + ".";
    }
    if (mode == "oversized") {
        return r + " GB covers " + (horizon ? "your busy-day need of" : "your measured demand of") + " about " + dText +
               " GB and keeps about " + freeText + "% free. Memory pressure was never at its worst level.";
    }
    if (mode == "compute") {
        // The GPU figure is named only when the GPU was saturated and its p95 is present;
        // otherwise the CPU p95 is shown, as 0 when absent.
        const std::string load = (v.compute.gpuSaturated && v.compute.gpuP95)
                                     ? "GPU at " + Fmt::f(*v.compute.gpuP95, 0) + "%"
                                     : "CPU at " + Fmt::f(v.compute.cpuP95.value_or(0), 0) + "%";
        return "A higher chip class than yours: your " + load +
               " at busy hours shows the chip, not memory, was the limit. " + Fmt::i(intOf(config, "cpu_cores")) +
               " CPU and " + Fmt::i(intOf(config, "gpu_cores")) + " GPU cores.";
    }
    // "same"
    const std::string sameLead = horizon ? lead : "Your measured demand was about " + dText + " GB";
    std::string s;
    // Three cases: demand above installed memory; with a horizon, need above 80% of installed
    // (13.5 against 16 exceeds 12.8); otherwise installed memory is enough.
    if (d > installed)
        s = sameLead + ", more than your " + i +
            " GB. Memory pressure never reached red because the system kept making room by compressing and "
            "swapping, so this size is not a sign that " +
            i + " GB is enough.";
    else if (horizon && d > 0.8 * installed)
        s = sameLead + ". " + i +
            " GB leaves less than 20% free at that level, but a larger step costs more than the risk it removes.";
    else
        s = sameLead + ", so your " + i + " GB is enough.";
    // Added when the pick differs from the installed size by more than rounding noise, meaning the
    // installed size is not among the fitting sizes offered.
    if (std::fabs(installed - static_cast<double>(ram)) > 1e-9) s += " " + r + " GB is the closest size on sale now.";
    if (v.stats.redShare > 0) s += " Memory pressure reached red in " + red + " of readings.";
    return s;
}

// The ordering note is needed only when some pick has no step euro price but has a starting euro
// price, so its shown price is a starting price.
std::optional<std::string> rankNote(const std::vector<Recommendation>& recs) {
    for (const Recommendation& r : recs)
        if (!r.priceEUR && r.startsAtEUR)
            return std::string(
                "Models are ordered by memory size, then by Apple's starting price for the model. Apple sets the "
                "price of larger memory inside its configurator, so the real price of the memory step is higher "
                "than the starting price shown.");
    return std::nullopt;
}

// Configurations with the same family, screen size, chip and GPU count count as one model, so
// match offers each model once.
std::string sameModelKey(const Value& config) {
    return str(config, "family") + "|" + Fmt::i(intOf(config, "size_in")) + "|" + str(config, "chip") + "|" +
           Fmt::i(intOf(config, "gpu_cores"));
}

}  // namespace

// The tier numbers give the order that computeFilter's comparisons use.
const std::map<std::string, std::int64_t>& chipRank() {
    static const std::map<std::string, std::int64_t> ranks = {{"base", 0}, {"pro", 1}, {"max", 2}};
    return ranks;
}

std::optional<std::string> chipClass(const std::optional<std::string>& chip) {
    if (!chip || chip->empty()) return std::nullopt;
    const std::string lower = lowerASCII(*chip);
    // max is tested before pro so that names holding both words classify as max; ultra chips fall
    // into the max tier.
    if (lower.find("max") != std::string::npos || lower.find("ultra") != std::string::npos) return "max";
    if (lower.find("pro") != std::string::npos) return "pro";
    // Compiled once on first use; the search runs on the lower-cased name.
    static const Rx::Pattern baseChip(baseChipPattern);
    if (Rx::search(baseChip, lower)) return "base";
    return std::nullopt;
}

std::string priceNote(const SpecData& spec) {
    return "Sizes follow expected cost on Apple's Netherlands price per memory step (read " + spec.ladderFetched() +
           "; estimated where no two configurations differ only in memory). The ladder's step costs are the median "
           "across " +
           Fmt::i(spec.worldwideStores()) + " Apple stores, in US dollars at the ECB rates of " +
           spec.worldwideRatesDate() + ".";
}

std::string machineLabel(const Machine& machine, const Catalog& catalog, double ramGB) {
    const std::string size = Fmt::g(ramGB) + " GB";
    // A machine without a model identifier looks up the empty key, which falls through to the
    // generic label unless the catalogue has such an entry.
    auto it = catalog.modelIdentifiers.find(machine.modelID.value_or(""));
    if (it == catalog.modelIdentifiers.end()) return "Mac laptop, " + size;
    const Value& entry = it->second;
    std::string inch;
    if (const std::optional<double> inches = dbl(entry, "size_in")) {
        const std::int64_t w = whole(*inches).value_or(0);
        // A size that truncates to 0, such as 0.5, leaves out the inch part.
        if (w != 0) inch = " " + Fmt::i(w) + "-inch";
    }
    return str(entry, "family") + inch + ", " + size;
}

// Notes are appended in the order they arise. The price note and the filter note come first, the
// per-path notes next, and the rank note last.
MatchResult match(const Verdict& verdict, const Machine& machine, const Catalog& catalog) {
    MatchResult result;
    result.catalogChecked = catalog.checked;
    std::vector<std::string>& notes = result.notes;
    std::vector<Recommendation>& recs = result.recommendations;

    if (verdict.horizonYears && catalog.spec) notes.push_back(priceNote(*catalog.spec));
    const Filtered filtered = computeFilter(catalog.macos, verdict, machine);
    if (filtered.note) notes.push_back(*filtered.note);

    if (verdict.outcome == Outcome::atLimit) {
        for (const LadderStep& rung : verdict.ladder) {
            std::vector<Candidate> candidates;
            for (const Value* c : filtered.configs) {
                const std::optional<std::int64_t> r = cheapestRAM(*c, rung.ramGB);
                // A rung counts only for configurations that sell exactly that size; a
                // configuration whose smallest fitting size is larger is skipped for this rung.
                if (r && *r == rung.ramGB) candidates.push_back({c, rung.ramGB});
            }
            if (candidates.empty()) {
                notes.push_back("No current MacBook offers exactly " + Fmt::i(rung.ramGB) +
                                " GB; that rung is shown without a configuration.");
                continue;
            }
            std::stable_sort(candidates.begin(), candidates.end(), sortLess);
            // Only the best candidate per rung is kept, and the rung's buys text becomes its
            // reason.
            recs.push_back(makeRec(*candidates.front().config, rung.ramGB, rung.buys, rung.ramGB));
        }
        // No rungs means the verdict found no larger size to offer.
        if (verdict.ladder.empty())
            notes.push_back("You already have the most memory a laptop offers; more RAM is not an option.");
        // When more than three rungs found configurations, only the first three are kept, in
        // ladder order.
        if (recs.size() > 3) recs.resize(3);
    } else {
        std::int64_t need = 0;
        // A recommended size of 0 or none falls back to the installed size, truncated to whole GB.
        if (verdict.ramRecommendedGB && *verdict.ramRecommendedGB != 0)
            need = *verdict.ramRecommendedGB;
        else
            need = whole(verdict.ramInstalledGB).value_or(0);

        std::string_view mode = "same";
        if (verdict.outcome == Outcome::oversized)
            mode = "oversized";
        else if (verdict.outcome == Outcome::upgrade)
            mode = (filtered.note && !verdict.ramChange) ? "compute" : "upgrade";

        std::vector<Candidate> candidates;
        for (const Value* c : filtered.configs)
            if (const std::optional<std::int64_t> r = cheapestRAM(*c, need)) candidates.push_back({c, *r});
        std::stable_sort(candidates.begin(), candidates.end(), sortLess);

        if (candidates.empty()) {
            notes.push_back("No current MacBook configuration meets " + Fmt::i(need) + " GB with the compute asked for.");
        } else {
            // smallest is the least memory any candidate needs. When the filtered chip classes
            // only start above need, a note says the size rises because of the chip.
            std::int64_t smallest = candidates.front().ram;
            for (const Candidate& c : candidates) smallest = std::min(smallest, c.ram);
            if (verdict.ramChange && smallest > need)
                notes.push_back("The chip class you need starts at " + Fmt::i(smallest) + " GB, above the " + Fmt::i(need) +
                                " GB your memory alone needs.");
            std::set<std::string> seen;
            for (const Candidate& c : candidates) {
                // insert fails for a model already seen. Because candidates are sorted, the kept
                // entry is that model's best-ranked configuration.
                if (!seen.insert(sameModelKey(*c.config)).second) continue;
                recs.push_back(makeRec(*c.config, c.ram, why(verdict, *c.config, c.ram, mode), std::nullopt));
                if (recs.size() == 3) break;
            }
        }
    }

    if (std::optional<std::string> note = rankNote(recs)) notes.push_back(std::move(*note));
    return result;
}

}  // namespace hvl::Matcher
