/*
 * Tests the answer bank against the fixture spec from spec(). questions, options, effect and copy
 * read the bank; find resolves a question id and option id to their JSON. check turns raw answers
 * into an accepted map plus notes, and apply folds accepted answers into an Intent. Along the way,
 * effectPeak and scenarioPeak build the named-load peaks. A last test checks that the shipped spec
 * directory holds together under the same functions.
 */
#include "core/engine/AnswerBank.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>

#include "IntentTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;
using hvl::IgnoredNote;
using hvl::Intent;
using hvl::Peak;
using hvl::json::Value;
using namespace hvl::AnswerBank;
using namespace hvltest::intent;

namespace {

// Expected whenever the raw answers are absent or anything but a JSON object.
const IgnoredNote kNotObject{"answers", "must be an object of question id to option id"};
// Callers pass the field already prefixed with "answers.".
IgnoredNote unknown(const std::string& field) { return {field, "unknown question or option"}; }

}  // namespace

TEST(AnswerBank, QuestionsOptionsEffectAndCopy) {
    const auto sp = spec();
    const auto qs = questions(sp);
    // The counts and ids below describe the fixture bank and change with it.
    ASSERT_EQ(qs.size(), 12u);
    EXPECT_EQ(qs[3]["id"], "run.vm");
    EXPECT_EQ(options(qs[3]).size(), 9u);
    EXPECT_EQ(effect(options(qs[3])[5]), Value::object()) << "an effect that is not an object counts as empty";
    EXPECT_EQ(effect(options(qs[3])[4]), Value::object());
    EXPECT_EQ(effect(options(qs[0])[0]), mustParse(R"({"years": 3})"));
    EXPECT_EQ(copy(sp), (std::map<std::string, std::string>{{"next", "Next"}, {"title", "Plan ahead"}}));

    // One element of another kind voids a list; a missing or wrong-typed member gives nothing.
    EXPECT_TRUE(questions(spec(R"({"questions": [{"id": "a.b"}, 5], "copy": "x"})")).empty());
    // A "copy" member that is not an object gives an empty map rather than a partial one.
    EXPECT_TRUE(copy(spec(R"({"questions": [{"id": "a.b"}, 5], "copy": "x"})")).empty());
    EXPECT_TRUE(questions(spec(R"({"questions": {"id": "a.b"}})")).empty());
    EXPECT_TRUE(questions(spec("{}")).empty());
    EXPECT_TRUE(options(mustParse(R"({"id": "a.b", "options": [{"id": "x"}, "y"]})")).empty());
    EXPECT_TRUE(options(mustParse(R"({"id": "a.b", "options": {"id": "x"}})")).empty());
    EXPECT_TRUE(options(mustParse("[1]")).empty());
}

// find scans every question carrying the id, so an option under a later duplicate is still found.
TEST(AnswerBank, FindSearchesEveryQuestionOfTheId) {
    const auto sp = spec();
    auto f = find("dup.q", "second", sp);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->option["label"], "Second");
    // The question returned is the one holding the matched option, here a question with a single
    // option.
    EXPECT_EQ(f->question["options"].size(), 1u);
    EXPECT_TRUE(find("dup.q", "first", sp));
    EXPECT_FALSE(find("dup.q", "third", sp));
    EXPECT_FALSE(find("run.vm", "WIN", sp)) << "ids compare exactly";
    EXPECT_FALSE(find("7", "x", sp)) << "a question without a text id is never matched";
}

// check accepts only string answers whose question and option both resolve. Other values, such as
// 5 or a list, are noted as unknown. The expected notes follow the keys' byte order, and a key
// longer than 32 bytes appears in its note cut to its first 32 bytes.
TEST(AnswerBank, CheckTable) {
    struct Case {
        const char* name;
        std::optional<std::string> raw;  // nothing: absent
        AnswerMap accepted;
        Notes notes;
    };
    // 45 bytes long, so the expected note keeps only its first 32.
    const std::string key45 = "q" + std::string(44, 'x');
    const std::vector<Case> cases = {
        {"absent", std::nullopt, {}, {kNotObject}},
        {"list", R"(["run.vm", "win"])", {}, {kNotObject}},
        {"number", "5", {}, {kNotObject}},
        {"null", "null", {}, {kNotObject}},
        {"empty object", "{}", {}, {}},
        {"known and unknown, in byte order",
         R"({"run.vm": "win", "own.years": 5, "nosuch.q": "x", "ai.local": ["coder"], "mac.family": "ANY"})",
         {{"run.vm", "win"}},
         {unknown("answers.ai.local"), unknown("answers.mac.family"), unknown("answers.nosuch.q"),
          unknown("answers.own.years")}},
        {"duplicate question ids", R"({"dup.q": "second"})", {{"dup.q", "second"}}, {}},
        {"question without a text id", R"({"7": "x"})", {}, {unknown("answers.7")}},
        {"long key", "{\"" + key45 + "\": \"x\"}", {}, {unknown("answers." + key45.substr(0, 32))}},
    };
    const auto sp = spec();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Value> raw;
        if (c.raw) raw = mustParse(*c.raw);
        // A null pointer stands for answers that were never given.
        const auto got = check(raw ? &*raw : nullptr, sp);
        EXPECT_EQ(got.accepted, c.accepted);
        EXPECT_EQ(got.notes, c.notes) << show(got.notes);
        // The map overload receives only the string values, so only the accepted map is compared;
        // the notes for dropped values would differ.
        if (raw && raw->is_object()) {
            // An answer map already in hand is checked the same way.
            AnswerMap m;
            for (auto it = raw->begin(); it != raw->end(); ++it)
                if (it.value().is_string()) m[it.key()] = it.value().get<std::string>();
            EXPECT_EQ(check(m, sp).accepted, c.accepted);
        }
    }
}

// Each case starts from the same intent, so unchanged answers leave years at 5 and typical at
// "typical". Years are truncated (6.7 gives 6, while 2.5 gives 2, which is out of range), and
// out-of-range years are noted and ignored. Effect values of the wrong type, and unknown options,
// are skipped with no note. A scale within a small tolerance of 1.15 still reads as lighter.
TEST(AnswerBank, ApplyTable) {
    struct Case {
        const char* name;
        AnswerMap answers;
        std::int64_t years;
        std::string typical;
        // New peaks follow the bank's question order, not the answer map's order.
        std::vector<std::string> newPeaks;  // keys of the peaks added after the starting one
        Notes newNotes;                     // notes added after the starting one
    };
    const std::vector<Case> cases = {
        {"years 3", {{"own.years", "three"}}, 3, "typical", {}, {}},
        {"years 9", {{"own.years", "nine"}}, 5, "typical", {}, {{"own.years", "years out of range"}}},
        {"years 2.5 taken as 2", {{"own.years", "twofive"}}, 5, "typical", {}, {{"own.years", "years out of range"}}},
        {"years 6.7 taken as 6", {{"own.years", "sixseven"}}, 6, "typical", {}, {}},
        {"years true passed over", {{"own.years", "bool"}}, 5, "typical", {}, {}},
        {"years text passed over", {{"own.years", "text"}}, 5, "typical", {}, {}},
        {"unknown option passed over", {{"own.years", "eleven"}}, 5, "typical", {}, {}},
        {"scale 1.15", {{"weeks.scale", "lighter"}}, 5, "lighter", {}, {}},
        {"scale 0.9", {{"weeks.scale", "heavier"}}, 5, "heavier", {}, {}},
        {"scale 1.15000000001", {{"weeks.scale", "near"}}, 5, "lighter", {}, {}},
        {"scale 1.0", {{"weeks.scale", "one"}}, 5, "typical", {}, {{"weeks.scale", "this scale is not one the engine knows"}}},
        {"scale true passed over", {{"weeks.scale", "bool"}}, 5, "typical", {}, {}},
        {"family any", {{"mac.family", "any"}}, 5, "typical", {}, {}},
        {"family air", {{"mac.family", "air"}}, 5, "typical", {}, {{"mac.family", "which Mac is not read by the engine yet"}}},
        {"family number passed over", {{"mac.family", "num"}}, 5, "typical", {}, {}},
        {"last question in bank order wins",
         {{"late.years", "four"}, {"dup.q", "second"}, {"own.years", "three"}}, 4, "typical", {}, {}},
        {"id without a name: effects but no peak", {{"nodot", "x"}, {"trail.", "x"}}, 4, "typical", {}, {}},
        {"peaks in bank order", {{"pro.a.b", "floor"}, {"run.vm", "win"}, {"ai.local", "rows14"}},
         5, "typical", {"vm", "llm", "a.b"}, {}},
        {"everything at once",
         {{"own.years", "nine"}, {"weeks.scale", "one"}, {"mac.family", "air"}, {"run.vm", "both"}},
         5, "typical", {"vm"},
         {{"own.years", "years out of range"}, {"weeks.scale", "this scale is not one the engine knows"},
          {"mac.family", "which Mac is not read by the engine yet"}}},
    };
    const auto sp = spec();
    Intent start;
    // apply keeps the starting peak and note in front of anything it adds, which is why the
    // expected lists are prefixed with them.
    start.peaks.push_back(Peak{"docker", "Docker", 4, std::nullopt, "measured", "", "container", "", std::nullopt});
    start.ignored.push_back({"years", "must be a whole number from 3 to 7"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Intent got = apply(start, c.answers, sp);
        EXPECT_EQ(got.years, c.years);
        EXPECT_EQ(got.typical, c.typical);
        auto keys = c.newPeaks;
        keys.insert(keys.begin(), "docker");
        EXPECT_EQ(peakKeys(got), keys);
        auto notes = c.newNotes;
        notes.insert(notes.begin(), start.ignored.front());
        EXPECT_EQ(got.ignored, notes) << show(got.ignored);
    }
}

// effectPeak builds one Peak from an option's effect, or nothing when the effect names no usable
// load. For the local-model options, gb and gpuGB are equal. For example, coder's 15.5 GB is
// weights 9 + context 5 + runtime 1.5, as scenarioPeak's note shows. A floor option carries
// floorGB, equal to its gb, alongside that gb.
TEST(AnswerBank, EffectPeakTable) {
    struct Expect {
        std::string key, label;
        double gb;
        std::optional<double> gpuGB;
        std::string kind, cls, size;
        std::optional<double> floorGB;
    };
    struct Case {
        std::string question, option;
        std::optional<Expect> peak;
    };
    const std::optional<Expect> none;
    const std::vector<Case> cases = {
        {"run.vm", "win", Expect{"vm", "Windows VM", 8, {}, "argued", "vm", "", {}}},
        {"run.vm", "winas", Expect{"vm", "a Windows virtual machine", 8, {}, "argued", "vm", "", {}}},
        {"run.vm", "both", Expect{"vm", "VM and Xcode", 11, {}, "argued", "vm", "", {}}},
        {"run.vm", "nolabel", Expect{"vm", "", 8, {}, "argued", "vm", "", {}}},
        {"run.vm", "mixed", Expect{"vm", "Mixed", 3, {}, "measured", "ide", "", {}}},
        {"run.vm", "ghost", Expect{"vm", "Ghost", 0, {}, "measured", "", "", {}}},
        {"run.vm", "none", none},
        {"run.vm", "noobj", none},
        {"run.vm", "empty", none},
        {"ai.local", "coder", Expect{"llm", "a local AI model (14B, 32k context)", 15.5, 15.5, "vendor", "local-llm", "14B", {}}},
        {"ai.local", "unknown", none},
        {"ai.local", "rows14", Expect{"llm", "a local AI model (14B, 8k context)", 11.75, 11.75, "vendor", "local-llm", "14B", {}}},
        {"ai.local", "rows13", none},
        {"ai.local", "bare", none},
        {"ai.local", "nosizes", none},
        {"ai.local", "noctx", none},
        {"ai.local", "oddctx", none},
        {"ai.local", "tie", Expect{"llm", "a local AI model (QB, 8k context)", 1.5, 1.5, "measured", "local-llm", "QB", {}}},
        {"pro.a.b", "floor", Expect{"a.b", "Pro", 48, {}, "measured", "", "", 48}},
        {"nodot", "x", none},
        {"trail.", "x", none},
    };
    const auto sp = spec();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question + " = " + c.option);
        const auto found = find(c.question, c.option, sp);
        ASSERT_TRUE(found);
        // effectPeak takes the option JSON found above, not its id, so the question id passed can
        // differ from the one searched.
        const auto got = effectPeak(c.question, found->option, sp);
        ASSERT_EQ(got.has_value(), c.peak.has_value());
        if (!got) continue;
        EXPECT_EQ(got->key, c.peak->key);
        EXPECT_EQ(got->label, c.peak->label);
        EXPECT_EQ(got->gb, c.peak->gb);
        EXPECT_EQ(got->gpuGB, c.peak->gpuGB);
        EXPECT_EQ(got->kind, c.peak->kind);
        EXPECT_EQ(got->cls, c.peak->cls);
        EXPECT_EQ(got->size, c.peak->size);
        EXPECT_EQ(got->floorGB, c.peak->floorGB);
        // Every peak produced carries an explanatory note.
        EXPECT_FALSE(got->note.empty());
    }
    // A leading dot or doubled dots: the key is the text after the first non-empty piece.
    const auto win = find("run.vm", "win", sp)->option;
    // ".a.b" skips the empty first piece and keeps what follows "a", while "a..b" keeps everything
    // after the first dot, including the second dot.
    EXPECT_EQ(effectPeak(".a.b", win, sp)->key, "b");
    EXPECT_EQ(effectPeak("a..b", win, sp)->key, ".b");
}

// The coder peak matches the coder option's label and its 15.5 GB total.
TEST(AnswerBank, ScenarioPeakTakesTheLargestModelAtTheLongestContext) {
    const auto sp = spec();
    const auto p = scenarioPeak("coder", sp);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->label, "a local AI model (14B, 32k context)");
    EXPECT_EQ(p->note, "weights 9 GB + context 5 GB + runtime 1.5 GB");
    EXPECT_FALSE(scenarioPeak("grows", sp)) << "not a workload scenario";
    EXPECT_FALSE(scenarioPeak("nope", sp));
}

// Runs only when every file listed by SpecData::files() exists under spec/. Each question must
// have a unique id of the form prefix.name, and each option needs string id and label members.
// Every option must be accepted on its own. Applying that option alone may add only the Mac-family
// note. Every scenario or workload an effect names must exist, and such an effect must yield a
// peak of positive size.
TEST(AnswerBank, ShippedBankHoldsTogether) {
    const fs::path dir = hvltest::sourceDir() / "spec";
    for (const auto& f : hvl::SpecData::files())
        if (!fs::exists(dir / f)) GTEST_SKIP() << "spec/" << f << " is not there yet";
    const hvl::SpecData sp(dir);

    const auto qs = questions(sp);
    ASSERT_FALSE(qs.empty());
    EXPECT_FALSE(copy(sp).empty());
    std::set<std::string> scenarioIds;
    for (const auto& s : sp.workloadScenarios()) scenarioIds.insert(s.id);

    std::set<std::string> seen;
    for (const auto& q : qs) {
        ASSERT_TRUE(q.contains("id") && q["id"].is_string()) << q.dump();
        const std::string qid = q["id"].get<std::string>();
        SCOPED_TRACE(qid);
        EXPECT_TRUE(seen.insert(qid).second) << "question ids are unique";
        const auto dot = qid.find('.');
        // For "run.vm" the dot is at 3, after a non-empty prefix and before a non-empty name.
        EXPECT_TRUE(dot != std::string::npos && dot > 0 && dot + 1 < qid.size()) << "ids have the form prefix.name";
        const auto opts = options(q);
        EXPECT_FALSE(opts.empty());
        for (const auto& o : opts) {
            ASSERT_TRUE(o.contains("id") && o["id"].is_string()) << o.dump();
            const std::string oid = o["id"].get<std::string>();
            SCOPED_TRACE(oid);
            EXPECT_TRUE(o.contains("label") && o["label"].is_string());
            const auto checked = check(AnswerMap{{qid, oid}}, sp);
            EXPECT_EQ(checked.accepted.size(), 1u);
            // Every effect is one the engine reads (a wanted Mac family is only noted).
            const Intent got = apply(Intent{}, checked.accepted, sp);
            for (const auto& n : got.ignored)
                EXPECT_EQ(n.why, "which Mac is not read by the engine yet") << n.field << ": " << n.why;
            // Every named workload and scenario exists, and an effect that names one adds a peak.
            const Value e = effect(o);
            bool namesLoad = false;
            if (auto sc = hvl::json::getString(e, "scenario")) {
                namesLoad = true;
                EXPECT_TRUE(scenarioIds.count(*sc)) << "unknown scenario " << *sc;
            } else {
                std::vector<std::string> rows;
                if (const Value* ws = hvl::json::member(e, "workloads"); ws && ws->is_array())
                    for (const auto& w : *ws)
                        if (w.is_string()) rows.push_back(w.get<std::string>());
                // The single "workload" member is read only when "workloads" gives no string rows.
                if (rows.empty()) {
                    if (auto w = hvl::json::getString(e, "workload")) rows.push_back(*w);
                }
                for (const auto& r : rows) {
                    // Rows starting "llm.weights." are not checked against the spec's workloads.
                    if (!r.starts_with("llm.weights.")) {
                        EXPECT_TRUE(sp.workloads().count(r)) << "unknown workload " << r;
                    }
                }
                // An effect names a load only if it gave at least one row; only then must a peak
                // follow.
                namesLoad = !rows.empty();
            }
            if (namesLoad) {
                const auto peak = effectPeak(qid, o, sp);
                ASSERT_TRUE(peak);
                EXPECT_GT(peak->gb, 0.0);
            }
        }
    }
}
