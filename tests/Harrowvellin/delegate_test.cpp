/*
 * Checks the delegate's static rules for notification responses and appearance names, and that
 * Delegate::after defers its callback to the Qt event loop.
 */
#include <gtest/gtest.h>

#include <QMenu>

#include "Harrowvellin/Delegate.hpp"
#include "QtTestApp.hpp"

using namespace hvl;

TEST(Delegate, NotificationResponseAndAppearanceRules) {
  EXPECT_TRUE(Delegate::opensReport("report-ready", true));
  EXPECT_FALSE(Delegate::opensReport("report-ready", false));  // dismissed
  EXPECT_FALSE(Delegate::opensReport("other", true));
  EXPECT_TRUE(Delegate::isDark("dark"));
  // Only lowercase "dark" counts.
  EXPECT_FALSE(Delegate::isDark("Dark"));
  EXPECT_FALSE(Delegate::isDark("light"));
}

TEST(Delegate, AfterRunsLaterOnTheGuiThread) {
  hvl::test::qtApp();
  int ran = 0;
  Delegate::after(0.01, [&] { ++ran; });
  EXPECT_EQ(ran, 0);
  QMenu menu;
  menu.addAction("x");
  Delegate::after(0.05, [&] { menu.close(); });
  // exec returns when the 0.05 s close fires, after the 0.01 s callback has run in the same loop.
  menu.exec(QPoint(0, 0));  // both fire inside the menu's loop
  EXPECT_EQ(ran, 1);
}
