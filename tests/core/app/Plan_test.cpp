// Plan-ahead actions and the plan session: prepared in the background, a result overtaken by a
// newer preparation dropped, the answers saved before the report opens, the save failure text,
// and what the session publishes on every refresh.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/PlanSession.hpp"
#include "core/base/Json.hpp"
#include "tests/core/app/ModelHarness.hpp"
#include "tests/core/plan/PlanTestSupport.hpp"

namespace fs = std::filesystem;
using hvl::AppModel;
using hvl::PlanSession;
using hvltest::ModelHarness;
using Field = hvl::AppModel::Field;
using Kind = hvl::AppModel::PlanPhase::Kind;
using Keys = hvl::AppModel::Keys;

namespace {

constexpr std::int64_t T0 = 1'709'510'400;
const char* const noVerdict =
    "There is no verdict yet, so there is nothing to plan against. Let it measure a little longer.";
const char* const noResources = "The app is missing its report files. Reinstall Harrowvellin.";

// A model past its start-up work, with (optionally) readings that give a verdict.
struct Planning {
    explicit Planning(bool readings = true, const std::function<void(ModelHarness&)>& before = {}) {
        h.settings().setBool(Keys::autoStarted, true);
        if (readings) writeReadings();
        if (before) before(h);
        m = &h.make();
        h.executor->runAll();
        h.published.clear();
        h.shell->calls.clear();
    }
    void writeReadings() { ModelHarness::writeReadings(hvl::AppPaths(h.home, hvl::AppPaths::realLabel, 14), 2, 6, T0); }
    // Takes the pending job at `index` out of the executor without running it.
    hvltest::FakeExecutor::Job take(std::size_t index) {
        auto job = std::move(h.executor->jobs.at(index));
        h.executor->jobs.erase(h.executor->jobs.begin() + static_cast<std::ptrdiff_t>(index));
        return job;
    }
    // A ready session, prepared and delivered.
    std::shared_ptr<PlanSession> ready() {
        m->beginPlan();
        h.executor->runAll();
        EXPECT_EQ(m->planPhase().kind, Kind::ready) << m->planPhase().message;
        return m->planPhase().session;
    }
    fs::path intentFile() const { return m->paths().snapshotDir() / "intent.json"; }
    ModelHarness h;
    AppModel* m = nullptr;
};

// The answers stored in intent.json (empty when there are none).
std::map<std::string, std::string> storedAnswers(const fs::path& file) {
    std::map<std::string, std::string> out;
    const auto doc = hvl::json::parse(hvltest::readFile(file));
    if (!doc) return out;
    if (const auto* a = hvl::json::member(*doc, "answers"))
        for (auto it = a->begin(); it != a->end(); ++it) out[it.key()] = it->get<std::string>();
    return out;
}

}  // namespace

TEST(Plan, PreparedInTheBackground) {
    Planning p(false);  // no readings yet when the action is chosen
    AppModel& m = *p.m;
    m.beginPlan();
    EXPECT_EQ(m.planPhase().kind, Kind::loading);
    EXPECT_FALSE(m.planPhase().session);
    EXPECT_EQ(p.h.published, std::vector<Field>{Field::planPhase});
    ASSERT_EQ(p.h.executor->pending(), 1u);
    EXPECT_TRUE(p.h.shell->calls.empty());  // opens no window itself

    // The data folder is read by the job, not by beginPlan: readings that arrive before the job
    // runs are planned against.
    p.writeReadings();
    auto job = p.take(0);
    job.work();
    EXPECT_EQ(m.planPhase().kind, Kind::loading);  // the work leaves the model alone
    EXPECT_EQ(p.h.published.size(), 1u);
    job.done();
    ASSERT_EQ(m.planPhase().kind, Kind::ready) << m.planPhase().message;
    EXPECT_EQ(p.h.published, (std::vector<Field>{Field::planPhase, Field::planPhase}));

    PlanSession& s = *m.planPhase().session;
    EXPECT_EQ(s.revision(), 1);  // the one refresh of the initialiser
    ASSERT_TRUE(s.ladder().has_value());
    EXPECT_FALSE(s.ladder()->sizes.empty());
    // A session that starts on a question shows no headline or reason yet.
    ASSERT_TRUE(s.configurator().step().isQuestion());
    EXPECT_EQ(s.headline(), "");
    EXPECT_EQ(s.why(), "");
}

TEST(Plan, FailuresShowInThePhase) {
    struct Row {
        const char* name;
        bool resources;     // the bundle has its resources
        bool readings;      // the data folder has readings
        const char* spec;   // the spec folder, relative to the test folder ("" = the source tree's)
        std::size_t jobs;   // jobs started by beginPlan
        std::string message;
    };
    const Row rows[] = {
        {"no resources", false, true, "", 0, noResources},
        {"fresh run, no readings", true, false, "", 1, noVerdict},
        {"spec folder missing", true, true, "nowhere", 1,  // the spec error's own text
         "cannot read spec/constants.v1.json: No such file or directory"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Planning p(r.readings, [&](ModelHarness& h) {
            if (!r.resources) h.bundle.resources.reset();
            else if (*r.spec) h.bundle.resources->specDir = h.dir.path() / r.spec;
        });
        AppModel& m = *p.m;
        const int jobs = p.h.executor->started;
        m.beginPlan();
        EXPECT_EQ(std::size_t(p.h.executor->started - jobs), r.jobs);
        p.h.executor->runAll();
        ASSERT_EQ(m.planPhase().kind, Kind::failed);
        EXPECT_FALSE(m.planPhase().session);
        EXPECT_EQ(m.planPhase().message, r.message);
        EXPECT_EQ(p.h.published.back(), Field::planPhase);
        EXPECT_FALSE(m.notice().has_value());
    }
}

TEST(Plan, ResultOvertakenByANewerPreparationIsDropped) {
    {   // The older result arrives last: it does not replace the newer session.
        Planning p(false);
        AppModel& m = *p.m;
        m.beginPlan();
        auto older = p.take(0);
        older.work();  // finds no readings: its result would be a failure
        p.writeReadings();
        m.beginPlan();
        EXPECT_EQ(m.planPhase().kind, Kind::loading);
        p.h.executor->runAll();
        ASSERT_EQ(m.planPhase().kind, Kind::ready) << m.planPhase().message;
        const auto session = m.planPhase().session;
        p.h.published.clear();
        older.done();
        EXPECT_EQ(m.planPhase().kind, Kind::ready);
        EXPECT_EQ(m.planPhase().session, session);
        EXPECT_TRUE(p.h.published.empty());
    }
    {   // The older result arrives first: the window keeps waiting for the newer one.
        Planning p;
        AppModel& m = *p.m;
        m.beginPlan();
        m.beginPlan();
        ASSERT_EQ(p.h.executor->pending(), 2u);  // one job per preparation
        p.h.executor->complete(0);
        EXPECT_EQ(m.planPhase().kind, Kind::loading);
        p.h.executor->complete(0);
        EXPECT_EQ(m.planPhase().kind, Kind::ready);
    }
}

TEST(Plan, CloseWhilePreparingThenTheResultArrives) {
    Planning p;
    AppModel& m = *p.m;
    const auto first = p.ready();
    m.beginPlan();  // a new preparation drops the old session before anything is shown
    EXPECT_EQ(m.planPhase().kind, Kind::loading);
    EXPECT_FALSE(m.planPhase().session);
    EXPECT_EQ(first.use_count(), 1);

    m.closePlan();
    EXPECT_EQ(m.planPhase().kind, Kind::idle);
    EXPECT_EQ(p.h.shell->calls, std::vector<std::string>{"close Plan ahead"});
    // Nothing cancels the preparation: its result is applied when it arrives.
    ASSERT_EQ(p.h.executor->pending(), 1u);
    p.h.executor->runAll();
    ASSERT_EQ(m.planPhase().kind, Kind::ready);
    EXPECT_NE(m.planPhase().session, first);
    m.closePlan();
    EXPECT_EQ(m.planPhase().kind, Kind::idle);
    EXPECT_FALSE(m.planPhase().session);

    // A result that arrives after the model is gone finds nothing to apply to.
    m.beginPlan();
    p.h.model.reset();
    p.h.executor->runAll();
    EXPECT_EQ(AppModel::shared(), nullptr);
}

TEST(Plan, AnswersSavedBeforeTheReportOpensAndReadBackNextTime) {
    Planning p;
    AppModel& m = *p.m;
    auto session = p.ready();
    hvl::Configurator& c = session->configurator();
    ASSERT_TRUE(c.current());
    const hvl::QuestionView q = *c.current();
    c.select(q.options.front().id);
    c.next();
    session->refresh();
    auto answers = c.finish();
    ASSERT_EQ(answers.size(), 1u);
    answers["no.such.question"] = "x";  // saved as given; the next session drops it

    // What each published change finds in intent.json, and the order of the shell's calls.
    std::vector<std::pair<Field, std::map<std::string, std::string>>> seen;
    m.observe([&](Field f) { seen.push_back({f, storedAnswers(p.intentFile())}); });
    p.h.published.clear();
    m.finishPlan(answers);
    EXPECT_EQ(storedAnswers(p.intentFile()), answers);  // written on the spot
    EXPECT_EQ(m.planPhase().kind, Kind::idle);
    EXPECT_TRUE(m.busy());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().first, Field::planPhase);
    for (const auto& [field, stored] : seen) EXPECT_EQ(stored, answers) << int(field);
    EXPECT_EQ(p.h.shell->calls, std::vector<std::string>{"close Plan ahead"});
    ASSERT_EQ(p.h.executor->pending(), 1u);  // the report, made in the background
    p.h.executor->runAll();
    EXPECT_FALSE(m.busy());
    const std::string report = (m.paths().reportDir() / "report.html").string();
    EXPECT_EQ(p.h.shell->calls, (std::vector<std::string>{"close Plan ahead", "open " + report}));
    EXPECT_TRUE(fs::exists(report));

    // The next session starts with the stored answers the question bank accepts.
    auto next = p.ready();
    EXPECT_EQ(next->configurator().answers(), (hvl::Configurator::Answers{{q.id, q.options.front().id}}));
}

TEST(Plan, SaveFailureKeepsTheWindowAndItsSession) {
    Planning p;
    AppModel& m = *p.m;
    const auto session = p.ready();
    const std::string before = hvltest::readFile(p.intentFile());
    const auto jobs = p.h.executor->started;
    const fs::path folder = m.paths().snapshotDir();
    hvltest::UnwritableFolder locked(folder);
    if (!locked.reason) GTEST_SKIP() << "cannot make a folder unwritable here";

    m.finishPlan({{"own.years", "three"}});
    EXPECT_EQ(m.notice(), "Could not save your answers: cannot create a temporary file for " +
                              (folder / "intent.json").string() + ": " + *locked.reason + ".");
    EXPECT_EQ(m.planPhase().kind, Kind::ready);
    EXPECT_EQ(m.planPhase().session, session);
    EXPECT_TRUE(p.h.shell->calls.empty());  // the window stays, no report
    EXPECT_EQ(p.h.executor->started, jobs);
    EXPECT_FALSE(m.busy());
    EXPECT_EQ(hvltest::readFile(p.intentFile()), before);
}

namespace {

// The two-question bank with a verdict for every answer set; with budget 1 only gamma (worth more)
// is asked.
std::shared_ptr<PlanSession> session(std::shared_ptr<hvl::QContext> ctx, std::int64_t budget) {
    const auto spec = plantest::specWith(plantest::twoQuestionBank(), budget, plantest::ladder3());
    return std::make_shared<PlanSession>(std::make_unique<hvl::Configurator>(std::move(ctx), spec), spec);
}

}  // namespace

TEST(PlanSession, EveryRefreshPublishesLadderSummaryTextsAndRevision) {
    const std::string nb = "\xc2\xa0";
    auto ctx = plantest::seeded(plantest::twoQuestionVerdicts());
    auto s = session(ctx, 1);
    std::vector<PlanSession::Field> heard;
    s->observe([&](PlanSession::Field f) { heard.push_back(f); });
    using F = PlanSession::Field;
    hvl::Configurator& c = s->configurator();
    ASSERT_EQ(c.step(), hvl::Configurator::Step::question("q.gamma"));
    EXPECT_EQ(s->revision(), 1);
    ASSERT_TRUE(s->ladder());
    EXPECT_EQ(s->ladder()->rec, 16);
    EXPECT_EQ(s->headline(), "");

    // A pick moves the ladder at once; a question screen leaves the summary texts alone.
    c.select("y");
    s->refresh();
    EXPECT_EQ(s->revision(), 2);
    EXPECT_EQ(s->ladder()->rec, 32);
    EXPECT_EQ(s->headline(), "");
    EXPECT_EQ(heard, (std::vector<F>{F::ladder, F::revision}));

    // The summary: headline and reason.
    heard.clear();
    c.next();
    ASSERT_TRUE(c.isSummary());
    s->refresh();
    EXPECT_EQ(s->revision(), 3);
    EXPECT_EQ(s->headline(), "Take 32" + nb + "GB");
    EXPECT_EQ(s->why(), "Busy days need 28" + nb + "GB.");
    EXPECT_EQ(heard, (std::vector<F>{F::ladder, F::headline, F::why, F::revision}));

    // Back to the question: the texts keep their last values.
    c.back();
    c.select("x");
    s->refresh();
    EXPECT_EQ(s->revision(), 4);
    EXPECT_EQ(s->ladder()->rec, 16);
    EXPECT_EQ(s->headline(), "Take 32" + nb + "GB");
    EXPECT_EQ(s->why(), "Busy days need 28" + nb + "GB.");

    // On the summary again, with the verdicts gone: no ladder, the texts kept, the session goes on.
    c.select("y");
    c.next();
    ctx->cache.clear();
    heard.clear();
    s->refresh();
    EXPECT_EQ(s->revision(), 5);
    EXPECT_FALSE(s->ladder());
    EXPECT_EQ(s->headline(), "Take 32" + nb + "GB");
    EXPECT_EQ(s->why(), "Busy days need 28" + nb + "GB.");
    EXPECT_EQ(heard, (std::vector<F>{F::ladder, F::revision}));
}

TEST(PlanSession, NothingToAskStartsOnTheSummaryWithItsTexts) {
    auto s = session(plantest::seeded(plantest::twoQuestionVerdicts()), 0);
    EXPECT_TRUE(s->configurator().isSummary());
    EXPECT_EQ(s->revision(), 1);
    EXPECT_EQ(s->headline(), "Take 16\xc2\xa0GB");
    EXPECT_EQ(s->why(), "Busy days need 12\xc2\xa0GB.");
}
