/*
 * Tests SpecData's loader and accessors against small hand-written spec folders and parsed
 * documents. The folder cases write every name in SpecData::files() into a temporary folder as
 * "{}" unless a case overrides it, then construct SpecData from that folder and catch SpecError.
 * Every other test builds a SpecData through fromDocuments from one or two parsed documents and
 * leaves the rest as Documents default-initialises them. Most tests are tables of inputs and
 * expected results checked in a loop, with SCOPED_TRACE or streamed text naming the failing row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/spec/SpecData.hpp"
#include "support/TestSupport.hpp"

using namespace hvl;

namespace {

// Override body that writeSpecFolder compares against, so the folder ends up without that file.
const char* const kMissing = "\x01missing";
// Override body that makes writeSpecFolder create a directory under the file's name, so the file
// exists but cannot be read.
const char* const kFolder = "\x01folder";

// A spec folder holding all six files as "{}", with some replaced (or removed, or made folders).
void writeSpecFolder(const std::filesystem::path& dir, const std::map<std::string, std::string>& overrides) {
    // create_directories also makes any missing parents and does not fail when the folder already
    // exists.
    std::filesystem::create_directories(dir);
    // Walking files() gives every case the full set of names; an override keyed by a name outside
    // files() is never written.
    for (const std::string& name : SpecData::files()) {
        auto it = overrides.find(name);
        const std::string body = it == overrides.end() ? "{}" : it->second;
        // A std::string compared with a const char* compares contents, so the sentinels match by
        // text rather than by pointer.
        if (body == kMissing) continue;
        if (body == kFolder) std::filesystem::create_directories(dir / name);
        else hvltest::writeFile(dir / name, body);
    }
}

// A parse failure fails the test and names the text, but an empty object is returned so the test
// can run on.
json::Value parsed(const std::string& text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(json::Value::object());
}

// Only the workloads document is set, so the accessors of every other document show their
// fallbacks.
SpecData withWorkloads(const std::string& text) {
    SpecData::Documents d;
    d.workloads = parsed(text);
    return SpecData::fromDocuments(d);
}

SpecData withScenarios(const std::string& text) {
    SpecData::Documents d;
    d.scenarios = parsed(text);
    return SpecData::fromDocuments(d);
}

SpecData withLadder(const std::string& text) {
    SpecData::Documents d;
    d.ladder = parsed(text);
    return SpecData::fromDocuments(d);
}

using Sizes = std::vector<std::int64_t>;

}  // namespace

// This list is not the read order: the missing-file cases show detectors and questions read before
// ladder, ladder before workloads, and constants before scenarios.
TEST(SpecData, FileNamesInOrder) {
    EXPECT_EQ(SpecData::files(),
              (std::vector<std::string>{"constants.v1.json", "ladder.v1.json", "workloads.v2.json", "scenarios.v1.json",
                                        "detectors.v1.json", "questions.v1.json"}));
}

// Loading errors and the fallbacks of the loaded tables, one small spec folder per row.
TEST(SpecData, LoaderErrorsAndFallbacks) {
    // One row of the loader table: the files to override, the expected error, and the checks to
    // run when the folder loads.
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        std::string error;  // exact reason, or a prefix when it ends in ": "; empty = loads
        // Runs only when error is empty, on the loaded SpecData.
        std::function<void(const SpecData&)> check;
    };
    // Short alias so the rows below stay on one line.
    const std::string M = kMissing;
    const Case cases[] = {
        {"all six empty objects: every accessor falls back", {}, "",
         [](const SpecData& s) {
             // With every file "{}", numbers fall back to 0, lists to empty and texts to "".
             EXPECT_TRUE(s.installedSizes().empty());
             EXPECT_EQ(s.questionBudgetApp(), 0);
             EXPECT_EQ(s.constant("RAM_INSTALLED_ENUM"), 0.0);
             EXPECT_TRUE(s.ladderSizes().empty());
             EXPECT_TRUE(s.priced().empty());
             EXPECT_EQ(s.gpuFraction(), 0.0);
             EXPECT_EQ(s.osBaseline(), 0.0);
             EXPECT_EQ(s.growth(5), (SpecData::Growth{0.0, 0.0}));
             EXPECT_EQ(s.promotedYears(), 0);
             EXPECT_EQ(s.weightsGB("8B"), 0.0);
             EXPECT_EQ(s.kvGB("8B", 8192), 0.0);
             EXPECT_EQ(s.runtimeGB(), 0.0);
             EXPECT_TRUE(s.workloadScenarios().empty());
             EXPECT_TRUE(s.scenarioIDs().empty());
             // The label is the exception to the "" fallback: an unknown scenario gives back its
             // own id.
             EXPECT_EQ(s.scenarioLabel("grows"), "grows");
             EXPECT_TRUE(s.ladderCopy().is_object() && s.ladderCopy().empty());
             EXPECT_EQ(s.ladderFetched(), "");
             EXPECT_EQ(s.worldwideStores(), 0);
             EXPECT_EQ(s.worldwideRatesDate(), "");
             // The price per GB is an optional, so an absent figure is told apart from a figure of
             // 0.
             EXPECT_FALSE(s.stepPricePerGB().has_value());
             EXPECT_TRUE(s.detectorSpec().is_object() && s.detectorSpec().empty());
             EXPECT_TRUE(s.questionBank().is_object() && s.questionBank().empty());
         }},
        // Missing files: the first missing one in load order is named.
        {"constants missing", {{"constants.v1.json", M}, {"scenarios.v1.json", M}}, "cannot read spec/constants.v1.json: ", {}},
        {"detectors missing", {{"detectors.v1.json", M}, {"ladder.v1.json", M}}, "cannot read spec/detectors.v1.json: ", {}},
        {"questions missing before ladder", {{"questions.v1.json", M}, {"ladder.v1.json", M}}, "cannot read spec/questions.v1.json: ", {}},
        {"ladder missing", {{"ladder.v1.json", M}, {"workloads.v2.json", M}}, "cannot read spec/ladder.v1.json: ", {}},
        {"workloads missing", {{"workloads.v2.json", M}}, "cannot read spec/workloads.v2.json: ", {}},
        {"scenarios missing", {{"scenarios.v1.json", M}}, "cannot read spec/scenarios.v1.json: ", {}},
        {"a folder in place of a file", {{"scenarios.v1.json", kFolder}}, "cannot read spec/scenarios.v1.json: ", {}},
        // Contents.
        {"top-level list", {{"ladder.v1.json", "[1, 2]"}}, "ladder.v1.json is not a JSON object", {}},
        {"top-level scalar", {{"workloads.v2.json", "5"}}, "cannot read spec/workloads.v2.json: ", {}},
        {"top-level text", {{"questions.v1.json", "\"x\""}}, "cannot read spec/questions.v1.json: ", {}},
        {"not JSON", {{"detectors.v1.json", "{\"a\": 1,}"}}, "cannot read spec/detectors.v1.json: ", {}},
        {"comments are not JSON", {{"scenarios.v1.json", "{} // note"}}, "cannot read spec/scenarios.v1.json: ", {}},
        {"an earlier failure hides a later one",
         {{"constants.v1.json", "[]"}, {"detectors.v1.json", M}}, "constants.v1.json is not a JSON object", {}},
        // Constants.
        {"constants: status, duplicates, removal, truncation, booleans",
         {{"constants.v1.json", R"({"constants": [
              {"name": "A", "value": 1, "status": "doc"},
              {"name": "B", "value": 2},
              {"name": "C", "value": 3, "status": 7},
              {"name": "D", "value": 4},
              {"name": "D", "value": 5},
              {"name": "E", "value": 6},
              {"name": "E"},
              {"value": 9},
              {"name": "F", "value": true},
              {"name": "RAM_INSTALLED_ENUM", "value": [8, 16.7, 24, true, 16]},
              {"name": "QUESTION_BUDGET_APP", "value": 4.9, "status": "doc"}]})"}},
         "",
         [](const SpecData& s) {
             // A has status "doc": it is kept in allConstants, while constant() reads only rows
             // counted as "engine".
             EXPECT_EQ(s.constant("A"), 0.0);  // only in allConstants
             EXPECT_EQ(s.allConstants().value("A", 0), 1);
             // B has no status and still reaches constant(), so a missing status counts as
             // "engine".
             EXPECT_EQ(s.constant("B"), 2.0);
             EXPECT_EQ(s.allConstants().value("B", 0), 2);
             EXPECT_EQ(s.constant("C"), 3.0);  // a status that is not a text counts as "engine"
             // D appears twice; the later row replaces the earlier.
             EXPECT_EQ(s.constant("D"), 5.0);
             // The second E row has no value and drops the earlier E from both tables; the row
             // with no name is dropped too.
             EXPECT_FALSE(s.allConstants().contains("E"));
             EXPECT_FALSE(s.constants().contains("E"));
             // A boolean value reads as a number, true giving 1.0.
             EXPECT_EQ(s.constant("F"), 1.0);
             // A list is never a single constant, even with status "engine"; the sizes are read
             // only through installedSizes.
             EXPECT_EQ(s.constant("RAM_INSTALLED_ENUM"), 0.0);
             // Each entry is truncated (16.7 to 16), true reads as 1, and order and duplicates are
             // kept; nothing here sorts or deduplicates, which is why the shipped file is checked
             // for that.
             EXPECT_EQ(s.installedSizes(), (Sizes{8, 16, 24, 1, 16}));
             // 4.9 truncates to 4, and the budget is read although its status is "doc", unlike the
             // installed sizes in the next case.
             EXPECT_EQ(s.questionBudgetApp(), 4);
         }},
        {"constants: a text in the installed sizes voids the list",
         {{"constants.v1.json", R"({"constants": [{"name": "RAM_INSTALLED_ENUM", "value": [8, 16, "24"]}]})"}}, "",
         [](const SpecData& s) { EXPECT_TRUE(s.installedSizes().empty()); }},
        {"constants: installed sizes need status engine",
         {{"constants.v1.json", R"({"constants": [{"name": "RAM_INSTALLED_ENUM", "value": [8, 16], "status": "doc"}]})"}}, "",
         [](const SpecData& s) {
             // The list is still loaded and only left out of installedSizes, because its status is
             // not "engine".
             EXPECT_TRUE(s.installedSizes().empty());
             EXPECT_TRUE(s.allConstants().contains("RAM_INSTALLED_ENUM"));
         }},
        {"constants: one bare number voids the list",
         {{"constants.v1.json", R"({"constants": [{"name": "QUESTION_BUDGET_APP", "value": 5}, 3]})"}}, "",
         [](const SpecData& s) {
             // One entry that is not an object voids every constant, not just itself.
             EXPECT_EQ(s.questionBudgetApp(), 0);
             EXPECT_TRUE(s.allConstants().empty());
         }},
        {"constants: whole numbers outside 64 bits read as absent",
         {{"constants.v1.json", R"({"constants": [{"name": "QUESTION_BUDGET_APP", "value": 1e300},
                                                  {"name": "RAM_INSTALLED_ENUM", "value": [8, 9223372036854775808]}]})"}},
         "",
         [](const SpecData& s) {
             // 1e300 and 9223372036854775808 (one past the largest int64) read as absent rather
             // than being clamped, voiding the whole installed list.
             EXPECT_EQ(s.questionBudgetApp(), 0);
             EXPECT_TRUE(s.installedSizes().empty());
         }},
        // Workloads.
        {"workloads: later row wins, rows without a text id dropped",
         {{"workloads.v2.json", R"({"workloads": [
              {"id": "llm.runtime-overhead", "plan": {"gb": 1}},
              {"id": "llm.runtime-overhead", "plan": {"gb": 2}},
              {"id": 5, "plan": {"gb": 9}},
              {"plan": {"gb": 9}}],
            "llm_models": {"8b": {"kv_kb_per_token": 128}}})"}},
         "",
         [](const SpecData& s) {
             // The second llm.runtime-overhead row replaces the first; rows whose id is a number
             // or missing are dropped, leaving one row.
             EXPECT_EQ(s.runtimeGB(), 2.0);
             EXPECT_EQ(s.workloads().size(), 1u);
             // 128 KB per token × 8192 tokens = 1,048,576 KB, which is 1 GB in 1024-based units.
             EXPECT_EQ(s.kvGB("8b", 8192), 1.0);
         }},
        {"workloads: one non-object row voids the list, one non-object model voids the models",
         {{"workloads.v2.json", R"({"workloads": [{"id": "llm.runtime-overhead", "plan": {"gb": 1}}, "x"],
            "llm_models": {"8b": {"kv_kb_per_token": 128}, "14b": 3}})"}},
         "",
         [](const SpecData& s) {
             // One bad row voids all rows and one bad model voids all models, so the valid "8b"
             // model gives 0 too.
             EXPECT_TRUE(s.workloads().empty());
             EXPECT_TRUE(s.llmModels().empty());
             EXPECT_EQ(s.kvGB("8B", 8192), 0.0);
         }},
        {"scenarios: a non-object scenario voids the list, the document is kept whole",
         {{"scenarios.v1.json", R"({"scenarios": [{"id": "grows"}, 1], "ladder_copy": {"heading": "H"}})"}}, "",
         [](const SpecData& s) {
             // Only the scenario list is voided; ladder_copy is still read from the same document.
             EXPECT_TRUE(s.scenarioList().empty());
             EXPECT_EQ(s.ladderCopy().value("heading", ""), "H");
         }},
    };

    // Each case gets its own temporary folder, so no file from an earlier case can leak into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hvltest::TempDir tmp;
        const auto dir = tmp / "spec";
        writeSpecFolder(dir, c.files);
        // Stays empty when the constructor throws, which tells a load apart from a failure below.
        std::optional<SpecData> spec;
        std::string error;
        try {
            spec.emplace(dir);
        } catch (const SpecError& e) {
            error = e.what();
            // The exception carries the same text through what() and reason().
            EXPECT_EQ(e.reason(), error);
        }
        // An empty expected error means the folder must load and pass the case's checks.
        if (c.error.empty()) {
            ASSERT_TRUE(spec.has_value()) << error;
            c.check(*spec);
        } else if (c.error.size() >= 2 && c.error.compare(c.error.size() - 2, 2, ": ") == 0) {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            EXPECT_GT(error.size(), c.error.size()) << "no description after the prefix";
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

// Taking the address of detectorSpec on the original and the copy shows both return the same
// object, so a copy does not hold its own documents.
TEST(SpecData, CopiesShareTheLoadedData) {
    SpecData::Documents d;
    d.detectors = parsed(R"({"claim_min_confidence": 0.5})");
    const SpecData a = SpecData::fromDocuments(d);
    const SpecData b = a;
    EXPECT_EQ(&a.detectorSpec(), &b.detectorSpec());
    // A document that is not an object counts as an empty one.
    d.questions = parsed("[1]");
    EXPECT_TRUE(SpecData::fromDocuments(d).questionBank().empty());
}

TEST(SpecData, KindOfAndBasisWords) {
    // Row tags: the plan's own tag, when it is text, takes precedence over the row's tag; "X" is
    // not a known tag.
    const SpecData s = withWorkloads(R"({"workloads": [
        {"id": "w.va", "tag": "A", "plan": {"tag": "V", "gb": 1}},
        {"id": "w.m", "tag": "M", "plan": {"gb": 2}},
        {"id": "w.a", "tag": "A"},
        {"id": "w.x", "tag": "X", "plan": {"gb": 4}},
        {"id": "w.plan-tag-not-text", "tag": "V", "plan": {"tag": 1}},
        {"id": "llm.weights.8b.q4", "tag": "V", "demand_gb": {"typical": 4.5}},
        {"id": "llm.weights.14b.q4", "tag": "A", "demand_gb": {"typical": 8}},
        {"id": "llm.runtime-overhead", "tag": "M", "plan": {"gb": 0.5}}]})");
    // The plan tag "V" takes precedence over the row tag "A".
    EXPECT_EQ(s.kindOf("w.va"), "vendor");
    EXPECT_EQ(s.kindOf("w.x"), "");
    // The plan's tag is a number, so the row's tag "V" is used.
    EXPECT_EQ(s.kindOf("w.plan-tag-not-text"), "vendor");
    EXPECT_EQ(s.kindOf("absent"), "");
    // rowsKind reports the weakest basis among the rows: argued below vendor below measured.
    // Unknown tags are skipped, and an empty list counts as measured.
    EXPECT_EQ(s.rowsKind({}), "measured");
    EXPECT_EQ(s.rowsKind({"w.m", "w.x"}), "measured");
    EXPECT_EQ(s.rowsKind({"w.m", "w.va"}), "vendor");
    EXPECT_EQ(s.rowsKind({"w.va", "w.a", "w.m"}), "argued");
    // The kind follows the tag of that size's weights row; the case of the size does not matter.
    EXPECT_EQ(s.llmKind("8B"), "vendor");
    EXPECT_EQ(s.llmKind("14b"), "argued");
    EXPECT_EQ(s.plan("w.m").value("gb", 0), 2);
    // A row without a plan yields an empty object rather than failing.
    EXPECT_TRUE(s.plan("w.a").empty());
}

TEST(SpecData, LocalModels) {
    const SpecData s = withWorkloads(R"({"workloads": [
        {"id": "llm.weights.70b.q4", "demand_gb": {"typical": 39.5}},
        {"id": "llm.weights.8b.q4", "demand_gb": {"typical": 4.5}},
        {"id": "llm.runtime-overhead", "plan": {"gb": 0.5}}],
        "llm_models": {"8b": {"kv_kb_per_token": 128}, "70b": {"kv_kb_per_token": 320}}})");
    // Weights come from demand_gb.typical of the size's llm.weights row, whatever the case of the
    // size; an unknown size gives 0.
    EXPECT_EQ(s.weightsGB("70B"), 39.5);
    EXPECT_EQ(s.weightsGB("70b"), 39.5);
    EXPECT_EQ(s.weightsGB("14B"), 0.0);
    EXPECT_EQ(s.kvGB("8B", 8192), 1.0);
    // 320 KB × 32768 tokens = 10,485,760 KB = 10 GB.
    EXPECT_EQ(s.kvGB("70B", 32768), 10.0);
    EXPECT_EQ(s.kvGB("32B", 8192), 0.0);
    // 4.5 GB of weights + 1 GB of context + 0.5 GB of runtime = 6 GB.
    EXPECT_EQ(s.llmGB("8B", 8192), 6.0);
    EXPECT_EQ(s.llmNote("8B", 8192), "weights 4.5 GB + context 1 GB + runtime 0.5 GB");
    // An unknown size still adds the runtime; numbers print in their shortest form ("0", "4.5").
    EXPECT_EQ(s.llmNote("14B", 32768), "weights 0 GB + context 0 GB + runtime 0.5 GB");
}

TEST(SpecData, WorkloadRowsAndPlans) {
    const SpecData s = withWorkloads(R"({"workloads": [
        {"id": "docker-desktop.vm-default", "class": "container", "plan": {"gb": 4}},
        {"id": "xcode.ide", "class": "ide", "notes": "indexing", "plan": {"gb": 4.5}},
        {"id": "xcode.ios-simulator", "class": "simulator", "notes": "ignored", "plan": {"gb": 2.25}},
        {"id": "android-emulator", "class": "emulator", "notes": "", "plan": {"gb": 6}},
        {"id": "davinci-resolve.fusion", "class": "video", "plan": {"gb": 32, "kind": "floor"}},
        {"id": "f.16", "plan": {"gb": 16, "kind": "floor"}},
        {"id": "f.24", "plan": {"gb": 24, "kind": "floor"}},
        {"id": "f.nogb", "plan": {"kind": "floor"}},
        {"id": "f.Floor", "plan": {"gb": 40, "kind": "Floor"}},
        {"id": "noplan"}]})");
    // A plan name maps through the fixed ids() table to its rows; the docker plan's note gains a
    // sentence saying the container's memory can be lowered.
    EXPECT_EQ(s.planNote("docker"),
              "4 GB resident while it runs. A container engine's memory is a setting, not a need: you can lower it");
    // xcode sums 4.5 (ide) + 2.25 (simulator) = 6.75. Only the ide row's notes appear in
    // parentheses, and an empty note adds no parentheses.
    EXPECT_EQ(s.planNote("xcode"), "6.75 GB resident while it runs (indexing)");
    EXPECT_EQ(s.planNote("android"), "6 GB resident while it runs");
    EXPECT_EQ(s.planGB("xcode"), 6.75);
    // Here the class is the ide row's.
    EXPECT_EQ(s.planClass("xcode"), "ide");
    EXPECT_EQ(s.planClass("video"), "video");
    // A row with no class gives an empty class.
    EXPECT_EQ(s.rowsClass({"noplan"}), "");
    // Plan sizes are summed across rows; absent ids and rows without a plan add nothing, so only
    // 4.5 remains.
    EXPECT_EQ(s.rowsGB({"xcode.ide", "absent", "noplan"}), 4.5);
    EXPECT_EQ(s.rowsGB({}), 0.0);

    // An empty want means no floor: rowsFloor needs every id to be a row whose plan kind is
    // exactly "floor".
    struct FloorCase { std::vector<std::string> ids; std::optional<double> want; };
    // The floor is the largest gb in any order; a floor without gb counts as 0. Any non-floor,
    // planless or absent row, the kind "Floor", or an empty list gives no floor.
    const FloorCase floors[] = {
        {{"f.16", "f.24"}, 24.0},
        {{"f.24", "f.16"}, 24.0},
        {{"f.nogb"}, 0.0},
        {{"f.16", "xcode.ide"}, std::nullopt},
        {{"f.16", "noplan"}, std::nullopt},
        {{"f.16", "absent"}, std::nullopt},
        {{"f.Floor"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : floors) EXPECT_EQ(s.rowsFloor(c.ids), c.want) << testing::PrintToString(c.ids);
    EXPECT_EQ(s.planGB("video"), 32.0);
    // Every id that ids("video") names here is a floor row, so the floor equals the plan size of
    // 32.
    EXPECT_EQ(s.rowsFloor(SpecData::ids("video")), 32.0);
}

TEST(SpecData, FixedTables) {
    // ids() is a fixed table, not read from the spec, and its lookup is case-sensitive.
    EXPECT_EQ(SpecData::ids("xcode"), (std::vector<std::string>{"xcode.ide", "xcode.ios-simulator"}));
    EXPECT_TRUE(SpecData::ids("Docker").empty());
    // The four plans come in a fixed order, video last.
    ASSERT_EQ(SpecData::planWorkloads().size(), 4u);
    EXPECT_EQ(SpecData::planWorkloads()[3].first, "video");
    EXPECT_EQ(SpecData::planLabels().at("android"), "an Android emulator");
    // Each context size pairs a label with a token count: 128k is 128 × 1024 = 131072.
    EXPECT_EQ(SpecData::contextTokens().back(), (std::pair<std::string, std::int64_t>{"128k", 131072}));
    // The sizes are listed from smallest to largest.
    EXPECT_EQ(SpecData::llmSizes(), (std::vector<std::string>{"8B", "14B", "32B", "70B"}));
}

TEST(SpecData, GrowthAndBaseline) {
    const std::string rows = R"("workloads": [
        {"id": "macos.os-and-apps-baseline", "demand_gb": {"low": 8, "typical": 10}},
        {"id": "llm.gpu-wired-budget", "plan": {"fraction": 0.75}}])";
    SpecData::Documents d;
    // The row text is wrapped in braces to make one object.
    d.workloads = parsed("{" + rows + "}");
    d.scenarios = parsed(R"({"scenarios": [
        {"id": "base"},
        {"id": "grows", "overlay": {"rate_per_year": 0.1}, "promoted_when": {"years_kept_gte": 5.9}},
        {"id": "grows", "overlay": {"rate_per_year": 0.5}, "promoted_when": {"years_kept_gte": 2}}]})");
    const SpecData s = SpecData::fromDocuments(d);
    // The baseline is the low figure (8), not the typical one (10).
    EXPECT_EQ(s.osBaseline(), 8.0);
    EXPECT_EQ(s.gpuFraction(), 0.75);
    // With two "grows" scenarios the first is used: 5.9 truncates to 5, and its rate of 0.1 is
    // kept below.
    EXPECT_EQ(s.promotedYears(), 5);
    // No years kept means no growth yet, while the rate is still reported.
    EXPECT_EQ(s.growth(0), (SpecData::Growth{0.0, 0.1}));
    // Repeated multiplication, not pow(): 8 x (1.1^5 - 1) to the last bit.
    EXPECT_EQ(s.growth(5).gb, 4.884080000000006);
    EXPECT_EQ(s.growth(5).rate, 0.1);
    EXPECT_EQ(s.growsOverlay().value("rate_per_year", 0.0), 0.1);
    // A huge count of years ends (the product stops being finite).
    EXPECT_TRUE(std::isinf(s.growth(std::int64_t{1} << 62).gb));

    // An overlay that is not an object and a promoted_when without years_kept_gte leave growth at
    // zero and the promotion years at 0.
    d.scenarios = parsed(R"({"scenarios": [{"id": "grows", "overlay": 3, "promoted_when": {}}]})");
    const SpecData bare = SpecData::fromDocuments(d);
    EXPECT_EQ(bare.growth(5), (SpecData::Growth{0.0, 0.0}));
    EXPECT_EQ(bare.promotedYears(), 0);
    EXPECT_TRUE(bare.growsOverlay().empty());
}

TEST(SpecData, ScenarioTexts) {
    const SpecData s = withScenarios(R"({"scenarios": [
        {"id": "base", "label": "Base"},
        {"id": "grows", "label": "Grows", "short": 5, "covers": "growth", "rung": "If it grows"},
        {"label": "no id"},
        {"id": "grows", "label": "Second", "short": "S2"},
        {"id": "ai", "label": "AI", "overlay": {"kind": "workload",
            "workloads": ["llm.weights.8b.q4", "llm.runtime-overhead", "llm.weights.32b.q4", "llm.weights.", "llm.weights..70B"],
            "context_tokens": [8192, 32768.5]}},
        {"id": "vm", "overlay": {"kind": "Workload", "workloads": ["x"]}},
        {"id": "bad-list", "overlay": {"kind": "workload", "workloads": ["llm.weights.8b.q4", 3], "context_tokens": [1, "2"]}},
        {"id": "base"}]})");
    // The first "grows" entry gives the label, not "Second".
    EXPECT_EQ(s.scenarioLabel("grows"), "Grows");
    EXPECT_EQ(s.scenarioShort("grows"), "grows");  // a number is not a text
    EXPECT_EQ(s.scenarioCovers("grows"), "growth");
    EXPECT_EQ(s.scenarioRung("grows"), "If it grows");
    // An unknown id gives back the id itself as its rung text.
    EXPECT_EQ(s.scenarioRung("nowhere"), "nowhere");
    // Entries without an id and every "base" entry are left out; the repeated "grows" is kept, in
    // file order.
    EXPECT_EQ(s.scenarioIDs(), (std::vector<std::string>{"grows", "grows", "ai", "vm", "bad-list"}));

    // Only overlays whose kind is exactly "workload" count, so "vm" with "Workload" is left out.
    const auto w = s.workloadScenarios();
    ASSERT_EQ(w.size(), 2u);
    // Sizes are taken from weights ids and upper-cased, and ids that name no size are skipped;
    // 32768.5 truncates to 32768.
    EXPECT_EQ(w[0], (SpecData::WorkloadScenario{"ai", "AI", {"8B", "32B", "70B"}, {8192, 32768}}));
    // A number among the ids empties the sizes and a text among the tokens empties the tokens;
    // with no label the label is "".
    EXPECT_EQ(w[1], (SpecData::WorkloadScenario{"bad-list", "", {}, {}}));
}

TEST(SpecData, PriceFileFigures) {
    const SpecData s = withLadder(R"({"fetched_date": "2025-03-12",
        "worldwide": {"stores": 38.6, "rates": {"date": "2025-03-10"}, "per_gb_usd": 25}})");
    EXPECT_EQ(s.ladderFetched(), "2025-03-12");
    // 38.6 stores truncate to 38.
    EXPECT_EQ(s.worldwideStores(), 38);
    EXPECT_EQ(s.worldwideRatesDate(), "2025-03-10");
    EXPECT_EQ(s.stepPricePerGB(), 25.0);
    // A non-text date and non-object rates read as ""; the price per GB given as text counts as
    // absent.
    const SpecData t = withLadder(R"({"fetched_date": 1, "worldwide": {"rates": "x", "per_gb_usd": "25"}})");
    EXPECT_EQ(t.ladderFetched(), "");
    EXPECT_EQ(t.worldwideRatesDate(), "");
    EXPECT_FALSE(t.stepPricePerGB().has_value());
}

// ---- Sizes on sale and prices ----------------------------------------------------------------

TEST(SpecData, PricedWorkedExample) {
    // Family a prices 16 at 950 (the cheaper of its two SKUs), 24 at 950 + 200 = 1150 (eur_low
    // before eur_typical) and 32 at 1150 + 250 = 1400. Family b then competes per size through
    // B32.
    const std::string ladder = R"({
        "families": {"a": {"sizes": [{"gb": 16}, {"gb": 24}, {"gb": 32}]}, "b": {"sizes": [{"gb": 16}, {"gb": 32}]}},
        "skus": [{"family": "a", "ram_gb": 16, "eur_min": 1000}, {"family": "a", "ram_gb": 16, "eur_min": 950},
                 {"family": "b", "ram_gb": 16, "eur_min": 1100}, {"family": "b", "ram_gb": 32, "eur_min": B32}],
        "steps": [{"family": "a", "from_gb": 16, "to_gb": 24, "eur_low": 200, "eur_typical": 999},
                  {"family": "a", "from_gb": 24, "to_gb": 32, "eur_typical": 250}]})";
    auto with = [&](const char* b32) {
        std::string text = ladder;
        // Swaps the B32 placeholder for the price under test.
        text.replace(text.find("B32"), 3, b32);
        return withLadder(text);
    };
    // At 1300, family b's 32 GB beats a's 1400, and prices still rise with size, so all three
    // sizes stay.
    EXPECT_EQ(with("1300").priced(), (SpecData::PriceList{{16, 950}, {24, 1150}, {32, 1300}}));
    // At 1100, 32 GB costs less than 24 GB (1150), so 24 is dominated and dropped.
    EXPECT_EQ(with("1100").priced(), (SpecData::PriceList{{16, 950}, {32, 1100}}));
    // The sizes on sale are the union of the family sizes, whatever their prices.
    EXPECT_EQ(with("1300").ladderSizes(), (Sizes{16, 24, 32}));
}

TEST(SpecData, PricedStepChainsAndMerge) {
    struct Case { const char* what; const char* ladder; SpecData::PriceList want; };
    // First row: the chain starts at the first SKU price, 32 at 2000, then 48 at 2000 + 400. Third
    // row: 24 costs 1000 + 0 and dominates 16 at the same price, and the later 24-to-32 step gives
    // 1000 + 500.
    const Case cases[] = {
        {"no SKU on the first size: no step prices until an SKU",
         R"({"families": {"a": {"sizes": [{"gb": 16}, {"gb": 24}, {"gb": 32}, {"gb": 48}]}},
             "skus": [{"family": "a", "ram_gb": 32, "eur_min": 2000}],
             "steps": [{"family": "a", "from_gb": 16, "to_gb": 24, "eur_low": 100},
                       {"family": "a", "from_gb": 24, "to_gb": 32, "eur_low": 100},
                       {"family": "a", "from_gb": 32, "to_gb": 48, "eur_low": 400}]})",
         {{32, 2000}, {48, 2400}}},
        {"a step must start at the size priced last; an unpriced size leaves it",
         R"({"families": {"a": {"sizes": [{"gb": 16}, {"gb": 24}, {"gb": 32}]}},
             "skus": [{"family": "a", "ram_gb": 16, "eur_min": 1000}],
             "steps": [{"family": "a", "from_gb": 24, "to_gb": 32, "eur_low": 100},
                       {"family": "a", "from_gb": 16, "to_gb": 32, "eur_low": 300}]})",
         {{16, 1000}, {32, 1300}}},
        {"neither eur_low nor eur_typical adds 0, then dominated; a later step replaces an earlier one",
         R"({"families": {"a": {"sizes": [{"gb": 16}, {"gb": 24}, {"gb": 32}]}},
             "skus": [{"family": "a", "ram_gb": 16, "eur_min": 1000}],
             "steps": [{"family": "a", "from_gb": 16, "to_gb": 24, "eur_low": "x"},
                       {"family": "a", "from_gb": 24, "to_gb": 32, "eur_low": 1},
                       {"family": "a", "from_gb": 24, "to_gb": 32, "eur_low": 500}]})",
         {{24, 1000}, {32, 1500}}},
        {"a step's whole numbers are truncated",
         R"({"families": {"a": {"sizes": [{"gb": 16}, {"gb": 24.9}]}},
             "skus": [{"family": "a", "ram_gb": 16.2, "eur_min": 1000}],
             "steps": [{"family": "a", "from_gb": 16.9, "to_gb": 24.1, "eur_typical": 200}]})",
         {{16, 1000}, {24, 1200}}},
        {"a repeated size overwrites within the family",
         R"({"families": {"a": {"sizes": [{"gb": 16}, {"gb": 24}, {"gb": 16}, {"gb": 24}]}},
             "skus": [{"family": "a", "ram_gb": 16, "eur_min": 1000}],
             "steps": [{"family": "a", "from_gb": 16, "to_gb": 24, "eur_low": 300},
                       {"family": "a", "from_gb": 24, "to_gb": 16, "eur_low": 5}]})",
         {{16, 1000}, {24, 1300}}},
        {"cheapest family per size (families walked in byte order of their names)",
         R"({"families": {"a": {"sizes": [{"gb": 24}]}, "B": {"sizes": [{"gb": 24}, {"gb": 32}]},
                          "c": {"sizes": [{"gb": 24}, {"gb": 32}]}},
             "skus": [{"family": "a", "ram_gb": 24, "eur_min": 1200}, {"family": "B", "ram_gb": 24, "eur_min": 1100},
                      {"family": "c", "ram_gb": 24, "eur_min": 1100}, {"family": "B", "ram_gb": 32, "eur_min": 1500},
                      {"family": "c", "ram_gb": 32, "eur_min": 1500}]})",
         {{24, 1100}, {32, 1500}}},
        {"an SKU without eur_min is priced 0 and dominates every smaller size",
         R"({"families": {"a": {"sizes": [{"gb": 16}, {"gb": 32}]}},
             "skus": [{"family": "a", "ram_gb": 16, "eur_min": 1000}, {"family": "a", "ram_gb": 32}]})",
         {{32, 0}}},
        {"no SKUs: nothing is priced",
         R"({"families": {"a": {"sizes": [{"gb": 16}]}},
             "steps": [{"family": "a", "from_gb": 0, "to_gb": 16, "eur_low": 100}]})",
         {}},
        {"a non-object family voids all families",
         R"({"families": {"a": {"sizes": [{"gb": 16}]}, "b": 3}, "skus": [{"family": "a", "ram_gb": 16, "eur_min": 1}]})",
         {}},
    };
    // Each case's text is printed on failure to name the row.
    for (const Case& c : cases) EXPECT_EQ(withLadder(c.ladder).priced(), c.want) << c.what;
}

TEST(SpecData, LadderSizes) {
    const SpecData s = withLadder(R"({"families": {
        "a": {"sizes": [{"gb": 16}, {"gb": 8}, {"gb": "24"}, {}, {"gb": 16.5}]},
        "b": {"sizes": [{"gb": 16}, {"gb": 48}]},
        "c": {"sizes": [{"gb": 64}, 3]},
        "d": {}}})");
    // Sizes that are not numbers, missing, or in a family holding a non-object entry (c) are
    // dropped; 16.5 truncates, and the rest are merged and sorted.
    EXPECT_EQ(s.ladderSizes(), (Sizes{8, 16, 48}));
}

TEST(SpecData, Undominated) {
    using L = SpecData::PriceList;
    // undominated sorts by size, keeping the order of equal sizes, then drops each pair that a
    // larger pair matches or undercuts in price.
    struct Case { L in; L want; };
    const Case cases[] = {
        {{{32, 1500}, {16, 1000}, {24, 1000}}, {{24, 1000}, {32, 1500}}},
        {{}, {}},
        {{{16, 1000}}, {{16, 1000}}},
        {{{16, 1000}, {24, 1200}, {32, 1100}}, {{16, 1000}, {32, 1100}}},
        // Equal sizes keep their order in the sort: the later pair is kept, the earlier only when cheaper.
        {{{16, 900}, {16, 1000}}, {{16, 900}, {16, 1000}}},
        {{{16, 1000}, {16, 900}}, {{16, 900}}},
        {{{16, 1000}, {16, 1000}}, {{16, 1000}}},
    };
    for (const Case& c : cases) EXPECT_EQ(SpecData::undominated(c.in), c.want) << testing::PrintToString(c.in);
}
