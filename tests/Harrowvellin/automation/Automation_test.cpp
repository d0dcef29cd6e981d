// The automation's schedules, diagnostic texts, option pick and the two tours on a virtual clock.
#include <gtest/gtest.h>

#include <map>

#include "Harrowvellin/Automation.hpp"
#include "tests/Harrowvellin/automation/Fakes.hpp"

using namespace hvl;
using namespace hvl::automation;
using K = Step::Kind;
using hvltest::Lines;
using hvltest::VirtualScheduler;

namespace {

// Puts a program name in front, so the list starts the way a process's argument list does.
LaunchOptions opts(std::vector<std::string> args) {
    args.insert(args.begin(), "Harrowvellin");
    return LaunchOptions(args);
}

}  // namespace

// The expected times read as offsets from the status-item click, which sits at 1.5 s without
// --open-menu-after. The menu snapshot comes 1.5 s after the click, the window 2.5 s after, the
// plan tour 4 s after, and the share and contribute snapshots 5 s after.
TEST(Automation, Schedules) {
    // A snapshot with no option that opens the menu arms nothing.
    EXPECT_TRUE(launchSchedule(opts({"--snapshot-menu", "/m.png"})).empty());
    EXPECT_EQ(launchSchedule(opts({"--open-menu-after", "2", "--snapshot-menu", "/m.png"})),
              (std::vector<Step>{{2, K::clickStatusItem, ""}, {3.5, K::snapshotMenu, "/m.png"}}));
    // Outside sandbox mode no window opens; the picture step still runs.
    EXPECT_EQ(launchSchedule(opts({"--open-menu", "--show-share", "--snapshot-share", "/s.png"})),
              (std::vector<Step>{{1.5, K::clickStatusItem, ""}, {6.5, K::snapshotShare, "/s.png"}}));
    // Share wins over plan; the steps are armed in the table's order.
    EXPECT_EQ(launchSchedule(opts({"--sandbox-home", "/h", "--open-menu-after", "1", "--show-plan", "--show-share",
                                   "--snapshot-share", "/s.png", "--snapshot-contribute", "/c.png", "--snapshot-plan",
                                   "/p"})),
              (std::vector<Step>{{1, K::clickStatusItem, ""},
                                 {3.5, K::openWindow, "share"},
                                 {6, K::snapshotContribute, "/c.png"},
                                 {5, K::tourPlan, "/p"},
                                 {6, K::snapshotShare, "/s.png"}}));
    // With both asked for, the contribute window wins and goes by the name "stats".
    EXPECT_EQ(windowToOpen(opts({"--sandbox-home", "/h", "--show-contribute", "--show-plan"})), "stats");
    // A plan snapshot alone is enough to pick the plan window in sandbox mode.
    EXPECT_EQ(windowToOpen(opts({"--sandbox-home", "/h", "--snapshot-plan", "/p"})), "plan");
    EXPECT_FALSE(windowToOpen(opts({"--snapshot-plan", "/p"})).has_value());

    // The first-run steps sit 1.5 s apart: welcome at 1.5, tour at 3, its snapshot at 4.5.
    EXPECT_EQ(firstRunSchedule(opts({"--sandbox-home", "/h", "--tour-welcome", "/w", "--snapshot-welcome", "/x.png"})),
              (std::vector<Step>{{1.5, K::startWelcome, ""}, {3, K::tourWelcome, "/w"}, {4.5, K::snapshotWelcome, "/x.png"}}));
    // Without --sandbox-home the first-run schedule stays empty, even with a tour asked for.
    EXPECT_EQ(firstRunSchedule(opts({"--tour-welcome", "/w"})), (std::vector<Step>{}));
}

TEST(Automation, DiagnosticTexts) {
    // Items are title, separator, checked and enabled. A disabled item gets [disabled], a checked
    // one gets [on], a separator prints as --- and all are joined by " | ".
    EXPECT_EQ(menuItemsLine({{"Measuring, day 2 of 14", false, false, false},
                             {"", true, false, true},
                             {"Open at Login", false, true, true},
                             {"Quit Harrowvellin", false, false, true}}),
              "menu items: Measuring, day 2 of 14 [disabled] | --- | Open at Login [on] | Quit Harrowvellin");
    // No items leave only the prefix, trailing space included.
    EXPECT_EQ(menuItemsLine({}), "menu items: ");

    // Windows are class name, title, width, height and visibility.
    const std::vector<WindowInfo> windows = {{"hvl::ShareView", "Share your report", 560, 400, true},
                                             {"QMenu", "", 236.5, 318, true},
                                             {"QMenuBarLike", "", 100, 318, true},
                                             {"QMenu", "", 50, 50, false}};
    // The expected indices keep the visible windows named QMenu and QMenuBarLike, and drop the
    // hidden QMenu and the share view.
    const auto which = menuWindows(windows);
    EXPECT_EQ(which, (std::vector<std::size_t>{1, 2}));
    // Sizes print as whole numbers, so 236.5 shows as 236.
    EXPECT_EQ(menuWindowsLine(windows, which), R"(menu windows: ["QMenu 236x318", "QMenuBarLike 100x318"])");
    EXPECT_EQ(menuWindowsLine(windows, {}), "menu windows: []");
    EXPECT_EQ(tallest(windows, which), 1u);  // equal heights: the earliest
    // No candidates give no answer rather than an index.
    EXPECT_FALSE(tallest(windows, {}).has_value());
    // Every window is listed as class[title], hidden ones too, with an empty title shown as [].
    EXPECT_EQ(windowNotFoundLine("Share your report", {{"hvl::WelcomeWindow", "Welcome to Harrowvellin", 0, 0, true},
                                                        {"QMenu", "", 0, 0, false}}),
              "window 'Share your report' not found among: hvl::WelcomeWindow[Welcome to Harrowvellin], QMenu[]");
    EXPECT_EQ(snapshotLine("QMenu", "NSAppearanceNameAqua", "NSAppearanceNameDarkAqua"),
              "snapshot of QMenu appearance=NSAppearanceNameAqua app=NSAppearanceNameDarkAqua");
    // Plan pictures pad the screen number to two digits and end in -a before the pick or -b-tapped
    // after it; page pictures keep their number unpadded.
    EXPECT_EQ(planPicture("/t", 3, false), "/t/plan-03-a.png");
    EXPECT_EQ(planPicture("/t", 12, true), "/t/plan-12-b-tapped.png");
    EXPECT_EQ(pagePicture("/t", 4, "e"), "/t/page-4-e.png");
}

TEST(Automation, PickRule) {
    // Options are id, optional size and a flag for whether they change something; b and c tie at
    // 32.
    const std::vector<PickInfo> opts = {{"a", 16, false}, {"b", 32, false}, {"c", 32, true}, {"d", std::nullopt, true}};
    EXPECT_EQ(pick(opts, "first"), 0u);
    EXPECT_EQ(pick(opts, "biggest"), 2u);  // same size, the one that changes wins
    // An unknown rule picks as "biggest" does.
    EXPECT_EQ(pick(opts, "anything"), 2u);
    EXPECT_EQ(pick({{"a", std::nullopt, false}, {"b", 0, false}}, "biggest"), 0u);  // none counts as 0; earliest
    // With no sizes at all, the flag alone decides.
    EXPECT_EQ(pick({{"a", std::nullopt, false}, {"b", std::nullopt, true}}, "biggest"), 1u);
    // An empty list gives no pick.
    EXPECT_FALSE(pick({}, "first").has_value());
}

namespace {

// A questionnaire of `questions` questions with two options each.
struct FakePlan : PlanTourTarget {
    VirtualScheduler* clock = nullptr;
    double readyAt = 0;
    bool fails = false;
    int questions = 3;
    int at = 0;
    std::vector<std::string> log;
    // Not ready until the virtual clock reaches readyAt; from then on ready, or failed when fails
    // is set.
    Phase phase() override {
        if (clock->now < readyAt) return Phase::other;
        return fails ? Phase::failed : Phase::ready;
    }
    std::string failedMessage() override { return "There is no verdict yet."; }
    // Once every question is answered, no options come back, and the next screen is photographed
    // only before a pick, as the summary.
    std::optional<std::vector<PickInfo>> currentOptions() override {
        if (at >= questions) return std::nullopt;
        // "big" is larger and changes, so "biggest" picks it and "first" picks "small".
        return std::vector<PickInfo>{{"small", 16, false}, {"big", 32, true}};
    }
    void select(const std::string& id) override { log.push_back("select " + id); }
    // Both next and skip move on to the following question.
    void next() override {
        log.push_back("next");
        ++at;
    }
    void skip() override {
        log.push_back("skip");
        ++at;
    }
    void refresh() override {}
    // Logs path@time so the tests can check when each picture was taken.
    void photograph(const std::string& path) override { log.push_back(path + "@" + std::to_string(clock->now)); }
};

// A plan tour over a fake plan on its own virtual clock: set the plan up, then run() to the end.
struct PlanTourRun {
    VirtualScheduler clock;
    Lines d;
    std::shared_ptr<FakePlan> plan = std::make_shared<FakePlan>();
    // The plan keeps a pointer to this run's clock, which is why copying is deleted.
    PlanTourRun() { plan->clock = &clock; }
    PlanTourRun(const PlanTourRun&) = delete;
    PlanTourRun& operator=(const PlanTourRun&) = delete;
    void run(const std::string& rule) {
        // runAll drains the queue, including steps armed while it runs, until nothing is left.
        runPlanTour(plan, "/t", rule, clock, d);
        clock.runAll();
    }
};

}  // namespace

TEST(Automation, PlanTourPhotographsEachQuestionAndTheSummary) {
    PlanTourRun r;
    r.plan->readyAt = 1.0;
    r.run("biggest");
    const auto& plan = r.plan;
    std::vector<std::string> pictures;
    // Photograph entries start with '/', and the @time suffix is cut off.
    for (const auto& l : plan->log)
        if (l[0] == '/') pictures.push_back(l.substr(0, l.find('@')));
    EXPECT_EQ(pictures, (std::vector<std::string>{"/t/plan-01-a.png", "/t/plan-01-b-tapped.png", "/t/plan-02-a.png",
                                                  "/t/plan-02-b-tapped.png", "/t/plan-03-a.png",
                                                  "/t/plan-03-b-tapped.png", "/t/plan-04-a.png"}));
    // The first photo comes before the pick, so the select is the second entry.
    EXPECT_EQ(plan->log[1], "select big");
    // Ready after 4 polls (1.0 s), then 0.8 s before the first picture.
    EXPECT_EQ(plan->log[0], "/t/plan-01-a.png@" + std::to_string(1.8));
    // Three questions plus the summary make four screens.
    EXPECT_EQ(r.d.lines, (std::vector<std::string>{"plan tour: 4 screens"}));
}

TEST(Automation, PlanTourStopsAtTwelveAndWhenNeverReady) {
    PlanTourRun twenty;
    twenty.plan->questions = 20;
    twenty.run("first");
    const auto& log = twenty.plan->log;
    // Guards the indexing of the last two entries.
    ASSERT_GE(log.size(), 2u);
    // After the twelfth question's pick the tour still steps on with next, but no plan-13 picture
    // is taken.
    EXPECT_EQ(log.back(), "next");
    const auto& last = log[log.size() - 2];
    EXPECT_EQ(last.substr(0, last.find('@')), "/t/plan-12-b-tapped.png");
    // With "first", the small option is chosen.
    EXPECT_EQ(log[1], "select small");
    EXPECT_EQ(twenty.d.lines, (std::vector<std::string>{"plan tour: 12 screens"}));

    PlanTourRun never;
    never.plan->readyAt = 1e9;
    never.run("first");
    // A plan that never becomes ready is given up on at exactly 30 s of virtual time, with nothing
    // photographed.
    EXPECT_DOUBLE_EQ(never.clock.now, 30.0);
    EXPECT_TRUE(never.plan->log.empty());
    EXPECT_EQ(never.d.lines, (std::vector<std::string>{"plan tour: plan never became ready"}));

    PlanTourRun failed;
    failed.plan->fails = true;
    failed.run("first");
    // A failed plan reports the plan's own failure message.
    EXPECT_EQ(failed.d.lines, (std::vector<std::string>{"plan tour: There is no verdict yet."}));
}

TEST(Automation, WelcomeTourWritesTwentyPicturesInOrder) {
    struct FakeWelcome : WelcomeTourTarget {
        VirtualScheduler* clock;
        std::vector<std::string> log;
        void showPage(std::int64_t p) override { log.push_back("page " + std::to_string(p)); }
        void photograph(const std::string& path) override { log.push_back(path); }
    };
    VirtualScheduler s;
    auto w = std::make_shared<FakeWelcome>();
    w->clock = &s;
    runWelcomeTour(w, "/w", s);
    s.runAll();
    std::vector<std::string> expected;
    for (int p = 1; p <= 4; ++p) {
        // showPage takes a zero-based page index while the picture names count from 1, with five
        // pictures, a to e, per page.
        expected.push_back("page " + std::to_string(p - 1));
        for (const char* f : {"a", "b", "c", "d", "e"}) expected.push_back("/w/page-" + std::to_string(p) + "-" + f + ".png");
    }
    EXPECT_EQ(w->log, expected);
    // Each page takes 4.4 s, so four pages end at 17.6 s.
    EXPECT_NEAR(s.now, 4 * 4.4, 1e-9);
}
