// Real sessions on generated 14-day folders with the shipped detectors and question bank: a folder
// built for a pattern gets it claimed and its question asked; a full session through select,
// next, skip, back and edit; no text shows "None".
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/plan/Configurator.hpp"
#include "core/engine/AnswerBank.hpp"
#include "core/plan/Detectors.hpp"
#include "core/readings/Parse.hpp"
#include "tests/core/plan/PlanTestSupport.hpp"
#include "tools/fixtures/FixtureGen.hpp"

using hvl::Configurator;
using hvl::Detection;
namespace fx = hvl::fixtures;

namespace {

// Builds a small shared setup for end-to-end tests that run the planner on generated 14-day
// folders instead of hand-made verdicts. A fixture folder is written and parsed. Its readings go
// through the shipped detectors, and the captures and detections are wrapped in one shared
// question context. The Configurator and the question helpers read that context, so they see the
// same detections the tests check directly. The spec is loaded once from the source tree's spec
// folder and reused by every test, so the detectors, question bank and sizes all come from the
// same data.
const hvl::SpecData& shipped() {
    static const hvl::SpecData s(hvltest::sourceDir() / "spec");
    return s;
}

// The context is shared so the Configurator and the test can both read it, including its cache
// counters, after the session runs.
struct Session {
    std::shared_ptr<hvl::QContext> ctx;
    std::vector<Detection> detections;
};

// The folder's installed RAM is also the memory size the detectors are told about.
Session prepare(const fx::Options& o) {
    hvltest::TempDir dir;
    fx::write(dir.path(), o);
    hvl::ParseResult parsed = hvl::Parse::parseMacOS(dir.path().string(), "", shipped());
    Session s;
    s.detections = hvl::Detectors::detect(parsed.captures, double(o.ramGB), shipped());
    // A folder with no machine record still gets a default Machine; the intent stays empty, so
    // only the readings and detections can move the plan.
    s.ctx = std::make_shared<hvl::QContext>(parsed.captures, parsed.machine.value_or(hvl::Machine{}), hvl::Intent{},
                                            s.detections, "app");
    return s;
}

const Detection& find(const std::vector<Detection>& ds, const std::string& id) {
    const auto it = std::find_if(ds.begin(), ds.end(), [&](const Detection& d) { return d.id == id; });
    EXPECT_NE(it, ds.end()) << id;
    return *it;
}

// Keeps queue order, so a position found in the ids indexes the same view in plan().queue.
std::vector<std::string> queueIds(const hvl::QPlan& p) {
    std::vector<std::string> ids;
    for (const auto& v : p.queue) ids.push_back(v.id);
    return ids;
}

// Returns an empty object for an unknown id; the caller's show_if lookup then finds nothing and
// its assertion fails.
hvl::json::Value question(const std::string& id) {
    for (const auto& q : hvl::AnswerBank::questions(shipped()))
        if (hvl::json::getString(q, "id") == std::optional<std::string>(id)) return q;
    return hvl::json::Value::object();
}

}  // namespace

TEST(PlanSession, FoldersBuiltForAPatternGetItClaimedAndAsked) {
    // A load sized to weights, KV cache at 8192 tokens and runtime for the 14B class, so the
    // generated graphics load falls in that class.
    const double need14 = shipped().weightsGB("14B") + shipped().kvGB("14B", 8192) + shipped().runtimeGB();
    struct Case {
        const char* detector;
        const char* question;
        fx::Options o;
    };
    std::vector<Case> cases;
    {
        fx::Options o;
        o.patterns.burstDays = {2, 6, 11};
        o.patterns.burstLength = 2;
        cases.push_back({"bursts", "work.bursts", o});
    }
    {
        fx::Options o;
        o.ramGB = 32;
        o.profile = fx::Profile::oversized;
        o.patterns.vmBlockGB = 8;
        o.patterns.vmDays = {2, 3, 5, 9, 10};
        cases.push_back({"vm_block", "vm.block", o});
    }
    {
        fx::Options o;
        o.ramGB = 36;
        o.gpu = true;
        o.patterns.llmGB = need14;
        o.patterns.llmDays = {1, 4, 8};
        cases.push_back({"gpu_heavy", "ai.seen", o});
    }
    // Default options give a folder with none of the three patterns; each case is checked against
    // it as the negative.
    const Session plain = prepare(fx::Options{});
    for (const Case& c : cases) {
        Session s = prepare(c.o);
        const Detection& d = find(s.detections, c.detector);
        EXPECT_TRUE(d.claimed) << c.detector << ": " << d.says;
        EXPECT_FALSE(find(plain.detections, c.detector).detected) << c.detector;
        // The detection's question is shown for this folder and not for a plain one.
        const auto q = question(c.question);
        const auto* show = hvl::json::member(q, "show_if");
        ASSERT_NE(show, nullptr);
        // Empty answers here: the detection alone must be enough to make the question show.
        EXPECT_TRUE(hvl::Questions::showIf(*show, *s.ctx, {})) << c.question;
        EXPECT_FALSE(hvl::Questions::showIf(*show, *plain.ctx, {})) << c.question;
        if (std::string(c.detector) == "vm_block") {
            // A fixed 8 GB block moves the size: its question is asked, with the days filled in.
            Configurator conf(s.ctx, shipped());
            const auto ids = queueIds(conf.plan());
            const auto it = std::find(ids.begin(), ids.end(), "vm.block");
            ASSERT_NE(it, ids.end());
            // The folder has five VM days, so the title must carry that count.
            EXPECT_NE(conf.plan().queue[std::size_t(it - ids.begin())].title.find("On 5 days"), std::string::npos);
        }
    }
}

namespace {

fx::Options vmFolder() {
    fx::Options o;
    o.ramGB = 32;
    o.profile = fx::Profile::oversized;
    o.patterns.vmBlockGB = 8;
    o.patterns.vmDays = {2, 3, 5, 9, 10};
    return o;
}

// Prefers an option whose pick changes the result, so the live verdict and ladder differ from the
// base. With no such option it falls back to the first option.
std::string firstChanging(const hvl::QuestionView& v) {
    for (const auto& o : v.options)
        if (o.changes) return o.id;
    return v.options.front().id;
}

}  // namespace

TEST(PlanSession, SelectNextSkipBackEditOnTheShippedBank) {
    Session s = prepare(vmFolder());
    // One stored answer names a question the bank lacks and the other names an option vm.block
    // lacks; both are expected to be dropped.
    Configurator c(s.ctx, shipped(), {{"no.such", "x"}, {"vm.block", "nonsense"}});
    EXPECT_TRUE(c.answers().empty());  // stored answers the bank does not know are dropped
    ASSERT_FALSE(c.isSummary());
    const hvl::QuestionView q1 = *c.current();
    EXPECT_EQ(c.step(), Configurator::Step::question(q1.id));
    EXPECT_EQ(c.progressNumbers(), (std::pair<std::int64_t, std::int64_t>{1, c.plan().total}));
    EXPECT_EQ(c.progressText(), "Question 1 of " + std::to_string(c.plan().total));
    EXPECT_FALSE(c.canNext());
    EXPECT_FALSE(c.canGoBack());
    // With no pick pending, next() must not move or push anything onto the undo stack.
    c.next();  // nothing pending: no move
    EXPECT_FALSE(c.canGoBack());
    c.select("no-such-option");
    EXPECT_FALSE(c.pending());
    const std::string pick = firstChanging(q1);
    c.select(pick);
    EXPECT_EQ(c.pending(), pick);
    EXPECT_TRUE(c.canNext());
    EXPECT_FALSE(c.canGoBack());  // picking is not a move
    // The live verdict counts the pick; the summary headline does not.
    const auto picked = std::find_if(q1.options.begin(), q1.options.end(), [&](const auto& o) { return o.id == pick; });
    EXPECT_EQ(hvl::Questions::signature(c.liveVerdict()), picked->sig);
    // The headline still shows the base plan's size, since the pending pick is not yet confirmed.
    EXPECT_EQ(c.summaryHeadline().first, "Your size: " + std::to_string(*c.plan().base.rec) + "\xc2\xa0GB");
    EXPECT_EQ(c.liveLadder().rec, picked->sig.rec);

    c.next();
    EXPECT_EQ(c.answers(), (Configurator::Answers{{q1.id, pick}}));
    EXPECT_FALSE(c.pending());
    EXPECT_TRUE(c.canGoBack());
    // Undoing a confirmed answer removes it from the answers but keeps it as the pending pick.
    c.back();  // the same question, with the same option pending
    EXPECT_TRUE(c.answers().empty());
    EXPECT_EQ(c.step(), Configurator::Step::question(q1.id));
    EXPECT_EQ(c.pending(), pick);
    EXPECT_FALSE(c.canGoBack());
    c.next();

    ASSERT_FALSE(c.isSummary());
    const std::string q2 = c.step().id;
    c.skip();
    EXPECT_EQ(c.passed(), std::vector<std::string>{q2});
    // After one answer and one pass the position is 3: each answered or passed question moves it
    // on by one.
    EXPECT_EQ(c.progressNumbers().first, 3);
    c.back();
    EXPECT_TRUE(c.passed().empty());
    EXPECT_EQ(c.step(), Configurator::Step::question(q2));
    c.skip();
    // Pass everything else: the session ends on the summary.
    while (!c.isSummary()) c.skip();
    EXPECT_FALSE(c.current());
    EXPECT_EQ(c.progressText(), "");
    const auto rows = c.summaryRows();
    // One row for the answered question plus one per passed question; the others stay unanswered
    // and have no row.
    ASSERT_EQ(rows.size(), 1 + c.passed().size());
    for (const auto& r : rows) {
        if (r.id == q1.id) {
            EXPECT_EQ(r, (hvl::SummaryRow{q1.id, q1.topic, picked->label, false}));
        } else {
            EXPECT_EQ(r.answer, "Skipped");
            EXPECT_TRUE(r.skipped);
        }
    }

    // edit an answered question: it reopens with the old option pending; back restores the answer.
    c.edit(q1.id);
    EXPECT_EQ(c.step(), Configurator::Step::question(q1.id));
    EXPECT_EQ(c.pending(), pick);
    // While reopened, the old answer is out of the answers until next() confirms it again.
    EXPECT_FALSE(c.answers().count(q1.id));
    ASSERT_TRUE(c.current());
    EXPECT_EQ(c.current()->id, q1.id);
    c.edit(q2);  // not on the summary: nothing
    EXPECT_EQ(c.step(), Configurator::Step::question(q1.id));
    c.back();
    EXPECT_TRUE(c.isSummary());
    EXPECT_EQ(c.answers().at(q1.id), pick);
    // edit a passed question: nothing pending; answering it takes it off the passed list.
    c.edit(q2);
    EXPECT_FALSE(c.pending());
    // Reopening a passed question takes it off the passed list straight away, before any new pick.
    EXPECT_EQ(std::count(c.passed().begin(), c.passed().end(), q2), 0);
    c.select(c.current()->options.front().id);
    c.next();
    EXPECT_TRUE(c.answers().count(q2));
    EXPECT_EQ(std::count(c.passed().begin(), c.passed().end(), q2), 0);
    // Both picks use up the budget, so no new question is queued and the session returns to the
    // summary.
    EXPECT_TRUE(c.isSummary());  // the budget is spent
    c.edit("no.such");          // not a bank question: nothing
    EXPECT_TRUE(c.isSummary());
    EXPECT_EQ(c.finish(), c.answers());
    EXPECT_EQ(c.finish().size(), 2u);
    // Answer sets asked again came from the cache.
    EXPECT_GT(s.ctx->cacheStats.hits, 0);
}

TEST(PlanSession, NoTextShowsNoneWithoutDetailedCounters) {
    for (bool detailed : {false, true}) {
        // The run with detailed counters uses the VM folder so its pattern question joins the
        // texts; the run without them uses the plain folder.
        fx::Options o = detailed ? vmFolder() : fx::Options{};
        o.detailed = detailed;
        Session s = prepare(o);
        Configurator c(s.ctx, shipped());
        std::vector<std::string> texts;
        auto collect = [&] {
            // Every bank question not yet answered is viewed against the current answers, not only
            // the queued ones, so shown and unshown texts are both checked.
            for (const auto& q : hvl::AnswerBank::questions(shipped())) {
                const std::string id = hvl::json::getString(q, "id").value_or("");
                if (c.answers().count(id)) continue;
                const auto v = hvl::Questions::view(*s.ctx, id, c.answers(), shipped());
                ASSERT_TRUE(v);
                texts.push_back(v->title);
                for (const auto& opt : v->options) texts.push_back(opt.consequence);
            }
            const auto [headline, why] = c.summaryHeadline();
            texts.push_back(headline);
            texts.push_back(why);
            texts.push_back(c.skippedLine());
            texts.push_back(c.progressText());
            for (const auto& r : c.summaryRows()) texts.push_back(r.answer);
        };
        int turn = 0;
        collect();
        while (!c.isSummary()) {
            const auto v = *c.current();
            // Options are picked in turn: with three options, turn 4 picks index 1. Over the run
            // this reaches options beyond the first.
            c.select(v.options[std::size_t(turn++) % v.options.size()].id);
            c.next();
            collect();
        }
        // Any text built from a missing value would show "None"; none may, at any step.
        for (const auto& t : texts) EXPECT_EQ(t.find("None"), std::string::npos) << t;
    }
}
