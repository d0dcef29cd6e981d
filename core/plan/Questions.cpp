/*
 * Ranks the answer bank's questions by how far their answers could move the recommendation's
 * price, and builds the views shown for them. verdictFor memoises engine evaluations in the
 * context's cache under answerKey, so the base verdict, every option's verdict in makeView and
 * later calls with the same answers share one evaluation. plan filters the bank by surface,
 * earlier answers or passes, show_if conditions and option effects, then values each remaining
 * question with probabilities and moved. It stable-sorts the questions by that value and cuts the
 * list to the question budget. Copy texts come from the answer bank and are filled in by copyText.
 */
#include "core/plan/Questions.hpp"

#include <algorithm>
#include <cmath>

#include "core/base/Text.hpp"
#include "core/engine/AnswerBank.hpp"
#include "core/engine/Engine.hpp"
#include "core/spec/Fmt.hpp"

namespace hvl::Questions {

namespace {

std::string textOr(const json::Value& obj, const char* key) { return json::getString(obj, key).value_or(""); }

// The group's value when it is a list of objects only.
const json::Value* conditionList(const json::Value& showIf, const char* key) {
    const json::Value* v = json::member(showIf, key);
    if (!v || !v->is_array()) return nullptr;
    // One non-object entry rejects the whole group, so showIf treats it as a missing group, which
    // passes.
    for (const auto& e : *v)
        if (!e.is_object()) return nullptr;
    return v;
}

bool listsSurface(const json::Value& question, const std::string& surface) {
    const json::Value* s = json::member(question, "surfaces");
    if (!s || !s->is_array()) return false;
    for (const auto& e : *s) {
        const std::optional<std::string> t = json::asString(e);
        // Any non-text entry rejects the list before the matching loop, so get_ref there only ever
        // meets strings.
        if (!t) return false;  // a list of texts only
    }
    for (const auto& e : *s)
        if (e.get_ref<const std::string&>() == surface) return true;
    return false;
}

const json::Value& showIfOf(const json::Value& question) {
    // A static empty object lets a missing or non-object show_if be returned by reference; it has
    // no groups, so showIf passes it.
    static const json::Value empty = json::Value::object();
    const json::Value* v = json::member(question, "show_if");
    return v && v->is_object() ? *v : empty;
}

// Price of a size: the first entry at least that size, else (absent or above all) the last entry.
double priceOf(const std::optional<std::int64_t>& size, const SpecData::PriceList& priced) {
    if (size)
        for (const auto& [gb, eur] : priced)
            if (gb >= *size) return eur;
    // component guarantees a non-empty list. With entries (8, 200) and (16, 400), size 12 gives
    // 400, and size 32 or no size also gives the last entry's 400.
    return priced.back().second;
}

double component(const std::optional<std::int64_t>& a, const std::optional<std::int64_t>& b,
                 const SpecData::PriceList& priced) {
    // An absent component on only one side still prices, at the last entry.
    if (!a && !b) return 0;
    if (priced.empty()) return 0;  // nothing to look a price up in
    return std::fabs(priceOf(a, priced) - priceOf(b, priced));
}

}  // namespace

std::string answerKey(const Answers& answers) {
    // std::map<std::string> iterates in unsigned byte order of the ids.
    std::string key;
    // For example, {b: y, a: x} gives "a=x,b=y".
    for (const auto& [q, o] : answers) {
        if (!key.empty()) key += ',';
        key += q;
        key += '=';
        key += o;
    }
    return key;
}

const Verdict& verdictFor(QContext& ctx, const Answers& answers, const SpecData& spec) {
    const std::string key = answerKey(answers);
    if (const auto it = ctx.cache.find(key); it != ctx.cache.end()) {
        ++ctx.cacheStats.hits;
        return it->second;
    }
    // The key holds every answer, but only the accepted ones reach the intent, so rejected answers
    // still get their own cache entries.
    const AnswerBank::AnswerMap kept = AnswerBank::check(answers, spec).accepted;
    const Intent intent = AnswerBank::apply(ctx.intent, kept, spec);
    ++ctx.cacheStats.evaluations;
    Verdict v = Engine::evaluate(ctx.captures, ctx.machine, intent, std::nullopt, spec);
    // Stored only after evaluate returns, so a throw leaves the cache unchanged; the result is the
    // cached entry, not the local.
    return ctx.cache.emplace(key, std::move(v)).first->second;
}

Sig signature(const Verdict& v) {
    Sig s;
    s.rec = v.ramRecommendedGB;
    // An explicit range wins; the spread is used only for detailed stats; otherwise lo and hi stay
    // absent.
    if (v.ramRangeGB) {
        s.lo = v.ramRangeGB->first;
        s.hi = v.ramRangeGB->second;
    } else if (v.stats.detailed) {
        s.lo = v.stats.spreadLo;
        s.hi = v.stats.spreadHi;
    }
    return s;
}

bool condOK(const json::Value& cond, const QContext& ctx, const Answers& answers) {
    if (const auto id = json::getString(cond, "detection")) {
        const Detection* d = ctx.detection(*id);
        if (!d) return false;
        const std::optional<bool> claimed = json::getBool(cond, "claimed");
        // A missing "claimed" means the detection must be claimed.
        return d->claimed == claimed.value_or(true);
    }
    if (const auto q = json::getString(cond, "answered")) {
        const auto it = answers.find(*q);
        if (it == answers.end()) return false;
        const std::optional<std::string> value = json::getString(cond, "value");
        // Without "value", any answer to that question satisfies the condition.
        return !value || it->second == *value;
    }
    if (const auto p = json::getString(cond, "platform")) return *p == "macos";
    if (const auto s = json::getString(cond, "surface")) return *s == ctx.surface;
    return false;
}

bool showIf(const json::Value& show, const QContext& ctx, const Answers& answers) {
    if (const json::Value* all = conditionList(show, "all"))
        for (const auto& c : *all)
            if (!condOK(c, ctx, answers)) return false;
    // An "any" list that is present but empty leaves `one` false and hides the question.
    if (const json::Value* any = conditionList(show, "any")) {
        bool one = false;
        for (const auto& c : *any)
            if (condOK(c, ctx, answers)) {
                one = true;
                break;
            }
        if (!one) return false;
    }
    if (const json::Value* none = conditionList(show, "none"))
        for (const auto& c : *none)
            if (condOK(c, ctx, answers)) return false;
    return true;
}

std::optional<std::string> detectionID(const json::Value& question) {
    const json::Value* all = conditionList(showIfOf(question), "all");
    // Only the "all" group is looked at; a detection named under "any" or "none" is not found.
    if (!all) return std::nullopt;
    for (const auto& c : *all)
        if (const auto id = json::getString(c, "detection")) return id;
    return std::nullopt;
}

std::vector<double> probabilities(const json::Value& question, std::size_t n, const QContext& ctx) {
    if (n == 0) return {};
    // The n > 1 check keeps the n - 1 divisor from being zero.
    if (textOr(question, "kind") == "confirm" && n > 1) {
        if (const auto id = detectionID(question))
            if (const Detection* d = ctx.detection(*id)) {
                // Confidence 0.7 with three options gives {0.7, 0.15, 0.15}.
                std::vector<double> p(n, (1.0 - d->confidence) / double(n - 1));
                p[0] = d->confidence;
                return p;
            }
    }
    return std::vector<double>(n, 1.0 / double(n));
}

double moved(const Sig& a, const Sig& b, const SpecData::PriceList& priced) {
    // With prices (8, 200), (16, 400), (32, 800), rec 16 against rec 32 moves 400; the largest of
    // the three components is the result.
    return std::max({component(a.rec, b.rec, priced), component(a.lo, b.lo, priced), component(a.hi, b.hi, priced)});
}

std::string copyText(const std::map<std::string, std::string>& copy, const std::string& key,
                     const std::vector<std::pair<std::string, std::string>>& fill, bool nb, const std::string& fallback) {
    const auto it = copy.find(key);
    if (it == copy.end()) return fallback;
    std::string t = it->second;
    // Placeholders are replaced in fill order, so a value that contains a later placeholder gets
    // replaced too.
    for (const auto& [placeholder, value] : fill) t = text::replaceAll(t, placeholder, value);
    return nb ? Fmt::nb(t) : t;
}

std::string consequence(const Sig& s, const Sig& b, const std::map<std::string, std::string>& copy) {
    // The option drops a recommendation that the base has.
    if (!s.rec && b.rec) return copyText(copy, "consequence_top", {}, true);
    // The option recommends a size that the base lacks or that differs from the base's.
    if (s.rec && (!b.rec || *b.rec != *s.rec)) return copyText(copy, "consequence_size", {{"{gb}", Fmt::i(*s.rec)}}, true);
    if (s == b) return copyText(copy, "consequence_same", {}, false);
    // The recommended sizes agree and the range differs. Without both bounds there is no range to
    // tell, and the recommendation stays: that is the "same" text.
    if (!s.lo || !s.hi) return copyText(copy, "consequence_same", {}, false);
    return copyText(copy, "consequence_range", {{"{lo}", Fmt::i(*s.lo)}, {"{hi}", Fmt::i(*s.hi)}}, true);
}

std::string title(const json::Value& question, const QContext& ctx) {
    const std::string t = textOr(question, "title");
    // The early return skips the detection lookup for titles without the placeholder.
    if (t.find("{days}") == std::string::npos) return t;
    std::int64_t days = 0;
    if (const auto id = detectionID(question))
        if (const Detection* d = ctx.detection(*id)) days = d->days;
    return text::replaceAll(t, "{days}", Fmt::i(days));
}

std::pair<QuestionView, std::vector<Sig>> makeView(const json::Value& question, QContext& ctx, const Answers& answers,
                                                   const Sig& base, const SpecData& spec) {
    const auto copy = AnswerBank::copy(spec);
    const std::string id = textOr(question, "id");
    const std::vector<json::Value> options = AnswerBank::options(question);
    std::vector<Sig> sigs;
    sigs.reserve(options.size());
    for (const auto& option : options) {
        // Each option is evaluated as the answer to this question on top of the current answers,
        // through the shared cache.
        Answers with = answers;
        with[id] = textOr(option, "id");
        sigs.push_back(signature(verdictFor(ctx, with, spec)));
    }
    const std::vector<double> p = probabilities(question, options.size(), ctx);
    const SpecData::PriceList priced = spec.priced();
    QuestionView v;
    v.id = id;
    v.kind = textOr(question, "kind");
    v.title = title(question, ctx);
    v.topic = textOr(question, "topic");
    // The expected move is the sum of p × moved. Two options at 0.5 each that move 0 and 200 euros
    // give 100.
    for (std::size_t k = 0; k < std::min(p.size(), sigs.size()); ++k) v.valueEUR += p[k] * moved(sigs[k], base, priced);
    for (std::size_t k = 0; k < options.size(); ++k) {
        OptionView o;
        o.id = textOr(options[k], "id");
        o.label = textOr(options[k], "label");
        o.consequence = consequence(sigs[k], base, copy);
        o.changes = !(sigs[k] == base);
        o.sig = sigs[k];
        v.options.push_back(std::move(o));
    }
    v.planAhead = v.kind == "plan";
    return {std::move(v), std::move(sigs)};
}

std::optional<QuestionView> view(QContext& ctx, const std::string& id, const Answers& answers, const SpecData& spec) {
    for (const auto& q : AnswerBank::questions(spec)) {
        // Comparing optionals means a question without a text id never matches.
        if (json::getString(q, "id") != std::optional<std::string>(id)) continue;
        const Sig base = signature(verdictFor(ctx, answers, spec));
        // The option signatures are computed but only the view is kept.
        return makeView(q, ctx, answers, base, spec).first;
    }
    return std::nullopt;
}

std::string skippedLine(const QPlan& plan, const SpecData& spec) {
    // Only "no_value" skips count; "not_in_kernel" skips are not mentioned.
    const auto n = std::count_if(plan.skipped.begin(), plan.skipped.end(),
                                 [](const Skipped& s) { return s.reason == "no_value"; });
    if (n == 0) return "";
    const auto copy = AnswerBank::copy(spec);
    if (n == 1) return copyText(copy, "skipped_one", {}, false);
    return copyText(copy, "skipped_many", {{"{n}", Fmt::i(std::int64_t(n))}}, false);
}

QPlan plan(QContext& ctx, const Answers& answers, const std::vector<std::string>& passed, const SpecData& spec) {
    QPlan out;
    // The base verdict is evaluated first; any engine error propagates and no plan is returned.
    out.base = signature(verdictFor(ctx, answers, spec));
    struct Candidate {
        double value;
        QuestionView view;
    };
    std::vector<Candidate> candidates;
    const std::vector<json::Value> bank = AnswerBank::questions(spec);
    auto isPassed = [&](const std::string& id) { return std::find(passed.begin(), passed.end(), id) != passed.end(); };
    for (const json::Value& q : bank) {
        const std::string id = textOr(q, "id");
        // Questions for another surface, already answered, passed or hidden by show_if never reach
        // evaluation.
        if (!listsSurface(q, ctx.surface)) continue;
        if (answers.count(id)) continue;
        if (isPassed(id)) continue;
        if (!showIf(showIfOf(q), ctx, answers)) continue;
        const std::vector<json::Value> options = AnswerBank::options(q);
        bool allEmptyOrFamily = true, anyFamily = false;
        for (const auto& o : options) {
            const json::Value e = AnswerBank::effect(o);
            if (e.empty()) continue;
            if (e.size() == 1 && e.contains("family")) {
                anyFamily = true;
                continue;
            }
            allEmptyOrFamily = false;
        }
        // Every option's effect is empty or exactly {family}, and at least one has family. Such a
        // question is set aside without any evaluation; a question whose effects are all empty
        // goes on to evaluation.
        if (allEmptyOrFamily && anyFamily) {
            out.skipped.push_back({id, textOr(q, "topic"), "not_in_kernel", std::nullopt});
            continue;
        }
        auto [view, sigs] = makeView(q, ctx, answers, out.base, spec);
        // A question none of whose options changes the base signature cannot help, and is recorded
        // with that base signature.
        const bool anyChange = std::any_of(sigs.begin(), sigs.end(), [&](const Sig& s) { return !(s == out.base); });
        if (!anyChange) {
            out.skipped.push_back({id, textOr(q, "topic"), "no_value", out.base});
            continue;
        }
        candidates.push_back({view.valueEUR, std::move(view)});
    }
    // Stable sorting keeps bank order among questions of equal value.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.value > b.value; });
    const std::int64_t done = std::int64_t(passed.size()) + std::int64_t(answers.size());
    // Budget 5 with 1 passed and 2 answered leaves 2 slots; with 4 candidates the queue gets 2 and
    // omitted is 2. A negative remainder clamps to 0.
    const std::int64_t budget = std::max<std::int64_t>(spec.questionBudgetApp() - done, 0);
    const std::int64_t count = std::int64_t(candidates.size());
    for (std::int64_t i = 0; i < std::min(budget, count); ++i) out.queue.push_back(std::move(candidates[std::size_t(i)].view));
    out.omitted = std::max<std::int64_t>(count - budget, 0);
    // Answered and passed ids are listed in bank order, so ids the bank lacks are left out.
    for (const json::Value& q : bank) {
        const std::optional<std::string> id = json::getString(q, "id");
        if (!id) continue;
        if (answers.count(*id)) out.answered.push_back(*id);
        if (isPassed(*id)) out.passed.push_back(*id);
    }
    out.position = done + 1;
    // Total counts the answered, passed and queued questions; position is the next one after those
    // done.
    out.total = done + std::int64_t(out.queue.size());
    return out;
}

}  // namespace hvl::Questions
