// The automation's toolkit side: window and menu pictures, the listing lines, and the launch
// schedule driving hooks on a virtual clock.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <map>

#include "Harrowvellin/AutomationQt.hpp"
#include "Harrowvellin/QtTestApp.hpp"
#include "Harrowvellin/TourTargets.hpp"
#include "Harrowvellin/WindowRegistry.hpp"
#include "Harrowvellin/views/ModelWindows.hpp"
#include "core/app/PlanSession.hpp"
#include "tests/core/app/ModelHarness.hpp"
#include "Harrowvellin/views/MenuView.hpp"
#include "tests/Harrowvellin/automation/Fakes.hpp"
#include "support/TestSupport.hpp"

using namespace hvl;
using namespace hvl::automation;

namespace {

using Lines = hvltest::Lines;
using Clock = hvltest::VirtualScheduler;

// True only for a PNG that loads, is at least 50 by 20 pixels, and is not one flat colour on the
// sampled grid.
bool plausiblePng(const std::filesystem::path& p) {
    QImage img;
    if (!img.load(QString::fromStdString(p.string()), "PNG")) return false;
    if (img.width() < 50 || img.height() < 20) return false;
    return hvl::test::otherPixels(img, 2) > 0;
}

}  // namespace

TEST(AutomationQt, WindowPictureAndNotFoundLine) {
    hvl::test::qtApp();
    hvltest::TempDir dir;
    QWidget w;
    w.setWindowTitle("Share your report");
    w.resize(300, 200);
    w.setStyleSheet("background: white;");
    auto* child = new QWidget(&w);
    child->setGeometry(20, 20, 100, 50);
    child->setStyleSheet("background: blue;");
    w.show();
    Lines d;
    const auto png = dir / "share.png";
    // The window is found by its title; one line reports the picture.
    snapshotWindow("Share your report", png.string(), d);
    ASSERT_EQ(d.lines.size(), 1u);
    EXPECT_EQ(d.lines[0], "snapshot of QWidget appearance=light app=light");
    EXPECT_TRUE(plausiblePng(png));

    d.lines.clear();
    // An unknown title gives one line that lists the windows that do exist, and no file is
    // written.
    snapshotWindow("Plan ahead", (dir / "plan.png").string(), d);
    ASSERT_EQ(d.lines.size(), 1u);
    EXPECT_NE(d.lines[0].find("window 'Plan ahead' not found among: "), std::string::npos);
    EXPECT_NE(d.lines[0].find("QWidget[Share your report]"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "plan.png"));
}

TEST(AutomationQt, LaunchScheduleListsAndPhotographsTheMenu) {
    hvl::test::qtApp();
    hvltest::TempDir dir;
    QMenu menu;
    // Several cases for the listing in one menu: the disabled item is marked, the checked item
    // shows "[on]", "&" mnemonics are dropped, "&&" shows as "&", and the hidden item is left out.
    menu.addAction("Measuring, day 2 of 14")->setEnabled(false);
    menu.addSeparator();
    auto* login = menu.addAction("Open at &Login");
    login->setCheckable(true);
    login->setChecked(true);
    menu.addAction("Notice with A&&B");
    auto* hidden = menu.addAction("Move to Applications\u2026");
    hidden->setVisible(false);
    menu.addAction("Quit Harrowvellin");

    AutomationHooks hooks;
    hooks.arguments = {"Harrowvellin"};
    std::vector<std::string> opened;
    // Stands in for clicking the status item by popping up the menu, so the launch schedule has a
    // visible menu to list and photograph.
    hooks.clickStatusItem = [&] {
        menu.popup(QPoint(100, 100));
        return true;
    };
    // The menu counts only while it is shown, so the check after runAll can tell that the schedule
    // closed it.
    hooks.trackedMenu = [&]() -> QMenu* { return menu.isVisible() ? &menu : nullptr; };
    hooks.openWindow = [&](const std::string& id) { opened.push_back(id); };
    const auto png = dir / "menu.png";
    const LaunchOptions o({"Harrowvellin", "--sandbox-home", dir.path().string(), "--open-menu-after", "0.5",
                           "--snapshot-menu", png.string(), "--show-contribute"});
    Clock clock;
    Lines d;
    armLaunch(o, hooks, clock, d);
    // Runs every scheduled step on the virtual clock at once, so the 0.5-second delay costs no
    // real time.
    clock.runAll();
    ASSERT_GE(d.lines.size(), 3u);
    EXPECT_EQ(d.lines[0],
              "menu items: Measuring, day 2 of 14 [disabled] | --- | Open at Login [on] | Notice with A&B | Quit "
              "Harrowvellin");
    EXPECT_EQ(d.lines[1].rfind("menu windows: [\"QMenu ", 0), 0u) << d.lines[1];
    EXPECT_EQ(d.lines[2].rfind("snapshot of QMenu appearance=", 0), 0u);
    EXPECT_TRUE(plausiblePng(png));
    EXPECT_FALSE(menu.isVisible());  // closed after its picture
    // The test expects --show-contribute to cause exactly one openWindow call, with "stats".
    EXPECT_EQ(opened, (std::vector<std::string>{"stats"}));

    // Without a status item: one line, and no menu window for the picture.
    AutomationHooks none;
    none.arguments = {"Harrowvellin"};
    Lines d2;
    Clock clock2;
    armLaunch(LaunchOptions({"Harrowvellin", "--open-menu", "--snapshot-menu", (dir / "m2.png").string()}), none,
              clock2, d2);
    clock2.runAll();
    EXPECT_EQ(d2.lines, (std::vector<std::string>{"status item not found", "menu items: ", "menu windows: []",
                                                  "menu window not found"}));
}

TEST(AutomationQt, MenuListingOfTheAppMenuShowsTitlesStatesAndSeparators) {
    hvl::test::qtApp();
    QMenu menu;
    // The action handler does nothing; the test only reads what apply puts into the QMenu.
    MenuView::QtMenu qm(&menu, [](MenuView::Action, bool) {});
    MenuView::Inputs in;
    in.menuTitle = "R&D ready";
    in.state = MeasureState::stopped(3, 14);
    in.openAtLogin = true;
    qm.apply(MenuView::build(in));
    std::vector<std::string> items;
    for (const auto& e : menuEntries(&menu))
        items.push_back(e.separator ? "---" : e.title + (e.on ? " [on]" : "") + (e.enabled ? "" : " [disabled]"));
    ASSERT_GE(items.size(), 8u);
    // The expected listing keeps the ampersand of the title "R&D ready", unlike the dropped
    // mnemonic in the action texts.
    EXPECT_EQ(items[0], "R&D ready [disabled]");
    EXPECT_EQ(items[1], "Paused. 0 readings are kept. [disabled]");
    EXPECT_EQ(items[2], "---");
    EXPECT_EQ(items[3], "Resume Measuring");
    EXPECT_EQ(items[4], "Open Report [disabled]");
    EXPECT_NE(std::find(items.begin(), items.end(), "Open at Login [on]"), items.end());
    EXPECT_EQ(items.back(), "Quit Harrowvellin");
    EXPECT_EQ(menuItemsLine(menuEntries(&menu)).rfind("menu items: R&D ready [disabled] | Paused. 0 readings are kept. "
                                                      "[disabled] | --- | Resume Measuring | ",
                                                      0),
              0u);
    // A null menu lists as no entries.
    EXPECT_TRUE(menuEntries(nullptr).empty());
}

TEST(AutomationQt, PlanTourOverTheModelsSessionAndWindow) {
    hvl::test::qtApp();
    hvltest::ModelHarness h;
    h.settings().setBool(AppModel::Keys::autoStarted, true);
    hvltest::ModelHarness::writeReadings(AppPaths(h.home, AppPaths::realLabel, 14), 2, 6, 1'709'510'400);
    AppModel& m = h.make();
    h.executor->runAll();
    WindowRegistry windows;
    ModelWindows::install(windows);
    m.beginPlan();
    ASSERT_NE(windows.open("plan"), nullptr);

    hvltest::TempDir dir;
    Clock clock;
    Lines d;
    // The session becomes ready a second into the tour's wait.
    clock.after(1.0, [&] { h.executor->runAll(); });
    runPlanTour(planTourTarget(m, d), dir.path().string(), "first", clock, d);
    clock.runAll();
    ASSERT_FALSE(d.lines.empty());
    const std::string last = d.lines.back();
    ASSERT_EQ(last.rfind("plan tour: ", 0), 0u) << last;
    // The count follows "plan tour: ", which is 11 characters long.
    const int screens = std::stoi(last.substr(11));
    ASSERT_GE(screens, 2);
    // The expected count is one line for each picture, plus the closing line. The pictures are one
    // plain picture for each screen and one more for every screen but the last, so 3 screens give
    // 5 + 1 = 6 lines.
    EXPECT_EQ(d.lines.size(), static_cast<std::size_t>(2 * screens - 1 + 1));
    for (int n = 1; n <= screens; ++n) {
        EXPECT_TRUE(plausiblePng(planPicture(dir.path().string(), n, false))) << n;
        if (n < screens) {
            EXPECT_TRUE(plausiblePng(planPicture(dir.path().string(), n, true))) << n;
        }
    }
    // Every question got its first option; the window shows the summary.
    const auto session = m.planPhase().session;
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->configurator().isSummary());
    // The last screen is the summary, so it has no answer: screens - 1 answers.
    EXPECT_EQ(session->configurator().answers().size(), static_cast<std::size_t>(screens - 1));

    // The welcome tour's target sets the page and restarts its clock.
    h.clock->t += 100;
    welcomeTourTarget(m, d)->showPage(2);
    EXPECT_EQ(m.welcomePage(), 2);
    EXPECT_DOUBLE_EQ(m.welcomeStart(), h.clock->t - ports::referenceDateOffset);
}
