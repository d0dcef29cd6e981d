// Checks the shipped detector settings and plan-ahead question bank against what the detectors,
// the answer bank and the questionnaire read from them: every key present and of the kind read,
// thresholds in ranges that let the detectors work, question ids the answer bank can key peaks
// by, effects the answer bank understands and that name real workloads and scenarios, and copy
// texts that use only the placeholders their readers fill in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/spec/SpecData.hpp"
#include "support/TestSupport.hpp"

using namespace hvl;

namespace {

// Test data is read straight from the source tree's spec folder, so these tests check the files
// that actually ship.
std::filesystem::path specDir() { return hvltest::sourceDir() / "spec"; }

// The whole shipped folder; a load failure fails the calling test with the loader's reason.
std::optional<SpecData> shipped() {
    try {
        // The constructor loads and validates the folder, throwing SpecError on a problem.
        return SpecData(specDir());
    } catch (const SpecError& e) {
        // ADD_FAILURE does not stop the test, so each caller asserts on the returned optional
        // before going on.
        ADD_FAILURE() << e.what();
        return std::nullopt;
    }
}

// A missing or non-text key reads as "", which then fails the id and text checks it is compared
// against.
std::string text(const json::Value& obj, const char* key) { return json::getString(obj, key).value_or(""); }

// These helpers accept null, so the result of json::member can be passed straight in without
// checking it first.
bool isText(const json::Value* v) { return v && v->is_string(); }
bool isNonEmptyText(const json::Value* v) { return isText(v) && !v->get<std::string>().empty(); }

bool isListOfObjects(const json::Value* v) {
    // An empty array passes, because all_of over nothing is true, so callers test emptiness
    // separately where it matters.
    return v && v->is_array() && std::all_of(v->begin(), v->end(), [](const json::Value& e) { return e.is_object(); });
}
bool isListOfTexts(const json::Value* v) {
    return v && v->is_array() && std::all_of(v->begin(), v->end(), [](const json::Value& e) { return e.is_string(); });
}

// Every "{word}" in a text, in order of appearance, duplicates dropped.
std::set<std::string> placeholders(const std::string& s) {
    // A std::set sorts its contents, so callers compare the set of placeholders used, not their
    // order or count.
    std::set<std::string> out;
    for (std::size_t open = s.find('{'); open != std::string::npos; open = s.find('{', open + 1)) {
        const std::size_t close = s.find('}', open);
        // An unclosed "{" keeps the rest of the text from there and stops, so "a {n} b {m" yields
        // "{m" alongside "{n}" and fails an equality check.
        if (close == std::string::npos) {
            out.insert(s.substr(open));
            break;
        }
        out.insert(s.substr(open, close - open + 1));
    }
    return out;
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The answer bank's peak key: the text after the first "."; a valid id has text on both sides
// and only the characters below.
bool validQuestionID(const std::string& id) {
    const std::size_t dot = id.find('.');
    // "plan.gpu" passes, while ".gpu", "plan." and "plan" fail; later dots are allowed and only
    // the first one splits the id.
    if (dot == std::string::npos || dot == 0 || dot + 1 == id.size()) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_';
    });
}

std::string upperASCII(std::string s) {
    // Only ASCII a-z is changed, independently of the locale.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The confidence table read as the detectors read it: the last applicable row wins.
double tableConfidence(const json::Value& table, std::int64_t days) {
    // With no applicable row the result is 0; rows whose days_gte is missing or not a number are
    // skipped.
    double c = 0;
    for (const json::Value& row : table) {
        const json::Value* gte = json::member(row, "days_gte");
        if (!gte || !gte->is_number()) continue;
        // days_gte is truncated to an integer, and later rows overwrite earlier ones, so with rows
        // (1, 0.3) and (3, 0.6), day 2 gives 0.3 and day 5 gives 0.6.
        if (days >= static_cast<std::int64_t>(gte->get<double>())) c = json::getDouble(row, "confidence").value_or(0);
    }
    return c;
}

const json::Value* detectorEntry(const json::Value& settings, const std::string& id) {
    const json::Value* list = json::member(settings, "detectors");
    if (!list || !list->is_array()) return nullptr;
    // The first entry with a matching id wins, and a missing or non-array "detectors" yields null.
    for (const json::Value& e : *list)
        if (text(e, "id") == id) return &e;
    return nullptr;
}

}  // namespace

TEST(ShippedQuestions, FilesAreStrictJSONObjects) {
    // Both files are read on their own first, so a parse failure is reported by file name before
    // the loader's own checks run.
    for (const char* name : {"detectors.v1.json", "questions.v1.json"}) {
        const auto v = json::readDocument((specDir() / name).string());
        EXPECT_TRUE(v && v->is_object()) << name;
    }
    const auto s = shipped();
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->detectorSpec().empty());
    EXPECT_FALSE(s->questionBank().empty());
}

TEST(ShippedQuestions, DetectorSettings) {
    const auto s = shipped();
    ASSERT_TRUE(s);
    const json::Value& d = s->detectorSpec();

    const auto claimMin = json::getDouble(d, "claim_min_confidence");
    ASSERT_TRUE(claimMin);
    // The claim threshold must be a probability above zero, or every detection would count as
    // claimed.
    EXPECT_GT(*claimMin, 0.0);
    EXPECT_LE(*claimMin, 1.0);

    // The table rises: ascending whole "days_gte" from 1, so the last applicable row is the
    // highest reached, and confidences that never fall and stay probabilities.
    const json::Value* table = json::member(d, "confidence_by_days_seen");
    ASSERT_TRUE(isListOfObjects(table) && !table->empty());
    // Starting from 0 forces the first days_gte to be at least 1.
    std::int64_t lastDays = 0;
    double lastConf = 0, topConf = 0;
    for (const json::Value& row : *table) {
        SCOPED_TRACE(row.dump());
        const auto days = json::getInt(row, "days_gte");
        const auto conf = json::getDouble(row, "confidence");
        ASSERT_TRUE(days && conf);
        // A strict rise rules out repeated day counts, which would make one row shadow another.
        EXPECT_GT(*days, lastDays);
        EXPECT_GE(*conf, lastConf);
        EXPECT_LE(*conf, 1.0);
        lastDays = *days;
        lastConf = *conf;
        topConf = std::max(topConf, *conf);
    }
    // If even the top row falls short of the claim threshold, no detection could ever be claimed.
    EXPECT_GE(topConf, *claimMin) << "no number of days could ever be claimed";

    // Each detector once, with every threshold it reads: integers written as integers, reals as
    // numbers, all within working ranges, and no key the detector does not read.
    struct Threshold {
        const char* key;
        bool integer;
        // lo and hi are inclusive bounds on the number as read, whether integer or real.
        double lo, hi;
    };
    // Keyed by detector id: this map sets both which ids may appear and exactly which keys each
    // one must carry.
    const std::map<std::string, std::vector<Threshold>> thresholds = {
        {"window",
         {{"record_recent_days", true, 1, 7},
          {"top_two_gap_min", false, 0.05, 1},
          {"min_measured_days", true, 2, 14},
          {"busy_day_cv_min", false, 0.05, 1},
          {"confidence_enough_days", false, 0, 1},
          {"confidence_few_days", false, 0, 1}}},
        {"bursts", {{"max_red_captures", true, 1, 6}, {"calm_captures_either_side", true, 1, 6}}},
        {"vm_block",
         {{"flat_min_ratio_of_median", false, 0.5, 1},
          {"block_min_gb", false, 0.5, 32},
          {"size_spread_max", false, 0.01, 1},
          {"must_be_absent_on_days_min", true, 1, 13}}},
        {"gpu_heavy",
         {{"gpu_in_use_min_gb", false, 0.5, 64},
          {"wired_rise_vs_median_factor", false, 0.05, 1.5},
          {"min_consecutive_captures", true, 1, 48},
          {"size_class_min_confidence", false, 0, 1},
          {"size_class_band", false, 0.01, 0.5}}},
    };
    const json::Value* list = json::member(d, "detectors");
    ASSERT_TRUE(isListOfObjects(list));
    std::set<std::string> seen;
    for (const json::Value& e : *list) {
        const std::string id = text(e, "id");
        SCOPED_TRACE(id);
        // An unknown id stops the test here, because the lookups below would have nothing to check
        // against.
        ASSERT_TRUE(thresholds.count(id)) << "unknown detector id";
        EXPECT_TRUE(seen.insert(id).second) << "detector listed twice";
        // claimed_capable must be present and true; a missing key or false both fail.
        EXPECT_EQ(json::getBool(e, "claimed_capable"), std::optional<bool>(true));
        const json::Value* calibrated = json::member(e, "calibrated_from");
        EXPECT_TRUE(calibrated && calibrated->is_array() && !calibrated->empty());
        const json::Value* th = json::member(e, "thresholds");
        ASSERT_TRUE(th && th->is_object());
        std::set<std::string> expected;
        for (const Threshold& t : thresholds.at(id)) {
            SCOPED_TRACE(t.key);
            expected.insert(t.key);
            const json::Value* v = json::member(*th, t.key);
            ASSERT_TRUE(v && v->is_number());
            if (t.integer) {
                // An integer threshold written with a fraction fails here even when it lies within
                // range.
                EXPECT_TRUE(json::isInteger(*v)) << "an integer threshold with a fraction";
            }
            EXPECT_GE(v->get<double>(), t.lo);
            EXPECT_LE(v->get<double>(), t.hi);
        }
        // The reverse check: any key in the file that the detector does not read is reported by
        // name.
        for (auto it = th->begin(); it != th->end(); ++it) EXPECT_TRUE(expected.count(it.key())) << it.key();
    }
    // Ids are known and unique, so equal counts mean every expected detector is listed.
    EXPECT_EQ(seen.size(), thresholds.size());

    // Detections that are seen must be able to be claimed, and the size class be reachable.
    const json::Value* window = detectorEntry(d, "window");
    ASSERT_TRUE(window);
    // A missing key reads as 0 and so fails against a claim threshold that is above zero.
    EXPECT_GE(json::getDouble(window->at("thresholds"), "confidence_enough_days").value_or(0), *claimMin);
    const json::Value* gpu = detectorEntry(d, "gpu_heavy");
    ASSERT_TRUE(gpu);
    // A missing key reads as 2, which no probability reaches, so its absence fails too.
    EXPECT_LE(json::getDouble(gpu->at("thresholds"), "size_class_min_confidence").value_or(2), topConf);
}

TEST(ShippedQuestions, SizeClassBandsTellModelSizesApart) {
    const auto s = shipped();
    ASSERT_TRUE(s);
    const json::Value* gpu = detectorEntry(s->detectorSpec(), "gpu_heavy");
    ASSERT_TRUE(gpu);
    const double band = json::getDouble(gpu->at("thresholds"), "size_class_band").value_or(0);
    // Each size matches the graphics memory within its need ± band. Neighbouring bands must not
    // overlap, or a model between them would match two sizes and be given none.
    std::vector<double> needs;
    for (const std::string& size : SpecData::llmSizes()) {
        // Each size's need is its weights plus the key-value cache at 8192 tokens plus the fixed
        // runtime share.
        needs.push_back(s->weightsGB(size) + s->kvGB(size, 8192) + s->runtimeGB());
        ASSERT_GT(needs.back(), 0.0) << size;
    }
    for (std::size_t i = 1; i < needs.size(); ++i) {
        SCOPED_TRACE(SpecData::llmSizes()[i]);
        // The sizes must be listed in ascending order of need for the neighbour comparison to mean
        // anything.
        ASSERT_GT(needs[i], needs[i - 1]);
        // With needs of 10 and 12 and a band of 0.1, 10 × 1.1 = 11 is not below 12 × 0.9 = 10.8,
        // so those bands would overlap and fail.
        EXPECT_LT(needs[i - 1] * (1 + band), needs[i] * (1 - band));
    }
}

TEST(ShippedQuestions, QuestionShapes) {
    const auto s = shipped();
    ASSERT_TRUE(s);
    const json::Value& bank = s->questionBank();
    const json::Value* questions = json::member(bank, "questions");
    ASSERT_TRUE(isListOfObjects(questions));
    ASSERT_FALSE(questions->empty());
    EXPECT_GT(s->questionBudgetApp(), 0);
    // The app's question budget must lie between one and the number of questions in the bank.
    EXPECT_LE(s->questionBudgetApp(), static_cast<std::int64_t>(questions->size()));

    std::set<std::string> ids;
    for (const json::Value& q : *questions) {
        const std::string id = text(q, "id");
        SCOPED_TRACE(id);
        EXPECT_TRUE(validQuestionID(id)) << "not of the form prefix.name";
        EXPECT_TRUE(ids.insert(id).second) << "duplicate question id";
        EXPECT_TRUE(isNonEmptyText(json::member(q, "topic")));
        const std::string kind = text(q, "kind");
        EXPECT_TRUE(kind == "plan" || kind == "confirm") << kind;
        EXPECT_TRUE(isNonEmptyText(json::member(q, "title")));
        const json::Value* surfaces = json::member(q, "surfaces");
        ASSERT_TRUE(isListOfTexts(surfaces));
        // Every question must list "app" among the surfaces it appears on.
        EXPECT_NE(std::find(surfaces->begin(), surfaces->end(), json::Value("app")), surfaces->end());
        // Topics, option labels and "as" texts are shown as written, so any "{" in them would
        // reach the user unfilled.
        EXPECT_EQ(placeholders(text(q, "topic")), std::set<std::string>{});

        const json::Value* options = json::member(q, "options");
        ASSERT_TRUE(isListOfObjects(options));
        // A question needs at least two options to offer a choice.
        EXPECT_GE(options->size(), 2u);
        std::set<std::string> optionIDs;
        for (const json::Value& o : *options) {
            const std::string oid = text(o, "id");
            SCOPED_TRACE(oid);
            EXPECT_FALSE(oid.empty());
            EXPECT_TRUE(optionIDs.insert(oid).second) << "duplicate option id";
            EXPECT_TRUE(isNonEmptyText(json::member(o, "label")));
            EXPECT_EQ(placeholders(text(o, "label")), std::set<std::string>{});
            // "as" is optional, but when present it must be non-empty text.
            if (const json::Value* as = json::member(o, "as")) {
                EXPECT_TRUE(isNonEmptyText(as));
                EXPECT_EQ(placeholders(text(o, "as")), std::set<std::string>{});
            }
        }
    }
}

TEST(ShippedQuestions, EffectsNameWhatTheAnswerBankReads) {
    const auto s = shipped();
    ASSERT_TRUE(s);
    const auto sizes = SpecData::llmSizes();
    const auto contexts = SpecData::contextTokens();
    std::map<std::string, SpecData::WorkloadScenario> scenarios;
    // emplace keeps the first scenario when an id repeats.
    for (const auto& w : s->workloadScenarios()) scenarios.emplace(w.id, w);
    // The only effect keys the answer bank reads; any other key in an effect is reported.
    const std::set<std::string> effectKeys = {"years", "scale", "family", "scenario", "workloads", "workload"};

    for (const json::Value& q : s->questionBank().at("questions")) {
        const std::string qid = text(q, "id");
        SCOPED_TRACE(qid);
        std::vector<json::Value> effects;
        for (const json::Value& o : q.at("options")) {
            SCOPED_TRACE(text(o, "id"));
            const json::Value* ep = json::member(o, "effect");
            ASSERT_TRUE(ep && ep->is_object()) << "every option states its effect, {} for none";
            const json::Value& e = *ep;
            effects.push_back(e);
            for (auto it = e.begin(); it != e.end(); ++it) EXPECT_TRUE(effectKeys.count(it.key())) << it.key();

            if (const json::Value* y = json::member(e, "years")) {
                ASSERT_TRUE(json::isInteger(*y));
                // Years ahead are whole numbers from 3 to 7.
                EXPECT_GE(y->get<std::int64_t>(), 3);
                EXPECT_LE(y->get<std::int64_t>(), 7);
            }
            if (const json::Value* sc = json::member(e, "scale")) {
                ASSERT_TRUE(sc->is_number());
                const double v = sc->get<double>();
                // Only two scales are accepted, 1.15 and 0.9, the same numbers the constants test
                // pins for LIGHTER_SCALE and HEAVIER_SCALE.
                EXPECT_TRUE(std::fabs(v - 1.15) < 1e-9 || std::fabs(v - 0.9) < 1e-9) << v;
            }
            if (const json::Value* f = json::member(e, "family")) {
                // A family effect may only say "any".
                EXPECT_EQ(*f, json::Value("any"));
            }

            // What makes the peak: a workload scenario, or workload rows (one way, not both).
            std::vector<std::string> rows;
            if (const json::Value* sc = json::member(e, "scenario")) {
                ASSERT_TRUE(sc->is_string());
                EXPECT_FALSE(e.contains("workloads") || e.contains("workload")) << "a scenario hides the rows";
                const auto it = scenarios.find(sc->get<std::string>());
                ASSERT_NE(it, scenarios.end()) << "no workload scenario " << sc->dump();
                ASSERT_FALSE(it->second.sizes.empty());
                ASSERT_FALSE(it->second.tokens.empty());
                // Every token count a scenario uses must be one of the known context lengths,
                // matched on the count.
                for (std::int64_t t : it->second.tokens)
                    EXPECT_TRUE(std::any_of(contexts.begin(), contexts.end(), [&](const auto& c) { return c.second == t; }));
                // A scenario effect carries no rows, so the row checks below are skipped for it.
                continue;
            }
            // Giving both "workloads" and "workload" would leave it unclear which one is read.
            EXPECT_FALSE(e.contains("workloads") && e.contains("workload")) << "give one of workloads and workload";
            if (const json::Value* w = json::member(e, "workloads")) {
                ASSERT_TRUE(isListOfTexts(w));
                ASSERT_FALSE(w->empty());
                for (const auto& id : *w) rows.push_back(id.get<std::string>());
            } else if (const json::Value* w1 = json::member(e, "workload")) {
                ASSERT_TRUE(w1->is_string());
                rows.push_back(w1->get<std::string>());
            }
            // Each named row must exist among the loaded workloads.
            for (const std::string& id : rows) EXPECT_TRUE(s->workloads().count(id)) << "no workload row " << id;
            if (rows.empty()) continue;
            // rfind with position 0 tests for a "llm.weights." prefix.
            if (rows.front().rfind("llm.weights.", 0) == 0) {
                // A local AI model: the size is the third piece of the first row.
                const std::string rest = rows.front().substr(12);
                const std::string size = upperASCII(rest.substr(0, rest.find('.')));
                EXPECT_NE(std::find(sizes.begin(), sizes.end(), size), sizes.end()) << size;
                EXPECT_GT(s->weightsGB(size), 0.0);
                continue;
            }
            // Any other load adds memory or sets a floor, and is named in sentences by "as".
            const auto floor = s->rowsFloor(rows);
            // The load must add memory or set a positive floor; otherwise choosing it would change
            // nothing.
            EXPECT_TRUE(s->rowsGB(rows) > 0 || (floor && *floor > 0));
            EXPECT_TRUE(isNonEmptyText(json::member(o, "as"))) << "sentences would name the load by its label";
            // The rows must also map to a non-empty class.
            EXPECT_NE(s->rowsClass(rows), "");
        }
        // A question is worth asking only when its answers differ, and not all of them merely
        // name a family (which the engine does not read yet).
        for (std::size_t i = 0; i < effects.size(); ++i)
            for (std::size_t j = i + 1; j < effects.size(); ++j)
                EXPECT_NE(effects[i], effects[j]) << "options " << i << " and " << j << " have the same effect";
        // At least one option must do something beyond naming a family.
        EXPECT_TRUE(std::any_of(effects.begin(), effects.end(), [](const json::Value& e) {
            return !e.empty() && !(e.size() == 1 && e.contains("family"));
        }));
    }
}

TEST(ShippedQuestions, ShowIfConditionsCanHold) {
    const auto s = shipped();
    ASSERT_TRUE(s);
    const json::Value& detectors = s->detectorSpec();
    const json::Value& questions = s->questionBank().at("questions");
    // Question id to its option ids, built first so that a condition may refer to a question
    // listed after it.
    std::map<std::string, std::set<std::string>> optionsOf;
    for (const json::Value& q : questions)
        for (const json::Value& o : q.at("options")) optionsOf[text(q, "id")].insert(text(o, "id"));

    for (const json::Value& q : questions) {
        const std::string qid = text(q, "id");
        SCOPED_TRACE(qid);
        const json::Value* showIf = json::member(q, "show_if");
        // Only a detection in the "all" group counts here, since only that one is certain to hold
        // whenever the question is shown.
        std::optional<std::string> firstDetection;  // the first "detection" of the "all" group
        if (showIf) {
            ASSERT_TRUE(showIf->is_object());
            for (auto g = showIf->begin(); g != showIf->end(); ++g) {
                SCOPED_TRACE(g.key());
                // Only the three group kinds are accepted; any other key is reported.
                EXPECT_TRUE(g.key() == "all" || g.key() == "any" || g.key() == "none");
                ASSERT_TRUE(isListOfObjects(&g.value()));
                if (g.key() == "any") {
                    EXPECT_FALSE(g.value().empty()) << "an empty any-group never passes";
                }
                for (const json::Value& c : g.value()) {
                    SCOPED_TRACE(c.dump());
                    // Exactly one deciding key, so the condition means what it says.
                    int deciding = 0;
                    for (const char* k : {"detection", "answered", "platform", "surface"})
                        deciding += isText(json::member(c, k)) ? 1 : 0;
                    ASSERT_EQ(deciding, 1);
                    if (const json::Value* det = json::member(c, "detection")) {
                        const std::string id = det->get<std::string>();
                        const json::Value* entry = detectorEntry(detectors, id);
                        ASSERT_TRUE(entry) << "no detector " << id;
                        const json::Value* claimed = json::member(c, "claimed");
                        if (claimed) {
                            EXPECT_TRUE(claimed->is_boolean());
                        }
                        // A detection condition without "claimed" is treated as requiring a
                        // claimed detection.
                        if (!claimed || claimed->get<bool>()) {
                            EXPECT_EQ(json::getBool(*entry, "claimed_capable"), std::optional<bool>(true));
                            // A detection that is claimed must also be calibrated, or the
                            // condition could never hold.
                            EXPECT_FALSE(entry->value("calibrated_from", json::Value::array()).empty());
                        }
                        if (g.key() == "all" && !firstDetection) firstDetection = id;
                    } else if (const json::Value* ans = json::member(c, "answered")) {
                        const std::string target = ans->get<std::string>();
                        ASSERT_TRUE(optionsOf.count(target)) << "no question " << target;
                        // A question cannot depend on its own answer.
                        EXPECT_NE(target, qid);
                        if (const json::Value* value = json::member(c, "value")) {
                            ASSERT_TRUE(value->is_string());
                            // The required answer must be one of the target question's option ids.
                            EXPECT_TRUE(optionsOf[target].count(value->get<std::string>())) << value->dump();
                        }
                    } else if (const json::Value* p = json::member(c, "platform")) {
                        EXPECT_EQ(*p, json::Value("macos"));
                    } else {
                        // With the other three keys ruled out, the deciding key is "surface".
                        EXPECT_EQ(c.at("surface"), json::Value("app"));
                    }
                }
            }
        }

        // "{days}" is the only title placeholder; it names a detection counted by the days table
        // ("window" counts only 0 or 1), and a claimed one always has more than one day.
        const std::set<std::string> used = placeholders(text(q, "title"));
        // Any placeholder other than "{days}" fails, because nothing else fills it in.
        for (const std::string& p : used) EXPECT_EQ(p, "{days}");
        if (used.count("{days}")) {
            ASSERT_TRUE(firstDetection);
            EXPECT_NE(*firstDetection, "window");
            const json::Value& table = detectors.at("confidence_by_days_seen");
            // Day 1 must fall below the claim threshold, so a claimed detection always has at
            // least 2 days; a missing threshold reads as 0.0.
            EXPECT_LT(tableConfidence(table, 1), detectors.value("claim_min_confidence", 0.0))
                << "the title would read \"On 1 days\"";
        }
    }
}

TEST(ShippedQuestions, CopyTexts) {
    const auto s = shipped();
    ASSERT_TRUE(s);
    const json::Value* copy = json::member(s->questionBank(), "copy");
    ASSERT_TRUE(copy && copy->is_object());

    // Every key the questionnaire and its window read, with the placeholders filled in for it.
    const std::map<std::string, std::set<std::string>> keys = {
        {"consequence_same", {}},
        {"consequence_top", {}},
        {"consequence_size", {"{gb}"}},
        {"consequence_range", {"{lo}", "{hi}"}},
        {"skipped_one", {}},
        {"skipped_many", {"{n}"}},
        {"progress", {"{n}", "{m}"}},
        {"progress_plan", {"{n}", "{m}"}},
        {"summary_headline_top", {}},
        {"summary_headline", {"{gb}"}},
        {"summary_why", {"{need}", "{free}"}},
        {"summary_why_floor", {"{label}", "{gb}"}},
        {"summary_skipped", {}},
        {"summary_title", {}},
        {"summary_empty", {}},
        {"summary_change", {}},
        {"back", {}},
        {"skip", {}},
        {"next", {}},
        {"finish", {}},
    };
    for (const auto& [key, expected] : keys) {
        SCOPED_TRACE(key);
        const json::Value* v = json::member(*copy, key);
        // Each read key must be non-empty text whose placeholders match its set exactly, with none
        // missing and none extra.
        ASSERT_TRUE(isNonEmptyText(v));
        EXPECT_EQ(placeholders(v->get<std::string>()), expected);
    }
    // Any key that nothing reads is reported.
    for (auto it = copy->begin(); it != copy->end(); ++it) EXPECT_TRUE(keys.count(it.key())) << "unread key " << it.key();

    // Sizes filled in as bare numbers need their unit in the text; those filled in with " GB"
    // already carry it.
    const std::string size = copy->at("consequence_size").get<std::string>();
    const std::string range = copy->at("consequence_range").get<std::string>();
    // The size and the range's upper end are bare numbers, so the text must follow them with "
    // GB".
    EXPECT_TRUE(contains(size, "{gb} GB"));
    EXPECT_TRUE(contains(range, "{hi} GB"));
    for (const char* key : {"summary_headline", "summary_why", "summary_why_floor"}) {
        const std::string t = copy->at(key).get<std::string>();
        // These are filled in with the unit already attached, so a literal " GB" after them would
        // print it twice.
        EXPECT_FALSE(contains(t, "{gb} GB") || contains(t, "{need} GB")) << key;
    }
}
