/*
 * Turns a readings folder into an Evaluation, and from that into the report files and "reco: " log
 * lines. Both evaluate overloads go through evaluateWith. It parses the folder, applies the
 * dropped-share and machine checks, and runs the engine and the matcher. After parsing, it turns
 * InsufficientData and any other std::exception into a NoneCase that keeps the parse it reached.
 * generate loads the resources and the answers first, then evaluates. It writes either the
 * no-verdict page alone or the three verdict files in one batch. provisional and provisionalResult
 * reuse evaluate for the early look, and no function keeps state between calls.
 */
#include "core/report/ReportService.hpp"

#include <charconv>
#include <exception>

#include "core/base/AtomicFile.hpp"
#include "core/base/Text.hpp"
#include "core/engine/Engine.hpp"
#include "core/engine/IntentFile.hpp"
#include "core/readings/Parse.hpp"
#include "core/report/Card.hpp"
#include "core/report/Matcher.hpp"
#include "core/report/Render.hpp"
#include "core/spec/Fmt.hpp"

namespace hvl::ReportService {

namespace fs = std::filesystem;

namespace {


// Moves the parse into the no-verdict case, so callers can still log what was read alongside the
// reason sentence.
Evaluation none(ParseResult parse, std::string reason) {
    return Evaluation{Evaluation::NoneCase{std::move(parse), std::move(reason)}};
}

// Used for the single no-verdict page; a false return from files::writeAtomic becomes
// ReportWriteError with the error text that call filled in.
void write(const fs::path& path, const std::string& text) {
    std::string error;
    if (!files::writeAtomic(path, text, 0644, &error)) throw ReportWriteError(error);
}

}  // namespace

// Both alternatives carry a ParseResult: the verdict case's when present, otherwise the none case,
// the only other alternative.
const ParseResult& Evaluation::parse() const {
    if (const VerdictCase* v = verdict()) return v->parse;
    return std::get<NoneCase>(value).parse;
}

namespace {

// evaluate, with the answers read inside (intent absent) or given.
Evaluation evaluateWith(const std::string& snapshotDir, const std::string& minTs, const Catalog& catalog,
                        const Intent* given) {
    // Checked before parsing, so this reason always comes with a default-constructed ParseResult.
    if (!catalog.spec) return none(ParseResult{}, "the app is missing its spec files");
    const SpecData& spec = *catalog.spec;
    // Parsing sits outside the try, so only failures after it are turned into a reason.
    ParseResult parse = Parse::parseMacOS(snapshotDir, minTs, spec);
    try {
        const std::int64_t droppedTotal = parse.droppedTotal();
        // The filesSeen > 0 guard avoids a division by zero; an empty folder falls through to the
        // machine check. Example: 6 dropped of 10 seen gives 0.6, compared against
        // maxDroppedShare.
        if (parse.filesSeen > 0 && double(droppedTotal) / double(parse.filesSeen) > maxDroppedShare)
            throw InsufficientData(Fmt::i(droppedTotal) + " of " + Fmt::i(parse.filesSeen) + " files could not be read");
        // The engine and the matcher both dereference parse.machine, so its absence must stop the
        // run here.
        if (!parse.machine) throw InsufficientData("no readable readings");
        std::optional<Intent> loaded;
        // Filled only when no answers were passed in; otherwise it stays empty and is never
        // dereferenced.
        if (!given) loaded = IntentFile::load(snapshotDir, spec);
        const Intent& intent = given ? *given : *loaded;
        // Filled by Engine::evaluate through its last parameter and kept in the verdict case for
        // the page.
        Engine::DayDemand dayDemand;
        Verdict verdict = Engine::evaluate(parse.captures, *parse.machine, intent, std::nullopt, spec, dayDemand);
        MatchResult match = Matcher::match(verdict, *parse.machine, catalog);
        return Evaluation{Evaluation::VerdictCase{std::move(parse), std::move(verdict), std::move(match),
                                                  std::move(dayDemand)}};
    } catch (const InsufficientData& e) {
        // InsufficientData already holds a ready reason sentence; any other std::exception
        // contributes its what() text instead.
        return none(std::move(parse), e.reason);
    } catch (const std::exception& e) {
        return none(std::move(parse), e.what());
    }
}

}  // namespace

// nullptr makes evaluateWith read intent.json from snapshotDir itself.
Evaluation evaluate(const std::string& snapshotDir, const std::string& minTs, const Catalog& catalog) {
    return evaluateWith(snapshotDir, minTs, catalog, nullptr);
}

// The caller's answers are used by address, only for the duration of the call.
Evaluation evaluate(const std::string& snapshotDir, const std::string& minTs, const Catalog& catalog,
                    const Intent& intent) {
    return evaluateWith(snapshotDir, minTs, catalog, &intent);
}

// Builds one summary line, then up to 20 per-file lines, then a count of the rest. Example: 25
// dropped files give 1 + 20 + 1 lines, the last reading "... and 5 more dropped files".
std::vector<std::string> dropLog(const ParseResult& parse) {
    std::vector<std::string> out;
    std::string tail;
    if (parse.dropped.empty()) {
        tail = " (none)";
    } else {
        // The map walks its reasons in byte order of their text.
        tail = " (";
        bool first = true;
        for (const auto& [reason, count] : parse.dropped) {
            if (!first) tail += ", ";
            first = false;
            // Each entry reads "<count> x <reason>", joined by ", " inside the parentheses.
            tail += Fmt::i(count) + " x " + reason;
        }
        tail += ")";
    }
    out.push_back("reco: " + Fmt::i(static_cast<std::int64_t>(parse.captures.size())) + " readings parsed from " +
                  Fmt::i(parse.filesSeen) + " files; dropped " + Fmt::i(parse.droppedTotal()) + tail);
    // Caps the listed files at 20, so a large folder cannot flood the log.
    const std::size_t shown = std::min<std::size_t>(parse.droppedFiles.size(), 20);
    for (std::size_t i = 0; i < shown; ++i)
        out.push_back("reco:   dropped " + text::oneLine(parse.droppedFiles[i].name) + ": " +
                      parse.droppedFiles[i].reason);
    if (parse.droppedFiles.size() > 20)
        out.push_back("reco:   ... and " + Fmt::i(static_cast<std::int64_t>(parse.droppedFiles.size() - 20)) +
                      " more dropped files");
    return out;
}

std::vector<std::string> intentLog(const Intent& intent) {
    std::vector<std::string> out;
    // The summary line appears only when something differs from the defaults: no peaks, no ignored
    // notes, weeks "typical" and 5 years. Ignored notes get their own lines either way.
    if (!intent.peaks.empty() || !intent.ignored.empty() || intent.typical != "typical" || intent.years != 5) {
        std::string plans;
        for (const Peak& p : intent.peaks) {
            if (!plans.empty()) plans += ", ";
            plans += text::oneLine(p.label);
        }
        // With ignored notes but no peaks, the summary line still shows and reads "nothing extra
        // planned".
        if (intent.peaks.empty()) plans = "nothing extra planned";
        out.push_back("reco: your answers: " + Fmt::i(intent.years) + " years, weeks " + text::oneLine(intent.typical) +
                      ", " + plans);
    }
    for (const IgnoredNote& n : intent.ignored)
        out.push_back("reco:   ignored answer " + text::oneLine(n.field) + ": " + text::oneLine(n.why));
    return out;
}

ReportOutcome generate(const std::string& snapshotDir, const std::string& outDir, const AppResources& resources,
                       const std::string& minTs, ReportHTML::ShareHint hint, bool sample,
                       const std::optional<std::string>& storeRegion,
                       const std::optional<std::string>& storeLanguage) {
    // Everything is loaded before anything is written.
    const Catalog catalog = resources.loadCatalog();
    const std::string css = resources.loadCSS();
    // Created only after the catalogue and stylesheet have loaded, so a loading failure creates
    // nothing; directories that already exist are accepted.
    fs::create_directories(outDir);

    ReportOutcome out;
    out.reportURL = fs::path(outDir) / "report.html";
    // The answers file is read once, for the log and for the engine.
    const Intent intent = IntentFile::load(snapshotDir, *catalog.spec);
    // The answer lines come first in the log, the drop lines after them.
    out.log = intentLog(intent);

    const Evaluation evaluation = evaluate(snapshotDir, minTs, catalog, intent);
    const std::vector<std::string> drops = dropLog(evaluation.parse());

    // Only report.html is rewritten here, so verdict.txt and verdict-card.svg from an earlier run
    // remain. The page is written before the log is completed, so a write failure throws and no
    // outcome is returned.
    if (const Evaluation::NoneCase* none = evaluation.none()) {
        write(out.reportURL, ReportHTML::renderUnavailable(none->reason, css, sample));
        out.log.insert(out.log.end(), drops.begin(), drops.end());
        out.log.push_back("reco: NO VERDICT: " + text::oneLine(none->reason));
        out.verdictWritten = false;
        // Holds the unflattened reason, while the log line above passes it through text::oneLine.
        out.noVerdictReason = none->reason;
        return out;
    }

    const Evaluation::VerdictCase& ok = *evaluation.verdict();
    const Machine& machine = *ok.parse.machine;
    // Only the app hint shows the dropped count on the page; every other hint passes 0.
    const std::int64_t dropped = hint == ReportHTML::ShareHint::app ? ok.parse.droppedTotal() : 0;
    const std::string page = ReportHTML::render(ok.verdict, machine, ok.match, catalog, ok.parse.captures, css, sample,
                                                hint, storeRegion, storeLanguage, dropped, &ok.dayDemand);
    const std::string txt = Render::renderTxt(ok.verdict, machine, catalog, sample);
    const std::string card = Card::svg(Card::text(ok.verdict, machine, catalog, sample));
    // In this order, the folder flushed once after the three.
    std::string error;
    // A false return carries the error text into ReportWriteError, and files already written stay
    // as they are.
    if (!files::writeAtomicAll({{out.reportURL, page},
                                {fs::path(outDir + "/verdict.txt"), txt},
                                {fs::path(outDir + "/verdict-card.svg"), card}},
                               0644, &error))
        throw ReportWriteError(error);

    // Set only on the verdict path, so it stays empty with no verdict.
    out.answer = Fmt::nb(Render::shortAnswerRaw(ok.verdict));
    out.log.insert(out.log.end(), drops.begin(), drops.end());
    // The closing line reads "reco: verdict <outcome> (<confidence> confidence), <n>
    // recommendation(s)".
    out.log.push_back("reco: verdict " + outcome::raw(ok.verdict.outcome) + " (" +
                          confidence::raw(ok.verdict.confidence) + " confidence), " +
                          Fmt::i(static_cast<std::int64_t>(ok.match.recommendations.size())) + " recommendation(s)");
    out.verdictWritten = true;
    return out;
}

// An empty minTs means no time bound. With a verdict, the machine's raw ramGB and the verdict go
// to Provisional::make. Without one, ramGB is snapped to the spec's installed sizes, only when the
// machine, ramGB and spec all exist, and no verdict is passed.
ProvisionalWithDropped provisional(const std::string& snapshotDir, const Catalog& catalog) {
    const Evaluation evaluation = evaluate(snapshotDir, "", catalog);
    const ParseResult& parse = evaluation.parse();
    ProvisionalResult result;
    if (const Evaluation::VerdictCase* ok = evaluation.verdict()) {
        result = Provisional::make(parse.captures, parse.machine ? parse.machine->ramGB : std::nullopt, ok->verdict);
    } else {
        std::optional<double> installed;
        if (parse.machine && parse.machine->ramGB && catalog.spec)
            installed = Engine::snapInstalled(*parse.machine->ramGB, catalog.spec->installedSizes());
        result = Provisional::make(parse.captures, installed, std::nullopt);
    }
    return {result, parse.droppedTotal()};
}

ProvisionalResult provisionalResult(std::int64_t readings, const std::string& snapshotDir,
                                    const std::function<Catalog()>& loadCatalog) {
    // Optional, so the catalogue can be assigned inside the try and used after it.
    std::optional<Catalog> catalog;
    try {
        catalog = loadCatalog();
    } catch (...) {
        // The reason is not shown: the early look only says it could not check.
        return ProvisionalResult::couldNotCheck(readings);
    }
    const ProvisionalWithDropped p = provisional(snapshotDir, *catalog);
    // The dropped count travels separately from provisional and is merged into the result only
    // here.
    return p.result.withDropped(p.dropped);
}

}  // namespace hvl::ReportService
