/*
 * Builds a small spec for the plan-ahead answer tests from three inline JSON documents, and offers
 * helpers for reading the results. spec() parses the workload, scenario and question texts through
 * mustParse, which throws on bad JSON, then hands them to SpecData::fromDocuments. Of the three
 * documents, only the question bank can be replaced by a caller. peakKeys and show flatten an
 * Intent's peaks and a list of IgnoredNote into strings that assertions compare or print. The
 * PrintTo overload in namespace hvl is the hook GoogleTest finds by argument-dependent lookup to
 * print an IgnoredNote in failure messages.
 */
#pragma once
// Small spec data (workloads, scenarios and a question bank) for the plan-ahead answer tests.
//
// Figures chosen to be exact in binary: the 14B model at 32k context is 9 + 5 + 1.5 = 15.5 GB
// (32768 tokens x 160 KiB = 5 GB), at 8k 9 + 1.25 + 1.5 = 11.75 GB.
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/Json.hpp"
#include "core/engine/Intent.hpp"
#include "core/spec/SpecData.hpp"

namespace hvltest::intent {

// The parse result is checked for emptiness before it is dereferenced. A broken fixture throws
// with its full text in the message, so the test stops at construction rather than running on an
// empty document.
inline hvl::json::Value mustParse(const std::string& text) {
    auto v = hvl::json::parse(text);
    if (!v) throw std::runtime_error("fixture is not JSON: " + text);
    return *v;
}

// Workload rows come in two shapes: model weights carry their size under demand_gb.typical, and
// every other row under plan.gb, with two rows marking their plan as a floor. llm_models gives the
// KV cost per token for each size; by the header's sum, 8B at 8k context is 5 + (8192 x 128 KiB =
// 1 GB) + 1.5 = 7.5 GB. No row exists for the 13b, qa, qb or no.such.row ids that the questions
// and scenarios name.
inline const char* kWorkloads = R"({
  "workloads": [
    {"id": "llm.weights.8b.q4",  "tag": "V", "demand_gb": {"typical": 5}},
    {"id": "llm.weights.14b.q4", "tag": "V", "demand_gb": {"typical": 9}},
    {"id": "llm.weights.32b.q4", "tag": "V", "demand_gb": {"typical": 19}},
    {"id": "llm.weights.70b.q4", "tag": "V", "demand_gb": {"typical": 40}},
    {"id": "llm.runtime-overhead", "tag": "M", "plan": {"gb": 1.5}},
    {"id": "docker-desktop.vm-default", "tag": "M", "class": "container", "notes": "default VM", "plan": {"gb": 4}},
    {"id": "xcode.ide", "tag": "M", "class": "ide", "plan": {"gb": 3}},
    {"id": "xcode.ios-simulator", "tag": "A", "plan": {"gb": 2.5}},
    {"id": "android-emulator", "tag": "V", "plan": {"gb": 4}},
    {"id": "davinci-resolve.fusion", "tag": "V", "plan": {"gb": 32, "kind": "floor"}},
    {"id": "vm.windows", "tag": "A", "class": "vm", "plan": {"gb": 8}},
    {"id": "pro.floor", "tag": "M", "plan": {"gb": 48, "kind": "floor"}}
  ],
  "llm_models": {"8b": {"kv_kb_per_token": 128}, "14b": {"kv_kb_per_token": 160},
                 "32b": {"kv_kb_per_token": 256}, "70b": {"kv_kb_per_token": 320}}
})";

// Only grows overlays a growth rate; the rest are workload overlays, each shaped for one edge
// case. coder lists the 14B row before the 8B row, plus overhead, with two contexts; nosizes lists
// no model row; noctx omits context_tokens; oddctx uses 4096; tie names two model ids that
// kWorkloads lacks.
inline const char* kScenarios = R"({
  "scenarios": [
    {"id": "grows", "overlay": {"rate_per_year": 0.1}, "promoted_when": {"years_kept_gte": 5}},
    {"id": "coder", "overlay": {"kind": "workload",
      "workloads": ["llm.weights.14b.q4", "llm.runtime-overhead", "llm.weights.8b.q4"], "context_tokens": [32768, 8192]}},
    {"id": "nosizes", "overlay": {"kind": "workload", "workloads": ["xcode.ide"], "context_tokens": [8192]}},
    {"id": "noctx", "overlay": {"kind": "workload", "workloads": ["llm.weights.8b.q4"]}},
    {"id": "oddctx", "overlay": {"kind": "workload", "workloads": ["llm.weights.8b.q4"], "context_tokens": [4096]}},
    {"id": "tie", "overlay": {"kind": "workload", "workloads": ["llm.weights.qa.q4", "llm.weights.qb.q4"], "context_tokens": [8192]}}
  ]
})";

// Question ids name their effect; the option ids say what each does.
inline const char* kQuestions = R"({
  "questions": [
    {"id": "own.years", "options": [
      {"id": "three", "label": "3 years", "effect": {"years": 3}},
      {"id": "nine", "effect": {"years": 9}},
      {"id": "twofive", "effect": {"years": 2.5}},
      {"id": "sixseven", "effect": {"years": 6.7}},
      {"id": "bool", "effect": {"years": true}},
      {"id": "text", "effect": {"years": "5"}}]},
    {"id": "weeks.scale", "options": [
      {"id": "lighter", "effect": {"scale": 1.15}},
      {"id": "heavier", "effect": {"scale": 0.9}},
      {"id": "one", "effect": {"scale": 1.0}},
      {"id": "near", "effect": {"scale": 1.15000000001}},
      {"id": "bool", "effect": {"scale": true}}]},
    {"id": "mac.family", "options": [
      {"id": "any", "effect": {"family": "any"}},
      {"id": "air", "effect": {"family": "air"}},
      {"id": "num", "effect": {"family": 3}}]},
    {"id": "run.vm", "options": [
      {"id": "win", "label": "Windows VM", "effect": {"workload": "vm.windows"}},
      {"id": "winas", "label": "Windows VM", "as": "a Windows virtual machine", "effect": {"workloads": ["vm.windows"]}},
      {"id": "both", "label": "VM and Xcode", "effect": {"workloads": ["vm.windows", "xcode.ide"]}},
      {"id": "nolabel", "effect": {"workload": "vm.windows"}},
      {"id": "none", "label": "No"},
      {"id": "noobj", "label": "No", "effect": [1]},
      {"id": "empty", "label": "Empty", "effect": {"workloads": [], "workload": "vm.windows"}},
      {"id": "mixed", "label": "Mixed", "effect": {"workloads": ["vm.windows", 5], "workload": "xcode.ide"}},
      {"id": "ghost", "label": "Ghost", "effect": {"workload": "no.such.row"}}]},
    {"id": "ai.local", "options": [
      {"id": "coder", "label": "Coder", "effect": {"scenario": "coder", "workloads": ["vm.windows"]}},
      {"id": "unknown", "label": "Unknown", "effect": {"scenario": "nope", "workloads": ["vm.windows"]}},
      {"id": "rows14", "label": "14B", "effect": {"workloads": ["llm.weights.14b.q4", "xcode.ide"]}},
      {"id": "rows13", "label": "13B", "effect": {"workloads": ["llm.weights.13b.q4"]}},
      {"id": "bare", "label": "Bare", "effect": {"workload": "llm.weights."}},
      {"id": "nosizes", "effect": {"scenario": "nosizes"}},
      {"id": "noctx", "effect": {"scenario": "noctx"}},
      {"id": "oddctx", "effect": {"scenario": "oddctx"}},
      {"id": "tie", "effect": {"scenario": "tie"}}]},
    {"id": "pro.a.b", "options": [{"id": "floor", "label": "Pro", "effect": {"workloads": ["pro.floor"]}}]},
    {"id": "nodot", "options": [{"id": "x", "label": "X", "effect": {"years": 4, "workload": "vm.windows"}}]},
    {"id": "trail.", "options": [{"id": "x", "label": "X", "effect": {"workload": "vm.windows"}}]},
    {"id": "dup.q", "options": [{"id": "first", "label": "First"}]},
    {"id": "dup.q", "options": [{"id": "second", "label": "Second", "effect": {"years": 6}}]},
    {"id": 7, "options": [{"id": "x"}]},
    {"id": "late.years", "options": [{"id": "four", "effect": {"years": 4}}, {"id": "lighter", "effect": {"scale": 1.15}}]}
  ],
  "copy": {"title": "Plan ahead", "count": 3, "next": "Next", "list": ["a"]}
})";

// kQuestions converts to std::string for the default, so a test can pass its own question bank
// while workloads and scenarios stay fixed. A bad text throws from mustParse before fromDocuments
// runs.
inline hvl::SpecData spec(const std::string& questions = kQuestions) {
    hvl::SpecData::Documents d;
    d.workloads = mustParse(kWorkloads);
    d.scenarios = mustParse(kScenarios);
    d.questions = mustParse(questions);
    return hvl::SpecData::fromDocuments(d);
}

// Keeps the order of intent.peaks, so a comparison checks order as well as membership; an intent
// with no peaks gives an empty vector.
inline std::vector<std::string> peakKeys(const hvl::Intent& intent) {
    std::vector<std::string> out;
    for (const auto& p : intent.peaks) out.push_back(p.key);
    return out;
}

using Notes = std::vector<hvl::IgnoredNote>;

// Writes each note as "(field, why) " with a trailing space, so two notes read "(a, x) (b, y) "
// and an empty list gives an empty string, ready to stream into a failure message.
inline std::string show(const Notes& notes) {
    std::string out;
    for (const auto& n : notes) out += "(" + n.field + ", " + n.why + ") ";
    return out;
}

}  // namespace hvltest::intent

namespace hvl {
// Readable notes in test failure messages.
[[maybe_unused]] static void PrintTo(const IgnoredNote& n, std::ostream* os) { *os << "(" << n.field << ", " << n.why << ")"; }
}  // namespace hvl
