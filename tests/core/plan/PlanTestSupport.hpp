#pragma once
// Small readings, spec data with a hand-made question bank, and contexts whose verdict cache is
// filled with hand-made verdicts, for the plan-ahead tests.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Json.hpp"
#include "core/plan/QContext.hpp"
#include "core/plan/Questions.hpp"
#include "core/readings/Capture.hpp"
#include "core/spec/SpecData.hpp"
#include "core/spec/Verdict.hpp"
#include "support/TestSupport.hpp"

namespace plantest {

inline hvl::json::Value J(const char* text) { return *hvl::json::parse(text); }

// A detailed reading on 2024-03-<day> at hh:mm: the given wired, anonymous, purgeable and file
// figures, an empty compressor, green pressure.
inline hvl::Capture rich(int day, int hh, int mm, double wired, double anon, double purg = 0, double file = 1,
                         std::optional<double> gpu = std::nullopt) {
    hvl::Capture c;
    c.ts = hvl::CaptureTime{2024, 3, day, hh, mm};
    c.pressureLevel = 1;
    c.wiredGB = wired;
    c.anonGB = anon;
    c.purgeableGB = purg;
    c.fileGB = file;
    c.compLogicalGB = 0;
    c.compPhysGB = 0;
    c.usedGB = wired + anon + file;
    c.gpuInUseGB = gpu;
    return c;
}

// A reading with only a time and a pressure level.
inline hvl::Capture pressure(int day, int hh, int mm, std::int64_t level) {
    hvl::Capture c;
    c.ts = hvl::CaptureTime{2024, 3, day, hh, mm};
    c.pressureLevel = level;
    return c;
}

inline hvl::json::Value readJSON(const std::string& name) {
    return *hvl::json::readDocument((hvltest::sourceDir() / "spec" / name).string());
}

// The shipped spec files, with the given question bank, question budget and (when given) ladder.
inline hvl::SpecData specWith(const std::optional<hvl::json::Value>& questions, std::optional<std::int64_t> budget,
                              const std::optional<hvl::json::Value>& ladder = std::nullopt) {
    hvl::SpecData::Documents d;
    d.constants = readJSON("constants.v1.json");
    d.ladder = ladder ? *ladder : readJSON("ladder.v1.json");
    d.workloads = readJSON("workloads.v2.json");
    d.scenarios = readJSON("scenarios.v1.json");
    d.detectors = readJSON("detectors.v1.json");
    d.questions = questions ? *questions : readJSON("questions.v1.json");
    auto& list = d.constants["constants"];
    for (auto it = list.begin(); it != list.end();) {
        if (it->is_object() && it->value("name", "") == "QUESTION_BUDGET_APP") it = list.erase(it);
        else ++it;
    }
    if (budget)
        list.push_back({{"name", "QUESTION_BUDGET_APP"}, {"value", *budget}, {"status", "app"}});
    return hvl::SpecData::fromDocuments(d);
}

// One family sold at 16, 24 and 32 GB for 1000, 1400 and 1800 euros.
inline hvl::json::Value ladder3() {
    return J(R"({"families": {"F": {"sizes": [{"gb": 16}, {"gb": 24}, {"gb": 32}]}},
                 "skus": [{"family": "F", "ram_gb": 16, "eur_min": 1000},
                          {"family": "F", "ram_gb": 24, "eur_min": 1400},
                          {"family": "F", "ram_gb": 32, "eur_min": 1800}]})");
}

inline hvl::Verdict verdict(std::optional<std::int64_t> rec, std::optional<std::int64_t> lo = std::nullopt,
                            std::optional<std::int64_t> hi = std::nullopt) {
    hvl::Verdict v;
    v.ramRecommendedGB = rec;
    if (lo && hi) v.ramRangeGB = std::make_pair(*lo, *hi);
    return v;
}

inline hvl::Detection detection(const std::string& id, bool claimed, double confidence = 0.7, std::int64_t days = 3) {
    hvl::Detection d;
    d.id = id;
    d.detected = claimed;
    d.claimed = claimed;
    d.confidence = confidence;
    d.days = days;
    return d;
}

// Two questions for the app: alpha (x, y) and gamma (x without a label, y, z), with their own
// progress, passed, headline and reason texts.
inline hvl::json::Value twoQuestionBank() {
    return J(R"({
  "questions": [
    {"id": "q.alpha", "topic": "alpha", "kind": "plan", "title": "Alpha?", "surfaces": ["app"],
     "options": [{"id": "x", "label": "Ex", "effect": {"years": 3}}, {"id": "y", "label": "Why", "effect": {"years": 7}}]},
    {"id": "q.gamma", "topic": "gamma", "kind": "plan", "title": "Gamma?", "surfaces": ["app"],
     "options": [{"id": "x", "effect": {"years": 3}}, {"id": "y", "label": "Why", "effect": {"years": 7}},
                 {"id": "z", "label": "Zed", "effect": {"years": 4}}]}
  ],
  "copy": {"progress": "Step {n}/{m}", "summary_skipped": "Passed", "summary_headline": "Take {gb}",
           "summary_why": "Busy days need {need}."}
})");
}

// A verdict for every answer set of twoQuestionBank: gamma "y" gives 32 GB (worth more), alpha
// "y" 24 GB, anything else 16 GB; the band reaches 8 GB higher and the demand is 4 GB below.
inline std::map<std::string, hvl::Verdict> twoQuestionVerdicts() {
    std::map<std::string, hvl::Verdict> cache;
    for (const std::string a : {"", "x", "y"})
        for (const std::string g : {"", "x", "y", "z"}) {
            hvl::Questions::Answers answers;
            if (!a.empty()) answers["q.alpha"] = a;
            if (!g.empty()) answers["q.gamma"] = g;
            const std::int64_t rec = g == "y" ? 32 : (a == "y" ? 24 : 16);
            hvl::Verdict v = verdict(rec, rec, rec + 8);
            v.demandGB = double(rec) - 4;
            cache[hvl::Questions::answerKey(answers)] = v;
        }
    return cache;
}

// A context without readings: every verdict must come from the cache (the engine would throw
// "no readings"), so a test sees exactly which answer sets were asked for.
inline std::shared_ptr<hvl::QContext> seeded(const std::map<std::string, hvl::Verdict>& cache,
                                             std::vector<hvl::Detection> detections = {}) {
    auto ctx = std::make_shared<hvl::QContext>(std::vector<hvl::Capture>{}, hvl::Machine{}, hvl::Intent{},
                                               std::move(detections), "app");
    ctx->cache = cache;
    return ctx;
}

}  // namespace plantest
