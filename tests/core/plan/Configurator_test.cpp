// The configurator on a small bank with hand-made verdicts: a question reopened outside the
// queue, undo of the reopened view and the pick, budget 0, the summary headline and its reason.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/plan/Configurator.hpp"
#include "core/spec/InsufficientData.hpp"
#include "tests/core/plan/PlanTestSupport.hpp"

using hvl::Configurator;
using hvl::Verdict;
using plantest::seeded;
using plantest::verdict;
using Step = Configurator::Step;

TEST(Configurator, ReopenedQuestionOutsideTheQueueAndItsUndo) {
    const auto spec = plantest::specWith(plantest::twoQuestionBank(), 1, plantest::ladder3());
    auto ctx = seeded(plantest::twoQuestionVerdicts());
    Configurator c(ctx, spec);
    // Budget 1: only gamma, the more valuable, is queued.
    ASSERT_EQ(c.plan().queue.size(), 1u);
    EXPECT_EQ(c.step(), Step::question("q.gamma"));
    EXPECT_EQ(c.progressText(), "Step 1/1");
    c.select("y");
    c.next();
    EXPECT_TRUE(c.isSummary());
    EXPECT_FALSE(c.pending());
    // alpha was never queued; edit shows it through the reopened view.
    c.edit("q.alpha");
    EXPECT_EQ(c.step(), Step::question("q.alpha"));
    EXPECT_TRUE(c.plan().queue.empty());
    ASSERT_TRUE(c.current());
    EXPECT_EQ(c.current()->id, "q.alpha");
    EXPECT_EQ(c.current()->options[1].sig.rec, 32);  // against the answers without alpha
    EXPECT_FALSE(c.pending());
    c.select("x");
    EXPECT_EQ(c.liveVerdict().ramRecommendedGB, 32);
    c.next();  // confirming re-plans and clears the reopened view
    EXPECT_TRUE(c.isSummary());
    EXPECT_FALSE(c.current());
    EXPECT_EQ(c.answers(), (Configurator::Answers{{"q.alpha", "x"}, {"q.gamma", "y"}}));
    // Undo returns to the reopened view with its pick, then to the summary before the edit.
    c.back();
    EXPECT_EQ(c.step(), Step::question("q.alpha"));
    ASSERT_TRUE(c.current());
    EXPECT_EQ(c.current()->id, "q.alpha");
    EXPECT_EQ(c.pending(), "x");
    c.back();
    EXPECT_TRUE(c.isSummary());
    EXPECT_EQ(c.answers(), (Configurator::Answers{{"q.gamma", "y"}}));
    c.back();
    EXPECT_EQ(c.step(), Step::question("q.gamma"));
    EXPECT_EQ(c.pending(), "y");
    EXPECT_FALSE(c.canGoBack());
    c.back();  // empty stack: nothing
    EXPECT_EQ(c.pending(), "y");
    // skip twice on the same question lists it once; the summary row uses the copy's word.
    c.skip();
    c.edit("q.gamma");
    c.skip();
    EXPECT_EQ(c.passed(), std::vector<std::string>{"q.gamma"});
    EXPECT_EQ(c.summaryRows(), (std::vector<hvl::SummaryRow>{{"q.gamma", "gamma", "Passed", true}}));
    // An answered option without a label has no row.
    Configurator d(ctx, spec, {{"q.gamma", "x"}, {"q.alpha", "y"}});
    EXPECT_EQ(d.summaryRows(), (std::vector<hvl::SummaryRow>{{"q.alpha", "alpha", "Why", false}}));
    EXPECT_TRUE(d.isSummary());
    EXPECT_EQ(d.progressNumbers(), (std::pair<std::int64_t, std::int64_t>{3, 3}));
}

TEST(Configurator, BudgetZeroStartsOnTheSummaryAndErrorsReachTheCaller) {
    auto ctx = seeded(plantest::twoQuestionVerdicts());
    Configurator c(ctx, plantest::specWith(plantest::twoQuestionBank(), 0, plantest::ladder3()));
    EXPECT_TRUE(c.isSummary());
    EXPECT_FALSE(c.current());
    EXPECT_EQ(c.progressText(), "");
    c.next();
    c.skip();
    EXPECT_FALSE(c.canGoBack());
    // A first plan that fails leaves no configurator.
    EXPECT_THROW(Configurator(seeded({}), plantest::specWith(plantest::twoQuestionBank(), 1)), hvl::InsufficientData);
    // Without a "progress" text: "n of m".
    auto plain = plantest::twoQuestionBank();
    plain.erase("copy");
    Configurator p(ctx, plantest::specWith(plain, 1, plantest::ladder3()));
    EXPECT_EQ(p.progressText(), "1 of 1");
}

TEST(Configurator, SummaryHeadlineAndReason) {
    auto bank = plantest::readJSON("questions.v1.json");
    bank["questions"] = hvl::json::Value::array();  // the shipped copy texts, no questions
    const auto spec = plantest::specWith(bank, 5);
    const std::string nb = "\xc2\xa0";
    auto peak = [](const std::string& label, std::optional<double> floor) {
        hvl::Peak p;
        p.label = label;
        p.floorGB = floor;
        return p;
    };
    struct Case {
        Verdict v;
        std::string headline, why;
    };
    Verdict floor32 = verdict(32);
    floor32.peaks = {peak("x", 20), peak("\xc3\xa9mulateur android", 32), peak("later", 32), peak("none", std::nullopt)};
    Verdict floor315 = verdict(32);
    floor315.peaks = {peak("virtual machines", 31.5)};
    floor315.needGB = 27.4;
    Verdict demand = verdict(24);
    demand.demandGB = 18.6;
    Verdict top = verdict(std::nullopt);
    top.needGB = 80;
    std::vector<Case> cases = {
        {floor32, "Your size: 32" + nb + "GB", "\xc3\x89mulateur android needs at least 32" + nb + "GB, and that sets the size."},
        {floor315, "Your size: 32" + nb + "GB", "Your busy days need about 27" + nb + "GB, and 20% is kept free on top of that."},
        {demand, "Your size: 24" + nb + "GB", "Your busy days need about 19" + nb + "GB, and 20% is kept free on top of that."},
        {top, "Even the largest size on sale falls short", ""},
    };
    for (const auto& k : cases) {
        Configurator c(seeded({{"", k.v}}), spec);
        EXPECT_EQ(c.summaryHeadline(), std::make_pair(k.headline, k.why));
    }
}
