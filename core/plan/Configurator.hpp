#pragma once
// One run of the plan-ahead questionnaire: the answers given so far, the questions passed, the
// question on screen and the option picked but not yet confirmed. It re-plans after every move
// (next, skip, back, edit) and can undo each move; select only picks.
//
// Used by one thread at a time. Errors of the planner and the engine (InsufficientData) reach the
// caller of a move unchanged, and the state is not rolled back: after a failed re-plan in next or
// skip the answers, the passed list and the undo stack already carry the move while the plan,
// step, editing view and pending pick do not.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/plan/QContext.hpp"
#include "core/plan/QuestionView.hpp"
#include "core/plan/Questions.hpp"
#include "core/plan/SummaryRow.hpp"
#include "core/report/LadderData.hpp"
#include "core/spec/SpecData.hpp"
#include "core/spec/Verdict.hpp"

namespace hvl {

class Configurator {
public:
    using Answers = Questions::Answers;

    // What the window shows: a question (by id) or the summary.
    struct Step {
        enum class Kind { question, summary };
        Kind kind = Kind::summary;
        std::string id;  // the question id; "" on the summary

        static Step summary() { return {}; }
        static Step question(std::string id) { return {Kind::question, std::move(id)}; }
        bool isQuestion() const { return kind == Kind::question; }
        bool operator==(const Step&) const = default;
    };

    // Keeps the stored answers the answer bank accepts, then plans. Throws the first plan's error.
    Configurator(std::shared_ptr<QContext> ctx, SpecData spec, const Answers& answers = {});

    // ---- State --------------------------------------------------------------------------------
    const std::shared_ptr<QContext>& ctx() const { return ctx_; }
    const SpecData& spec() const { return spec_; }
    const Answers& answers() const { return answers_; }
    const std::vector<std::string>& passed() const { return passed_; }  // in the order passed
    const QPlan& plan() const { return plan_; }
    const Step& step() const { return step_; }
    const std::optional<std::string>& pending() const { return pending_; }

    // ---- Read-only views ----------------------------------------------------------------------
    // The question bank's copy texts.
    std::map<std::string, std::string> copy() const;
    // The question on screen: the queued view with the step's id, else the reopened one; nothing
    // on the summary.
    std::optional<QuestionView> current() const;
    bool isSummary() const { return !step_.isQuestion(); }
    bool canGoBack() const { return !history_.empty(); }
    bool canNext() const { return pending_.has_value(); }
    // (answers + passed + 1, the larger of that and the plan's total).
    std::pair<std::int64_t, std::int64_t> progressNumbers() const;
    // The "progress" text ("{n}", "{m}"), or "n of m" without it; "" with no question on screen.
    std::string progressText() const;
    std::string skippedLine() const;

    // ---- Moves --------------------------------------------------------------------------------
    // Picks an option of the current question; an id it does not have changes nothing. No undo step.
    void select(const std::string& optionId);
    // Confirms the pending option and re-plans; nothing without a question and a pick.
    void next();
    // Passes the current question and re-plans; nothing on the summary.
    void skip();
    // Undoes the last next, skip or edit; nothing with an empty undo stack.
    void back();
    // Reopens an answered or passed question from the summary with its old option picked; nothing
    // when not on the summary or when the bank has no such question.
    void edit(const std::string& questionId);

    // ---- Queries ------------------------------------------------------------------------------
    // The verdict with the answers and the pending pick.
    Verdict liveVerdict();
    LadderData liveLadder();
    // (headline, why) for the answers without the pending pick.
    std::pair<std::string, std::string> summaryHeadline();
    // One row per bank question answered (with a labelled option) or passed, in bank order.
    std::vector<SummaryRow> summaryRows() const;
    // The answers to save.
    Answers finish() const { return answers_; }

private:
    struct Snapshot {
        Answers answers;
        std::vector<std::string> passed;
        Step step;
        std::optional<QuestionView> editing;
        std::optional<std::string> pending;
    };

    void remember();
    void advance();
    const QuestionView* currentView() const;

    std::shared_ptr<QContext> ctx_;
    SpecData spec_;
    Answers answers_;
    std::vector<std::string> passed_;
    QPlan plan_;
    Step step_;
    std::optional<std::string> pending_;
    std::optional<QuestionView> editing_;
    std::vector<Snapshot> history_;
};

}  // namespace hvl
