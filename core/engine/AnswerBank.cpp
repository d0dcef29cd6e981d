/*
 * Reads the question bank held by a SpecData, checks a user's answers (question id to option id)
 * against it, and turns the chosen options into changes to an Intent. check accepts only pairs
 * that name an existing question and option, and adds a note for every other entry. apply walks
 * the questions in bank order and reads each chosen option's effect object for years, scale,
 * family and a memory peak. effectPeak builds that peak from a scenario, from a weights row naming
 * a model size, or from workload rows priced by SpecData. Throughout, a member of the wrong JSON
 * type is treated as absent rather than raising an error.
 */
#include "core/engine/AnswerBank.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "core/base/Utf8.hpp"
#include "core/spec/T.hpp"

namespace hvl::AnswerBank {

namespace {

// Longest quoted user text kept in a note, in user-perceived characters.
constexpr std::size_t kNoteTextChars = 40;
// The two scales the engine knows, and how close a value must be to count as one of them.
constexpr double kScaleSlack = 1e-9;
// The context a local model named by a workload row is sized for.
constexpr const char* kRowModelContext = "8k";
// A workload row starting with this prefix names model weights; its third dot-separated piece is
// the model size.
constexpr std::string_view kWeightsPrefix = "llm.weights.";

// The list at `key` of `holder` when it is a list of objects (one element of another kind voids
// it); nullptr otherwise.
const json::Value* objectList(const json::Value& holder, std::string_view key) {
    // One element that is not an object voids the whole list, so callers can read every element as
    // an object.
    const json::Value* list = json::member(holder, key);
    if (!list || !list->is_array()) return nullptr;
    for (const auto& el : *list)
        if (!el.is_object()) return nullptr;
    return list;
}

const json::Value* questionList(const SpecData& spec) { return objectList(spec.questionBank(), "questions"); }

// A missing or non-string member never matches.
bool textEquals(const json::Value& obj, std::string_view key, const std::string& want) {
    const json::Value* m = json::member(obj, key);
    return m && m->is_string() && m->get_ref<const std::string&>() == want;
}

// The first option of `question` whose "id" is the text `optionId`; nullptr when none.
const json::Value* optionOf(const json::Value& question, const std::string& optionId) {
    const json::Value* opts = objectList(question, "options");
    if (!opts) return nullptr;
    for (const auto& opt : *opts)
        if (textEquals(opt, "id", optionId)) return &opt;
    return nullptr;
}

// Pieces of `text` split at `sep`, empty pieces dropped, at most `maxSplits` splits (0: no limit).
// The rest of the text after the last split is one piece, kept unless empty.
std::vector<std::string> splitDropEmpty(std::string_view text, char sep, std::size_t maxSplits) {
    // Only non-empty pieces count toward maxSplits. With a limit of 1, ".q.x" skips the empty
    // piece and gives ["q", "x"], and "a.b.c" gives ["a", "b.c"]. With no limit, "llm.weights.70b"
    // gives three pieces.
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != sep) continue;
        bool appended = false;
        if (i > start) {
            out.emplace_back(text.substr(start, i - start));
            appended = true;
        }
        start = i + 1;
        if (appended && maxSplits != 0 && out.size() == maxSplits) break;
    }
    if (start < text.size()) out.emplace_back(text.substr(start));
    return out;
}

// Only ASCII a to z change, so bytes of multi-byte characters are left alone.
std::string asciiUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool isLlmSize(const std::string& size) {
    for (const auto& s : SpecData::llmSizes())
        if (s == size) return true;
    return false;
}

std::optional<std::int64_t> contextCount(const std::string& label) {
    for (const auto& [l, tokens] : SpecData::contextTokens())
        if (l == label) return tokens;
    return std::nullopt;
}

}  // namespace

// Gives copies, or an empty vector when the list is missing or holds anything but objects.
std::vector<json::Value> questions(const SpecData& spec) {
    const json::Value* list = questionList(spec);
    if (!list) return {};
    return std::vector<json::Value>(list->begin(), list->end());
}

std::vector<json::Value> options(const json::Value& question) {
    const json::Value* list = objectList(question, "options");
    if (!list) return {};
    return std::vector<json::Value>(list->begin(), list->end());
}

// A missing or non-object effect becomes an empty object, so every getX on it gives nothing.
json::Value effect(const json::Value& option) {
    const json::Value* e = json::member(option, "effect");
    if (e && e->is_object()) return *e;
    return json::Value::object();
}

// Members whose value is not a string are skipped.
std::map<std::string, std::string> copy(const SpecData& spec) {
    std::map<std::string, std::string> out;
    const json::Value* c = json::member(spec.questionBank(), "copy");
    if (!c || !c->is_object()) return out;
    for (auto it = c->begin(); it != c->end(); ++it)
        if (it.value().is_string()) out.emplace(it.key(), it.value().get<std::string>());
    return out;
}

// Several questions may share an id; if one lacks the option, the search moves on to the next, and
// the first match wins.
std::optional<Found> find(const std::string& questionId, const std::string& optionId, const SpecData& spec) {
    const json::Value* list = questionList(spec);
    if (!list) return std::nullopt;
    for (const auto& q : *list) {
        if (!textEquals(q, "id", questionId)) continue;
        if (const json::Value* opt = optionOf(q, optionId)) return Found{q, *opt};
    }
    return std::nullopt;
}

namespace {

// find() without copying the pair out.
bool known(const std::string& questionId, const std::string& optionId, const json::Value* list) {
    if (!list) return false;
    for (const auto& q : *list)
        if (textEquals(q, "id", questionId) && optionOf(q, optionId)) return true;
    return false;
}

}  // namespace

CheckResult check(const json::Value* raw, const SpecData& spec) {
    CheckResult r;
    // A non-object produces a single note and accepts nothing.
    if (!raw || !raw->is_object()) {
        r.notes.push_back({"answers", "must be an object of question id to option id"});
        return r;
    }
    const json::Value* list = questionList(spec);
    // nlohmann keeps object members in a std::map: the walk is in key byte order.
    for (auto it = raw->begin(); it != raw->end(); ++it) {
        const std::string& key = it.key();
        if (it.value().is_string()) {
            const auto& option = it.value().get_ref<const std::string&>();
            // A non-string value falls through to the note below, the same as an unknown pair.
            if (known(key, option, list)) {
                r.accepted.emplace(key, option);
                continue;
            }
        }
        // The 40-character limit covers the 8-character "answers." prefix, so at most 32
        // characters of the key are shown.
        r.notes.push_back({utf8::graphemePrefix("answers." + key, kNoteTextChars), "unknown question or option"});
    }
    return r;
}

CheckResult check(const AnswerMap& answers, const SpecData& spec) {
    json::Value obj = json::Value::object();
    // The map is rebuilt as a JSON object so both overloads share one check.
    for (const auto& [q, o] : answers) obj[q] = o;
    return check(&obj, spec);
}

Intent apply(const Intent& intent, const AnswerMap& answers, const SpecData& spec) {
    Intent out = intent;
    const json::Value* list = questionList(spec);
    if (!list) return out;
    // Later questions in bank order overwrite years and typical set by earlier ones.
    for (const auto& q : *list) {
        const json::Value* idv = json::member(q, "id");
        // Questions without a string id cannot be answered and are skipped.
        if (!idv || !idv->is_string()) continue;
        const std::string& qid = idv->get_ref<const std::string&>();
        auto answer = answers.find(qid);
        if (answer == answers.end()) continue;
        const json::Value* option = optionOf(q, answer->second);
        if (!option) continue;
        const json::Value e = effect(*option);

        // Booleans are not numbers here: a true/false "years" or "scale" is passed over.
        if (auto years = json::getDouble(e, "years")) {
            // The value is truncated toward zero (3.9 becomes 3) before it is compared with
            // T::ownershipYearsMin and T::ownershipYearsMax.
            const double whole = std::trunc(*years);
            if (whole >= double(T::ownershipYearsMin) && whole <= double(T::ownershipYearsMax))
                out.years = static_cast<std::int64_t>(whole);
            else
                out.ignored.push_back({qid, "years out of range"});
        }
        if (auto scale = json::getDouble(e, "scale")) {
            // An absolute difference under 1e-9 counts as a match; any other number is noted and
            // `typical` keeps its value.
            if (std::fabs(*scale - T::lighterScale) < kScaleSlack)
                out.typical = "lighter";
            else if (std::fabs(*scale - T::heavierScale) < kScaleSlack)
                out.typical = "heavier";
            else
                out.ignored.push_back({qid, "this scale is not one the engine knows"});
        }
        // A missing family or "any" is silent.
        if (auto family = json::getString(e, "family"); family && *family != "any")
            out.ignored.push_back({qid, "which Mac is not read by the engine yet"});

        if (auto peak = effectPeak(qid, *option, spec)) out.peaks.push_back(std::move(*peak));
    }
    return out;
}

Peak llm(const std::string& size, const std::string& context, const SpecData& spec) {
    // An unknown context label passes 0 tokens to kvGB and llmNote.
    const std::int64_t tokens = contextCount(context).value_or(0);
    const double gb = spec.weightsGB(size) + spec.kvGB(size, tokens) + spec.runtimeGB();
    return Peak{"llm",
                "a local AI model (" + size + ", " + context + " context)",
                gb,
                gb,
                spec.llmKind(size),
                spec.llmNote(size, tokens),
                "local-llm",
                size,
                std::nullopt};
}

std::optional<Peak> scenarioPeak(const std::string& scenarioId, const SpecData& spec) {
    const auto scenarios = spec.workloadScenarios();
    const SpecData::WorkloadScenario* sc = nullptr;
    for (const auto& s : scenarios)
        if (s.id == scenarioId) {
            sc = &s;
            break;
        }
    // An unknown scenario, or one with no token counts or no sizes, forms no peak.
    if (!sc || sc->tokens.empty() || sc->sizes.empty()) return std::nullopt;

    std::int64_t tokens = sc->tokens.front();
    for (std::int64_t t : sc->tokens) tokens = std::max(tokens, t);

    std::optional<std::string> label;
    // The largest token count must equal the count of some context label, or no peak is formed.
    for (const auto& [l, count] : SpecData::contextTokens())
        if (count == tokens) {
            label = l;
            break;
        }
    if (!label) return std::nullopt;

    // The last model when ordered by total memory, then by size text: the largest total, and of
    // equal totals the greatest size text.
    const std::string* best = nullptr;
    double bestTotal = 0;
    for (const auto& size : sc->sizes) {
        const double total = spec.weightsGB(size) + spec.kvGB(size, tokens) + spec.runtimeGB();
        // With equal totals, `<=` lets the greater size text win, and the later of two identical
        // sizes: "7B" beats "13B" because '7' sorts after '1'.
        if (!best || bestTotal < total || (bestTotal == total && *best <= size)) {
            best = &size;
            bestTotal = total;
        }
    }
    // `best` is set, since `sizes` is not empty and the first size always passes the test.
    return llm(*best, *label, spec);
}

std::optional<Peak> effectPeak(const std::string& questionId, const json::Value& option, const SpecData& spec) {
    // The key is the part of the id after its first "."; an id without one forms no peak.
    const auto idParts = splitDropEmpty(questionId, '.', 1);
    if (idParts.size() < 2) return std::nullopt;
    const std::string& key = idParts[1];

    const json::Value e = effect(option);
    // A scenario string decides the result even when scenarioPeak gives nothing; workload rows are
    // then not read.
    if (auto scenario = json::getString(e, "scenario")) return scenarioPeak(*scenario, spec);

    std::vector<std::string> rows;
    bool haveRows = false;
    // If any element of "workloads" is not a string, the whole list is dropped and the single
    // "workload" member is tried.
    if (const json::Value* list = json::member(e, "workloads"); list && list->is_array()) {
        haveRows = true;
        for (const auto& el : *list) {
            if (!el.is_string()) {
                haveRows = false;
                rows.clear();
                break;
            }
            rows.push_back(el.get<std::string>());
        }
    }
    if (!haveRows) {
        if (auto one = json::getString(e, "workload")) rows.push_back(*one);
    }
    if (rows.empty()) return std::nullopt;

    // Only the first row is checked for the prefix. "llm.weights.70b" splits into three pieces,
    // and "70B" must be one of SpecData::llmSizes().
    if (std::string_view(rows.front()).starts_with(kWeightsPrefix)) {
        const auto pieces = splitDropEmpty(rows.front(), '.', 0);
        if (pieces.size() < 3) return std::nullopt;
        const std::string size = asciiUpper(pieces[2]);
        if (!isLlmSize(size)) return std::nullopt;
        return llm(size, kRowModelContext, spec);
    }

    std::string label;
    // "as" takes precedence over "label"; with neither, the label is empty.
    if (auto as = json::getString(option, "as"))
        label = *as;
    else if (auto l = json::getString(option, "label"))
        label = *l;
    return Peak{key,
                label,
                spec.rowsGB(rows),
                std::nullopt,
                spec.rowsKind(rows),
                spec.rowsNote(rows),
                spec.rowsClass(rows),
                "",
                spec.rowsFloor(rows)};
}

}  // namespace hvl::AnswerBank
