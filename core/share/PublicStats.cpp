/*
 * Turns a finished evaluation into the anonymous statistics message, and supplies the consent text
 * and help rows shown beside it. prepare runs the report evaluation over a readings folder and
 * hands the verdict and machine to build. build writes one JSON line from the band functions, each
 * of which maps a number to a fixed label. The consent text and help rows are function-local
 * statics built on first call.
 */
#include "core/share/PublicStats.hpp"

#include "core/readings/Rx.hpp"
#include "core/report/PayloadError.hpp"
#include "core/report/ReportService.hpp"
#include "core/spec/Fmt.hpp"
#include "core/spec/Outcome.hpp"

namespace hvl::PublicStats {

const std::string& checkbox() {
    static const std::string text =
        "Add my numbers to public statistics. Your contribution itself is never sold, never joined with anything "
        "else and never used for training. Only the published totals are open data under CC BY 4.0. They are added "
        "to counters, not stored as a row, and cannot be deleted individually because they are not linked to you. A "
        "group is shown from 10 contributions and split from 50. Contributions cannot be verified and anyone could "
        "inflate them, so the figures are indicative. During the first 30 days the operator's backups could in "
        "theory isolate a single contribution; after that it cannot be singled out or withdrawn.";
    return text;
}

const std::vector<FieldHelp>& fieldHelp() {
    static const std::vector<FieldHelp> rows{
        {"v", "version of this message format"},
        {"platform, class",
         "macos or windows, and a laptop class such as mbp-m-pro (MacBook Pro, M-series Pro chip); never the exact "
         "model"},
        {"ram_tier", "installed memory rounded up to 8, 16, 24, 32 or 48+ GB"},
        {"verdict", "RIGHT_SIZED, OVERSIZED, UPGRADE or AT_LIMIT"},
        {"pressure_band", "share of captures at the worst memory pressure: none, lt5, 5_10, 10_25 or gte25 (percent)"},
        {"swap_band", "busy-hour swap in GB: lt1, 1_4, 4_8, gte8, or na when not measured"},
        {"gpu_band, cpu_band",
         "share of captures with the graphics chip or processor saturated: lt5, 5_20, 20_50, gte50 (percent), or na"},
    };
    return rows;
}

StatsMessage prepare(const std::filesystem::path& snapshotDir, const Catalog& catalog) {
    const auto evaluation = ReportService::evaluate(snapshotDir.string(), "", catalog);
    // An evaluation without a verdict becomes a PayloadError carrying the evaluation's reason.
    if (const auto* none = evaluation.none()) throw PayloadError("no verdict yet (" + none->reason + ")");
    const auto* v = evaluation.verdict();
    // Missing machine readings give a default Machine rather than an error, so the class comes
    // from whatever machineClass makes of it.
    return build(v->verdict, v->parse.machine.value_or(Machine{}), catalog);
}

StatsMessage build(const Verdict& verdict, const Machine& machine, const Catalog& catalog) {
    const std::string word = verdict.outcome == Outcome::atLimit ? "AT_LIMIT" : outcome::raw(verdict.outcome);
    const Stats& st = verdict.stats;
    StatsMessage m;
    // Keys follow the fixed order of the help rows, platform is the literal macos, and every
    // string value goes through Fmt::jsonString; unmeasured swap is passed as absent, giving na.
    m.text = "{\"v\":" + Fmt::i(version) + ",\"platform\":\"macos\",\"class\":" +
             Fmt::jsonString(machineClass(machine, catalog)) +
             ",\"ram_tier\":" + Fmt::jsonString(ramTier(verdict.ramInstalledGB)) +
             ",\"verdict\":" + Fmt::jsonString(word) +
             ",\"pressure_band\":" + Fmt::jsonString(pressureBand(st.redShare)) +
             ",\"swap_band\":" + Fmt::jsonString(swapBand(st.swapMeasured ? std::optional<double>(st.swapP95GB) : std::nullopt)) +
             ",\"gpu_band\":" + Fmt::jsonString(shareBand(verdict.compute.gpuShare)) +
             ",\"cpu_band\":" + Fmt::jsonString(shareBand(verdict.compute.cpuShare)) + "}\n";
    // bytes holds the same text as a byte vector, which becomes the request body.
    m.bytes.assign(m.text.begin(), m.text.end());
    return m;
}

// Lower bounds are inclusive: 0.05 gives 5_10 and 0.25 gives gte25, while zero or a negative share
// gives none.
std::string pressureBand(double redShare) {
    if (redShare <= 0) return "none";
    if (redShare < 0.05) return "lt5";
    if (redShare < 0.10) return "5_10";
    if (redShare < 0.25) return "10_25";
    return "gte25";
}

// Example: 3.9 GB gives 1_4, and exactly 4 gives 4_8.
std::string swapBand(std::optional<double> swapGB) {
    if (!swapGB) return "na";
    if (*swapGB < 1) return "lt1";
    if (*swapGB < 4) return "1_4";
    if (*swapGB < 8) return "4_8";
    return "gte8";
}

std::string shareBand(std::optional<double> share) {
    if (!share) return "na";
    if (*share < 0.05) return "lt5";
    if (*share < 0.2) return "5_20";
    if (*share < 0.5) return "20_50";
    return "gte50";
}

// Upper bounds are inclusive: 16 GB gives 16, 16.5 gives 24, and anything over 32 gives 48+.
std::string ramTier(double ramGB) {
    if (ramGB <= 8) return "8";
    if (ramGB <= 16) return "16";
    if (ramGB <= 24) return "24";
    if (ramGB <= 32) return "32";
    return "48+";
}

// A machine is classed only when its chip text has "Apple M" and a digit and the catalog maps its
// model identifier to the MacBook Air or MacBook Pro family; otherwise it is mac-other. Max or
// Ultra is tested before Pro, so "Apple M3 Max" gives mbp-max, whichever of the two families.
std::string machineClass(const Machine& machine, const Catalog& catalog) {
    static const Rx::Pattern appleM(R"(\bApple M\d)");
    static const Rx::Pattern maxUltra(R"(\b(Max|Ultra)\b)");
    static const Rx::Pattern pro(R"(\bPro\b)");

    std::optional<std::string> family;
    if (machine.modelID) {
        if (auto it = catalog.modelIdentifiers.find(*machine.modelID); it != catalog.modelIdentifiers.end())
            family = json::getString(it->second, "family");
    }
    const std::string chip = machine.chip.value_or("");
    if (!Rx::search(appleM, chip)) return "mac-other";
    if (!family || (*family != "MacBook Air" && *family != "MacBook Pro")) return "mac-other";
    if (Rx::search(maxUltra, chip)) return "mbp-max";
    if (Rx::search(pro, chip)) return "mbp-m-pro";
    return *family == "MacBook Air" ? "mba-m-base" : "mbp-m-base";
}

}  // namespace hvl::PublicStats
