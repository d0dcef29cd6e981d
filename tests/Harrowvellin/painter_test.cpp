/*
 * Tests that DisplayList drawing commands render through render, that text is measured through
 * textBox and toQFont, and that missing images are handled. Coordinates are in points, and
 * render's second argument scales them to pixels, so a 100-point list at 2.0 gives a 200-pixel
 * image. A pixel counts as drawn when its alpha exceeds 128 of 255.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <numbers>

#include "Harrowvellin/views/DisplayList.hpp"
#include "Harrowvellin/views/Painter.hpp"
#include "QtTestApp.hpp"

using namespace hvl::draw;

namespace {

bool inked(const QImage& img, int x, int y) { return qAlpha(img.pixel(x, y)) > 128; }

}  // namespace

TEST(Painter, FillsStrokesAndTransformsInPoints) {
  hvl::test::qtApp();
  DisplayList dl(100, 100);
  dl.rect({10, 10, 20, 20}, 0, fill(Color::rgb255(255, 0, 0)));
  // The translation lasts only until restore, so the line and arc after it are drawn untranslated.
  dl.save().translate(50, 0).rect({0, 10, 20, 20}, 4, fill(Color::rgb255(0, 0, 255))).restore();
  dl.line({10, 60}, {90, 60}, stroke(kBlack, 4));
  // The upper quarter of a circle: angles grow clockwise, 3π/2 points up.
  dl.arc({50, 85}, 10, 5 * std::numbers::pi / 4, 7 * std::numbers::pi / 4, stroke(kBlack, 3));
  const QImage img = render(dl, 2.0);
  ASSERT_EQ(img.width(), 200);
  // Point (20, 20) lies inside the red rect, which spans 10 to 30, and maps to pixel (40, 40).
  const QColor red = img.pixelColor(40, 40);
  EXPECT_EQ(red.red(), 255);
  EXPECT_EQ(red.blue(), 0);
  EXPECT_EQ(img.pixelColor(120, 40).blue(), 255);  // translated by 50 points = 100 pixels
  EXPECT_FALSE(inked(img, 20, 100));                // outside every shape
  EXPECT_TRUE(inked(img, 100, 120));                // the line
  EXPECT_TRUE(inked(img, 100, 150));                // top of the arc (y = 75)
  // The lower side of the arc, at y = 95, maps to pixel row 190.
  EXPECT_FALSE(inked(img, 100, 190));               // the lower half stays empty
  // Pixel (43, 78) is point (21.5, 39), which lies on the straight path from (0, 0) to the arc's
  // start at about (42.9, 77.9).
  EXPECT_FALSE(inked(img, 43, 78));                 // the arc is not joined to (0, 0)
}

TEST(Painter, TextBoxFollowsItsAnchor) {
  hvl::test::qtApp();
  Font f{"Inter", 12, 400};
  TextOp lead;
  lead.spans.push_back({"Day 1", f, kBlack});
  lead.anchor = {78, 273};
  TextOp trail = lead;
  trail.halign = HAlign::Trailing;
  TextOp centred = lead;
  centred.halign = HAlign::Centre;
  // Leading puts the left edge on the anchor's x, Trailing the right edge, Centre the middle; the
  // default vertical alignment centres the box on the anchor's y.
  const Rect a = textBox(lead), b = textBox(trail), c = textBox(centred);
  EXPECT_DOUBLE_EQ(a.x, 78);
  EXPECT_GT(a.w, 10);
  EXPECT_NEAR(a.midY(), 273, 0.01);
  EXPECT_NEAR(b.maxX(), 78, 0.01);
  EXPECT_NEAR(c.midX(), 78, 0.01);
  // Wrapping breaks a long text into several lines of the given width.
  TextOp wrapped = lead;
  wrapped.spans[0].text = "Memory in use and memory pressure, processor and graphics load, and which Mac this is.";
  // A wrap width fixes the box width exactly; the height grows past three single-line heights.
  wrapped.wrapWidth = 120;
  wrapped.valign = VAlign::Top;
  const Rect w = textBox(wrapped);
  EXPECT_DOUBLE_EQ(w.w, 120);
  EXPECT_GT(w.h, 3 * a.h);
}

TEST(Painter, OnePointIsOnePixel) {
  hvl::test::qtApp();
  // The no-break space is measured like any other character.
  const std::string text = "Memory pressure, 16\u00A0GB";
  TextOp t;
  t.spans.push_back({text, Font{"Inter", 20, 400}, kBlack});
  QFont q(QStringLiteral("Inter"));
  q.setPixelSize(20);
  q.setHintingPreference(QFont::PreferNoHinting);
  const QFontMetricsF m(q);
  const Rect box = textBox(t);
  // A size-20 font matches a 20-pixel unhinted QFont in both width and height, so one point is one
  // pixel.
  EXPECT_NEAR(box.w, m.horizontalAdvance(QString::fromStdString(text)), 0.5);
  EXPECT_NEAR(box.h, m.height(), 1.0);
  EXPECT_NEAR(QFontMetricsF(toQFont(t.spans[0].font)).height(), m.height(), 1.0);
}

TEST(Painter, MissingPictureDrawsNothing) {
  hvl::test::qtApp();
  setImageFolder("/nonexistent-folder");
  DisplayList dl(40, 40);
  // The image file cannot be found, so this command must leave every pixel transparent.
  dl.image("peep.png", {0, 0, 40, 40});
  const QImage img = render(dl);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) ASSERT_FALSE(inked(img, x, y));
  // resourceImage gives a null image for a name that climbs with "..".
  EXPECT_TRUE(resourceImage("../peep.png").isNull());
}
