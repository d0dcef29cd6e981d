#pragma once
// The six JSON spec files, loaded in one step, with typed questions about them.
//
// Loading is the only step that can fail (SpecError). Every accessor afterwards falls back to a
// default (0, "", an empty list or object, or nothing) when a key is absent or holds a value of
// another kind; nothing after loading throws. A SpecData is immutable: copies share the parsed
// documents, and any number of threads may read one at once. Nothing is cached: every accessor
// recomputes its answer from the stored documents.
//
// Reading conventions shared by every accessor:
// - A list or map is taken only as a whole: one element of the wrong kind voids all of it.
// - A number is any JSON number; true and false read as 1 and 0. A whole number is the number's
//   integer part, truncated toward zero (16.7 reads as 16); a number whose integer part does not
//   fit a signed 64-bit integer reads as absent.
// - A text is a JSON string, compared exactly.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Json.hpp"
#include "core/spec/SpecError.hpp"

namespace hvl {

class SpecData {
public:
    // ---- Types ------------------------------------------------------------------------------

    // A price list: (size in whole GB, price in euros) pairs, ascending by size.
    using PriceList = std::vector<std::pair<std::int64_t, double>>;

    // One workload scenario: its id, its label, the local-model sizes it runs ("8B", "70B", in the
    // order its workload ids name them) and its context lengths in tokens.
    struct WorkloadScenario {
        std::string id;
        std::string label;
        std::vector<std::string> sizes;
        std::vector<std::int64_t> tokens;
        bool operator==(const WorkloadScenario&) const = default;
    };

    // The growth of the OS and apps over some years: the growth in GB and the yearly rate.
    struct Growth {
        double gb = 0;
        double rate = 0;
        bool operator==(const Growth&) const = default;
    };

    // Already parsed documents, one per file (see fromDocuments). A value that is not a JSON
    // object counts as an empty object.
    struct Documents {
        json::Value constants = json::Value::object();
        json::Value ladder = json::Value::object();
        json::Value workloads = json::Value::object();
        json::Value scenarios = json::Value::object();
        json::Value detectors = json::Value::object();
        json::Value questions = json::Value::object();
    };

    // ---- Loading ----------------------------------------------------------------------------

    // The six file names the folder must hold: constants.v1.json, ladder.v1.json,
    // workloads.v2.json, scenarios.v1.json, detectors.v1.json, questions.v1.json.
    static const std::vector<std::string>& files();

    // Loads the six files from `directory`, in the order constants, detectors, questions, ladder,
    // workloads, scenarios. The first file that fails stops loading with a SpecError:
    //   "cannot read spec/<name>: <description>"  missing, unreadable, not JSON, top-level scalar;
    //   "<name> is not a JSON object"             top level is a list.
    explicit SpecData(const std::filesystem::path& directory);

    // Builds spec data from documents parsed elsewhere, treating them exactly as loading treats
    // the files' contents. Never throws.
    static SpecData fromDocuments(const Documents& docs);

    // ---- Stored documents (as parsed) -------------------------------------------------------

    // constants.v1.json entries of status "engine" (absent status counts as "engine"): name -> value.
    const json::Value& constants() const;
    // Every constants.v1.json entry whatever its status: name -> value.
    const json::Value& allConstants() const;
    // ladder.v1.json as a whole.
    const json::Value& ladderJSON() const;
    // workloads.v2.json's "workloads" rows keyed by "id" (a later row of the same id wins).
    const std::map<std::string, json::Value>& workloads() const;
    // workloads.v2.json's "llm_models" (model key such as "70b" -> object).
    const std::map<std::string, json::Value>& llmModels() const;
    // scenarios.v1.json's "scenarios" list, in file order.
    const std::vector<json::Value>& scenarioList() const;
    // scenarios.v1.json as a whole.
    const json::Value& scenarioDoc() const;
    // detectors.v1.json as a whole (an object); interpreted by the pattern detectors.
    const json::Value& detectorSpec() const;
    // questions.v1.json as a whole (an object); interpreted by the answer bank and the questionnaire.
    const json::Value& questionBank() const;

    // ---- Constants --------------------------------------------------------------------------

    // constants()[name] as a number; 0 when absent or not a number.
    double constant(const std::string& name) const;
    // "RAM_INSTALLED_ENUM" (status "engine" only) as whole numbers in file order, duplicates kept;
    // empty when absent or not a list of numbers. The sizes a laptop may be found with.
    std::vector<std::int64_t> installedSizes() const;
    // "QUESTION_BUDGET_APP" (any status) as a whole number; 0 when absent or not a number.
    std::int64_t questionBudgetApp() const;

    // ---- Generic workload lookups -----------------------------------------------------------

    // The "plan" object of workload row `id`; an empty object when the row or its plan is absent
    // or not an object.
    json::Value plan(const std::string& id) const;
    // Basis word of one row: the plan's "tag", else the row's "tag", mapped M -> "measured",
    // V -> "vendor", A -> "argued"; "" for anything else.
    std::string kindOf(const std::string& id) const;
    // The workload ids planWorkloads() lists for a plan name; empty for an unknown name.
    static std::vector<std::string> ids(const std::string& planName);

    // ---- Fixed tables -----------------------------------------------------------------------

    // ("docker", ["docker-desktop.vm-default"]), ("xcode", ["xcode.ide", "xcode.ios-simulator"]),
    // ("android", ["android-emulator"]), ("video", ["davinci-resolve.fusion"]), in this order.
    static const std::vector<std::pair<std::string, std::vector<std::string>>>& planWorkloads();
    // Plan name -> label used in sentences ("docker" -> "Docker", "xcode" -> "Xcode and
    // simulators", "android" -> "an Android emulator", "video" -> "video editing").
    static const std::map<std::string, std::string>& planLabels();
    // ("8k", 8192), ("32k", 32768), ("128k", 131072), in this order.
    static const std::vector<std::pair<std::string, std::int64_t>>& contextTokens();
    // "8B", "14B", "32B", "70B", in this order.
    static const std::vector<std::string>& llmSizes();

    // ---- Local AI models (model named by a size of llmSizes, any letter case) ---------------

    // Row "llm.weights.<model lower-cased>.q4", "demand_gb" "typical"; 0 when absent.
    double weightsGB(const std::string& model) const;
    // tokens x llm_models[model lower-cased] "kv_kb_per_token" x 2^-20 (GB); 0 when absent.
    double kvGB(const std::string& model, std::int64_t tokens) const;
    // Plan "gb" of row "llm.runtime-overhead"; 0 when absent.
    double runtimeGB() const;
    // (weightsGB + kvGB) + runtimeGB.
    double llmGB(const std::string& model, std::int64_t tokens) const;
    // Basis word of the rows "llm.weights.<model>.q4" and "llm.runtime-overhead".
    std::string llmKind(const std::string& model) const;
    // "weights W GB + context K GB + runtime R GB", each figure in C "%g".
    std::string llmNote(const std::string& model, std::int64_t tokens) const;

    // ---- Workload rows (ids in the order given) ---------------------------------------------

    // Sum of each row's plan "gb" (0 when absent), in list order from 0.
    double rowsGB(const std::vector<std::string>& ids) const;
    // Basis word of the rows: "argued" over "vendor" over "measured"; "measured" when empty.
    std::string rowsKind(const std::vector<std::string>& ids) const;
    // "<G> GB resident while it runs[ (<notes>)][. A container engine's memory is a setting, not a
    // need: you can lower it]" from the first row; G = rowsGB in "%g". Not for an empty list
    // (gives "").
    std::string rowsNote(const std::vector<std::string>& ids) const;
    // The first row's "class"; "" when absent or the list is empty.
    std::string rowsClass(const std::vector<std::string>& ids) const;
    // When the list is non-empty and every row's plan "kind" is exactly "floor": the largest plan
    // "gb" (0 for a plan without one); otherwise nothing.
    std::optional<double> rowsFloor(const std::vector<std::string>& ids) const;

    // ---- Named plans (a name of planWorkloads) ----------------------------------------------

    double planGB(const std::string& name) const;          // rowsGB(ids(name))
    std::string planKind(const std::string& name) const;   // rowsKind(ids(name))
    std::string planNote(const std::string& name) const;   // rowsNote(ids(name))
    std::string planClass(const std::string& name) const;  // rowsClass(ids(name))

    // ---- Growth, graphics share and the bare system -----------------------------------------

    // Plan "fraction" of row "llm.gpu-wired-budget"; 0 when absent.
    double gpuFraction() const;
    // Row "macos.os-and-apps-baseline", "demand_gb" "low"; 0 when absent.
    double osBaseline() const;
    // The "overlay" object of the first scenario whose id is "grows"; empty object otherwise.
    json::Value growsOverlay() const;
    // (osBaseline x ((1 + rate)^years - 1), rate), the power by repeated multiplication; growth 0
    // when years is 0. years >= 0.
    Growth growth(std::int64_t years) const;
    // The first "grows" scenario's "promoted_when" "years_kept_gte" whole number; 0 when absent.
    std::int64_t promotedYears() const;

    // ---- Scenarios --------------------------------------------------------------------------

    // Texts of the first scenario with that id; the id itself when there is no such scenario or
    // the key is absent or not a text.
    std::string scenarioLabel(const std::string& id) const;
    std::string scenarioShort(const std::string& id) const;
    std::string scenarioCovers(const std::string& id) const;
    std::string scenarioRung(const std::string& id) const;
    // Every scenario id in list order, leaving out "base" (duplicates kept).
    std::vector<std::string> scenarioIDs() const;
    // One entry per scenario whose overlay "kind" is "workload", in list order.
    std::vector<WorkloadScenario> workloadScenarios() const;
    // scenarios.v1.json's "ladder_copy" object; an empty object when absent or not an object.
    json::Value ladderCopy() const;

    // ---- Price file figures -----------------------------------------------------------------

    std::string ladderFetched() const;                  // "fetched_date"; "" when absent
    std::int64_t worldwideStores() const;               // "worldwide" "stores"; 0 when absent
    std::string worldwideRatesDate() const;             // "worldwide" "rates" "date"; ""
    std::optional<double> stepPricePerGB() const;       // "worldwide" "per_gb_usd" (USD per GB)

    // ---- Sizes on sale and their prices -----------------------------------------------------

    // Every whole-number "gb" of every family's "sizes", without duplicates, ascending.
    std::vector<std::int64_t> ladderSizes() const;
    // The cheapest price of each size on sale (own SKU, else a step chain from the size priced
    // just before it in its family), cheapest family per size, reduced by undominated().
    PriceList priced() const;
    // The list sorted ascending by size (stable), keeping from the largest size down only pairs
    // strictly cheaper than the pair kept last: the sizes worth buying, prices rising with size.
    static PriceList undominated(const PriceList& list);

private:
    struct Data;
    explicit SpecData(std::shared_ptr<const Data> data);
    static std::shared_ptr<const Data> build(Documents docs);
    std::shared_ptr<const Data> d_;
};

}  // namespace hvl
