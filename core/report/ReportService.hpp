#pragma once
// The one road from a readings folder to a verdict and to the report files: parse the readings,
// refuse when too many files could not be read, read the plan-ahead answers, run the verdict
// engine, match current configurations, and write report.html, verdict.txt and
// verdict-card.svg. Also the early look's evaluation. Keeps no state; any number of calls may run
// at once on different threads.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "core/engine/Engine.hpp"
#include "core/engine/Intent.hpp"
#include "core/readings/ParseResult.hpp"
#include "core/report/AppResources.hpp"
#include "core/report/Catalog.hpp"
#include "core/report/MatchResult.hpp"
#include "core/report/Provisional.hpp"
#include "core/report/ReportHTML.hpp"
#include "core/spec/Verdict.hpp"

namespace hvl {

// The result of one report run.
struct ReportOutcome {
    std::filesystem::path reportURL;            // outDir/report.html
    bool verdictWritten = false;                // a verdict was found and all three files written
    std::optional<std::string> noVerdictReason; // the reason sentence when there is no verdict
    std::optional<std::string> answer;          // the short answer (no-break spaces); with a verdict only
    std::vector<std::string> log;               // lines beginning "reco: ", in order
};

namespace ReportService {

// The result of evaluate: a verdict with the parsed readings and the matched configurations, or
// none with the parse result as far as it got and a one-sentence reason.
struct Evaluation {
    struct VerdictCase {
        ParseResult parse;
        Verdict verdict;
        MatchResult match;
        Engine::DayDemand dayDemand;  // as Engine::evaluate handed it out (empty on the simple path)
    };
    struct NoneCase {
        ParseResult parse;  // empty when parsing was not attempted
        std::string reason;
    };
    std::variant<VerdictCase, NoneCase> value;

    bool hasVerdict() const { return std::holds_alternative<VerdictCase>(value); }
    const VerdictCase* verdict() const { return std::get_if<VerdictCase>(&value); }
    const NoneCase* none() const { return std::get_if<NoneCase>(&value); }
    const ParseResult& parse() const;
};

// A report file could not be written; what() names the file and the reason.
class ReportWriteError : public std::runtime_error {
public:
    explicit ReportWriteError(const std::string& message) : std::runtime_error(message) {}
};

// Parses snapshotDir (with the lower time bound minTs; "" sets none), refuses when more than half
// of the reading files were dropped ("<n> of <m> files could not be read") or no machine was
// found ("no readable readings"), reads snapshotDir/intent.json, runs the engine (its
// InsufficientData reason, or another error's description, becomes the reason) and matches the
// catalogue's configurations. A catalogue without spec data gives "the app is missing its spec
// files". Never throws.
Evaluation evaluate(const std::string& snapshotDir, const std::string& minTs, const Catalog& catalog);
// The same with the answers already read (IntentFile::load of snapshotDir), so that a caller that
// also logs them reads the file once.
Evaluation evaluate(const std::string& snapshotDir, const std::string& minTs, const Catalog& catalog,
                    const Intent& intent);

// Loads the catalogue, spec files and stylesheet from `resources`, evaluates snapshotDir and
// writes into outDir (created with its parents): with a verdict report.html, verdict.txt and
// verdict-card.svg, in this order; without one only the no-verdict report.html, leaving earlier
// verdict.txt and verdict-card.svg as they were. Every file is written atomically. With hint
// terminal the page does not count dropped files. storeRegion/storeLanguage localise the store
// links. Throws the loading error unchanged (ResourceError, CatalogError, SpecError),
// std::filesystem::filesystem_error when outDir cannot be created, and ReportWriteError when a
// file cannot be written; files written before the failing one stay.
ReportOutcome generate(const std::string& snapshotDir, const std::string& outDir, const AppResources& resources,
                       const std::string& minTs, ReportHTML::ShareHint hint, bool sample,
                       const std::optional<std::string>& storeRegion,
                       const std::optional<std::string>& storeLanguage);

// The early look over the readings gathered so far. `readings` is the caller's current count, used
// only when loadCatalog fails (then the result is ProvisionalResult::couldNotCheck). Never throws.
ProvisionalResult provisionalResult(std::int64_t readings, const std::string& snapshotDir,
                                    const std::function<Catalog()>& loadCatalog);

struct ProvisionalWithDropped {
    ProvisionalResult result;  // its own dropped field stays 0
    std::int64_t dropped = 0;  // reading files the parser dropped
};
// Runs evaluate with no time bound and condenses the outcome; without a verdict the installed
// size is the machine's figure snapped to the spec's installed sizes.
ProvisionalWithDropped provisional(const std::string& snapshotDir, const Catalog& catalog);

// ---- The log builders (exposed for tests) ---------------------------------------------------

// "reco: <n> readings parsed from <m> files; dropped <k> (none)" or "... (<count> x <reason>, ...)"
// with the reasons in text order, then up to 20 "reco:   dropped <file>: <reason>" lines and
// "reco:   ... and <n> more dropped files".
std::vector<std::string> dropLog(const ParseResult& parse);
// "reco: your answers: ..." when the answers differ from the defaults, then one
// "reco:   ignored answer <field>: <why>" line per ignored answer.
std::vector<std::string> intentLog(const Intent& intent);

}  // namespace ReportService
}  // namespace hvl
