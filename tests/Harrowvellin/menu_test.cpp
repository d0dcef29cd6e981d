/*
 * Tests the menu view in three layers: MenuView::wrap breaks text into lines, MenuView::build
 * turns an Inputs value (run state, reading count, flags, notices) into an ordered list of Entry
 * values, and MenuView::QtMenu applies such a list to a real QMenu. Two helpers flatten an Entry
 * list into strings, so each expectation compares plain vectors of text. The QtMenu test needs the
 * shared application from qtApp before any widget is made. It also checks that apply reuses
 * QAction objects across rebuilds and passes each trigger to the callback along with the action's
 * checked state.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "Harrowvellin/views/MenuView.hpp"
#include "QtTestApp.hpp"

using namespace hvl;
using hvl::MenuView::Action;
using hvl::MenuView::Entry;

namespace {

// "title" plus " [on]" / " [disabled]" for the actionable entries.
std::vector<std::string> actionable(const std::vector<Entry>& es) {
  std::vector<std::string> out;
  for (const auto& e : es) {
    // Every kind other than button or toggle is skipped, text entries included.
    if (e.kind != Entry::Kind::button && e.kind != Entry::Kind::toggle) continue;
    // Checked is written before disabled, so a checked but greyed toggle reads "title [on]
    // [disabled]", as in the needs-a-move case.
    out.push_back(e.title + (e.checked ? " [on]" : "") + (e.enabled ? "" : " [disabled]"));
  }
  return out;
}

// Keeps only the titles of text entries, in menu order, so a test can index them by position:
// title first, subtitle second.
std::vector<std::string> texts(const std::vector<Entry>& es) {
  std::vector<std::string> out;
  for (const auto& e : es)
    if (e.kind == Entry::Kind::text) out.push_back(e.title);
  return out;
}

}  // namespace

TEST(Menu, WrapsByPerceivedCharacters) {
  using MenuView::wrap;
  // Empty or all-space input gives no lines at all, not one empty line.
  EXPECT_TRUE(wrap("", 46).empty());
  EXPECT_TRUE(wrap("   ", 46).empty());
  const std::string w50(50, 'x');
  // A single word longer than the width (50 > 46) stays whole on its own line and is not split.
  EXPECT_EQ(wrap(w50, 46), std::vector<std::string>{w50});
  const std::string a(22, 'a'), b(23, 'b'), c = "c";
  // Leading, trailing and doubled spaces all drop out: 22 + 1 + 23 = 46 fills the width exactly,
  // so "c" starts a second line.
  EXPECT_EQ(wrap(" " + a + "  " + b + " " + c + " ", 46), (std::vector<std::string>{a + " " + b, c}));
  // Four "é" written as e + combining accent are 4 characters but 12 bytes.
  const std::string accented = "e\xCC\x81" "e\xCC\x81" "e\xCC\x81" "e\xCC\x81";
  // Width counts perceived characters, not bytes: 4 + 1 + 4 = 9 fits width 9 although the text is
  // 25 bytes, while width 8 breaks at the space.
  EXPECT_EQ(wrap(accented + " " + accented, 9), std::vector<std::string>{accented + " " + accented});
  EXPECT_EQ(wrap(accented + " " + accented, 8), (std::vector<std::string>{accented, accented}));
}

TEST(Menu, EntriesByState) {
  struct Case {
    const char* name;
    MenuView::Inputs in;
    std::vector<std::string> items;
  };
  MenuView::Inputs measuring0;
  measuring0.state = MeasureState::measuring(1, 14);
  MenuView::Inputs stopped0;
  stopped0.state = MeasureState::stopped(3, 14);
  MenuView::Inputs ready0;
  ready0.state = MeasureState::reportReady();
  // State stays at its default here; with the move pending, Open at Login shows as checked yet
  // disabled.
  MenuView::Inputs moving;
  moving.needsMove = true;
  moving.openAtLogin = true;
  // Copied from measuring0, then given 5 readings, a share record and an update version, which
  // enables Open Report and adds Delete Shared Link and the update item. The three resource-based
  // items stay disabled.
  MenuView::Inputs measuringNoResources = measuring0;
  measuringNoResources.captureCount = 5;
  measuringNoResources.hasResources = false;
  measuringNoResources.hasShareRecord = true;
  measuringNoResources.updateVersion = "1.2";
  const std::vector<std::string> tail = {"Open at Login", "How This Works…", "Privacy Policy", "About Harrowvellin",
                                         "Uninstall Harrowvellin…", "Quit Harrowvellin"};
  // Takes head by value, so each call appends tail to its own copy.
  const auto with = [&](std::vector<std::string> head, std::vector<std::string> end) {
    head.insert(head.end(), end.begin(), end.end());
    return head;
  };
  const Case cases[] = {
      {"measuring, no readings", measuring0,
       with({"Open Report (Early Look) [disabled]", "Plan Ahead… [disabled]", "Share… [disabled]",
             "Contribute to Statistics… [disabled]", "Stop Measuring"},
            tail)},
      {"stopped, no readings", stopped0,
       with({"Resume Measuring", "Open Report [disabled]", "Plan Ahead… [disabled]", "Share… [disabled]",
             "Contribute to Statistics… [disabled]"},
            tail)},
      {"report ready, no readings", ready0,
       with({"Open Report [disabled]", "Plan Ahead… [disabled]", "Share… [disabled]",
             "Contribute to Statistics… [disabled]", "Start a New 14-Day Run"},
            tail)},
      {"not started, needs a move", moving,
       {"Move to Applications…", "Open at Login (after the move) [on] [disabled]", "How This Works…",
        "Privacy Policy", "About Harrowvellin", "Uninstall Harrowvellin…", "Quit Harrowvellin"}},
      {"measuring without resources, shared, update", measuringNoResources,
       {"Open Report (Early Look)", "Plan Ahead… [disabled]", "Share… [disabled]",
        "Contribute to Statistics… [disabled]", "Stop Measuring", "Delete Shared Link", "Update Available: Version 1.2…",
        "Open at Login", "How This Works…", "Privacy Policy", "About Harrowvellin", "Uninstall Harrowvellin…",
        "Quit Harrowvellin"}},
  };
  // The case name is streamed into the failure message, so a mismatch names the state that broke.
  for (const auto& c : cases) EXPECT_EQ(actionable(MenuView::build(c.in)), c.items) << c.name;
  MenuView::Inputs plain;
  // Default Inputs put Start Measuring first.
  EXPECT_EQ(actionable(MenuView::build(plain)).front(), "Start Measuring");
}

TEST(Menu, SubtitlesNoticesAndNudge) {
  MenuView::Inputs in;
  in.menuTitle = "Measuring: day 2 of 14";
  in.state = MeasureState::measuring(2, 14);
  in.captureCount = 5;
  in.startedAutomatically = true;
  in.notice = "Report & verdict written.";
  in.loginNotice = "Open at Login is on.";
  in.provisionalMenuLines = {"Peak so far: 11.2 GB"};
  const auto t = texts(MenuView::build(in));
  ASSERT_GE(t.size(), 6u);
  EXPECT_EQ(t[0], "Measuring: day 2 of 14");
  // The auto-start subtitle is wrapped; only its first line is checked.
  EXPECT_EQ(t[1], "Started for you. 5 readings so far. It also");
  // Re-wrapping at width 1000 leaves each already-wrapped line in one piece, so this caps every
  // text line at 60 bytes.
  for (const auto& line : t) EXPECT_LE(hvl::MenuView::wrap(line, 1000).front().size(), 60u);
  // The notice wins over the login notice; early-look lines, then the nudge of day 2.
  const std::vector<std::string> end(t.end() - 4, t.end());
  EXPECT_EQ(end, (std::vector<std::string>{"Report & verdict written.", "Peak so far: 11.2 GB",
                                            "Have a heavy day this week? Do it now, the",
                                            "answer gets better."}));
  // itemText doubles "&" so that Qt does not read it as a mnemonic marker.
  EXPECT_EQ(MenuView::itemText("Report & verdict"), "Report && verdict");

  MenuView::Inputs s;
  s.state = MeasureState::stopped(3, 14);
  // With 0 readings the plural form is used; with 1 reading the singular.
  EXPECT_EQ(MenuView::subtitle(s), "Paused. 0 readings are kept.");
  s.captureCount = 1;
  EXPECT_EQ(MenuView::subtitle(s), "Paused. 1 reading is kept.");
  s.state = MeasureState::reportReady();
  s.captureCount = 0;
  EXPECT_EQ(MenuView::subtitle(s),
            "The 14 days are up but no readings were recorded, so there is no report. Start a new run.");
  s.captureCount = 672;
  EXPECT_EQ(MenuView::subtitle(s), "672 readings. Your report is ready.");
  s.state = MeasureState::measuring(5, 14);
  s.captureCount = 0;
  // While measuring, zero readings give a waiting sentence instead of a count.
  EXPECT_EQ(MenuView::subtitle(s), "The first reading is on its way.");
}

TEST(Menu, QtMenuUpdatesInPlaceAndRunsActions) {
  hvl::test::qtApp();
  QMenu menu;
  std::vector<std::pair<Action, bool>> ran;
  MenuView::QtMenu qm(&menu, [&](Action a, bool on) { ran.emplace_back(a, on); });
  MenuView::Inputs in;
  in.menuTitle = "Ready & waiting";
  in.state = MeasureState::reportReady();
  in.captureCount = 3;
  qm.apply(MenuView::build(in));
  const auto first = qm.visibleActions();
  // The first action is the menu title: escaped like any item, and disabled.
  EXPECT_EQ(first.front()->text(), "Ready && waiting");
  EXPECT_FALSE(first.front()->isEnabled());
  QAction* openReport = nullptr;
  QAction* login = nullptr;
  for (QAction* a : first) {
    if (a->text() == "Open Report") openReport = a;
    if (a->text() == "Open at Login") login = a;
  }
  ASSERT_TRUE(openReport && login);
  openReport->trigger();
  login->trigger();
  // Open Report is a plain button, so it reports false; Open at Login is a toggle that the trigger
  // switches on, so it reports true.
  EXPECT_EQ(ran, (std::vector<std::pair<Action, bool>>{{Action::openReport, false}, {Action::openAtLogin, true}}));
  // A shorter menu hides the surplus actions and keeps every action object alive.
  const auto before = menu.actions().size();
  in.state = MeasureState::notStarted();
  qm.apply(MenuView::build(in));
  // The QMenu holds as many actions as before; only their visibility changed.
  EXPECT_EQ(menu.actions().size(), before);
  EXPECT_LT(qm.visibleActions().size(), first.size());
  // The shorter menu still fills the position this QAction held, so it stays visible.
  EXPECT_TRUE(login->isVisible());  // still in use at another position
}
