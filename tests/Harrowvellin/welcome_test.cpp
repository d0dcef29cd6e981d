/*
 * Checks the welcome screen's drawing code mostly through display lists rather than pixels. Scenes
 * functions draw one page into a DisplayList at a chosen time, and the tests count op types
 * (ellipses, lines, rects, texts, images) to pin down each animation stage. WelcomeView's clock,
 * curve and layout are called as plain static functions. The Widget is driven through a Binding of
 * closures over test-owned locals, so the test can both read and set the page and start time the
 * widget keeps. StatusLabel tests check the icon chosen per measurement state and that
 * StatusButton re-sets label, tooltip and icon only on change; each test calls qtApp() before any
 * Qt use.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <algorithm>
#include <cmath>

#include "Harrowvellin/StatusLabel.hpp"
#include "Harrowvellin/views/Painter.hpp"
#include "Harrowvellin/views/Scenes.hpp"
#include "Harrowvellin/views/Site.hpp"
#include "Harrowvellin/views/WelcomeView.hpp"
#include "QtTestApp.hpp"

using namespace hvl;
using namespace hvl::draw;

namespace {

// Counts image ops, which is how the tests tell whether the mascot picture was drawn.
int countImages(const DisplayList& dl) { return static_cast<int>(dl.all<ImageOp>().size()); }

// Membership test over every text op's string; order and duplicates are ignored.
bool hasText(const DisplayList& dl, const std::string& t) {
  const auto all = dl.texts();
  return std::find(all.begin(), all.end(), t) != all.end();
}

}  // namespace

TEST(Scenes, PagesAtChosenTimes) {
  hvl::test::qtApp();
  // day at t = 0: the sun at the left end, no rays; at t = 7 the late colour with rays.
  {
    DisplayList dl(520, 330);
    Scenes::day(dl, 0);
    const auto discs = dl.all<EllipseOp>();
    ASSERT_FALSE(discs.empty());
    // At t = 0 the sun's centre is exactly (60, 190) on the 520 by 330 canvas, so a tight
    // tolerance is enough.
    EXPECT_NEAR(discs.front()->rect.midX(), 60, 1e-9);
    EXPECT_NEAR(discs.front()->rect.midY(), 190, 1e-9);
    EXPECT_EQ(dl.all<LineOp>().size(), 1u);  // only the clock hand
    DisplayList late(520, 330);
    Scenes::day(late, 7);
    EXPECT_EQ(late.all<LineOp>().size(), 9u);  // 8 rays and the hand
    // The colour comparison is component-wise and includes alpha 1.
    EXPECT_EQ(*late.all<EllipseOp>().front()->paint.fill, (Color{0.83, 0.86, 0.95, 1}));
  }
  // answer: at c = 1.1 five cells filled and the fifth at full size, no bubble; at 3.1 no text,
  // at 3.2 the texts.
  {
    DisplayList dl(520, 330);
    Scenes::answer(dl, 1.1);
    const auto rects = dl.all<RectOp>();
    // Two rects come before the 14 day cells, which is why the count loop below starts at index 2.
    ASSERT_EQ(rects.size(), 2u + 14u);
    int filled = 0;
    for (std::size_t i = 2; i < rects.size(); ++i)
      if (rects[i]->paint.fill->b > 0.7 && rects[i]->paint.fill->r < 0.2) ++filled;
    EXPECT_EQ(filled, 5);
    // Cell i sits at x = 34 + 31 i, so index 4 is at 158; at c = 1.1 it already has its full
    // 26-point size.
    EXPECT_EQ(rects[2 + 4]->rect, (Rect{34 + 31 * 4, 104, 26, 26}));
    EXPECT_EQ(dl.texts(), std::vector<std::string>{"14 days"});
    DisplayList at31(520, 330), at32(520, 330);
    Scenes::answer(at31, 3.1);
    Scenes::answer(at32, 3.2);
    EXPECT_EQ(at31.texts().size(), 1u);
    EXPECT_TRUE(hasText(at32, "24 GB"));
    // At 3.1 the bubble's progress is (3.1 − 3) / 0.55 ≈ 0.18, which eases to about 0.66, yet the
    // texts are still absent.
    EXPECT_NEAR(Scenes::backEaseOut((3.1 - 3) / 0.55), 0.66, 0.02);
  }
  // privacy: at 0.3 no strikes; at 1.8 two complete and the third growing; at 2.0 all three.
  {
    const auto strikes = [](double t) {
      DisplayList dl(520, 330);
      Scenes::privacy(dl, t);
      // Each strike is drawn as two line ops, so halving the count gives strikes; at 1.8 the
      // growing third one already counts.
      return dl.all<LineOp>().size() / 2;
    };
    EXPECT_EQ(strikes(0.3), 0u);
    EXPECT_EQ(strikes(1.8), 3u);
    EXPECT_EQ(strikes(2.0), 3u);
  }
  // Any other page index draws the answer page; the mascot only when the picture exists.
  EXPECT_EQ(Scenes::draw(5, 1.1, false, false).texts(), std::vector<std::string>{"14 days"});
  EXPECT_EQ(Scenes::draw(-1, 1.1, false, false).texts(), std::vector<std::string>{"14 days"});
  EXPECT_EQ(countImages(Scenes::draw(0, 1, false, false)), 0);
  const DisplayList withPeep = Scenes::draw(1, 1, true, true);
  EXPECT_EQ(countImages(withPeep), 1);
  // Reduced motion: no sway, mirrored on page 1.
  const auto scales = withPeep.all<ScaleOp>();
  ASSERT_EQ(scales.size(), 1u);
  EXPECT_EQ(scales[0]->sx, -1);
  EXPECT_EQ(scales[0]->sy, 1);
  EXPECT_EQ(withPeep.all<RotateOp>()[0]->degrees, 0);
}

TEST(Welcome, PagesTextsClockAndButton) {
  hvl::test::qtApp();
  // Without the flag the result is 100 − 90 = 10; with it the same inputs give 4.5; a start after
  // now (80 − 90) clamps to 0.
  EXPECT_DOUBLE_EQ(WelcomeView::clock(2, 100, 90, true), 4.5);
  EXPECT_DOUBLE_EQ(WelcomeView::clock(2, 100, 90, false), 10);
  EXPECT_DOUBLE_EQ(WelcomeView::clock(2, 80, 90, false), 0);  // the clock went backwards
  EXPECT_NEAR(WelcomeView::curve(1), 1, 1e-9);
  double peak = 0;
  // Sampling 101 points from 0 to 1 finds a value above the end value 1.
  for (int i = 0; i <= 100; ++i) peak = std::max(peak, WelcomeView::curve(i / 100.0));
  EXPECT_GT(peak, 1.0);  // the curve overshoots

  WelcomeView::Frame f;
  f.page = 2;
  f.withPeep = false;
  auto l = WelcomeView::layout(f);
  const auto runs = l.list.all<TextOp>();
  // The headline is found as the one text op made of two spans, a plain span followed by an italic
  // one.
  const auto headline = std::find_if(runs.begin(), runs.end(), [](const TextOp* t) { return t->spans.size() == 2; });
  ASSERT_NE(headline, runs.end());
  EXPECT_EQ((*headline)->text(), "Private by design");
  EXPECT_FALSE((*headline)->spans[0].font.italic);
  EXPECT_TRUE((*headline)->spans[1].font.italic);
  EXPECT_EQ(l.buttonTitle, "Next");
  EXPECT_EQ(l.dotsLabel, "Step 3 of 4");
  EXPECT_GE(l.button.w, 70);
  // The button's right edge sits 26 points in from the 520-point width.
  EXPECT_NEAR(l.button.maxX(), 520 - 26, 1e-9);
  EXPECT_FALSE(hasText(l.list, "The first reading is on its way."));

  f.page = 3;
  l = WelcomeView::layout(f);
  EXPECT_EQ(l.buttonTitle, "Done");
  EXPECT_TRUE(hasText(l.list, "The first reading is on its way."));
  // An empty list still shows the placeholder; only a non-empty list replaces it.
  f.provisionalLines = std::vector<std::string>{};
  EXPECT_TRUE(hasText(WelcomeView::layout(f).list, "The first reading is on its way."));
  f.provisionalLines = std::vector<std::string>{"Peak so far: 11.2 GB", "Likely size: 24 GB"};
  l = WelcomeView::layout(f);
  EXPECT_TRUE(hasText(l.list, "Likely size: 24 GB"));
  EXPECT_FALSE(hasText(l.list, "The first reading is on its way."));

  // The current page's dot is 22 points wide in the accent colour, the others 8.
  int wide = 0;
  // Page dots are 8 tall; only the current one is 22 wide and filled with Site::accent.
  for (const auto* r : l.list.all<RectOp>())
    if (r->rect.h == 8 && r->rect.w == 22 && r->paint.fill == Site::accent) ++wide;
  EXPECT_EQ(wide, 1);

  const auto sheet = WelcomeView::collectsSheet("harrowvellin.com");
  EXPECT_DOUBLE_EQ(sheet.width(), 400);
  // The third text of the sheet embeds the host passed in.
  EXPECT_NE(sheet.texts()[2].find("the app checks harrowvellin.com for a newer version"), std::string::npos);
}

TEST(Welcome, WidgetAdvancesAndRendersPixels) {
  hvl::test::qtApp();
  // The binding closures below read and write these locals, standing in for the widget's stored
  // state.
  int page = 0;
  double start = 0, now = 100;
  WelcomeView::Binding b;
  b.page = [&] { return page; };
  b.setPage = [&](int p) { page = p; };
  b.start = [&] { return start; };
  b.setStart = [&](double s) { start = s; };
  b.now = [&] { return now; };
  b.reduceMotion = [] { return true; };
  b.host = "harrowvellin.com";
  WelcomeView::Widget w(b);
  EXPECT_EQ(w.width(), 520);
  // Advancing from page 0 moves to page 1 and sets start to the current now (100).
  w.advance();
  EXPECT_EQ(page, 1);
  EXPECT_DOUBLE_EQ(start, 100);
  page = 3;
  w.advance();
  EXPECT_EQ(page, 3);  // "Done" leaves the page at 3
  // Renders the widget off screen; the pixel at (2, 2) must be the background colour 251, 248,
  // 241.
  const QImage img = w.grab().toImage();
  ASSERT_FALSE(img.isNull());
  const QColor corner = img.pixelColor(2, 2);
  EXPECT_EQ(corner.red(), 251);
  EXPECT_EQ(corner.green(), 248);
  EXPECT_EQ(corner.blue(), 241);
  int accent = 0;  // the day cells and the current dot
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // Bluish pixels (blue above 150, red below 120) come from the filled day cells and the
      // current dot.
      if (c.blue() > 150 && c.red() < 120) ++accent;
    }
  EXPECT_GT(accent, 500);
}

TEST(StatusItem, IconByStateAndLabelSetOnlyWhenChanged) {
  hvl::test::qtApp();
  // Any stopped state maps to pause, whatever its day count.
  EXPECT_EQ(StatusLabel::iconFor(MeasureState::stopped(3, 14)), StatusIcon::pause);
  EXPECT_EQ(StatusLabel::iconFor(MeasureState::stopped(13, 14)), StatusIcon::pause);
  EXPECT_EQ(StatusLabel::iconFor(MeasureState::measuring(1, 14)), StatusIcon::gauge);
  EXPECT_EQ(StatusLabel::iconFor(MeasureState::notStarted()), StatusIcon::brandMark);
  EXPECT_EQ(StatusLabel::iconFor(MeasureState::reportReady()), StatusIcon::checkmark);
  const DisplayList mark = BrandMark::menuBar();
  const auto bars = mark.all<RectOp>();
  ASSERT_EQ(bars.size(), 3u);
  // The mark is three bars: the middle one 16 wide, the outer two 11.5, the top one shifted right
  // by 4.5.
  EXPECT_EQ(bars[0]->rect, (Rect{5.5, 1, 11.5, 4}));
  EXPECT_EQ(bars[1]->rect, (Rect{1, 7, 16, 4}));
  EXPECT_EQ(bars[2]->rect, (Rect{1, 13, 11.5, 4}));
  EXPECT_EQ(bars[2]->radius, 2);

  QMenu menu;
  StatusButton button(&menu);
  // The second identical call changes nothing, so both counters stay at 1.
  button.label("Harrowvellin, Measuring", "Measuring");
  button.label("Harrowvellin, Measuring", "Measuring");
  EXPECT_EQ(button.labelSets(), 1);
  EXPECT_EQ(button.toolTipSets(), 1);
  // Changing only the tooltip bumps just the tooltip counter.
  button.label("Harrowvellin, Measuring", "Paused");
  EXPECT_EQ(button.labelSets(), 1);
  EXPECT_EQ(button.toolTipSets(), 2);
  EXPECT_EQ(button.toolTip(), "Paused");
  // Both stopped states map to pause, so only the first setState costs an icon set.
  const int icons = button.iconSets();
  button.setState(MeasureState::stopped(3, 14));
  button.setState(MeasureState::stopped(4, 14));
  EXPECT_EQ(button.iconSets(), icons + 1);
  EXPECT_FALSE(button.currentPicture().isNull());
}
