// The verdict's headline and summary on both paths.
#include "core/engine/Words.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/engine/EngineDetailed.hpp"
#include "core/spec/Compute.hpp"
#include "core/spec/Fmt.hpp"
#include "core/spec/T.hpp"

namespace hvl::Words {

namespace {

// Two sizes closer than a billionth of a GB count as equal, so a float-noise gap such as 16
// against 16.0000000001 is not a different size.
constexpr double kSizeSlack = 0.000000001;
// memoryNote's own limits (not method constants).
constexpr double kNoteNongreenShare = 0.1;
// memoryNote leaves out busy-hour swap below half a GB.
constexpr double kNoteSwapGB = 0.5;


// Whole-number and one-decimal text, as every share and GB figure in the sentences uses.
std::string f0(double x) { return Fmt::f(x, 0); }
std::string f1(double x) { return Fmt::f(x, 1); }

// The installed size in a sentence: C "%g" followed by " GB".
std::string have(double installed) { return Fmt::g(installed) + " GB"; }

// When both chips were saturated the graphics chip is named.
std::string chipName(const Compute& compute) { return compute.gpuSaturated ? "graphics chip" : "processor"; }

// False when there is no recommendation, so both sentence builders then use the right-sized
// wording.
bool differsFromInstalled(const std::optional<std::int64_t>& rec, double installed) {
    return rec && std::fabs(static_cast<double>(*rec) - installed) > kSizeSlack;
}

}  // namespace

std::string rangePhrase(const Range& range) {
    if (range.first == range.second) return "About " + Fmt::i(range.first) + " GB";
    return "Between " + Fmt::i(range.first) + " and " + Fmt::i(range.second) + " GB";
}

// Picks the first threshold crossed, red share before yellow-or-red share; when neither is reached
// the sentence gives the yellow-or-red share and the busy-hour swap together. Shares are
// fractions: 0.237 prints "24%".
std::string triggerPhrase(double redShare, double nongreenShare, double swapP95) {
    if (redShare >= T::upgradeRedShare)
        return "Memory pressure reached red in " + f0(redShare * 100) + "% of readings.";
    if (nongreenShare >= T::upgradeNongreenShare)
        return "Memory pressure was yellow or red in " + f0(nongreenShare * 100) + "% of readings.";
    return "Memory pressure was yellow or red in " + f0(nongreenShare * 100) + "% of readings and " + f1(swapP95) +
           " GB was swapped to disk at busy hours.";
}

std::string memoryNote(double redShare, double swapP95, double nongreenShare, bool swapMeasured) {
    std::string out;
    auto add = [&](const std::string& piece) {
        if (!out.empty()) out += " and ";
        out += piece;
    };
    if (redShare > 0) add("memory pressure red in " + f0(std::max(1.0, redShare * 100)) + "% of readings");
    if (nongreenShare >= kNoteNongreenShare)
        add("memory pressure yellow or red in " + f0(nongreenShare * 100) + "% of readings");
    if (swapP95 >= kNoteSwapGB) add(f1(swapP95) + " GB swapped to disk at busy hours");
    // The note goes inside parentheses in a sentence, so when no reason qualifies it still returns
    // one of two fixed texts, chosen by whether swap was measured.
    if (!out.empty()) return out;
    return swapMeasured ? "memory was not fully clean" : "swap use was not captured";
}

// Builds the shared pieces once, then switches on the outcome; rightSized breaks out to the
// keep-or-replace wording at the end.
Sentences words(Outcome outcome, double installed, std::optional<std::int64_t> rec, bool ramChange, double demand,
                const Compute& compute, double redShare, double nongreenShare, double swapP95, bool topTier,
                bool memoryClean, double usedP95, bool swapMeasured, double swapP50,
                const std::optional<Range>& rangeGB) {
    const std::string h = have(installed);
    const std::string r = Fmt::i(rec.value_or(0));
    const std::string chip = chipName(compute);
    // Example: usedP95 14.23 and swapP95 2.0 give " (14.2 GB in use plus 2.0 GB swapped to disk)";
    // empty when swap was not measured.
    const std::string demandDetail =
        swapMeasured ? " (" + f1(usedP95) + " GB in use plus " + f1(swapP95) + " GB swapped to disk)" : "";
    const std::string note = memoryNote(redShare, swapP95, nongreenShare, swapMeasured);

    switch (outcome) {
        case Outcome::upgrade: {
            // The extra sentence names one saturated chip at most, the graphics chip before the
            // processor.
            if (ramChange) {
                std::string also;
                if (compute.gpuSaturated)
                    also = " The graphics chip was also saturated, so look at a higher GPU class too.";
                else if (compute.cpuSaturated)
                    also = " The processor was also saturated, so look at a higher CPU class too.";
                return {"Upgrade to " + r + " GB",
                        triggerPhrase(redShare, nongreenShare, swapP95) + " Your measured demand is about " +
                            f0(demand) + " GB" + demandDetail + " against " + h + " installed." + also};
            }
            // No RAM change means the chip is the limit; memoryClean decides whether the summary
            // also carries the memory note.
            if (memoryClean)
                return {"Memory is fine: the " + chip + " is the limit",
                        "Your " + h + " kept up, but the " + chip +
                            " was saturated for a large share of the readings. A higher chip class is the upgrade "
                            "that would show."};
            return {"The " + chip + " is the main limit",
                    "The " + chip + " was saturated for a large share of the readings. Memory was not clean either (" +
                        note + "), but it was not short enough to ask for more than your " + h +
                        ". A higher chip class is the upgrade that would show."};
        }
        case Outcome::oversized:
            return {"More memory than you use: " + r + " GB would have done",
                    "At your busiest hours you used about " + f0(demand) +
                        " GB and memory never ran short. Next time you could buy " + r + " GB instead of " + h + "."};
        case Outcome::atLimit: {
            if (topTier)
                return {"At the limit of what a laptop offers",
                        triggerPhrase(redShare, nongreenShare, swapP95) + " Your measured demand is about " +
                            f0(demand) + " GB" + demandDetail + " against " + h +
                            " installed, the most memory laptops come with, so more RAM is not an option. What is "
                            "left is a desktop such as a Mac Studio, or moving the heaviest workload off the "
                            "laptop."};
            // The swap-based lead with the median swap is used only when red stayed under
            // T::atLimitRedShare and swap was measured; otherwise the red share is reported, even
            // when it is small.
            const std::string lead =
                (redShare < T::atLimitRedShare && swapMeasured)
                    ? "Memory pressure was yellow or red in " + f0(nongreenShare * 100) + "% of readings, with " +
                          f1(swapP50) + " GB swapped to disk in the typical reading."
                    : "Memory pressure sat at its worst level in " + f0(redShare * 100) + "% of readings.";
            // With a range the headline becomes the range phrase and both ends are repeated in the
            // summary; without one the headline says the need cannot be judged.
            if (rangeGB) {
                const std::string lo = Fmt::i(rangeGB->first), hi = Fmt::i(rangeGB->second);
                return {rangePhrase(*rangeGB),
                        lead +
                            " When a machine runs out of RAM the measured numbers flatten at the ceiling, so the "
                            "demand we can see (about " +
                            f0(demand) + " GB) is a floor, not your real need. We put your need between " + lo +
                            " and " + hi + " GB: " + lo + " GB if the machine was only just pinned, " + hi +
                            " GB if it was holding a lot back. Here are your options and what each step buys."};
            }
            return {"Too close to the limit to judge",
                    lead +
                        " When a machine runs out of RAM the measured numbers flatten at the ceiling, so how much "
                        "you really need is unknown. Here are your options and what each step buys."};
        }
        case Outcome::rightSized:
            break;
    }

    // memoryClean chooses between the plain opening and the one carrying the memory note.
    const std::string clean = memoryClean
                                  ? std::string("Memory stayed comfortable nearly all the time")
                                  : "Memory was not short enough to ask for more, but it was not clean either (" +
                                        note + ")";
    // Example: 18 GB installed and 24 recommended give "Keep your 18 GB; when you buy, 24 GB";
    // have uses "%g", so 18.0 prints "18".
    if (differsFromInstalled(rec, installed))
        return {"Keep your " + h + "; when you buy, " + r + " GB",
                clean + " and nothing was short on compute. " + h +
                    " is not a size you can buy today: keep using it; when you buy, " + r + " GB."};
    return {"Right-sized: " + h + " fits how you work",
            clean + " and nothing was short on compute. Replace like for like or better; there is no measured reason "
                    "to pay for more."};
}

// Follows the same outcome split as words, but the numbers come from Rich: demand, need with a
// peak, GPU floor, spread and scenarios.
Sentences wordsRich(Outcome outcome, double installed, std::optional<std::int64_t> rec, bool ramChange,
                    const std::optional<Range>& range, const Engine::Rich& rich, const Compute& compute,
                    double redShare, double nongreenShare, double swapP95, bool memoryClean, bool topTier) {
    const std::string h = have(installed);
    const std::string r = Fmt::i(rec.value_or(0));
    const std::string chip = chipName(compute);
    // The free share is T::headroomFraction in percent: a fraction of 0.2 gives "20%".
    const std::string free = f0(T::headroomFraction * 100) + "%";

    std::string peakPart;
    // Added only when a peak exists and adds a positive amount.
    if (rich.stats.peakAddGB > 0 && rich.peak)
        peakPart = ", and about " + f0(rich.need) + " GB counting " + rich.peak->label + " (" +
                   f0(rich.stats.peakAddGB) + " GB)";
    const std::string busy = "On your busy days your work needs about " + f0(rich.demand) + " GB" + peakPart + ".";

    // Empty when there is no GPU floor; the upgrade summary adds it only when that floor set the
    // size, while the range and right-sized summaries always add it.
    const std::string gpuPart = rich.floor > 0 ? " A local model of about " + f0(rich.floor) + " GB must fit in " +
                                                     f0(rich.gpuShare * 100) +
                                                     "% of RAM, the share of GPU memory macOS lets the GPU use by "
                                                     "default."
                                               : "";

    std::string spreadPart;
    // Left out at the limit, where the need is already a range, and when both ends are equal.
    if (outcome != Outcome::atLimit && rich.spread.first != rich.spread.second)
        spreadPart = " Depending on how busy a month your readings stood for, anything from " +
                     Fmt::i(rich.spread.first) + " to " + Fmt::i(rich.spread.second) + " GB is defensible.";

    std::string growsPart;
    // Only the first "grows" scenario is looked at; the loop breaks after it whether or not it
    // gave text. Example: recommendation 32 and an unchosen grows size of 48 give " If your usage
    // grows, 48 GB is the size."
    for (const Scenario& s : rich.scenarios) {
        if (s.id != "grows") continue;
        if (!s.chosen && rec && *rec != 0 && s.gb != *rec)
            growsPart = " If your usage grows, " + Fmt::i(s.gb) + " GB is the size.";
        break;
    }

    // fitsToday selects between the sentence saying the headroom holds and the one saying it falls
    // short with no sign of shortage.
    const std::string fitLine =
        rich.stats.fitsToday
            ? h + " keeps about " + free + " of RAM free at that level."
            : h + " is under the " + free +
                  "-free line on your busiest days, but your Mac showed no sign of running short, so nothing asks "
                  "for more.";

    switch (outcome) {
        case Outcome::upgrade: {
            if (ramChange) {
                // The trigger phrase is used only when a pressure threshold was crossed; otherwise
                // the upgrade rests on headroom alone.
                const std::string lead =
                    (redShare >= T::upgradeRedShare || nongreenShare >= T::upgradeNongreenShare)
                        ? triggerPhrase(redShare, nongreenShare, swapP95)
                        : "Your " + h + " does not leave " + free + " free on your busier days.";
                return {"Upgrade to " + r + " GB",
                        lead + " " + busy + " " + r + " GB is the smallest size that keeps about " + free + " free." +
                            (rich.stats.gpuFloorBinding ? gpuPart : std::string()) + spreadPart + growsPart};
            }
            return {memoryClean ? "Memory is fine: the " + chip + " is the limit" : "The " + chip + " is the main limit",
                    "The " + chip + " was saturated for a large share of the readings. " + busy +
                        " A higher chip class is the upgrade that would show."};
        }
        case Outcome::oversized:
            return {"More memory than you use: " + r + " GB would have done",
                    busy + " " + r + " GB keeps about " + free + " free at that level, and you have " + h +
                        ". Next time you could buy " + r + " GB." + spreadPart + growsPart};
        case Outcome::atLimit: {
            // This branch also catches a missing range, so the branch below can dereference range.
            if (topTier || !range)
                return {"At the limit of what a laptop offers",
                        triggerPhrase(redShare, nongreenShare, swapP95) + " " + busy + " Your " + h +
                            " is the most memory laptops come with, so more RAM is not an option. What is left is a "
                            "desktop such as a Mac Studio, or moving the heaviest workload off the laptop."};
            const std::string lead =
                redShare >= T::atLimitRedShare
                    ? "Memory pressure sat at its worst level in " + f0(redShare * 100) + "% of readings."
                    : "Memory pressure was yellow or red in " + f0(nongreenShare * 100) +
                          "% of readings, with heavy swap.";
            const std::string lo = Fmt::i(range->first), hi = Fmt::i(range->second);
            return {rangePhrase(*range),
                    lead +
                        " When a machine runs out of RAM the visible numbers flatten at the ceiling, so the counters "
                        "give a floor of about " +
                        f0(rich.demand) + " GB, not your real need. We put your need between " + lo + " and " + hi +
                        " GB: " + lo + " GB if the machine was only just pinned, " + hi +
                        " GB if it was holding a lot back." + gpuPart +
                        " Here are your options and what each step buys."};
        }
        case Outcome::rightSized:
            break;
    }

    // Same keep-and-buy rule as words: a recommendation different from the installed size.
    if (differsFromInstalled(rec, installed))
        return {"Keep your " + h + "; when you buy, " + r + " GB",
                busy + " " + fitLine + " " + h + " is not a size you can buy today. Keep using it; when you buy, " +
                    r + " GB keeps about " + free + " of RAM free at that level." + gpuPart + spreadPart +
                    growsPart};
    return {"Right-sized: " + h + " fits how you work", busy + " " + fitLine + gpuPart + spreadPart + growsPart};
}

}  // namespace hvl::Words
