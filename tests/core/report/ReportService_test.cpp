// The report service end to end: generated readings folders in, report files and log out; the
// no-verdict road, atomic writes, the resources and the early look over a running measurement.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/report/AppResources.hpp"
#include "core/report/ReportHTML.hpp"
#include "core/report/ReportService.hpp"
#include "core/spec/Fmt.hpp"
#include "core/spec/SHA256Hex.hpp"
#include "support/TestSupport.hpp"
#include "tools/fixtures/FixtureGen.hpp"

namespace hvl {
namespace {

namespace fs = std::filesystem;
using hvltest::readFile;
using hvltest::TempDir;
using hvltest::writeFile;
using Hint = ReportHTML::ShareHint;
using Lines = std::vector<std::string>;

// Resources read from the source tree, not from a bundle.
AppResources sourceResources() { return AppResources::repo(hvltest::sourceDir()); }

fixtures::Summary makeReadings(const fs::path& dir, fixtures::Options o) { return fixtures::write(dir, o); }

// Fourteen days unless told otherwise; the counts below imply 48 readings a day, for example 672
// for fourteen days.
fixtures::Options opts(fixtures::Profile p, int days = 14) {
    fixtures::Options o;
    o.profile = p;
    o.days = days;
    return o;
}

// Every report run here goes through this, so the defaults are the terminal hint, no sample mark
// and no region or language.
ReportOutcome generate(const fs::path& readings, const fs::path& out, Hint hint = Hint::terminal,
                       bool sample = false) {
    return ReportService::generate(readings.string(), out.string(), sourceResources(), "", hint, sample, std::nullopt,
                                   std::nullopt);
}

// rfind from position 0 can only match at the start, so this tests a prefix without scanning the
// rest.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Sorted, so the result compares equal to kReportFiles whatever order the directory gives.
std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Kept in sorted order to match filesIn.
const Lines kReportFiles = {"report.html", "verdict-card.svg", "verdict.txt"};

// ---- Verdict road ------------------------------------------------------------------------------

TEST(ReportService, EveryOutcomeWritesTheThreeFilesFromAGeneratedFolder) {
    struct Case {
        const char* name;
        fixtures::Options options;
        const char* outcome;
    };
    fixtures::Options simpleCalm = opts(fixtures::Profile::calm);
    // detailed=false takes the simple path that the first case names.
    simpleCalm.detailed = false;
    fixtures::Options bigOversized = opts(fixtures::Profile::oversized);
    bigOversized.ramGB = 64;
    const Case cases[] = {
        {"calm, simple path", simpleCalm, "RIGHT_SIZED"},
        {"busy", opts(fixtures::Profile::busy), "UPGRADE"},
        {"oversized 64 GB", bigOversized, "OVERSIZED"},
        {"pinned", opts(fixtures::Profile::pinned), "AT_LIMIT_CANNOT_JUDGE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        makeReadings(tmp / "data", c.options);
        // The output folder sits inside the readings folder and does not exist yet, so the service
        // must create it and its parents.
        const fs::path out = tmp / "data" / "report";  // created with its parents
        const ReportOutcome r = generate(tmp / "data", out);

        ASSERT_TRUE(r.verdictWritten);
        EXPECT_FALSE(r.noVerdictReason);
        ASSERT_TRUE(r.answer);
        EXPECT_EQ(r.reportURL, out / "report.html");
        EXPECT_EQ(filesIn(out), kReportFiles);
        // Exactly two log lines, the drop summary and the verdict. There is no answers file, so
        // there is no answers line.
        ASSERT_EQ(r.log.size(), 2u);
        // 672 readings from 672 files: fourteen days at 48 a day, none dropped.
        EXPECT_EQ(r.log[0], "reco: 672 readings parsed from 672 files; dropped 0 (none)");
        EXPECT_TRUE(startsWith(r.log[1], std::string("reco: verdict ") + c.outcome + " (")) << r.log[1];
        EXPECT_NE(r.log[1].find(" confidence), "), std::string::npos);

        const std::string html = readFile(out / "report.html");
        const std::string card = readFile(out / "verdict-card.svg");
        const std::string txt = readFile(out / "verdict.txt");
        EXPECT_NE(html.find("<h1 class=\"rp-answer\" id=\"verdict\">" + Fmt::esc(*r.answer) + "</h1>"),
                  std::string::npos);
        EXPECT_TRUE(startsWith(txt, "Harrowvellin verdict: " + *r.answer + "\n")) << txt;
        // The card is an SVG document. The page embeds it as a base64 data URI of the very bytes
        // written to verdict-card.svg.
        EXPECT_TRUE(startsWith(card, "<svg ")) << card.substr(0, 40);
        // The page offers exactly the card that was written next to it.
        EXPECT_NE(html.find("data:image/svg+xml;base64," + SHA256Hex::base64(std::string_view(card))),
                  std::string::npos);
    }
}

TEST(ReportService, SampleReportsCarryTheSampleMarkInAllThreeFiles) {
    TempDir tmp;
    // One day at 24 readings a day, so the page says 1 day, 24 readings.
    fixtures::Options o = opts(fixtures::Profile::busy, 1);
    o.perDay = 24;
    makeReadings(tmp / "data", o);
    const ReportOutcome r = generate(tmp / "data", tmp / "out", Hint::app, true);
    ASSERT_TRUE(r.verdictWritten);
    const std::string html = readFile(tmp / "out" / "report.html");
    EXPECT_NE(html.find("<span class=\"rp-chip sample\">Example</span>"), std::string::npos);
    EXPECT_NE(html.find("Measured over 1 day, 24 readings"), std::string::npos);
    const std::string card = readFile(tmp / "out" / "verdict-card.svg");
    // The card shows the SAMPLE mark and its own day line, with two spaces on each side of the
    // bar.
    EXPECT_NE(card.find(">SAMPLE<"), std::string::npos);
    EXPECT_NE(card.find(">Measured over 1 day  |  "), std::string::npos);
}

// ---- No-verdict road -------------------------------------------------------------------------

TEST(ReportService, MoreThanHalfDroppedGivesTheNoVerdictPageAndLeavesEarlierFiles) {
    TempDir tmp;
    const fs::path out = tmp / "report";
    makeReadings(tmp / "good", opts(fixtures::Profile::busy, 3));
    // A first good run leaves three files whose content the bad run must not touch.
    ASSERT_TRUE(generate(tmp / "good", out).verdictWritten);
    const std::string txtBefore = readFile(out / "verdict.txt");
    const std::string cardBefore = readFile(out / "verdict-card.svg");

    // Two days at ten a day is 20 files; 11 of them without a PhysMem line is more than half.
    fixtures::Options bad = opts(fixtures::Profile::busy, 2);
    bad.perDay = 10;
    bad.malformed.noPhysMem = 11;
    const fixtures::Summary s = makeReadings(tmp / "bad", bad);
    ASSERT_EQ(s.files, 20);
    ASSERT_EQ(s.dropped, 11);

    const ReportOutcome r = generate(tmp / "bad", out, Hint::app);
    EXPECT_FALSE(r.verdictWritten);
    EXPECT_EQ(r.noVerdictReason, "11 of 20 files could not be read");
    EXPECT_FALSE(r.answer);
    ASSERT_GE(r.log.size(), 2u);
    // The summary line comes first and the NO VERDICT line last, with one line for each of the 11
    // dropped files between them.
    EXPECT_EQ(r.log.front(), "reco: 9 readings parsed from 20 files; dropped 11 (11 x no PhysMem line)");
    EXPECT_EQ(r.log.back(), "reco: NO VERDICT: 11 of 20 files could not be read");
    EXPECT_EQ(r.log.size(), 2u + 11u);  // one line per dropped file

    const std::string css = readFile(sourceResources().css);
    // report.html is replaced by the no-verdict page, without the sample chip and with the
    // stylesheet from the resources. The other two files keep the earlier run's content.
    EXPECT_EQ(readFile(out / "report.html"), ReportHTML::renderUnavailable("11 of 20 files could not be read", css, false));
    EXPECT_EQ(readFile(out / "verdict.txt"), txtBefore);
    EXPECT_EQ(readFile(out / "verdict-card.svg"), cardBefore);
    EXPECT_EQ(filesIn(out), kReportFiles);  // no temporary file left behind
}

TEST(ReportService, EvaluateRefusesOnlyAboveHalfDroppedAndWithoutReadings) {
    const Catalog catalog = sourceResources().loadCatalog();
    struct Case {
        int noPhysMem;
        const char* reason;  // nullptr: goes on past the drop test
    };
    // Six of ten is over half and is refused; five of ten, exactly half, passes the drop test.
    const Case cases[] = {{6, "6 of 10 files could not be read"}, {5, nullptr}};
    for (const Case& c : cases) {
        TempDir tmp;
        fixtures::Options o = opts(fixtures::Profile::busy, 1);
        o.perDay = 10;
        o.malformed.noPhysMem = c.noPhysMem;
        makeReadings(tmp / "data", o);
        const ReportService::Evaluation e = ReportService::evaluate((tmp / "data").string(), "", catalog);
        EXPECT_EQ(e.parse().filesSeen, 10);
        if (c.reason) {
            ASSERT_TRUE(e.none());
            EXPECT_EQ(e.none()->reason, c.reason);
        } else if (e.none()) {
            // Five drops may still end without a verdict, but then for some reason other than
            // unreadable files.
            EXPECT_EQ(e.none()->reason.find("could not be read"), std::string::npos) << e.none()->reason;
        }
    }

    TempDir empty;
    // An empty folder: zero files seen and no readings to judge.
    const auto none = ReportService::evaluate(empty.path().string(), "", catalog);
    ASSERT_TRUE(none.none());
    EXPECT_EQ(none.none()->reason, "no readable readings");
    EXPECT_EQ(none.parse().filesSeen, 0);

    Catalog noSpec = catalog;
    noSpec.spec.reset();
    // The same empty folder without spec data gives the spec reason, not the readings one, so the
    // spec is checked first.
    const auto missing = ReportService::evaluate(empty.path().string(), "", noSpec);
    ASSERT_TRUE(missing.none());
    EXPECT_EQ(missing.none()->reason, "the app is missing its spec files");
}

TEST(ReportService, TerminalHintKeepsDroppedFilesOffThePageButInTheLog) {
    TempDir tmp;
    fixtures::Options o = opts(fixtures::Profile::busy, 2);
    // Two of the 96 files carry a size figure that cannot be read as a number.
    o.malformed.badNumber = 2;
    makeReadings(tmp / "data", o);
    const std::string note = "2 reading files could not be read and are not counted here.";

    const ReportOutcome app = generate(tmp / "data", tmp / "app", Hint::app);
    ASSERT_TRUE(app.verdictWritten);
    // The app page shows the dropped note. The terminal page has no "could not be read" at all,
    // while its log keeps the summary and the per-file lines.
    EXPECT_NE(readFile(tmp / "app" / "report.html").find(note), std::string::npos);

    const ReportOutcome term = generate(tmp / "data", tmp / "term", Hint::terminal);
    ASSERT_TRUE(term.verdictWritten);
    EXPECT_EQ(readFile(tmp / "term" / "report.html").find("could not be read"), std::string::npos);
    EXPECT_EQ(term.log[0], "reco: 94 readings parsed from 96 files; dropped 2 (2 x a size figure is not a number we can read)");
    EXPECT_TRUE(startsWith(term.log[1], "reco:   dropped ")) << term.log[1];
    // The line the app's notice picks: it names the readings parsed and the dropped files.
    const auto& first = term.log[0];
    // The summary line must name parsed readings and dropped files, and must not read (none).
    EXPECT_TRUE(first.find("readings parsed") != std::string::npos && first.find("dropped") != std::string::npos &&
                first.find("(none)") == std::string::npos);
}

// ---- Logs --------------------------------------------------------------------------------------

TEST(ReportService, DropLogSortsReasonsByTextAndShowsTwentyFiles) {
    ParseResult p;
    // 652 files seen and 627 captures parsed; the 25 drops are 22 for one reason and 3 for
    // another.
    p.filesSeen = 652;
    p.captures.resize(627);
    for (int i = 0; i < 22; ++i) p.drop("2024-03-0" + std::to_string(1 + i % 9) + "/f" + std::to_string(i), "unreadable file");
    for (int i = 0; i < 3; ++i) p.drop("x/n" + std::to_string(i), "no PhysMem line");

    // Reasons are sorted by their text, not by count, so 3 x no PhysMem line comes before 22 x
    // unreadable file. Only the first 20 dropped files get a line each, in the order dropped, and
    // the other 25 - 20 = 5 are summed up last.
    const Lines log = ReportService::dropLog(p);
    ASSERT_EQ(log.size(), 1u + 20u + 1u);
    EXPECT_EQ(log[0], "reco: 627 readings parsed from 652 files; dropped 25 (3 x no PhysMem line, 22 x unreadable file)");
    EXPECT_EQ(log[1], "reco:   dropped 2024-03-01/f0: unreadable file");
    EXPECT_EQ(log[20], "reco:   dropped 2024-03-02/f19: unreadable file");
    EXPECT_EQ(log[21], "reco:   ... and 5 more dropped files");

    // An empty parse still gives the summary line, with (none) for the reasons.
    EXPECT_EQ(ReportService::dropLog(ParseResult{}), Lines{"reco: 0 readings parsed from 0 files; dropped 0 (none)"});
}

TEST(ReportService, IntentLogOnlyForAnswersThatDifferFromTheDefaults) {
    Intent defaults;
    // Answers equal to the defaults log nothing.
    EXPECT_EQ(ReportService::intentLog(defaults), Lines{});

    Intent years = defaults;
    years.years = 4;
    // Once any answer differs, the line lists all of them, defaults included: typical weeks and
    // nothing planned.
    EXPECT_EQ(ReportService::intentLog(years), Lines{"reco: your answers: 4 years, weeks typical, nothing extra planned"});

    Intent full;
    full.typical = "heavier";
    full.peaks.push_back(Peak{"docker", "Docker", 4, std::nullopt, "", "", "", "", std::nullopt});
    full.peaks.push_back(Peak{"llm", "a 70B local model", 40, std::nullopt, "", "", "", "", std::nullopt});
    full.ignored.push_back({"colour", "not a question we ask"});
    // The default horizon shows as 5 years. Peaks are listed by their display label, and each
    // ignored answer gets its own line after the summary.
    EXPECT_EQ(ReportService::intentLog(full),
              (Lines{"reco: your answers: 5 years, weeks heavier, Docker, a 70B local model",
                     "reco:   ignored answer colour: not a question we ask"}));

    Intent onlyIgnored;
    onlyIgnored.ignored.push_back({"years", "must be a whole number"});
    // An ignored answer alone is enough for the summary line as well as its own line.
    EXPECT_EQ(ReportService::intentLog(onlyIgnored).size(), 2u);
}

TEST(ReportService, AnswersFileReachesTheLogBeforeTheReadingsLines) {
    TempDir tmp;
    makeReadings(tmp / "data", opts(fixtures::Profile::calm, 2));
    // An answers file placed inside the readings folder.
    writeFile(tmp / "data" / "intent.json", "{\"v\": 1, \"years\": 3}");
    const ReportOutcome r = generate(tmp / "data", tmp / "out");
    ASSERT_TRUE(r.verdictWritten);
    ASSERT_GE(r.log.size(), 3u);
    // The answers line comes before the drop summary; the 96 readings are two days at 48.
    EXPECT_EQ(r.log[0], "reco: your answers: 3 years, weeks typical, nothing extra planned");
    EXPECT_TRUE(startsWith(r.log[1], "reco: 96 readings parsed from 96 files")) << r.log[1];
}

// ---- Atomic writes and failures ----------------------------------------------------------------

// Lowers the largest file this process may write, as a full disk would, for one scope.
class FileSizeLimit {
public:
    // Saves the current limit, then ignores SIGXFSZ so that a write past the limit fails with an
    // error instead of ending the process. Only after that is the soft limit lowered.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = saved_;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        // Restores the limit before the signal handler, the reverse of the constructor's order.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    // The limit as it was before this scope, restored on destruction.
    rlimit saved_{};
    // The SIGXFSZ handler that was in place before this scope.
    void (*previous_)(int) = nullptr;
};

TEST(ReportService, AFailedWriteLeavesThePreviousFilesIntact) {
    TempDir tmp;
    const fs::path out = tmp / "report";
    makeReadings(tmp / "first", opts(fixtures::Profile::calm, 3));
    makeReadings(tmp / "second", opts(fixtures::Profile::busy, 3));
    ASSERT_TRUE(generate(tmp / "first", out).verdictWritten);
    const std::string html = readFile(out / "report.html");
    const std::string txt = readFile(out / "verdict.txt");
    const std::string card = readFile(out / "verdict-card.svg");
    // The first page must be larger than the limit below, or the limited write would succeed.
    ASSERT_GT(html.size(), 4096u);

    {
        FileSizeLimit limit(4096);  // the new report.html cannot be written completely
        // The write fails partway and the service throws. The three old files and the folder's
        // file list stay as they were, with no temporary file left.
        EXPECT_THROW(generate(tmp / "second", out), ReportService::ReportWriteError);
    }
    EXPECT_EQ(readFile(out / "report.html"), html);
    EXPECT_EQ(readFile(out / "verdict.txt"), txt);
    EXPECT_EQ(readFile(out / "verdict-card.svg"), card);
    EXPECT_EQ(filesIn(out), kReportFiles);

    // The card's place is taken by a folder: report.html and verdict.txt are replaced in this
    // order, the failing card write throws and leaves that folder alone.
    fs::remove(out / "verdict-card.svg");
    // A folder where the card file belongs makes only the card write fail.
    writeFile(out / "verdict-card.svg" / "keep", "x");
    EXPECT_THROW(generate(tmp / "second", out), ReportService::ReportWriteError);
    // Both earlier files were already replaced, so the three files are written one after another,
    // in this order.
    EXPECT_NE(readFile(out / "report.html"), html);
    EXPECT_NE(readFile(out / "verdict.txt"), txt);
    EXPECT_EQ(readFile(out / "verdict-card.svg" / "keep"), "x");
    EXPECT_EQ(filesIn(out), kReportFiles);
}

// A copy of the source tree's resources in a folder of its own, to damage.
AppResources copyResources(const fs::path& dir) {
    // Copies the catalog, stylesheet, capture script and each spec file SpecData lists into the
    // layout AppResources::in gives for the folder.
    const AppResources src = sourceResources();
    const AppResources dst = AppResources::in(dir);
    fs::create_directories(dst.specDir);
    fs::copy_file(src.catalog, dst.catalog);
    fs::copy_file(src.css, dst.css);
    fs::copy_file(src.captureScript, dst.captureScript);
    for (const auto& name : SpecData::files()) fs::copy_file(src.specDir / name, dst.specDir / name);
    return dst;
}

TEST(ReportService, ResourcesThatCannotBeLoadedThrowBeforeAnythingIsWritten) {
    TempDir tmp;
    makeReadings(tmp / "data", opts(fixtures::Profile::calm, 1));
    const AppResources res = copyResources(tmp / "res");
    // The same generate call each time, so each step below changes only one resource.
    auto run = [&] {
        ReportService::generate((tmp / "data").string(), (tmp / "out").string(), res, "", Hint::app, false,
                                std::nullopt, std::nullopt);
    };
    ASSERT_NO_THROW(run());
    // Removed so the last check can see that no failing run creates it.
    fs::remove_all(tmp / "out");

    // A catalog that is an empty JSON array is refused with CatalogError; the good one is copied
    // back before the next step.
    writeFile(res.catalog, "[]");
    EXPECT_THROW(run(), CatalogError);
    fs::copy_file(sourceResources().catalog, res.catalog, fs::copy_options::overwrite_existing);

    // A missing stylesheet throws ResourceError, and a missing spec file throws SpecError.
    fs::remove(res.css);
    EXPECT_THROW(run(), ResourceError);
    fs::copy_file(sourceResources().css, res.css);

    fs::remove(res.specDir / "ladder.v1.json");
    EXPECT_THROW(run(), SpecError);
    // None of the three failing runs created the output folder, so every resource is loaded before
    // anything is written.
    EXPECT_FALSE(fs::exists(tmp / "out"));
}

// ---- Resources ---------------------------------------------------------------------------------

TEST(AppResources, BundledNeedsTheBundleLayoutAndEveryResource) {
    TempDir tmp;
    const fs::path bundle = tmp / "Harrowvellin.app";
    fs::create_directories(bundle / "Contents" / "MacOS");
    const fs::path exe = bundle / "Contents" / "MacOS" / "Harrowvellin";
    // The executable's path is not enough; the Resources folder must exist and be complete.
    EXPECT_FALSE(AppResources::bundled(exe));  // no resource folder

    const AppResources res = copyResources(bundle / "Contents" / "Resources");
    const auto found = AppResources::bundled(exe);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, res);
    // Each resource path lies under Contents/Resources.
    EXPECT_EQ(found->catalog, bundle / "Contents" / "Resources" / "catalog.json");
    EXPECT_EQ(found->captureScript, bundle / "Contents" / "Resources" / "memory-snapshot.sh");
    EXPECT_EQ(found->specDir, bundle / "Contents" / "Resources" / "spec");
    EXPECT_NO_THROW(found->loadCatalog());

    // The executable must sit in Contents/MacOS with a Contents folder above it.
    EXPECT_FALSE(AppResources::bundled(bundle / "Harrowvellin"));            // not in Contents/MacOS
    EXPECT_FALSE(AppResources::bundled(tmp / "MacOS" / "Harrowvellin"));     // no Contents above

    // With one spec file gone, allExist is false and bundled refuses the bundle.
    fs::remove(res.specDir / "questions.v1.json");
    EXPECT_FALSE(res.allExist());
    EXPECT_FALSE(AppResources::bundled(exe));

    // The test program itself does not run from a bundle.
    EXPECT_FALSE(AppResources::bundled());

    // repo maps a source root to the catalog and stylesheet under reco, the capture script under
    // macos/scripts and the spec under spec.
    const AppResources repo = AppResources::repo("/src");
    EXPECT_EQ(repo, (AppResources{"/src/reco/catalog.json", "/src/reco/report.css",
                                  "/src/macos/scripts/memory-snapshot.sh", "/src/spec"}));
}

TEST(AppResources, TheBuildAssemblesACompleteBundle) {
    // HVL_BUILD_DIR comes from the build. This checks that the built bundle holds every resource
    // and the same stylesheet as the source tree.
    const fs::path exe = fs::path(HVL_BUILD_DIR) / "Harrowvellin.app" / "Contents" / "MacOS" / "Harrowvellin";
    const auto res = AppResources::bundled(exe);
    ASSERT_TRUE(res) << "the build's Harrowvellin.app/Contents/Resources is incomplete";
    const Catalog c = res->loadCatalog();
    EXPECT_TRUE(c.spec);
    EXPECT_EQ(res->loadCSS(), readFile(sourceResources().css));
}

// ---- Early look over a running measurement -----------------------------------------------------

TEST(ReportService, EarlyLookOnTheFirstThreeDaysOfARun) {
    const AppResources res = sourceResources();
    // Each of the first three days of a fourteen-day run; on day 3 one file has no PhysMem line.
    for (int day = 1; day <= 3; ++day) {
        SCOPED_TRACE("day " + std::to_string(day));
        TempDir tmp;
        fixtures::Options o = opts(fixtures::Profile::busy, day);
        if (day == 3) o.malformed.noPhysMem = 1;
        const fixtures::Summary s = makeReadings(tmp / "data", o);
        // The catalog is passed as a function to call, not as a loaded value.
        const ProvisionalResult r =
            ReportService::provisionalResult(0, (tmp / "data").string(), [&] { return res.loadCatalog(); });

        EXPECT_FALSE(r.checkFailed);
        EXPECT_EQ(r.readings, s.readings);
        EXPECT_EQ(r.dropped, s.dropped);
        // These folders give 16 GB installed.
        EXPECT_EQ(r.installedGB, 16);
        // The lines are the peak, the provisional size and the confidence, then a dropped-count
        // line when files were dropped.
        const Lines lines = r.lines();
        ASSERT_GE(lines.size(), 1u);
        EXPECT_TRUE(startsWith(lines[0], "Peak so far: ")) << lines[0];
        EXPECT_NE(lines[0].find(" GB of 16 GB"), std::string::npos) << lines[0];
        ASSERT_TRUE(r.size);
        EXPECT_EQ(lines[1], r.sizeLine());
        EXPECT_TRUE(startsWith(lines[1], "Provisional size: ")) << lines[1];
        EXPECT_EQ(lines[2], r.confidenceLine());

        const MeasureState state = MeasureState::measuring(day, 14);
        // With one of fourteen days measured there is no nudge; from the second day on there is
        // one.
        EXPECT_EQ(Provisional::nudge(state).has_value(), day != 1);
        if (day == 3) {
            // With one dropped file the readings line names it, and the lines end with a short
            // count.
            EXPECT_EQ(r.readingsLine(), std::to_string(s.readings) + " readings so far, 1 could not be read.");
            EXPECT_EQ(lines.back(), "1 could not be read");
        } else {
            EXPECT_EQ(r.readingsLine(), std::to_string(s.readings) + " readings so far.");
            EXPECT_EQ(lines.size(), 3u);
        }
    }
}

TEST(ReportService, EarlyLookWithoutAVerdictStillShowsReadingsAndPeak) {
    const AppResources res = sourceResources();
    TempDir tmp;
    fixtures::Options o = opts(fixtures::Profile::busy, 1);
    o.perDay = 10;
    o.malformed.noPhysMem = 6;  // too many unreadable files for a verdict
    makeReadings(tmp / "data", o);
    // provisional gives the early look even when evaluation refuses a verdict. Its own dropped
    // count is 6, while the result it holds counts 0 dropped and the 4 readings left of 10.
    const auto p = ReportService::provisional((tmp / "data").string(), res.loadCatalog());
    EXPECT_EQ(p.dropped, 6);
    EXPECT_EQ(p.result.dropped, 0);
    EXPECT_EQ(p.result.readings, 4);
    // There is no size without a verdict, but the peak line is still measured against 16 GB.
    EXPECT_FALSE(p.result.size);
    EXPECT_EQ(p.result.installedGB, 16);  // the machine's figure, snapped to a size
    ASSERT_TRUE(p.result.peakLine());
    EXPECT_NE(p.result.peakLine()->find(" of 16 GB"), std::string::npos);
}

}  // namespace
}  // namespace hvl
