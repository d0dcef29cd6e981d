/*
 * Drives a question-by-question setup flow: answers are checked against the spec's answer bank,
 * Questions::plan computes the remaining queue from the answers and the skipped ids in passed_,
 * and step_ points at the question shown or at the summary. Each answer, skip and edit first
 * pushes a Snapshot so back can restore it, then replans. pending_ holds a chosen but unconfirmed
 * option that next commits. The summary methods turn the verdict and the answers into a headline,
 * an explanation and one row per answered or skipped question.
 */
#include "core/plan/Configurator.hpp"

#include <algorithm>
#include <unicode/uchar.h>

#include "core/base/Utf8.hpp"
#include "core/engine/AnswerBank.hpp"
#include "core/spec/Fmt.hpp"

namespace hvl {

namespace {

// The text with its first character upper-cased (Unicode simple case mapping).
std::string upperFirst(const std::string& s) {
    if (s.empty()) return s;
    // Sanitizing first keeps invalid UTF-8 from breaking the conversion; only the first code point
    // changes, so "cpu load" becomes "Cpu load".
    std::u32string cps = utf8::toScalars(utf8::sanitize(s));
    if (cps.empty()) return s;
    cps[0] = char32_t(u_toupper(UChar32(cps[0])));
    return utf8::fromScalars(cps);
}

bool inBank(const std::string& id, const SpecData& spec) {
    // Linear scan over the whole bank on every call; a question without an id never matches.
    for (const auto& q : AnswerBank::questions(spec))
        if (json::getString(q, "id") == std::optional<std::string>(id)) return true;
    return false;
}

void removeAll(std::vector<std::string>& list, const std::string& id) {
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

}  // namespace

Configurator::Configurator(std::shared_ptr<QContext> ctx, SpecData spec, const Answers& answers)
    : ctx_(std::move(ctx)), spec_(std::move(spec)) {
    // Answers the bank rejects are dropped here, so answers_ starts from accepted entries only.
    answers_ = AnswerBank::check(answers, spec_).accepted;
    plan_ = Questions::plan(*ctx_, answers_, passed_, spec_);
    // With nothing left to ask, the flow opens straight on the summary.
    step_ = plan_.queue.empty() ? Step::summary() : Step::question(plan_.queue.front().id);
}

std::map<std::string, std::string> Configurator::copy() const { return AnswerBank::copy(spec_); }

const QuestionView* Configurator::currentView() const {
    if (!step_.isQuestion()) return nullptr;
    // The queued view wins; editing_ is the fallback for a question reopened by edit or back that
    // the plan no longer queues.
    for (const QuestionView& v : plan_.queue)
        if (v.id == step_.id) return &v;
    return editing_ ? &*editing_ : nullptr;
}

std::optional<QuestionView> Configurator::current() const {
    const QuestionView* v = currentView();
    return v ? std::optional<QuestionView>(*v) : std::nullopt;
}

std::pair<std::int64_t, std::int64_t> Configurator::progressNumbers() const {
    // n counts answered plus skipped plus the question now shown, and the total is raised to n so
    // the text never reads "5 of 4"; 2 answered, 1 skipped and a plan total of 6 give "4 of 6".
    const std::int64_t n = std::int64_t(answers_.size()) + std::int64_t(passed_.size()) + 1;
    return {n, std::max(n, plan_.total)};
}

std::string Configurator::progressText() const {
    if (!currentView()) return "";
    const auto [n, m] = progressNumbers();
    return Questions::copyText(copy(), "progress", {{"{n}", Fmt::i(n)}, {"{m}", Fmt::i(m)}}, false,
                               Fmt::i(n) + " of " + Fmt::i(m));
}

std::string Configurator::skippedLine() const { return Questions::skippedLine(plan_, spec_); }

void Configurator::select(const std::string& optionId) {
    const QuestionView* v = currentView();
    if (!v) return;
    // An id that is not among the shown question's options is ignored, leaving pending_ unchanged.
    for (const OptionView& o : v->options)
        if (o.id == optionId) {
            pending_ = optionId;
            return;
        }
}

// The plan is not saved because back recomputes it from the restored answers and passed ids.
void Configurator::remember() { history_.push_back({answers_, passed_, step_, editing_, pending_}); }

void Configurator::advance() {
    QPlan fresh = Questions::plan(*ctx_, answers_, passed_, spec_);
    plan_ = std::move(fresh);
    editing_.reset();
    // The step moves to the front of the fresh queue rather than to the old queue's next entry,
    // since the new answer set may change which questions remain.
    step_ = plan_.queue.empty() ? Step::summary() : Step::question(plan_.queue.front().id);
    pending_.reset();
}

void Configurator::next() {
    // Without a selected option next does nothing, and no snapshot is taken.
    if (!step_.isQuestion() || !pending_) return;
    remember();
    const std::string id = step_.id;
    answers_[id] = *pending_;
    // An answered question stops counting as skipped.
    removeAll(passed_, id);
    advance();
}

void Configurator::skip() {
    if (!step_.isQuestion()) return;
    remember();
    const std::string id = step_.id;
    answers_.erase(id);
    // A question skipped again is not added twice.
    if (std::find(passed_.begin(), passed_.end(), id) == passed_.end()) passed_.push_back(id);
    advance();
}

void Configurator::back() {
    if (history_.empty()) return;
    Snapshot s = std::move(history_.back());
    history_.pop_back();
    answers_ = std::move(s.answers);
    passed_ = std::move(s.passed);
    plan_ = Questions::plan(*ctx_, answers_, passed_, spec_);
    editing_ = std::move(s.editing);
    step_ = std::move(s.step);
    pending_ = std::move(s.pending);
    // When the restored question is no longer in the recomputed queue and no editing view was
    // restored, a fresh view is built so the question can still be shown.
    if (step_.isQuestion() && !currentView()) {
        if (auto v = Questions::view(*ctx_, step_.id, answers_, spec_)) editing_ = std::move(*v);
    }
}

void Configurator::edit(const std::string& questionId) {
    // Reopening works only from a non-question step such as the summary.
    if (step_.isQuestion()) return;
    if (!inBank(questionId, spec_)) return;  // only bank questions can be reopened
    remember();
    std::optional<std::string> old;
    // The old answer becomes pending_, so the previous choice stays selected and next without a
    // change restores it.
    if (const auto it = answers_.find(questionId); it != answers_.end()) old = it->second;
    answers_.erase(questionId);
    removeAll(passed_, questionId);
    plan_ = Questions::plan(*ctx_, answers_, passed_, spec_);
    const bool queued = std::any_of(plan_.queue.begin(), plan_.queue.end(),
                                    [&](const QuestionView& v) { return v.id == questionId; });
    // A question the replan queues again is shown from the queue; otherwise a standalone view is
    // built into editing_.
    if (queued) {
        editing_.reset();
    } else {
        editing_ = Questions::view(*ctx_, questionId, answers_, spec_);
    }
    step_ = Step::question(questionId);
    pending_ = old;
}

Verdict Configurator::liveVerdict() {
    Answers with = answers_;
    // The pending option is included so the verdict follows the selection before next, without
    // changing answers_.
    if (step_.isQuestion() && pending_) with[step_.id] = *pending_;
    return Questions::verdictFor(*ctx_, with, spec_);
}

LadderData Configurator::liveLadder() { return LadderData::of(liveVerdict(), spec_); }

std::pair<std::string, std::string> Configurator::summaryHeadline() {
    const Verdict& v = Questions::verdictFor(*ctx_, answers_, spec_);
    const auto c = copy();
    // Without a recommended size the headline uses the top-tier copy and the explanation is empty.
    if (!v.ramRecommendedGB) return {Questions::copyText(c, "summary_headline_top", {}, false), ""};
    const std::int64_t rec = *v.ramRecommendedGB;
    std::string headline = Questions::copyText(c, "summary_headline", {{"{gb}", Fmt::i(rec) + " GB"}}, true);
    const Peak* binding = nullptr;
    for (const Peak& p : v.peaks)
        if (p.floorGB && (!binding || *p.floorGB > *binding->floorGB)) binding = &p;
    std::string why;
    // The floor explains the recommendation when it reaches it; 1e-9 absorbs rounding, so a floor
    // of 15.9999999999 still counts against a recommendation of 16.
    if (binding && *binding->floorGB + 1e-9 >= double(rec)) {
        why = Questions::copyText(c, "summary_why_floor",
                                  {{"{label}", upperFirst(binding->label)}, {"{gb}", Fmt::f(*binding->floorGB, 0) + " GB"}},
                                  true);
    } else {
        // needGB when present, otherwise demandGB.
        const double need = v.needGB ? *v.needGB : v.demandGB;
        why = Questions::copyText(c, "summary_why", {{"{need}", Fmt::f(need, 0) + " GB"}, {"{free}", "20%"}}, true);
    }
    return {std::move(headline), std::move(why)};
}

std::vector<SummaryRow> Configurator::summaryRows() const {
    std::vector<SummaryRow> rows;
    const auto c = copy();
    for (const auto& q : AnswerBank::questions(spec_)) {
        const std::string id = json::getString(q, "id").value_or("");
        const std::string topic = json::getString(q, "topic").value_or("");
        if (const auto it = answers_.find(id); it != answers_.end()) {
            bool done = false;
            // An answer whose option is missing or has no label gives no answered row and falls
            // through to the skipped check, so it may yield no row at all.
            for (const auto& o : AnswerBank::options(q)) {
                if (json::getString(o, "id") != std::optional<std::string>(it->second)) continue;
                if (const auto label = json::getString(o, "label")) {
                    rows.push_back({id, topic, *label, false});
                    done = true;
                }
                break;
            }
            if (done) continue;
        }
        if (std::find(passed_.begin(), passed_.end(), id) != passed_.end())
            rows.push_back({id, topic, Questions::copyText(c, "summary_skipped", {}, false, "Skipped"), true});
    }
    return rows;
}

}  // namespace hvl
