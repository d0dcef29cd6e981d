/*
 * Tests the reading and writing of the intent.json file. Most cases write the file into a fresh
 * temporary folder, call the function under test, and compare the resulting Intent's years,
 * typical, ordered peak keys and ignored notes. Any content that is refused keeps the defaults of
 * 5 years and "typical". The write tests check that other members survive a rewrite, that keys
 * come out sorted, and that a failed write leaves the old file and no stray file behind. The tests
 * need no particular order.
 */
#include "core/engine/IntentFile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

#include "IntentTestSupport.hpp"
#include "core/engine/AnswerBank.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;
using hvl::IgnoredNote;
using hvl::Intent;
using namespace hvl::IntentFile;
using namespace hvltest::intent;

namespace {

const std::string kLlmWhy = "size must be one of 8B, 14B, 32B, 70B and context one of 8k, 32k, 128k";
// Keyed to the file name and given for anything that will not parse: empty text, a bare scalar,
// invalid UTF-8, a folder at the path, nesting too deep, or a file above the size cap.
const IgnoredNote kNotJson{"intent.json", "could not be read as JSON"};
// Given when "v" is missing, not a number or not 1; "v": 1.0 passes, so the version check accepts
// a float. In the table rows, unknown-key notes come before this note.
const IgnoredNote kVersion{"v", "only version 1 is understood"};
// Only an integer literal from 3 to 7 passes: 7.0 and 5e0 are refused although they are whole, so
// the check looks at how the number is written (see isInt).
const IgnoredNote kYears{"years", "must be a whole number from 3 to 7"};
const IgnoredNote kTypical{"typical", "must be typical, lighter or heavier"};

// Because put compares content to this text, a row can never write these exact characters as file
// content.
constexpr const char* kFolder = "<folder>";  // content marker: a folder stands at the file's path

// One table row: the text put at intent.json, then the expected years, typical, peak keys in
// order, and notes. The notes are compared with ==, so their order is part of the contract.
struct LoadCase {
    const char* name;
    std::optional<std::string> content;  // nothing: no file
    std::int64_t years;
    std::string typical;
    std::vector<std::string> peaks;
    Notes notes;
};

// Returns an empty string for n of zero or less; used to build keys out of multi-byte sequences.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// With no content the folder stays empty. The marker creates a directory named intent.json, so
// reading it fails. Any other text is written as the file.
void put(const fs::path& dir, const std::optional<std::string>& content) {
    if (!content) return;
    if (*content == kFolder)
        fs::create_directories(dir / "intent.json");
    else
        hvltest::writeFile(dir / "intent.json", *content);
}

}  // namespace

// Each row gets its own TempDir, so no file leaks from one row into the next.
TEST(IntentFile, LoadTable) {
    const std::string key50(50, 'k');
    // Three bytes: 'e' plus a two-byte combining mark. Repeated 45 times the key is 135 bytes; the
    // expected cut keeps 40 pairs, or 120 bytes, so the cut counts user-perceived characters, not
    // bytes or code points.
    const std::string accent = "e\xCC\x81";  // "e" + U+0301: one user-perceived character
    // Rows run from whole-file refusals to single fields, key cutting, the order of peaks and
    // notes, and finally answers that override the flat form.
    const std::vector<LoadCase> cases = {
        // Refusals of the whole file.
        {"no file", std::nullopt, 5, "typical", {}, {}},
        {"empty file", "", 5, "typical", {}, {kNotJson}},
        {"top-level number", "5", 5, "typical", {}, {kNotJson}},
        {"top-level text", "\"x\"", 5, "typical", {}, {kNotJson}},
        {"top-level null", "null", 5, "typical", {}, {kNotJson}},
        {"trailing comma", "{\"v\": 1,}", 5, "typical", {}, {kNotJson}},
        {"invalid UTF-8", "{\"v\": 1, \"a\xFF\": 1}", 5, "typical", {}, {kNotJson}},
        {"folder at the path", kFolder, 5, "typical", {}, {kNotJson}},
        {"nested too deep", "{\"v\": 1, \"zeta\": " + std::string(100000, '[') + std::string(100000, ']') + "}", 5,
         "typical", {}, {kNotJson}},
        {"array", "[1]", 5, "typical", {}, {{"intent.json", "not a JSON object"}}},
        {"version 2", R"({"v": 2, "years": 4, "zzz": 1})", 5, "typical", {}, {{"zzz", "unknown answer"}, kVersion}},
        {"no version", R"({"years": 4, "zzz": 1, "docker": true})", 5, "typical", {}, {{"zzz", "unknown answer"}, kVersion}},
        {"version true", R"({"v": true, "years": 4})", 5, "typical", {}, {kVersion}},
        {"version text", R"({"v": "1", "years": 4})", 5, "typical", {}, {kVersion}},
        // Fields.
        {"version 1.0", R"({"v": 1.0, "years": 7})", 7, "typical", {}, {}},
        {"years 3", R"({"v": 1, "years": 3})", 3, "typical", {}, {}},
        {"years 7.0", R"({"v": 1, "years": 7.0})", 5, "typical", {}, {kYears}},
        {"years 5e0", R"({"v": 1, "years": 5e0})", 5, "typical", {}, {kYears}},
        {"years true", R"({"v": 1, "years": true})", 5, "typical", {}, {kYears}},
        {"years 8", R"({"v": 1, "years": 8})", 5, "typical", {}, {kYears}},
        {"years 2", R"({"v": 1, "years": 2})", 5, "typical", {}, {kYears}},
        {"years text", R"({"v": 1, "years": "5"})", 5, "typical", {}, {kYears}},
        {"years huge", R"({"v": 1, "years": 18446744073709551615})", 5, "typical", {}, {kYears}},
        {"typical heavier", R"({"v": 1, "typical": "heavier"})", 5, "heavier", {}, {}},
        {"typical case", R"({"v": 1, "typical": "Lighter"})", 5, "typical", {}, {kTypical}},
        {"typical number", R"({"v": 1, "typical": 1})", 5, "typical", {}, {kTypical}},
        {"llm null", R"({"v": 1, "llm": null})", 5, "typical", {}, {}},
        {"llm lower case", R"({"v": 1, "llm": {"size": "14b", "context": "32k"}})", 5, "typical", {}, {{"llm", kLlmWhy}}},
        {"llm no context", R"({"v": 1, "llm": {"size": "14B"}})", 5, "typical", {}, {{"llm", kLlmWhy}}},
        {"llm text", R"({"v": 1, "llm": "14B"})", 5, "typical", {}, {{"llm", kLlmWhy}}},
        {"llm accepted", R"({"v": 1, "llm": {"size": "14B", "context": "32k", "other": 1}})", 5, "typical", {"llm"}, {}},
        {"docker 1", R"({"v": 1, "docker": 1})", 5, "typical", {}, {{"docker", "must be true or false"}}},
        {"docker false", R"({"v": 1, "docker": false})", 5, "typical", {}, {}},
        {"xcode text", R"({"v": 1, "xcode": "true"})", 5, "typical", {}, {{"xcode", "must be true or false"}}},
        // Unknown keys: cut to 40 user-perceived characters, in byte order.
        {"long key", "{\"v\": 1, \"" + key50 + "\": 1}", 5, "typical", {}, {{std::string(40, 'k'), "unknown answer"}}},
        {"long accented key", "{\"v\": 1, \"" + repeat(accent, 45) + "\": 1}", 5, "typical", {},
         {{repeat(accent, 40), "unknown answer"}}},
        {"byte order", R"({"v": 1, "alpha": 1, "Zeta": 2})", 5, "typical", {}, {{"Zeta", "unknown answer"}, {"alpha", "unknown answer"}}},
        // Orders of peaks and notes.
        {"peak order",
         R"({"v": 1, "video": true, "android": true, "xcode": true, "docker": true,
             "llm": {"size": "8B", "context": "8k"}, "answers": {"run.vm": "win"}})",
         5, "typical", {"llm", "docker", "xcode", "android", "video", "vm"}, {}},
        {"note order",
         R"({"v": 1, "zz": 1, "years": 9, "typical": "x", "llm": 5, "docker": 0, "video": "no",
             "answers": {"weeks.scale": "one", "bad.q": "x"}})",
         5, "typical", {},
         {{"zz", "unknown answer"}, kYears, kTypical, {"llm", kLlmWhy}, {"docker", "must be true or false"},
          {"video", "must be true or false"}, {"answers.bad.q", "unknown question or option"},
          {"weeks.scale", "this scale is not one the engine knows"}}},
        // Answers.
        {"answers not an object", R"({"v": 1, "answers": ["own.years"]})", 5, "typical", {},
         {{"answers", "must be an object of question id to option id"}}},
        {"unknown questions and options", R"({"v": 1, "answers": {"run.vm": 5, "own.years": "eleven", "nosuch.q": "x"}})",
         5, "typical", {},
         {{"answers.nosuch.q", "unknown question or option"}, {"answers.own.years", "unknown question or option"},
          {"answers.run.vm", "unknown question or option"}}},
        {"answers override the flat form",
         R"({"v": 1, "years": 6, "typical": "heavier", "answers": {"late.years": "four", "own.years": "three", "weeks.scale": "lighter"}})",
         4, "lighter", {}, {}},
        {"later question wins", R"({"v": 1, "answers": {"late.years": "lighter", "weeks.scale": "heavier"}})", 5, "lighter", {}, {}},
        {"answer years out of range", R"({"v": 1, "years": 6, "answers": {"own.years": "nine"}})", 6, "typical", {},
         {{"own.years", "years out of range"}}},
    };
    // The spec is built once and shared by every row; load takes the folder as a string.
    const auto sp = spec();
    for (const auto& c : cases) {
        // Names the failing row in gtest output, since all rows share the same EXPECT lines.
        SCOPED_TRACE(c.name);
        hvltest::TempDir dir;
        put(dir.path(), c.content);
        const Intent got = load(dir.path().string(), sp);
        EXPECT_EQ(got.years, c.years);
        EXPECT_EQ(got.typical, c.typical);
        EXPECT_EQ(peakKeys(got), c.peaks);
        // show renders the notes so that a mismatch prints readably.
        EXPECT_EQ(got.ignored, c.notes) << show(got.ignored);
    }
}

// The figures behind each peak. For the model, 14B with 32k gives 9 + 5 + 1.5 = 15.5 GB, as its
// note spells out.
TEST(IntentFile, PeaksCarryTheirFigures) {
    const auto sp = spec();
    const Intent got = parse(mustParse(R"({"v": 1, "llm": {"size": "14B", "context": "32k"},
        "docker": true, "xcode": true, "video": true})"), sp);
    // ASSERT stops here so the indexing below never runs past the end.
    ASSERT_EQ(got.peaks.size(), 4u);

    // The model comes first, in line with the peak order llm, docker, xcode, android, video, vm
    // that the "peak order" row checks.
    const auto& llm = got.peaks[0];
    EXPECT_EQ(llm.label, "a local AI model (14B, 32k context)");
    // Exact double equality holds because 15.5 is a sum of halves, which doubles represent
    // exactly.
    EXPECT_EQ(llm.gb, 15.5);
    EXPECT_EQ(llm.gpuGB, std::optional<double>(15.5));
    EXPECT_EQ(llm.kind, "vendor");
    EXPECT_EQ(llm.note, "weights 9 GB + context 5 GB + runtime 1.5 GB");
    EXPECT_EQ(llm.cls, "local-llm");
    EXPECT_EQ(llm.size, "14B");
    // No floor for the model; among these four peaks only the video one sets floorGB.
    EXPECT_FALSE(llm.floorGB);

    const auto& docker = got.peaks[1];
    EXPECT_EQ(docker.key, "docker");
    EXPECT_EQ(docker.label, "Docker");
    EXPECT_EQ(docker.gb, 4.0);
    // Unlike the model, this peak has no GPU figure.
    EXPECT_FALSE(docker.gpuGB);
    EXPECT_EQ(docker.kind, "measured");
    EXPECT_EQ(docker.note,
              "4 GB resident while it runs (default VM). A container engine's memory is a setting, not a need: you can lower it");
    EXPECT_EQ(docker.cls, "container");
    EXPECT_EQ(docker.size, "");
    EXPECT_FALSE(docker.floorGB);

    const auto& xcode = got.peaks[2];
    EXPECT_EQ(xcode.label, "Xcode and simulators");
    EXPECT_EQ(xcode.gb, 5.5);
    EXPECT_EQ(xcode.kind, "argued");
    EXPECT_EQ(xcode.cls, "ide");

    const auto& video = got.peaks[3];
    EXPECT_EQ(video.label, "video editing");
    // A floor of 32 GB is set here, and the gb field goes unchecked.
    EXPECT_EQ(video.floorGB, std::optional<double>(32.0));

    // The same model from the file's "llm" object and from the bank.
    const auto viaBank = hvl::AnswerBank::llm("14B", "32k", sp);
    // The bank, given the same size and context, must agree on label, gb and note, so both routes
    // yield the same figures.
    EXPECT_EQ(viaBank.label, llm.label);
    EXPECT_EQ(viaBank.gb, llm.gb);
    EXPECT_EQ(viaBank.note, llm.note);
}

// isInt accepts only integer spellings, including negatives; a float such as 5.0, an exponent
// form, a boolean or a quoted number all fail.
TEST(IntentFile, IsIntTellsWrittenIntegers) {
    EXPECT_TRUE(isInt(mustParse("5")));
    EXPECT_TRUE(isInt(mustParse("-3")));
    EXPECT_FALSE(isInt(mustParse("5.0")));
    EXPECT_FALSE(isInt(mustParse("5e0")));
    EXPECT_FALSE(isInt(mustParse("true")));
    EXPECT_FALSE(isInt(mustParse("\"5\"")));
}

// load applies the "answers" object over the flat fields, loadBase ignores "answers" entirely, and
// readAnswers returns only the known question and option pairs.
TEST(IntentFile, LoadBaseLeavesAnswersOutAndReadAnswersKeepsKnownOnes) {
    const auto sp = spec();
    hvltest::TempDir dir;
    const std::string d = dir.path().string();
    hvltest::writeFile(dir / "intent.json",
                       R"({"v": 1, "years": 6, "docker": true,
                           "answers": {"nosuch.q": "x", "own.years": "three", "run.vm": "win", "mac.family": 1}})");

    const Intent full = load(d, sp);
    // "own.years": "three" overrides the flat "years": 6.
    EXPECT_EQ(full.years, 3);
    EXPECT_EQ(peakKeys(full), (std::vector<std::string>{"docker", "vm"}));
    // Of the four answers, two are dropped (nosuch.q, and mac.family whose option is a number),
    // and these give the two notes.
    EXPECT_EQ(full.ignored.size(), 2u) << show(full.ignored);

    const Intent base = loadBase(d, sp);
    EXPECT_EQ(base.years, 6);
    // "vm" comes only from the run.vm answer, so the base intent lacks it.
    EXPECT_EQ(peakKeys(base), (std::vector<std::string>{"docker"}));
    EXPECT_TRUE(base.ignored.empty()) << show(base.ignored);

    // Only the two known pairs survive, keyed in map order.
    EXPECT_EQ(readAnswers(d, sp), (std::map<std::string, std::string>{{"own.years", "three"}, {"run.vm", "win"}}));

    // Without a version the file is refused by load, yet its stored answers still seed the questions.
    hvltest::writeFile(dir / "intent.json", R"({"answers": {"own.years": "three"}})");
    // Both loaders refuse a file without a version, but readAnswers does not check the version and
    // still returns the stored answer.
    EXPECT_EQ(load(d, sp).ignored, (Notes{kVersion}));
    EXPECT_EQ(loadBase(d, sp).ignored, (Notes{kVersion}));
    EXPECT_EQ(readAnswers(d, sp).size(), 1u);

    // An array, unparsable text, a file with no "answers" member, and an "answers" that is not an
    // object each yield an empty map.
    for (const char* content : {"[1]", "not json", R"({"v": 1})", R"({"v": 1, "answers": 3})"}) {
        hvltest::writeFile(dir / "intent.json", content);
        EXPECT_TRUE(readAnswers(d, sp).empty()) << content;
    }
    hvltest::writeFile(dir / "intent.json", "");
    // loadBase reports an empty file as not JSON, the same way load does.
    EXPECT_EQ(loadBase(d, sp).ignored, (Notes{kNotJson}));
    fs::remove(dir / "intent.json");
    EXPECT_TRUE(readAnswers(d, sp).empty());
    // A missing file is not an error: no notes and no answers.
    EXPECT_TRUE(loadBase(d, sp).ignored.empty());
}

// writeAnswers replaces only "answers", forces "v" to the integer 1, keeps every other member's
// value, and rewrites the whole file pretty-printed with sorted keys.
TEST(IntentFile, WriteAnswersKeepsOtherMembersAndSortsKeys) {
    const auto sp = spec();
    hvltest::TempDir dir;
    const std::string d = dir.path().string();
    hvltest::writeFile(dir / "intent.json",
                       R"({"zeta": {"b": 1, "a": 2}, "years": 7.0, "v": 3, "llm": {"size": "8B", "context": "8k"},
                           "answers": {"own.years": "nine"}})");
    // The map replaces the old "answers" wholesale, so "nine" is gone.
    writeAnswers(d, {{"run.vm", "win"}, {"own.years", "three"}});

    const std::string text = hvltest::readFile(dir / "intent.json");
    const auto obj = mustParse(text);
    EXPECT_TRUE(obj["v"].is_number_integer());
    // The stored "v": 3 is rewritten as the integer 1.
    EXPECT_EQ(obj["v"], 1);
    EXPECT_EQ(obj["answers"], mustParse(R"({"own.years": "three", "run.vm": "win"})"));
    EXPECT_EQ(obj["zeta"], mustParse(R"({"a": 2, "b": 1})"));
    EXPECT_EQ(obj["llm"], mustParse(R"({"size": "8B", "context": "8k"})"));
    EXPECT_TRUE(obj["years"].is_number_float()) << "a refused value must not turn valid by a rewrite";
    // Pretty-printed, keys sorted at every level.
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 8);
    // Expected order of keys in the text: sorted at the top level and inside each nested object,
    // so "context" precedes "size".
    const std::vector<std::string> order = {"\"answers\"", "\"own.years\"", "\"run.vm\"", "\"llm\"", "\"context\"",
                                            "\"size\"", "\"v\"", "\"years\"", "\"zeta\"", "\"a\"", "\"b\""};
    std::size_t at = 0;
    for (const auto& k : order) {
        // The search starts from the previous match, so each key must appear at or after the one
        // before it.
        const auto pos = text.find(k, at);
        ASSERT_NE(pos, std::string::npos) << k << " out of order in\n" << text;
        at = pos;
    }
    // What was written reads back.
    EXPECT_EQ(readAnswers(d, sp).size(), 2u);
    const Intent back = load(d, sp);
    // 3 comes from the written own.years answer; the float years is ignored.
    EXPECT_EQ(back.years, 3);
    EXPECT_EQ(peakKeys(back), (std::vector<std::string>{"llm", "vm"}));
    // "v" draws no note because it was rewritten; "zeta" is now an unknown answer and the float
    // years is still refused.
    EXPECT_EQ(back.ignored, (Notes{{"zeta", "unknown answer"}, kYears})) << show(back.ignored);

    // An empty map removes "answers" and keeps the rest.
    hvltest::writeFile(dir / "intent.json", R"({"v": 1, "years": 6, "answers": {"own.years": "three"}})");
    // An empty map drops the "answers" member rather than writing an empty object.
    writeAnswers(d, {});
    EXPECT_EQ(mustParse(hvltest::readFile(dir / "intent.json")), mustParse(R"({"v": 1, "years": 6})"));

    // A damaged file is replaced by a fresh object; a missing folder is created with its parents.
    const std::string deepJSON = "{\"v\": 1, \"zeta\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    // A truncated object, an array, a bare number and over-deep nesting each count as damaged; the
    // result holds only "answers" and "v".
    for (const std::string& damaged : {std::string("{\"v\": 1,"), std::string("[1, 2]"), std::string("7"), deepJSON}) {
        hvltest::writeFile(dir / "intent.json", damaged);
        writeAnswers(d, {{"own.years", "three"}});
        EXPECT_EQ(mustParse(hvltest::readFile(dir / "intent.json")),
                  mustParse(R"({"answers": {"own.years": "three"}, "v": 1})")) << damaged.substr(0, 40);
    }
    const fs::path deep = dir / "a" / "b";
    // Both missing levels, a and b, are created before the file is written.
    writeAnswers(deep.string(), {{"own.years", "three"}});
    EXPECT_EQ(load(deep.string(), sp).years, 3);
}

TEST(IntentFile, FailedWriteLeavesTheOldFile) {
    const std::string old = R"({"v": 1, "years": 6, "answers": {"own.years": "three"}})";
    const std::map<std::string, std::string> answers{{"run.vm", "win"}, {"weeks.scale", "lighter"}};

    {   // A folder that refuses new files (left out where nothing makes it refuse them).
        hvltest::TempDir dir;
        hvltest::writeFile(dir / "intent.json", old);
        // The checks below run only when locked.reason is set.
        hvltest::UnwritableFolder locked(dir.path());
        if (locked.reason) {
            EXPECT_ANY_THROW(writeAnswers(dir.path().string(), answers));
            EXPECT_EQ(hvltest::readFile(dir / "intent.json"), old);
        }
    }
    {   // The write breaks off half-way (file size limit, which binds root too): the temporary
        // file is removed and the old file stays whole.
        hvltest::TempDir dir;
        hvltest::writeFile(dir / "intent.json", old);
        // The old limit is saved so it can be restored once the write has failed.
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // The default action of SIGXFSZ ends the process; ignoring it makes the oversized write
        // fail with an error that writeAnswers can turn into an exception.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Twenty bytes is far below the new content's size, so the write stops partway. The old
        // file is already on disk and is not affected.
        small.rlim_cur = 20;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        bool threw = false;
        try {
            writeAnswers(dir.path().string(), answers);
        } catch (const std::exception&) {
            threw = true;
        }
        // The limit and handler are restored before any EXPECT, so later file writes are not cut
        // short.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_TRUE(threw);
        EXPECT_EQ(hvltest::readFile(dir / "intent.json"), old);
        // Only intent.json remains, which shows the partial temporary file was removed.
        EXPECT_EQ(hvltest::namesIn(dir.path()), std::vector<std::string>{"intent.json"});
    }
    {   // The data folder's path is a regular file: the folder cannot be created.
        hvltest::TempDir dir;
        // A regular file named "data" sits where the folder must be created.
        hvltest::writeFile(dir / "data", old);
        EXPECT_ANY_THROW(writeAnswers((dir / "data").string(), answers));
        EXPECT_EQ(hvltest::readFile(dir / "data"), old);
    }
    {   // A folder stands where the file should be: it is not replaced.
        hvltest::TempDir dir;
        // The folder has contents, so a rename over it cannot succeed and it must survive
        // untouched.
        fs::create_directories(dir / "intent.json" / "inner");
        EXPECT_ANY_THROW(writeAnswers(dir.path().string(), answers));
        EXPECT_TRUE(fs::is_directory(dir / "intent.json" / "inner"));
        EXPECT_EQ(hvltest::namesIn(dir.path()), std::vector<std::string>{"intent.json"});
    }
}

// save writes the flat form in a fixed layout and drops any stored "answers". It checks the values
// first and throws SaveError before touching the disk.
TEST(IntentFile, SaveWritesTheFlatFormAndRefusesWhatWouldNotReadBack) {
    const auto sp = spec();
    hvltest::TempDir dir;
    const std::string d = (dir / "data").string();

    Answers a;
    a.years = 6;
    a.typical = "lighter";
    a.llmSize = "14B";
    a.llmContext = "32k";
    a.docker = true;
    a.video = true;
    // The stored answer of three years must not outlive save; back.years of 6 proves it was
    // dropped.
    hvltest::writeFile(dir / "data" / "intent.json", R"({"v": 1, "answers": {"own.years": "three"}})");
    save(d, a, sp);
    // Expected layout: v first, then years and typical, the llm object on one line, the four flags
    // in a fixed order, and a trailing newline.
    EXPECT_EQ(hvltest::readFile(dir / "data" / "intent.json"),
              "{\n  \"v\": 1,\n  \"years\": 6,\n  \"typical\": \"lighter\",\n"
              "  \"llm\": {\"size\": \"14B\", \"context\": \"32k\"},\n"
              "  \"docker\": true,\n  \"xcode\": false,\n  \"android\": false,\n  \"video\": true\n}\n");
    const Intent back = load(d, sp);
    EXPECT_EQ(back.years, 6);
    EXPECT_EQ(back.typical, "lighter");
    EXPECT_EQ(peakKeys(back), (std::vector<std::string>{"llm", "docker", "video"}));
    EXPECT_TRUE(back.ignored.empty());
    // answers on the reloaded intent must give back exactly what was saved.
    EXPECT_EQ(answers(back), a);

    struct Bad {
        Answers answers;
        std::string description;
    };
    // Only years is set; every other field keeps its Answers default.
    Answers years9;
    years9.years = 9;
    Answers model13;
    model13.llmSize = "13B";
    model13.typical = "usual";
    // The description joins "key: reason" notes with "; ", in the same order as load's notes.
    for (const auto& bad : {Bad{years9, "years: must be a whole number from 3 to 7"},
                            Bad{model13, "typical: must be typical, lighter or heavier; llm: " + kLlmWhy}}) {
        const fs::path fresh = dir / "fresh";
        try {
            save(fresh.string(), bad.answers, sp);
            ADD_FAILURE() << "save did not throw";
        } catch (const SaveError& e) {
            EXPECT_EQ(e.description(), bad.description);
            EXPECT_EQ(SaveError::domain, "Harrowvellin");
            EXPECT_EQ(SaveError::code, 1);
        }
        // Since the check comes first, not even the folder is created.
        EXPECT_FALSE(fs::exists(fresh)) << "nothing is written before the check";
    }
}

// answers turns an Intent back into form values: each peak present sets its flag, and the model's
// size and context are read from its label text.
TEST(IntentFile, AnswersFromAnIntent) {
    Intent in;
    in.years = 4;
    in.typical = "heavier";
    hvl::Peak model{"llm", "a local AI model (32B, 128k context)", 40, 40, "", "", "local-llm", "32B", std::nullopt};
    hvl::Peak xcode{"xcode", "Xcode and simulators", 5.5, std::nullopt, "", "", "", "", std::nullopt};
    // The model is placed second, so finding it does not depend on its position.
    in.peaks = {xcode, model};
    Answers a = answers(in);
    EXPECT_EQ(a.years, 4);
    EXPECT_EQ(a.typical, "heavier");
    EXPECT_EQ(a.llmSize, std::optional<std::string>("32B"));
    EXPECT_EQ(a.llmContext, "128k");
    EXPECT_TRUE(a.xcode);
    EXPECT_FALSE(a.docker || a.android || a.video);

    // 64k is not an allowed context, so no size is read and the context falls back to "8k".
    in.peaks[1].label = "a local AI model (32B, 64k context)";
    a = answers(in);
    EXPECT_FALSE(a.llmSize);
    EXPECT_EQ(a.llmContext, "8k");
}

TEST(IntentFile, ClearDeletesTheFileAndIgnoresErrors) {
    hvltest::TempDir dir;
    const std::string d = dir.path().string();
    hvltest::writeFile(dir / "intent.json", "{}");
    // Deletes the file itself, not the folder holding it.
    clear(d);
    EXPECT_FALSE(fs::exists(dir / "intent.json"));
    clear(d);  // nothing there: no error
    fs::create_directories(dir / "intent.json");
    // clear removes only a regular file, and reports no error here.
    clear(d);  // a folder is not a file: left alone
    EXPECT_TRUE(fs::is_directory(dir / "intent.json"));
    // path appends "/intent.json" to the folder string as given.
    EXPECT_EQ(path(d), d + "/intent.json");
}

TEST(IntentFile, FileAboveTheCapIsNotReadableAndNeverLoaded) {
    const auto sp = spec();
    // Valid JSON just above the cap: refused unread. Exactly at the cap it is still read.
    const std::string head = R"({"v": 1, "years": 4, "pad": ")";
    const std::string tail = "\"}";
    // Builds valid JSON of exactly total bytes by padding the "pad" string; total must exceed the
    // combined size of head and tail.
    auto sized = [&](std::size_t total) { return head + std::string(total - head.size() - tail.size(), 'x') + tail; };
    {
        hvltest::TempDir dir;
        // One byte over maxFileBytes: load reports the file as not JSON and keeps the default 5
        // years, and readAnswers returns nothing.
        hvltest::writeFile(dir / "intent.json", sized(maxFileBytes + 1));
        const Intent got = load(dir.path().string(), sp);
        EXPECT_EQ(got.years, 5);
        EXPECT_EQ(got.ignored, Notes{kNotJson}) << show(got.ignored);
        EXPECT_TRUE(readAnswers(dir.path().string(), sp).empty());
    }
    {
        hvltest::TempDir dir;
        hvltest::writeFile(dir / "intent.json", sized(maxFileBytes));
        // Exactly maxFileBytes is still read, so years is 4.
        EXPECT_EQ(load(dir.path().string(), sp).years, 4);
    }
    {
        // A sparse file of 8 GiB costs nothing to refuse.
        hvltest::TempDir dir;
        const fs::path p = dir / "intent.json";
        { std::ofstream(p) << "{"; }
        // 8 << 30 = 8589934592 bytes, a sparse file: the size check must refuse it without reading
        // the content.
        fs::resize_file(p, std::uintmax_t{8} << 30);
        const Intent got = load(dir.path().string(), sp);
        EXPECT_EQ(got.ignored, Notes{kNotJson}) << show(got.ignored);
    }
}
