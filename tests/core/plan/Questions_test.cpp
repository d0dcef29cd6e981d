// The question context, verdict cache and planner, and the question views with their
// consequence texts. Contexts without readings and with hand-made verdicts in the cache give full
// control of every option's signature (any answer set not seeded would throw "no readings").
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/plan/Questions.hpp"
#include "core/engine/AnswerBank.hpp"
#include "core/spec/InsufficientData.hpp"
#include "tests/core/plan/PlanTestSupport.hpp"

using hvl::QPlan;
using hvl::Sig;
using hvl::Skipped;
using hvl::Verdict;
namespace Q = hvl::Questions;
using plantest::detection;
using plantest::J;
using plantest::seeded;
using plantest::verdict;

namespace {

// alpha (plan, 2 options), beta (confirm on vm_block, 3 options), fam (family only), nosurf (no
// surfaces), web (another surface), flat (one option, no change), none (no options), gamma (like
// alpha), hidden (show_if fails).
const char* kBank = R"({
  "questions": [
    {"id": "q.alpha", "topic": "alpha", "kind": "plan", "title": "Alpha?", "surfaces": ["app"],
     "options": [{"id": "x", "label": "X", "effect": {"years": 3}}, {"id": "y", "label": "Y", "effect": {"years": 7}}]},
    {"id": "q.beta", "topic": "beta", "kind": "confirm", "title": "On {days} days, {days}?", "surfaces": ["web", "app"],
     "show_if": {"all": [{"detection": "vm_block"}]},
     "options": [{"id": "yes", "label": "Yes", "effect": {"years": 7}}, {"id": "no", "label": "No", "effect": {}},
                 {"id": "maybe", "label": "Maybe", "effect": {"scale": 0.9}}]},
    {"id": "q.fam", "topic": "family", "surfaces": ["app"],
     "options": [{"id": "any", "effect": {"family": "any"}}, {"id": "none", "effect": {}}]},
    {"id": "q.nosurf", "topic": "n", "options": [{"id": "a", "effect": {"years": 3}}]},
    {"id": "q.web", "topic": "w", "surfaces": ["web"], "options": [{"id": "a", "effect": {"years": 3}}]},
    {"id": "q.flat", "topic": "flat", "surfaces": ["app"], "options": [{"id": "z", "effect": {"years": 5}}]},
    {"id": "q.none", "topic": "none", "surfaces": ["app"], "options": []},
    {"id": "q.gamma", "topic": "gamma", "kind": "plan", "surfaces": ["app"],
     "options": [{"id": "x", "label": "X", "effect": {"years": 3}}, {"id": "y", "label": "Y", "effect": {"years": 7}}]},
    {"id": "q.hidden", "topic": "h", "surfaces": ["app"], "show_if": {"any": []},
     "options": [{"id": "a", "effect": {"years": 3}}]}
  ],
  "copy": {"consequence_same": "No change at 24 GB", "consequence_top": "Beyond 32 GB",
           "consequence_size": "Recommends {gb} GB", "consequence_range": "Range {lo} to {hi} GB",
           "skipped_one": "One left out.", "skipped_many": "{n} left out."}
})";

// The verdicts of the first plan without answers: base 16 (16-24); alpha.y and gamma.y move
// everything one step (value 200); beta.yes to 32 (32-32), beta.maybe beyond the top (680 with
// confidence 0.7).
std::map<std::string, Verdict> firstPlanCache() {
    return {
        {"", verdict(16, 16, 24)},
        {"q.alpha=x", verdict(16, 16, 24)},      {"q.alpha=y", verdict(24, 24, 32)},
        {"q.beta=yes", verdict(32, 32, 32)},     {"q.beta=no", verdict(16, 16, 24)},
        {"q.beta=maybe", verdict(std::nullopt)}, {"q.flat=z", verdict(16, 16, 24)},
        {"q.gamma=x", verdict(16, 16, 24)},      {"q.gamma=y", verdict(24, 24, 32)},
    };
}

std::vector<std::string> queueIds(const QPlan& p) {
    std::vector<std::string> ids;
    for (const auto& v : p.queue) ids.push_back(v.id);
    return ids;
}

}  // namespace

TEST(QContext, AnswerKeysSortByBytes) {
    EXPECT_EQ(Q::answerKey({}), "");
    EXPECT_EQ(Q::answerKey({{"b.x", "2"}, {"a.y", "1"}}), "a.y=1,b.x=2");
    EXPECT_EQ(Q::answerKey({{"a.y", "1"}, {"B.x", "2"}}), "B.x=2,a.y=1");
    EXPECT_EQ(Q::answerKey({{"\xc3\xa9.q", "1"}, {"z.q", "2"}}), "z.q=2,\xc3\xa9.q=1");  // UTF-8 bytes above ASCII
}

TEST(QContext, VerdictCacheAndEngineErrors) {
    const auto spec = plantest::specWith(J(kBank), 5);
    Verdict hand = verdict(48, 36, 64);
    hand.headline = "hand-made";
    auto ctx = seeded({{"q.alpha=x", hand}});
    // A seeded key comes back unchanged without evaluating.
    EXPECT_EQ(Q::verdictFor(*ctx, {{"q.alpha", "x"}}, spec).headline, "hand-made");
    EXPECT_EQ(Q::verdictFor(*ctx, {{"q.alpha", "x"}}, spec).headline, "hand-made");
    EXPECT_EQ(ctx->cacheStats, (hvl::QContext::CacheStats{2, 0}));
    // The engine's error passes through and leaves no entry; asking again runs the engine again.
    for (int i = 0; i < 2; ++i) {
        try {
            Q::verdictFor(*ctx, {{"q.alpha", "y"}}, spec);
            FAIL() << "no error";
        } catch (const hvl::InsufficientData& e) {
            EXPECT_EQ(e.reason, "no readings");
        }
    }
    EXPECT_EQ(ctx->cache.size(), 1u);
    EXPECT_EQ(ctx->cacheStats.evaluations, 2);
    // detection(): first of equal ids; nothing for an unknown id.
    auto two = seeded({}, {detection("bursts", true, 0.1), detection("bursts", false, 0.9)});
    ASSERT_NE(two->detection("bursts"), nullptr);
    EXPECT_DOUBLE_EQ(two->detection("bursts")->confidence, 0.1);
    EXPECT_EQ(two->detection("window"), nullptr);
}

TEST(QContext, SignatureTakesRangeThenSpread) {
    Verdict v = verdict(24, 16, 32);
    v.stats.detailed = true;
    v.stats.spreadLo = 8;
    v.stats.spreadHi = 64;
    EXPECT_EQ(Q::signature(v), (Sig{24, 16, 32}));
    v.ramRangeGB.reset();
    EXPECT_EQ(Q::signature(v), (Sig{24, 8, 64}));
    v.stats.detailed = false;
    EXPECT_EQ(Q::signature(v), (Sig{24, std::nullopt, std::nullopt}));
    v.ramRecommendedGB.reset();
    EXPECT_EQ(Q::signature(v), (Sig{}));
    EXPECT_FALSE((Sig{24, std::nullopt, std::nullopt}) == (Sig{24, 0, std::nullopt}));
}

TEST(Planner, ShowIfTable) {
    auto ctx = seeded({}, {detection("vm_block", true), detection("bursts", false)});
    const Q::Answers answers = {{"q.a", "yes"}};
    struct Case {
        const char* json;
        bool want;
    } cases[] = {
        {R"({})", true},
        {R"({"any": []})", false},
        {R"({"all": []})", true},
        {R"({"none": []})", true},
        {R"({"all": "x", "any": [1], "none": [{"platform": "macos"}, 2]})", true},  // ill-typed groups pass
        {R"({"all": [{"detection": "vm_block"}]})", true},
        {R"({"all": [{"detection": "bursts"}]})", false},              // needs claimed by default
        {R"({"all": [{"detection": "bursts", "claimed": false}]})", true},
        {R"({"all": [{"detection": "bursts", "claimed": 0}]})", false},  // not a boolean: default
        {R"({"all": [{"detection": "gpu_heavy", "claimed": false}]})", false},
        {R"({"all": [{"detection": 5, "answered": "q.a"}]})", true},   // decided by its next key
        {R"({"all": [{"answered": "q.a", "value": "no"}]})", false},
        {R"({"all": [{"answered": "q.a", "value": "yes"}]})", true},
        {R"({"all": [{"answered": "q.b"}]})", false},
        {R"({"all": [{"answered": "q.a", "detection": "bursts"}]})", false},  // detection comes first
        {R"({"all": [{"platform": "macos"}]})", true},
        {R"({"all": [{"platform": "linux"}]})", false},
        {R"({"all": [{"surface": "app"}]})", true},
        {R"({"all": [{"surface": "web"}]})", false},
        {R"({"all": [{"claimed": true}]})", false},                     // no deciding key
        {R"({"any": [{"platform": "linux"}, {"surface": "app"}]})", true},
        {R"({"none": [{"platform": "linux"}, {"surface": "app"}]})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Q::showIf(J(c.json), *ctx, answers), c.want) << c.json;
}

TEST(Planner, PriceJumpsAndProbabilities) {
    const hvl::SpecData::PriceList priced = {{16, 1000}, {24, 1400}, {32, 1800}};
    struct Case {
        Sig a, b;
        double want;
    } cases[] = {
        {{24, 16, 24}, {16, 16, 24}, 400},
        {{40, 16, 24}, {16, 16, 24}, 800},               // above every size: the last price
        {{std::nullopt, 16, 24}, {16, 16, 24}, 800},     // no recommendation: the last price
        {{16, 16, 32}, {16, 16, 24}, 400},               // the range moves
        {{16, std::nullopt, std::nullopt}, {16, std::nullopt, std::nullopt}, 0},
        {{20, 16, 24}, {16, 16, 24}, 400},               // 20 costs what 24 costs
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(Q::moved(c.a, c.b, priced), c.want);
    // An empty price list counts every component as 0.
    EXPECT_DOUBLE_EQ(Q::moved({24, 16, 32}, {16, 16, 24}, {}), 0);

    const auto confirm = J(R"({"kind": "confirm", "show_if": {"all": [{"surface": "app"}, {"detection": "vm_block"}]}})");
    auto with = seeded({}, {detection("vm_block", false, 0.7)});
    auto without = seeded({});
    std::vector<double> p = Q::probabilities(confirm, 3, *with);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_DOUBLE_EQ(p[0], 0.7);
    EXPECT_DOUBLE_EQ(p[1], 0.15);
    EXPECT_DOUBLE_EQ(p[2], 0.15);
    EXPECT_EQ(Q::probabilities(confirm, 3, *without), std::vector<double>(3, 1.0 / 3));
    EXPECT_EQ(Q::probabilities(confirm, 1, *with), std::vector<double>{1.0});
    EXPECT_EQ(Q::probabilities(J(R"({"kind": "plan", "show_if": {"all": [{"detection": "vm_block"}]}})"), 2, *with),
              std::vector<double>(2, 0.5));
    EXPECT_TRUE(Q::probabilities(confirm, 0, *with).empty());
    EXPECT_EQ(Q::detectionID(J(R"({"show_if": {"any": [{"detection": "a"}], "all": [{"detection": 3}, {"detection": "b"}]}})")),
              std::optional<std::string>("b"));
}

TEST(Planner, OrderReasonsAndBudget) {
    auto ctx = seeded(firstPlanCache(), {detection("vm_block", true, 0.7, 9)});
    const auto spec = plantest::specWith(J(kBank), 5, plantest::ladder3());
    const QPlan p = Q::plan(*ctx, {}, {}, spec);
    EXPECT_EQ(queueIds(p), (std::vector<std::string>{"q.beta", "q.alpha", "q.gamma"}));  // equal values keep bank order
    EXPECT_DOUBLE_EQ(p.queue[0].valueEUR, 0.7 * 800 + 0.15 * 0 + 0.15 * 800);
    EXPECT_DOUBLE_EQ(p.queue[1].valueEUR, 200);
    EXPECT_EQ(p.queue[0].title, "On 9 days, 9?");
    EXPECT_EQ(p.skipped, (std::vector<Skipped>{{"q.fam", "family", "not_in_kernel", std::nullopt},
                                                {"q.flat", "flat", "no_value", Sig{16, 16, 24}},
                                                {"q.none", "none", "no_value", Sig{16, 16, 24}}}));
    EXPECT_EQ(p.base, (Sig{16, 16, 24}));
    EXPECT_EQ(p.position, 1);
    EXPECT_EQ(p.total, 3);
    EXPECT_EQ(p.omitted, 0);
    // The family-only question and the filtered ones were never evaluated.
    EXPECT_EQ(ctx->cache.size(), firstPlanCache().size());
    EXPECT_EQ(ctx->cacheStats.evaluations, 0);

    // Budget 2 with one foreign passed id: one question fits.
    const QPlan b = Q::plan(*ctx, {}, {"other.question"}, plantest::specWith(J(kBank), 2, plantest::ladder3()));
    EXPECT_EQ(queueIds(b), (std::vector<std::string>{"q.beta"}));
    EXPECT_EQ(b.omitted, 2);
    EXPECT_EQ(b.position, 2);
    EXPECT_EQ(b.total, 2);
    EXPECT_TRUE(b.passed.empty());
    // No budget in the constants: nothing queued, every candidate omitted.
    const QPlan none = Q::plan(*ctx, {}, {"q.alpha"}, plantest::specWith(J(kBank), std::nullopt, plantest::ladder3()));
    EXPECT_TRUE(none.queue.empty());
    EXPECT_EQ(none.omitted, 2);
    EXPECT_EQ(none.total, 1);
    EXPECT_EQ(none.passed, std::vector<std::string>{"q.alpha"});
    // Without the detection beta is hidden.
    auto plain = seeded(firstPlanCache());
    EXPECT_EQ(queueIds(Q::plan(*plain, {}, {}, spec)), (std::vector<std::string>{"q.alpha", "q.gamma"}));
}

TEST(Planner, AnsweredQuestionsLeaveTheQueueAndCount) {
    std::map<std::string, Verdict> cache = {
        {"q.alpha=y", verdict(24, 24, 32)},           {"q.alpha=y,q.gamma=x", verdict(24, 24, 32)},
        {"q.alpha=y,q.gamma=y", verdict(24, 24, 32)}, {"q.alpha=y,q.flat=z", verdict(32, 32, 32)},
    };
    auto ctx = seeded(cache);
    const auto spec = plantest::specWith(J(kBank), 2, plantest::ladder3());
    const QPlan p = Q::plan(*ctx, {{"q.alpha", "y"}}, {"q.gamma"}, spec);
    EXPECT_EQ(queueIds(p), std::vector<std::string>{});  // budget 2 spent on one answer and one pass
    EXPECT_EQ(p.answered, std::vector<std::string>{"q.alpha"});
    EXPECT_EQ(p.passed, std::vector<std::string>{"q.gamma"});
    EXPECT_EQ(p.omitted, 1);  // q.flat now changes the size
    EXPECT_EQ(p.total, 2);
    EXPECT_EQ(p.position, 3);
    // An engine error ends the plan.
    EXPECT_THROW(Q::plan(*ctx, {{"q.alpha", "x"}}, {}, spec), hvl::InsufficientData);
}

TEST(Views, ConsequenceTable) {
    const std::map<std::string, std::string> copy = {
        {"consequence_same", "No change at 24 GB"}, {"consequence_top", "Beyond 32 GB"},
        {"consequence_size", "Recommends {gb} GB ({gb} GB)"}, {"consequence_range", "Range {lo} to {hi} GB"}};
    const std::string nb = "\xc2\xa0";
    const std::nullopt_t no = std::nullopt;
    struct Case {
        Sig s, b;
        std::string want;
    } cases[] = {
        {{no, no, no}, {16, 16, 24}, "Beyond 32" + nb + "GB"},
        {{24, 16, 24}, {16, 16, 24}, "Recommends 24" + nb + "GB (24" + nb + "GB)"},
        {{24, 16, 24}, {no, no, no}, "Recommends 24" + nb + "GB (24" + nb + "GB)"},
        {{16, 16, 24}, {16, 16, 24}, "No change at 24 GB"},          // no no-break spacing
        {{no, no, no}, {no, no, no}, "No change at 24 GB"},
        {{16, 16, 32}, {16, 16, 24}, "Range 16 to 32" + nb + "GB"},
        {{16, 16, 32}, {16, no, no}, "Range 16 to 32" + nb + "GB"},  // option with a range, base without
        {{16, no, no}, {16, 16, 24}, "No change at 24 GB"},          // option without a range: no "None"
        {{16, 16, no}, {16, 16, 24}, "No change at 24 GB"},
        {{no, 8, 16}, {no, no, no}, "Range 8 to 16" + nb + "GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(Q::consequence(c.s, c.b, copy), c.want);
    EXPECT_EQ(Q::consequence({24, 16, 24}, {16, 16, 24}, {}), "");
}

TEST(Views, MakeViewTitleAndSkippedLine) {
    const auto spec = plantest::specWith(J(kBank), 5, plantest::ladder3());
    auto ctx = seeded(firstPlanCache(), {detection("vm_block", true, 0.7, 9)});
    const auto bank = hvl::AnswerBank::questions(spec);
    // beta: options in bank order with their signatures, consequences and change flags.
    const auto [view, sigs] = Q::makeView(bank[1], *ctx, {}, Sig{16, 16, 24}, spec);
    EXPECT_EQ(view.id, "q.beta");
    EXPECT_EQ(view.kind, "confirm");
    EXPECT_FALSE(view.planAhead);
    EXPECT_EQ(view.topic, "beta");
    ASSERT_EQ(view.options.size(), 3u);
    EXPECT_EQ(view.options[0], (hvl::OptionView{"yes", "Yes", "Recommends 32\xc2\xa0GB", true, Sig{32, 32, 32}}));
    EXPECT_EQ(view.options[1], (hvl::OptionView{"no", "No", "No change at 24 GB", false, Sig{16, 16, 24}}));
    EXPECT_EQ(view.options[2].consequence, "Beyond 32\xc2\xa0GB");
    EXPECT_EQ(sigs.size(), 3u);
    // A question without options: no options, value 0.
    const auto [empty, none] = Q::makeView(bank[6], *ctx, {}, Sig{16, 16, 24}, spec);
    EXPECT_TRUE(empty.options.empty());
    EXPECT_EQ(empty.valueEUR, 0);
    // An option without an id is evaluated with the answer "".
    auto noId = seeded({{"q.n=", verdict(16, 16, 24)}});
    const auto q = J(R"({"id": "q.n", "kind": "plan", "options": [{"label": "L"}]})");
    EXPECT_FALSE(Q::makeView(q, *noId, {}, Sig{16, 16, 24}, spec).first.options[0].changes);
    // view(): by id, nothing for an unknown id.
    EXPECT_EQ(Q::view(*ctx, "q.alpha", {}, spec)->options[1].sig, (Sig{24, 24, 32}));
    EXPECT_FALSE(Q::view(*ctx, "q.unknown", {}, spec).has_value());
    // Titles: {days} from the detection, 0 without it.
    EXPECT_EQ(Q::title(bank[1], *seeded({})), "On 0 days, 0?");
    EXPECT_EQ(Q::title(bank[0], *ctx), "Alpha?");
    EXPECT_EQ(Q::title(bank[2], *ctx), "");
    // skippedLine counts "no_value" only.
    QPlan p;
    EXPECT_EQ(Q::skippedLine(p, spec), "");
    p.skipped = {{"a", "", "no_value", Sig{}}, {"b", "", "not_in_kernel", std::nullopt}};
    EXPECT_EQ(Q::skippedLine(p, spec), "One left out.");
    p.skipped.push_back({"c", "", "no_value", Sig{}});
    EXPECT_EQ(Q::skippedLine(p, spec), "2 left out.");
}

TEST(Views, ShippedBankIdsKeepAnswerKeysOneToOne) {
    // The cache key joins "q=o" pairs with ","; ids limited to [A-Za-z0-9._-] keep it one-to-one.
    const hvl::SpecData spec(hvltest::sourceDir() / "spec");
    auto plain = [](const std::string& id) {
        return !id.empty() && std::all_of(id.begin(), id.end(), [](unsigned char ch) {
            return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.' ||
                   ch == '_' || ch == '-';
        });
    };
    std::vector<std::string> ids;
    for (const auto& q : hvl::AnswerBank::questions(spec)) {
        const std::string id = hvl::json::getString(q, "id").value_or("");
        EXPECT_TRUE(plain(id)) << id;
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0) << "duplicate " << id;
        ids.push_back(id);
        for (const auto& o : hvl::AnswerBank::options(q)) EXPECT_TRUE(plain(hvl::json::getString(o, "id").value_or(""))) << id;
    }
    EXPECT_FALSE(ids.empty());
    // Confidences are probabilities for confirm questions.
    for (const auto* table : {hvl::json::member(spec.detectorSpec(), "confidence_by_days_seen")})
        for (const auto& row : *table) {
            const double c = hvl::json::getDouble(row, "confidence").value_or(-1);
            EXPECT_TRUE(c >= 0 && c <= 1) << c;
        }
}
