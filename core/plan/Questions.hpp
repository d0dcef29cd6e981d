#pragma once
// The question planner and view builders of the plan-ahead questionnaire: which bank questions
// are worth asking, in which order and how many, and how each is shown. Stateless; the only state
// touched is the context's verdict cache.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Json.hpp"
#include "core/plan/QContext.hpp"
#include "core/plan/QuestionView.hpp"
#include "core/plan/Sig.hpp"
#include "core/spec/SpecData.hpp"
#include "core/spec/Verdict.hpp"

namespace hvl {

// One bank question set aside.
struct Skipped {
    std::string id;
    std::string topic;
    std::string reason;        // "not_in_kernel" or "no_value"
    std::optional<Sig> sizes;  // for "no_value": the base signature no answer would change
    bool operator==(const Skipped&) const = default;
};

// One planning run.
struct QPlan {
    std::vector<QuestionView> queue;   // the questions to ask, best first, at most the budget
    std::vector<Skipped> skipped;      // bank questions left out with a reason, in bank order
    std::vector<std::string> answered; // bank questions with an answer, in bank order
    std::vector<std::string> passed;   // bank questions passed, in bank order
    std::int64_t position = 1;         // 1-based number of the question being asked now
    std::int64_t total = 0;            // answered + passed + queued
    Sig base;                          // signature of the verdict for the current answers
    std::int64_t omitted = 0;          // candidates that did not fit in the budget
    bool operator==(const QPlan&) const = default;
};

namespace Questions {

// Question id -> option id.
using Answers = std::map<std::string, std::string>;

// ---- Verdicts and signatures ----------------------------------------------------------------

// The cache key: "q=o" pairs in byte order of the question ids, joined with ","; "" for no answers.
std::string answerKey(const Answers& answers);

// The verdict for the context with these answers applied (those the answer bank accepts), from
// the cache when present; otherwise evaluated (no price list) and stored. Throws the engine's
// InsufficientData unchanged and stores nothing then. The reference lives as long as the context.
const Verdict& verdictFor(QContext& ctx, const Answers& answers, const SpecData& spec);

// rec = the recommended size; lo/hi = the range, else the detailed spread, else absent.
Sig signature(const Verdict& verdict);

// ---- Planner ----------------------------------------------------------------------------------

// Plans the questions to ask given the answers and the passed question ids. Throws when an
// evaluation fails (no partial plan).
QPlan plan(QContext& ctx, const Answers& answers, const std::vector<std::string>& passed, const SpecData& spec);

// Whether a question with this "show_if" value may be shown (a missing or ill-typed group passes;
// an empty "any" fails).
bool showIf(const json::Value& showIf, const QContext& ctx, const Answers& answers);
// One condition, decided by the first of "detection", "answered", "platform", "surface" that
// holds a text; none of them: never holds.
bool condOK(const json::Value& cond, const QContext& ctx, const Answers& answers);
// The first text "detection" among the conditions of the question's show_if "all" group.
std::optional<std::string> detectionID(const json::Value& question);
// One probability per option (1/n; a "confirm" question with more than one option whose detection
// the context has: its confidence for the first option, the rest shared by the others).
std::vector<double> probabilities(const json::Value& question, std::size_t optionCount, const QContext& ctx);
// The largest price jump, in euros, between the two signatures over rec, lo and hi. A component
// absent from both counts 0; an absent one or one above every size takes the last price; with an
// empty price list every component counts 0.
double moved(const Sig& a, const Sig& b, const SpecData::PriceList& priced);

// ---- Views and copy texts ---------------------------------------------------------------------

// The view of one bank question against the answers and the base signature, and the option
// signatures in option order. Throws the engine's error.
std::pair<QuestionView, std::vector<Sig>> makeView(const json::Value& question, QContext& ctx, const Answers& answers,
                                                   const Sig& base, const SpecData& spec);
// The view of the first bank question with that id against the current answers; nothing when the
// bank has none. Throws the engine's error.
std::optional<QuestionView> view(QContext& ctx, const std::string& id, const Answers& answers, const SpecData& spec);
// The question's title with every "{days}" replaced by its detection's days (0 without one).
std::string title(const json::Value& question, const QContext& ctx);
// What an option with signature `s` does against the base `b`, from the copy texts:
// "consequence_top", "consequence_size" ({gb}), "consequence_same", or "consequence_range"
// ({lo}, {hi}) when the recommended sizes agree and the option has both bounds; an option without
// a full range keeps "consequence_same" since its recommendation does not change.
std::string consequence(const Sig& s, const Sig& b, const std::map<std::string, std::string>& copy);
// "" / "skipped_one" / "skipped_many" ({n}) by the number of "no_value" skips.
std::string skippedLine(const QPlan& plan, const SpecData& spec);

// A copy text with each (placeholder, value) replaced everywhere, then no-break spacing before
// "GB" when `nb`; "" (or the fallback) when the key is missing.
std::string copyText(const std::map<std::string, std::string>& copy, const std::string& key,
                     const std::vector<std::pair<std::string, std::string>>& fill, bool nb,
                     const std::string& fallback = "");

}  // namespace Questions
}  // namespace hvl
