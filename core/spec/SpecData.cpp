/*
 * Parses the six JSON spec documents once into a shared, immutable Data block, and answers typed
 * questions by re-reading that block on every call. Loading calls loadFile for each file and then
 * build. build turns any non-object document into an empty object, splits the constants by status,
 * keys workload rows by id and copies out the scenario objects; only loadFile throws. Every
 * accessor reads through the small helpers num, whole, text, obj and mem. These turn a missing or
 * wrongly kinded value into nullopt or nullptr, so lookups can be chained without checks. Price
 * questions walk the ladder document's families, SKUs and steps, then prune the result with
 * undominated.
 */
#include "core/spec/SpecData.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <system_error>
#include <tuple>

#include "core/base/AtomicFile.hpp"
#include "core/spec/Fmt.hpp"

namespace hvl {

namespace {

using json::Value;

// ---- Reading conventions ------------------------------------------------------------------

// Any JSON number, with true and false as 1 and 0.
std::optional<double> num(const Value* v) {
    // A null pointer is how a chained lookup reports a missing key, so each reader first passes it
    // through as absent.
    if (!v) return std::nullopt;
    // Booleans are handled here so they read as 1 and 0, whatever asDouble would make of them.
    if (v->is_boolean()) return v->get<bool>() ? 1.0 : 0.0;
    return json::asDouble(*v);
}

// The number's integer part, truncated toward zero; absent when it does not fit 64 bits.
std::optional<std::int64_t> whole(const Value* v) {
    if (!v) return std::nullopt;
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    // Integer-typed JSON numbers go straight through json::asInt; only floating values need the
    // truncation and range check below.
    if (v->is_number_integer() || v->is_number_unsigned()) return json::asInt(*v);
    if (!v->is_number_float()) return std::nullopt;
    // Truncation toward zero: 16.7 gives 16 and -2.5 gives -2.
    const double t = std::trunc(v->get<double>());
    // [-2^63, 2^63): exactly the doubles that convert to int64 without overflow.
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) return std::nullopt;
    // NaN and infinity fail the range test above, so they read as absent and never reach this
    // cast.
    return static_cast<std::int64_t>(t);
}

// Absent stays absent; otherwise the answer is whatever json::asString gives.
std::optional<std::string> text(const Value* v) {
    if (!v) return std::nullopt;
    return json::asString(*v);
}

// Narrows a possibly null value to an object, so a following mem on a list or scalar yields
// nullptr instead of a lookup on the wrong kind.
const Value* obj(const Value* v) { return v && v->is_object() ? v : nullptr; }

// Member lookup that tolerates null; with obj it lets chains such as mem(obj(mem(r, a)), b) run
// without checks in between.
const Value* mem(const Value* v, std::string_view key) { return v ? json::member(*v, key) : nullptr; }

// A list whose elements are all objects; empty (absent) otherwise.
std::vector<const Value*> objectList(const Value* v) {
    std::vector<const Value*> out;
    if (!v || !v->is_array()) return out;
    for (const Value& e : *v) {
        // One non-object element discards everything collected so far: the list is taken whole or
        // not at all.
        if (!e.is_object()) return {};
        // The pointers point into *v, so the result is usable only while that document lives.
        out.push_back(&e);
    }
    return out;
}

// A list whose elements are all numbers, as whole numbers; empty (absent) otherwise.
std::vector<std::int64_t> wholeList(const Value* v) {
    std::vector<std::int64_t> out;
    if (!v || !v->is_array()) return out;
    for (const Value& e : *v) {
        auto w = whole(&e);
        // A non-numeric element, or a float outside the int64 range, voids the whole list.
        if (!w) return {};
        out.push_back(*w);
    }
    return out;
}

// A list whose elements are all texts; empty (absent) otherwise.
std::vector<std::string> textList(const Value* v) {
    std::vector<std::string> out;
    if (!v || !v->is_array()) return out;
    for (const Value& e : *v) {
        if (!e.is_string()) return {};
        out.push_back(e.get<std::string>());
    }
    return out;
}

// An object whose values are all objects, as a map; empty otherwise.
std::map<std::string, Value> objectMap(const Value* v) {
    std::map<std::string, Value> out;
    if (!v || !v->is_object()) return out;
    for (auto it = v->begin(); it != v->end(); ++it) {
        if (!it.value().is_object()) return {};
        // Values are copied into the map, and key order becomes std::map byte order, not file
        // order.
        out.emplace(it.key(), it.value());
    }
    return out;
}

// Maps only A-Z, leaving every other byte alone; used to build lower-case row ids such as
// llm.weights.70b.q4 from "70B".
std::string lowerASCII(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The reverse mapping for a-z; workloadScenarios uses it to turn an id piece such as "70b" into
// "70B".
std::string upperASCII(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string wordOfTag(const std::string& tag) {
    // The tag must be exactly one of the three capital letters; "m" or "Meas" gives the empty
    // word.
    static const std::map<std::string, std::string> tagKind = {
        {"M", "measured"}, {"V", "vendor"}, {"A", "argued"}};
    auto it = tagKind.find(tag);
    return it == tagKind.end() ? std::string() : it->second;
}

// ---- Loading --------------------------------------------------------------------------------

Value loadFile(const std::filesystem::path& dir, const std::string& name) {
    // Every failure message names the file under spec/, whatever directory was actually given.
    const std::filesystem::path path = dir / name;
    auto fail = [&](const std::string& why) { return SpecError("cannot read spec/" + name + ": " + why); };
    std::error_code ec;
    // Checking the file kind first lets a directory at that path fail with "not a regular file"
    // rather than with a read error.
    const auto st = std::filesystem::status(path, ec);
    if (ec) throw fail(ec.message());
    if (!std::filesystem::is_regular_file(st)) throw fail("not a regular file");
    auto bytes = files::readRegularFile(path);
    if (!bytes) throw fail("the file could not be read");
    auto doc = json::parse(*bytes);
    if (!doc) throw fail("the data is not valid JSON");
    // Only an object is accepted; a list gets its own message without the "cannot read" prefix,
    // and any other top-level value gets the generic one.
    if (doc->is_object()) return std::move(*doc);
    if (doc->is_array()) throw SpecError(name + " is not a JSON object");
    throw fail("the data is not a JSON object or list");
}

}  // namespace

// ---- Stored data --------------------------------------------------------------------------------

struct SpecData::Data {
    // name -> value, only for entries whose status is "engine" or missing.
    Value constants = Value::object();
    Value ladderJSON = Value::object();
    std::map<std::string, Value> workloads;
    std::map<std::string, Value> llmModels;
    // Copies of each scenario object in file order; ids may repeat, and lookups by id take the
    // first match.
    std::vector<Value> scenarioList;
    // The whole scenarios document, kept for top-level keys such as ladder_copy.
    Value scenarioDoc = Value::object();
    Value allConstants = Value::object();
    Value detectorSpec = Value::object();
    Value questionBank = Value::object();

    // The row of a workload id, or nothing.
    const Value* row(const std::string& id) const {
        // find, unlike operator[], keeps this const and never inserts a row.
        auto it = workloads.find(id);
        return it == workloads.end() ? nullptr : &it->second;
    }
    // The plan object of a row, or nothing.
    const Value* planOf(const std::string& id) const { return obj(mem(row(id), "plan")); }
    // The first scenario whose id is exactly `id`, or nothing.
    const Value* scenario(const std::string& id) const {
        // Linear scan in file order, so the first of several duplicate ids wins; a scenario whose
        // id is missing or not text never matches.
        for (const Value& s : scenarioList)
            if (text(json::member(s, "id")) == id) return &s;
        return nullptr;
    }
    // A text of the first scenario with that id; the id itself when absent or not a text.
    std::string scenarioText(const std::string& id, std::string_view key) const {
        // Falls back to the id: scenarioLabel("grows") gives "grows" when that scenario has no
        // text label.
        return text(mem(scenario(id), key)).value_or(id);
    }
};

// Private: only fromDocuments wraps an already built Data this way.
SpecData::SpecData(std::shared_ptr<const Data> data) : d_(std::move(data)) {}

const std::vector<std::string>& SpecData::files() {
    // This listing order differs from the order in which the constructor loads the files.
    static const std::vector<std::string> names = {"constants.v1.json", "ladder.v1.json",
                                                   "workloads.v2.json", "scenarios.v1.json",
                                                   "detectors.v1.json", "questions.v1.json"};
    return names;
}

SpecData::SpecData(const std::filesystem::path& directory) {
    // Files load one at a time in this fixed order, and a throw from any of them ends
    // construction, so d_ is never set.
    Documents docs;
    docs.constants = loadFile(directory, "constants.v1.json");
    docs.detectors = loadFile(directory, "detectors.v1.json");
    docs.questions = loadFile(directory, "questions.v1.json");
    docs.ladder = loadFile(directory, "ladder.v1.json");
    docs.workloads = loadFile(directory, "workloads.v2.json");
    docs.scenarios = loadFile(directory, "scenarios.v1.json");
    // build then applies the same rules as fromDocuments, so loading files and passing parsed
    // documents give identical results.
    d_ = build(std::move(docs));
}

// build takes Documents by value, so this copies the caller's documents once.
SpecData SpecData::fromDocuments(const Documents& docs) { return SpecData(build(docs)); }

std::shared_ptr<const SpecData::Data> SpecData::build(Documents docs) {
    // Replaces any non-object document with an empty object so later member lookups always run on
    // an object; a top-level list passed in here becomes empty data, not an error.
    for (Value* v : {&docs.constants, &docs.ladder, &docs.workloads, &docs.scenarios, &docs.detectors, &docs.questions})
        if (!v->is_object()) *v = Value::object();
    auto d = std::make_shared<Data>();

    // Entries without a text name are skipped, and a later entry with the same name overwrites an
    // earlier one.
    for (const Value* entry : objectList(json::member(docs.constants, "constants"))) {
        auto name = text(json::member(*entry, "name"));
        if (!name) continue;
        const Value* value = json::member(*entry, "value");
        // A missing or non-text status counts as "engine".
        const std::string status = text(json::member(*entry, "status")).value_or("engine");
        // An entry without a value removes the name, so a later entry with no value cancels an
        // earlier one of the same name in the tables it reaches.
        auto put = [&](Value& table) {
            if (value) table[*name] = *value;
            else table.erase(*name);
        };
        put(d->allConstants);
        // Example: {name X, value 2, status "draft"} reaches allConstants only, so constant("X")
        // reads 0 while allConstants()["X"] is 2.
        if (status == "engine") put(d->constants);
    }

    // These three documents are stored whole and moved, since build owns its copies.
    d->detectorSpec = std::move(docs.detectors);
    d->questionBank = std::move(docs.questions);
    d->ladderJSON = std::move(docs.ladder);

    // Rows without a text id are dropped, and std::map keying lets the last row with a given id
    // replace earlier ones.
    for (const Value* r : objectList(json::member(docs.workloads, "workloads"))) {
        auto id = text(json::member(*r, "id"));
        if (id) d->workloads[*id] = *r;
    }
    // All or nothing: one non-object model entry empties the whole llm_models map.
    d->llmModels = objectMap(json::member(docs.workloads, "llm_models"));

    // Scenarios are kept only when every element is an object; otherwise scenarioList is empty
    // while scenarioDoc still holds them.
    for (const Value* s : objectList(json::member(docs.scenarios, "scenarios"))) d->scenarioList.push_back(*s);
    // Moved only after the list above has been copied out, because objectList's pointers point
    // into this document.
    d->scenarioDoc = std::move(docs.scenarios);
    return d;
}

// ---- Stored documents -------------------------------------------------------------------------

const json::Value& SpecData::constants() const { return d_->constants; }
// Each accessor returns a reference into the shared Data, valid while any SpecData copy holding it
// lives.
const json::Value& SpecData::allConstants() const { return d_->allConstants; }
const json::Value& SpecData::ladderJSON() const { return d_->ladderJSON; }
const std::map<std::string, json::Value>& SpecData::workloads() const { return d_->workloads; }
const std::map<std::string, json::Value>& SpecData::llmModels() const { return d_->llmModels; }
const std::vector<json::Value>& SpecData::scenarioList() const { return d_->scenarioList; }
const json::Value& SpecData::scenarioDoc() const { return d_->scenarioDoc; }
const json::Value& SpecData::detectorSpec() const { return d_->detectorSpec; }
const json::Value& SpecData::questionBank() const { return d_->questionBank; }

// ---- Constants ----------------------------------------------------------------------------------

double SpecData::constant(const std::string& name) const {
    // A boolean constant reads as 1 or 0; a text or missing constant reads as 0, which looks the
    // same as a stored 0.
    return num(json::member(d_->constants, name)).value_or(0.0);
}

std::vector<std::int64_t> SpecData::installedSizes() const {
    // Reads the engine-status table only; one non-numeric element gives an empty list.
    return wholeList(json::member(d_->constants, "RAM_INSTALLED_ENUM"));
}

std::int64_t SpecData::questionBudgetApp() const {
    // Unlike constant(), this reads allConstants, so the entry counts whatever its status; 12.9
    // would read as 12.
    return whole(json::member(d_->allConstants, "QUESTION_BUDGET_APP")).value_or(0);
}

// ---- Generic workload lookups ------------------------------------------------------------------

json::Value SpecData::plan(const std::string& id) const {
    // Returns a copy, so callers get an empty object even when the row or plan is missing.
    const Value* p = d_->planOf(id);
    return p ? *p : Value::object();
}

std::string SpecData::kindOf(const std::string& id) const {
    // The plan's tag takes precedence; the row's tag is used only when the plan has no text tag,
    // not when its tag is an unknown letter.
    auto tag = text(mem(d_->planOf(id), "tag"));
    if (!tag) tag = text(mem(d_->row(id), "tag"));
    return tag ? wordOfTag(*tag) : std::string();
}

std::vector<std::string> SpecData::ids(const std::string& planName) {
    // Linear search over the fixed table; an unknown name gives no ids, which makes planGB 0,
    // planNote empty and planKind "measured".
    for (const auto& [name, list] : planWorkloads())
        if (name == planName) return list;
    return {};
}

// ---- Fixed tables -------------------------------------------------------------------------------

const std::vector<std::pair<std::string, std::vector<std::string>>>& SpecData::planWorkloads() {
    // A function-local static is initialised once, and thread-safely, on first use, so these
    // tables can be returned by reference.
    static const std::vector<std::pair<std::string, std::vector<std::string>>> table = {
        {"docker", {"docker-desktop.vm-default"}},
        {"xcode", {"xcode.ide", "xcode.ios-simulator"}},
        {"android", {"android-emulator"}},
        {"video", {"davinci-resolve.fusion"}},
    };
    return table;
}

const std::map<std::string, std::string>& SpecData::planLabels() {
    static const std::map<std::string, std::string> table = {
        {"docker", "Docker"},
        {"xcode", "Xcode and simulators"},
        {"android", "an Android emulator"},
        {"video", "video editing"},
    };
    return table;
}

const std::vector<std::pair<std::string, std::int64_t>>& SpecData::contextTokens() {
    static const std::vector<std::pair<std::string, std::int64_t>> table = {
        {"8k", 8192}, {"32k", 32768}, {"128k", 131072}};
    return table;
}

const std::vector<std::string>& SpecData::llmSizes() {
    static const std::vector<std::string> table = {"8B", "14B", "32B", "70B"};
    return table;
}

// ---- Basis words --------------------------------------------------------------------------------

namespace {

// "argued" over "vendor" over "measured"; a word-less row counts as "measured".
std::string combinedKind(const std::vector<std::string>& words) {
    // Example: {"measured", "", "vendor"} gives "vendor"; any "argued" returns at once, and an
    // empty or unknown word counts as measured.
    bool vendor = false;
    for (const std::string& w : words) {
        if (w == "argued") return "argued";
        if (w == "vendor") vendor = true;
    }
    return vendor ? "vendor" : "measured";
}

}  // namespace

// ---- Local AI models ------------------------------------------------------------------------------

double SpecData::weightsGB(const std::string& model) const {
    // Example: model "70B" reads row llm.weights.70b.q4 and its demand_gb.typical, which is on the
    // row itself, not its plan.
    const Value* r = d_->row("llm.weights." + lowerASCII(model) + ".q4");
    return num(mem(obj(mem(r, "demand_gb")), "typical")).value_or(0.0);
}

double SpecData::kvGB(const std::string& model, std::int64_t tokens) const {
    auto it = d_->llmModels.find(lowerASCII(model));
    // A missing model, or a non-numeric kv_kb_per_token, gives 0 KB per token.
    const double kv = it == d_->llmModels.end() ? 0.0 : num(json::member(it->second, "kv_kb_per_token")).value_or(0.0);
    // KB per token times tokens, divided by 1024 x 1024 to reach GB: 131072 tokens at 320 KB give
    // 40 GB.
    return static_cast<double>(tokens) * kv * (1.0 / 1048576.0);
}

double SpecData::runtimeGB() const {
    // Reads the plan's gb, whereas weightsGB reads the row's demand_gb.
    return num(mem(d_->planOf("llm.runtime-overhead"), "gb")).value_or(0.0);
}

double SpecData::llmGB(const std::string& model, std::int64_t tokens) const {
    // The parentheses fix the order of the floating-point additions.
    return (weightsGB(model) + kvGB(model, tokens)) + runtimeGB();
}

std::string SpecData::llmKind(const std::string& model) const {
    // The weights row and the runtime row are combined, so a vendor-tagged runtime makes the model
    // "vendor" unless the weights row is argued.
    return combinedKind({kindOf("llm.weights." + lowerASCII(model) + ".q4"), kindOf("llm.runtime-overhead")});
}

std::string SpecData::llmNote(const std::string& model, std::int64_t tokens) const {
    // Each term comes from its own accessor, so the printed figures are the same parts that llmGB
    // adds.
    return "weights " + Fmt::g(weightsGB(model)) + " GB + context " + Fmt::g(kvGB(model, tokens)) +
           " GB + runtime " + Fmt::g(runtimeGB()) + " GB";
}

// ---- Workload rows ------------------------------------------------------------------------------

double SpecData::rowsGB(const std::vector<std::string>& ids) const {
    double sum = 0;
    // Missing rows and plans add 0, so unknown ids quietly shrink the sum.
    for (const std::string& id : ids) sum += num(mem(d_->planOf(id), "gb")).value_or(0.0);
    return sum;
}

std::string SpecData::rowsKind(const std::vector<std::string>& ids) const {
    std::vector<std::string> words;
    // Each id adds its basis word, possibly empty, which combinedKind treats as measured.
    for (const std::string& id : ids) words.push_back(kindOf(id));
    return combinedKind(words);
}

std::string SpecData::rowsNote(const std::vector<std::string>& ids) const {
    // An empty list returns "" before ids.front() is touched.
    if (ids.empty()) return "";
    const Value* first = d_->row(ids.front());
    // The GB figure sums every row, but the notes and the class come from the first row only.
    std::string out = Fmt::g(rowsGB(ids)) + " GB resident while it runs";
    const std::string notes = text(mem(first, "notes")).value_or("");
    if (!notes.empty()) out += " (" + notes + ")";
    // Compares the optional text with "container", so a missing class never matches.
    if (text(mem(first, "class")) == "container")
        out += ". A container engine's memory is a setting, not a need: you can lower it";
    return out;
}

std::string SpecData::rowsClass(const std::vector<std::string>& ids) const {
    if (ids.empty()) return "";
    return text(mem(d_->row(ids.front()), "class")).value_or("");
}

std::optional<double> SpecData::rowsFloor(const std::vector<std::string>& ids) const {
    if (ids.empty()) return std::nullopt;
    std::optional<double> best;
    for (const std::string& id : ids) {
        const Value* p = d_->planOf(id);
        // One row whose plan kind is not exactly "floor", or whose row is missing, makes the whole
        // list not a floor.
        if (text(mem(p, "kind")) != "floor") return std::nullopt;
        const double gb = num(mem(p, "gb")).value_or(0.0);
        // Example: floors of 4 and 6 GB give 6; a floor plan without gb counts as 0.
        if (!best || gb > *best) best = gb;
    }
    return best;
}

// ---- Named plans --------------------------------------------------------------------------------

double SpecData::planGB(const std::string& name) const { return rowsGB(ids(name)); }
std::string SpecData::planKind(const std::string& name) const { return rowsKind(ids(name)); }
std::string SpecData::planNote(const std::string& name) const { return rowsNote(ids(name)); }
std::string SpecData::planClass(const std::string& name) const { return rowsClass(ids(name)); }

// ---- Growth, graphics share and the bare system -------------------------------------------------

double SpecData::gpuFraction() const {
    return num(mem(d_->planOf("llm.gpu-wired-budget"), "fraction")).value_or(0.0);
}

double SpecData::osBaseline() const {
    const Value* r = d_->row("macos.os-and-apps-baseline");
    // Uses the baseline's low demand figure, which growth() multiplies by its compounding factor.
    return num(mem(obj(mem(r, "demand_gb")), "low")).value_or(0.0);
}

json::Value SpecData::growsOverlay() const {
    // Returns a copy of the overlay of the first scenario whose id is "grows".
    const Value* o = obj(mem(d_->scenario("grows"), "overlay"));
    return o ? *o : Value::object();
}

SpecData::Growth SpecData::growth(std::int64_t years) const {
    const Value* o = obj(mem(d_->scenario("grows"), "overlay"));
    // A missing rate reads as 0, which makes every growth 0.
    const double rate = num(mem(o, "rate_per_year")).value_or(0.0);
    const double low = osBaseline();
    // Zero or negative years return before the loop, with growth 0 but the rate still reported.
    if (years <= 0) return {0.0, rate};
    // (1 + rate) multiplied by itself `years` times. Once the product stops changing (or is no
    // longer finite), further factors change nothing, so a huge count cannot stall the loop.
    double f = 1.0;
    // Example: rate 0.1 over 3 years gives f = 1.331, so a 10 GB baseline grows by 3.31 GB.
    for (std::int64_t i = 0; i < years; ++i) {
        const double next = f * (1.0 + rate);
        // The product that stops the loop is still stored, so an overflow leaves f infinite rather
        // than at its last finite value.
        if (next == f || !std::isfinite(next)) {
            f = next;
            break;
        }
        f = next;
    }
    // Growth is the increase above the baseline, hence f - 1.
    return {low * (f - 1.0), rate};
}

std::int64_t SpecData::promotedYears() const {
    const Value* pw = obj(mem(d_->scenario("grows"), "promoted_when"));
    // 0 when the grows scenario, its promoted_when object or the number is missing.
    return whole(mem(pw, "years_kept_gte")).value_or(0);
}

// ---- Scenarios ------------------------------------------------------------------------------------

std::string SpecData::scenarioLabel(const std::string& id) const { return d_->scenarioText(id, "label"); }
std::string SpecData::scenarioShort(const std::string& id) const { return d_->scenarioText(id, "short"); }
std::string SpecData::scenarioCovers(const std::string& id) const { return d_->scenarioText(id, "covers"); }
std::string SpecData::scenarioRung(const std::string& id) const { return d_->scenarioText(id, "rung"); }

std::vector<std::string> SpecData::scenarioIDs() const {
    std::vector<std::string> out;
    for (const Value& s : d_->scenarioList) {
        auto id = text(json::member(s, "id"));
        // Scenarios without a text id are skipped and "base" is left out; a duplicate id appears
        // once per occurrence.
        if (id && *id != "base") out.push_back(*id);
    }
    return out;
}

std::vector<SpecData::WorkloadScenario> SpecData::workloadScenarios() const {
    std::vector<WorkloadScenario> out;
    for (const Value& s : d_->scenarioList) {
        const Value* overlay = obj(json::member(s, "overlay"));
        // Only an overlay whose kind is exactly "workload" makes an entry; a missing overlay or
        // kind skips the scenario.
        if (text(mem(overlay, "kind")) != "workload") continue;
        WorkloadScenario w;
        w.id = text(json::member(s, "id")).value_or("");
        w.label = text(json::member(s, "label")).value_or("");
        for (const std::string& wid : textList(mem(overlay, "workloads"))) {
            // Only ids starting with "llm.weights." name a model size; other workload ids in the
            // overlay are ignored.
            if (wid.rfind("llm.weights.", 0) != 0) continue;
            std::vector<std::string> pieces;
            std::size_t start = 0;
            // Splits on dots and skips empty pieces: "llm.weights.70b.q4" gives llm, weights, 70b,
            // q4, and the third piece becomes "70B".
            while (start <= wid.size()) {
                std::size_t dot = wid.find('.', start);
                if (dot == std::string::npos) dot = wid.size();
                if (dot > start) pieces.push_back(wid.substr(start, dot - start));
                start = dot + 1;
            }
            // An id with fewer than three non-empty pieces adds no size.
            if (pieces.size() >= 3) w.sizes.push_back(upperASCII(pieces[2]));
        }
        // One non-numeric token count empties the whole token list.
        w.tokens = wholeList(mem(overlay, "context_tokens"));
        out.push_back(std::move(w));
    }
    return out;
}

json::Value SpecData::ladderCopy() const {
    const Value* c = obj(json::member(d_->scenarioDoc, "ladder_copy"));
    return c ? *c : Value::object();
}

// ---- Price file figures ---------------------------------------------------------------------------

std::string SpecData::ladderFetched() const {
    return text(json::member(d_->ladderJSON, "fetched_date")).value_or("");
}

std::int64_t SpecData::worldwideStores() const {
    // Gives 0 both when the store count is missing and when it is 0.
    return whole(mem(obj(json::member(d_->ladderJSON, "worldwide")), "stores")).value_or(0);
}

std::string SpecData::worldwideRatesDate() const {
    const Value* ww = obj(json::member(d_->ladderJSON, "worldwide"));
    return text(mem(obj(mem(ww, "rates")), "date")).value_or("");
}

std::optional<double> SpecData::stepPricePerGB() const {
    // Stays optional, so an absent price can be told apart from 0, unlike the other figures here.
    return num(mem(obj(json::member(d_->ladderJSON, "worldwide")), "per_gb_usd"));
}

// ---- Sizes on sale and their prices ---------------------------------------------------------------

namespace {

// Each family's name with its sizes in the family's own order, families sorted by name (bytes).
std::vector<std::pair<std::string, std::vector<std::int64_t>>> families(const Value& ladder) {
    // One non-object family voids the whole families map, and one non-object size entry empties
    // that family's sizes.
    std::vector<std::pair<std::string, std::vector<std::int64_t>>> out;
    // std::map order is the byte order of the names.
    for (const auto& [name, family] : objectMap(json::member(ladder, "families"))) {
        std::vector<std::int64_t> sizes;
        for (const Value* size : objectList(json::member(family, "sizes")))
            if (auto gb = whole(json::member(*size, "gb"))) sizes.push_back(*gb);
        out.emplace_back(name, std::move(sizes));
    }
    return out;
}

}  // namespace

std::vector<std::int64_t> SpecData::ladderSizes() const {
    // The set removes sizes shared by several families and sorts them ascending.
    std::set<std::int64_t> all;
    for (const auto& [name, sizes] : families(d_->ladderJSON)) all.insert(sizes.begin(), sizes.end());
    return {all.begin(), all.end()};
}

// Builds a price chain per family from SKUs and steps, merges the chains by keeping the cheapest
// family at each size, then drops the sizes that a larger size beats on price.
SpecData::PriceList SpecData::priced() const {
    const Value& ladder = d_->ladderJSON;
    // Keyed by (family, from, to) and (family, size): the numbers hold no separator, so these
    // keys are one-to-one with the texts "family|from|to" and "family|size".
    std::map<std::tuple<std::string, std::int64_t, std::int64_t>, const Value*> steps;
    // A later step with the same family, from and to replaces an earlier one; missing fields key
    // as "" or 0.
    for (const Value* st : objectList(json::member(ladder, "steps"))) {
        steps[{text(json::member(*st, "family")).value_or(""), whole(json::member(*st, "from_gb")).value_or(0),
               whole(json::member(*st, "to_gb")).value_or(0)}] = st;
    }
    // Several SKUs of one family and size keep only their lowest eur_min; a missing price counts
    // as 0.
    std::map<std::pair<std::string, std::int64_t>, double> skuMin;
    for (const Value* sku : objectList(json::member(ladder, "skus"))) {
        std::pair<std::string, std::int64_t> key{text(json::member(*sku, "family")).value_or(""),
                                                 whole(json::member(*sku, "ram_gb")).value_or(0)};
        const double price = num(json::member(*sku, "eur_min")).value_or(0.0);
        auto it = skuMin.find(key);
        if (it == skuMin.end()) skuMin.emplace(std::move(key), price);
        else if (price < it->second) it->second = price;
    }

    std::map<std::int64_t, double> merged;
    for (const auto& [name, sizes] : families(ladder)) {
        std::map<std::int64_t, double> familyPrices;
        // The most recent size in this family that received a price; the next step must start from
        // it.
        std::optional<std::int64_t> last;
        for (std::int64_t s : sizes) {
            std::optional<double> price;
            // A size's own SKU price wins over any step chain, even when the step route would be
            // cheaper.
            if (auto it = skuMin.find({name, s}); it != skuMin.end()) {
                price = it->second;
            } else if (last) {
                // The step must run exactly from the last priced size to this one. Example: a 16
                // GB SKU at 1000 and a 16->24 step with eur_low 200 price 24 GB at 1200.
                if (auto st = steps.find({name, *last, s}); st != steps.end()) {
                    double add = 0;
                    // eur_low is preferred, and eur_typical is used only when eur_low is missing;
                    // with neither, the step adds 0.
                    if (auto low = num(json::member(*st->second, "eur_low"))) add = *low;
                    else if (auto typ = num(json::member(*st->second, "eur_typical"))) add = *typ;
                    // at() cannot fail here: last is set only after familyPrices[last] has been
                    // stored.
                    price = familyPrices.at(*last) + add;
                }
            }
            // A size with neither a SKU nor a matching step stays unpriced and leaves last
            // unchanged, so the next size's step must start from the earlier priced size.
            if (price) {
                familyPrices[s] = *price;
                last = s;
            }
        }
        for (const auto& [size, price] : familyPrices) {
            auto it = merged.find(size);
            // Across families, each size keeps its cheapest price.
            if (it == merged.end()) merged.emplace(size, price);
            else if (price < it->second) it->second = price;
        }
    }
    return undominated(PriceList(merged.begin(), merged.end()));
}

SpecData::PriceList SpecData::undominated(const PriceList& list) {
    PriceList sorted = list;
    // The stable sort keeps equal sizes in their input order; priced() never passes duplicates,
    // but other callers may.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    PriceList kept;
    // Walking from the largest size down, a pair survives only if it is strictly cheaper than the
    // last one kept. Example: (16,1000),(24,1400),(32,1300) keeps (16,1000) and (32,1300), because
    // 24 GB costs more than 32 GB.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        if (kept.empty() || it->second < kept.back().second) kept.push_back(*it);
    // Reversed back so the result is ascending by size, with prices rising.
    std::reverse(kept.begin(), kept.end());
    return kept;
}

}  // namespace hvl
