#pragma once
// The plan-ahead question bank (questions.v1.json, held whole in SpecData::questionBank): checks
// stored answers against it, applies the chosen options' effects to an Intent, and hands out its
// questions, options and interface texts. Pure functions; nothing here throws.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Json.hpp"
#include "core/engine/Intent.hpp"
#include "core/engine/Peak.hpp"
#include "core/spec/SpecData.hpp"

namespace hvl::AnswerBank {

// Question id -> option id.
using AnswerMap = std::map<std::string, std::string>;

// The bank's "questions" list of objects, in bank order; empty when absent or not a list of
// objects (one element of another kind voids the list).
std::vector<json::Value> questions(const SpecData& spec);

// A question's "options" list of objects, in order; empty when absent or not a list of objects.
std::vector<json::Value> options(const json::Value& question);

// An option's "effect" object; an empty object when absent or not an object.
json::Value effect(const json::Value& option);

// The bank's "copy" object without the members whose value is not a text; empty when absent or
// not an object.
std::map<std::string, std::string> copy(const SpecData& spec);

// A question and one of its options, as found in the bank.
struct Found {
    json::Value question;
    json::Value option;
};

// The first (question, option) whose question "id" and option "id" are texts equal to the given
// ids. A later question with the same id is searched too when an earlier one lacks the option.
std::optional<Found> find(const std::string& questionId, const std::string& optionId, const SpecData& spec);

// Answers the bank knows, and notes for the others.
struct CheckResult {
    AnswerMap accepted;
    std::vector<IgnoredNote> notes;
};

// Checks a stored "answers" value (nullptr when absent). Not an object: nothing accepted and the
// note ("answers", "must be an object of question id to option id"). Otherwise each member, in
// key byte order, is kept when its value is a text naming an option of that question, else noted
// ("answers." + key, cut as a whole to 40 characters; "unknown question or option").
CheckResult check(const json::Value* raw, const SpecData& spec);
// The same for an answer map already in hand.
CheckResult check(const AnswerMap& answers, const SpecData& spec);

// The intent with the effects of the accepted answers applied, walking the bank in order (a later
// question's years or scale overrides an earlier one's). Keeps the intent's peaks and notes;
// adds notes for effects it cannot use, and the options' peaks in bank order.
Intent apply(const Intent& intent, const AnswerMap& answers, const SpecData& spec);

// The peak of a local AI model of that size ("8B" ... "70B") and context label ("8k", "32k",
// "128k"): key "llm", gpuGB equal to gb, class "local-llm", no floor.
Peak llm(const std::string& size, const std::string& context, const SpecData& spec);

// The peak of the largest model of a workload scenario at its longest context; nothing when the
// scenario is unknown, lists no model size or no context, or its longest context has no label.
std::optional<Peak> scenarioPeak(const std::string& scenarioId, const SpecData& spec);

// The peak that choosing `option` of question `questionId` adds, or nothing.
std::optional<Peak> effectPeak(const std::string& questionId, const json::Value& option, const SpecData& spec);

}  // namespace hvl::AnswerBank
