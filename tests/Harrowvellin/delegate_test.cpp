#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "Harrowvellin/Delegate.hpp"
#include "Harrowvellin/views/MenuView.hpp"
#include "QtTestApp.hpp"

using namespace hvl;

TEST(Delegate, NotificationResponseAndAppearanceRules) {
  EXPECT_TRUE(Delegate::opensReport("report-ready", true));
  EXPECT_FALSE(Delegate::opensReport("report-ready", false));  // dismissed
  EXPECT_FALSE(Delegate::opensReport("other", true));
  EXPECT_TRUE(Delegate::isDark("dark"));
  EXPECT_FALSE(Delegate::isDark("Dark"));
  EXPECT_FALSE(Delegate::isDark("light"));
  EXPECT_EQ(Delegate::bracketList({}), "[]");
  EXPECT_EQ(Delegate::bracketList({"QMenu 236x318", "QMenu 10x20"}), "[\"QMenu 236x318\", \"QMenu 10x20\"]");
}

TEST(Delegate, MenuListingShowsTitlesStatesAndSeparators) {
  hvl::test::qtApp();
  QMenu menu;
  MenuView::QtMenu qm(&menu, [](MenuView::Action, bool) {});
  MenuView::Inputs in;
  in.menuTitle = "R&D ready";
  in.state = MeasureState::stopped(3, 14);
  in.openAtLogin = true;
  qm.apply(MenuView::build(in));
  const auto items = Delegate::menuItems(&menu);
  ASSERT_GE(items.size(), 8u);
  EXPECT_EQ(items[0], "R&D ready [disabled]");
  EXPECT_EQ(items[1], "Paused. 0 readings are kept. [disabled]");
  EXPECT_EQ(items[2], "---");
  EXPECT_EQ(items[3], "Resume Measuring");
  EXPECT_EQ(items[4], "Open Report [disabled]");
  EXPECT_NE(std::find(items.begin(), items.end(), "Open at Login [on]"), items.end());
  EXPECT_EQ(items.back(), "Quit Harrowvellin");
  EXPECT_TRUE(Delegate::menuItems(nullptr).empty());
}

TEST(Delegate, AfterRunsLaterOnTheGuiThread) {
  hvl::test::qtApp();
  int ran = 0;
  Delegate::after(0.01, [&] { ++ran; });
  EXPECT_EQ(ran, 0);
  QMenu menu;
  menu.addAction("x");
  Delegate::after(0.05, [&] { menu.close(); });
  menu.exec(QPoint(0, 0));  // both fire inside the menu's loop
  EXPECT_EQ(ran, 1);
}
