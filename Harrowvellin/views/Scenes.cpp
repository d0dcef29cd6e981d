/*
 * Draws the welcome window's four illustrations into a 520 x 330 point DisplayList. Each scene is
 * a pure function of the clock t, made to loop by taking t modulo its period: 1.8 s for the coach
 * pulse, 8 s for the day, 5 s for privacy and 8 s for the answer. draw picks a scene by page, then
 * may overlay the swaying mascot. The only shared state is the mascot's availability flag,
 * computed once per process.
 */
#include "Harrowvellin/views/Scenes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "Harrowvellin/views/Painter.hpp"
#include "Harrowvellin/views/Site.hpp"

namespace hvl::Scenes {
namespace {

using namespace hvl::draw;
constexpr double pi = std::numbers::pi;

const Color white = kWhite;

void roundRect(DisplayList& dl, double x, double y, double w, double h, double r, Paint p) {
  dl.rect(Rect{x, y, w, h}, r, std::move(p));
}

Stroke roundStroke(Color c, double w) { return stroke(c, w, Cap::Round, Join::Round); }

}  // namespace

double backEaseOut(double z) {
  const double c = std::clamp(z, 0.0, 1.0) - 1;
  return 1 + 2.70158 * c * c * c + 1.70158 * c * c;
}

bool peepAvailable() {
  // The function-local static is initialised once, so the image is loaded only on the first call
  // and the result is never re-checked.
  static const bool available = !resourceImage(peepResource).isNull();
  return available;
}

void coach(DisplayList& dl, double t) {
  SiteFont::registered();
  roundRect(dl, 60, 16, 400, 30, 8, fill(Site::line));
  roundRect(dl, 330, 27, 18, 8, 3, fill(Site::grey.at(0.35)));
  roundRect(dl, 356, 27, 18, 8, 3, fill(Site::grey.at(0.35)));
  roundRect(dl, 396, 27, 36, 8, 3, fill(Site::grey.at(0.35)));
  // phi ramps from 0 to 1 every 1.8 s. The ring grows from radius 14 to 30 while its opacity falls
  // from 0.9 to 0, so each pulse fades as it spreads.
  const double phi = std::fmod(t, 1.8) / 1.8;
  dl.circle({300, 31}, 14 + 16 * phi, outline(stroke(Site::accent.at((1 - phi) * 0.9), 2)));
  dl.ellipse({284, 15, 32, 32}, fill(Site::accent));
  // The brand mark's three bars, scaled by 8/9, in white.
  roundRect(dl, 296.89, 23.89, 10.22, 3.56, 1.78, fill(white));
  roundRect(dl, 292.89, 29.22, 14.22, 3.56, 1.78, fill(white));
  roundRect(dl, 292.89, 34.56, 10.22, 3.56, 1.78, fill(white));
  // Bobs the arrow up and down by up to 3 points.
  const double b = 3 * std::sin(4 * t);
  dl.line({300, 78 + b}, {300, 56 + b}, roundStroke(Site::accent, 3));
  dl.polyline({{292, 64 + b}, {300, 56 + b}, {308, 64 + b}}, roundStroke(Site::accent, 3));
  roundRect(dl, 60, 150, 200, 140, 12, fill(Site::ink));
  roundRect(dl, 68, 158, 184, 124, 7, fill(Color{0.99, 0.98, 0.95, 1}));
  dl.text("MacBook Air, 16 GB", SiteFont::light(7.5), Site::grey, {78, 170});
  dl.text("Upgrade to 24 GB.", SiteFont::semibold(15), Site::ink, {78, 190});
  static constexpr std::array<double, 14> values = {0.1, 0.55, 0.42, 0.32, 0.55, 0.1, 0,
                                                    0.3, 0.6,  0.6,  0.42, 0.42, 0.1, 0.3};
  for (int i = 0; i < 14; ++i) {
    const double x = 78 + 11.2 * i;
    roundRect(dl, x, 216, 8.4, 48, 2.5, fill(Color{0.95, 0.93, 0.89, 1}));
    double v = values[static_cast<std::size_t>(i)];
    // Only the last bar moves: the sine term lies in 0 to 1, so it adds between 0 and 0.15 to the
    // bar's value.
    if (i == 13) v += 0.15 * (0.5 + 0.5 * std::sin(0.7 * 13 + 1.4 * t));
    const double h = 40 * v;
    // A zero value gives no filled bar; only the track is drawn.
    if (h > 0) roundRect(dl, x, 264 - h, 8.4, h, 2.5, fill(Site::accent));
  }
  dl.text("Day 1", SiteFont::light(7), Site::grey, {78, 273});
  dl.text("Day 14", SiteFont::light(7), Site::grey, {234, 273}, HAlign::Trailing);
  roundRect(dl, 40, 290, 240, 10, 5, fillAndStroke(Site::line, stroke(Site::ink, 2.5)));
}

void day(DisplayList& dl, double t) {
  // Over each 8 s cycle theta runs from pi to 0, so the sun crosses from left to right. e =
  // sin(phi * pi) is 0 at both ends of the cycle and 1 at its middle, and it scales the rays and
  // bar heights.
  const double phi = std::fmod(t, 8) / 8;
  Stroke dashed = stroke(Site::grey.at(0.4), 2);
  dashed.dash = {3, 7};
  dl.arc({190, 190}, 130, pi, 2 * pi, dashed);
  const double e = std::sin(phi * pi);
  const double theta = (1 - phi) * pi;
  const Point sun{190 + 130 * std::cos(theta), 190 - 130 * std::sin(theta)};
  // For the last 15% of the cycle the sun takes the paler colour.
  const Color sunColour = phi < 0.85 ? Color{0.98, 0.74, 0.27, 1} : Color{0.83, 0.86, 0.95, 1};
  // The rays are left out while the sun is near the horizon (e at or below 0.05).
  if (e > 0.05) {
    for (int k = 0; k < 8; ++k) {
      const double a = k * pi / 4 + t;
      dl.line({sun.x + 24 * std::cos(a), sun.y + 24 * std::sin(a)},
              {sun.x + 31 * std::cos(a), sun.y + 31 * std::sin(a)}, stroke(sunColour.at(0.8), 3, Cap::Round));
    }
  }
  dl.circle(sun, 18, fill(sunColour));
  roundRect(dl, 30, 282, 300, 4, 2, fill(Site::ink));
  for (int i = 0; i < 14; ++i) {
    const double w = 0.5 + 0.5 * std::sin(0.55 * i + 1.2 * t);
    // The height ranges from about 19.9 (w = 0, e = 0: 0.25 * 52 * 0.45 + 14) to 66 (w = 1, e =
    // 1). Only bars taller than 58 get the accent colour, which mostly happens near midday.
    const double h = (0.25 + 0.75 * w) * 52 * (0.45 + 0.55 * e) + 14;
    roundRect(dl, 40 + 21 * i, 282 - h, 14, h, 4, fill(h > 58 ? Site::accent : Site::ink.at(0.85)));
  }
  dl.ellipse({170, 110, 40, 40}, fillAndStroke(white, stroke(Site::ink, 3)));
  // The clock hand turns at 2 rad/s about the dial centre (190, 130), with length 13.
  dl.line({190, 130}, {190 + 13 * std::sin(2 * t), 130 - 13 * std::cos(2 * t)}, stroke(Site::accent, 3, Cap::Round));
}

void privacy(DisplayList& dl, double t) {
  // The 0.4 offset holds every slash back a little at the start of each 5 s cycle.
  const double u = std::fmod(t, 5) - 0.4;
  static constexpr std::array<double, 3> centres = {80, 185, 290};
  for (int k = 0; k < 3; ++k) {
    const double x = centres[static_cast<std::size_t>(k)];
    dl.ellipse({x - 44, 96, 88, 88}, fillAndStroke(white, stroke(Site::line, 2)));
    if (k == 0) {
      static constexpr std::array<std::array<double, 2>, 4> offsets = {{{-16, -16}, {3, -16}, {-16, 3}, {3, 3}}};
      for (std::size_t i = 0; i < offsets.size(); ++i)
        roundRect(dl, x + offsets[i][0], 140 + offsets[i][1], 13, 13, 4,
                  fill(i == 3 ? Site::accent : Site::ink.at(0.85)));
    } else if (k == 1) {
      roundRect(dl, x - 22, 124, 44, 30, 5, outline(stroke(Site::ink, 3)));
      roundRect(dl, x - 10, 158, 20, 4, 2, fill(Site::ink));
    } else {
      for (double r : {10.0, 19.0, 28.0})
        dl.arc({x, 154}, r, 5 * pi / 4, 7 * pi / 4, stroke(Site::ink, 3, Cap::Round));
      dl.ellipse({x - 3, 151, 6, 6}, fill(Site::ink));
    }
    // The factor 2 makes each slash take 0.5 s, and each one starts 0.55 s after the previous. For
    // k = 1, z is 0 until u = 0.55 and reaches 1 at u = 1.05.
    const double z = std::clamp(2 * (u - 0.55 * k), 0.0, 1.0);
    const double p = backEaseOut(z);
    // The threshold hides a slash before its pop starts. The wide white stroke under the narrower
    // coloured one gives the slash an outline.
    if (p > 0.02) {
      const Point a{x - 34, 106}, b{x - 34 + 68 * p, 106 + 68 * p};
      dl.line(a, b, stroke(white, 9, Cap::Round));
      dl.line(a, b, stroke(Color{0.77, 0.22, 0.17, 1}, 5, Cap::Round));
    }
  }
}

void answer(DisplayList& dl, double t) {
  SiteFont::registered();
  const double c = std::fmod(t, 8);
  // One cell fills every 0.2 s: at c = 1.0, five are filled. By c = 2.8 all 14 are filled, and
  // they stay filled for the rest of the 8 s cycle.
  const double filled = std::floor(c / 0.2);
  const int n = filled >= 14 ? 14 : filled <= 0 ? 0 : static_cast<int>(filled);
  roundRect(dl, 24, 70, 236, 118, 12, fill(white));
  roundRect(dl, 24, 70, 236, 24, 12, fill(Site::ink));
  dl.text("14 days", SiteFont::semibold(12), white, {142, 82}, HAlign::Centre);
  for (int k = 0; k < 14; ++k) {
    Rect cell{34.0 + 31 * (k % 7), 104.0 + 38 * (k / 7), 26, 26};
    if (k < n) {
      if (k == n - 1) {
        // The newest cell pops from scale 0.6 to 1 over its 0.2 s. The inset is (1 - s) * 13
        // because 13 is half the 26-point cell, which keeps the cell centred.
        const double s = 0.6 + 0.4 * backEaseOut((c - 0.2 * (n - 1)) / 0.2);
        cell = cell.insetBy((1 - s) * 13);
      }
      dl.rect(cell, 7, fill(Site::accent.at(0.35 + 0.65 * (k + 1) / 14.0)));
    } else {
      dl.rect(cell, 7, fill(Site::line.at(0.8)));
    }
  }
  // The result card pops in at c = 3 and takes 0.55 s.
  const double e = backEaseOut((c - 3) / 0.55);
  if (e > 1e-9) {  // e(0) comes out a rounding error above 0
    const double w = 110 * e, h = 96 * e;
    const double x = 317 - w / 2, y = 129 - h / 2;
    roundRect(dl, x + 3, y + 5, w, h, 14, fill(Site::ink.at(0.12)));
    roundRect(dl, x, y, w, h, 14, fillAndStroke(white, stroke(Site::ink, 2)));
    // The text waits until the card is nearly full size, so it never sits on a tiny card.
    if (e > 0.8) {
      dl.text("Example", SiteFont::light(9.5), Site::grey, {317, 101}, HAlign::Centre);
      dl.text("24 GB", SiteFont::semibold(30), Site::accent, {317, 127}, HAlign::Centre);
      dl.text("is the right size", SiteFont::light(10.5), Site::grey, {317, 153}, HAlign::Centre);
    }
  }
}

DisplayList draw(int page, double t, bool reduceMotion, bool withPeep) {
  DisplayList dl(520, 330);
  switch (page) {
    case 0: coach(dl, t); break;
    case 1: day(dl, t); break;
    case 2: privacy(dl, t); break;
    default: answer(dl, t); break;
  }
  if (!withPeep) return dl;
  // The mascot's width is its 286-point height times 249/680, about 104.7 points.
  const double W = 286.0 * 249.0 / 680.0;
  const double X = page == 0 ? 304 : page == 1 ? 374 : page == 2 ? 364 : 404;
  dl.ellipse({X, 317, W - 8, 12}, fill(Site::ink.at(0.07)));
  // With reduced motion, s is 0: no rotation and a vertical scale of exactly 1.
  const double s = reduceMotion ? 0 : std::sin(2 * pi * t / 3.4);
  // Wrapping the transforms in save and restore keeps them off anything drawn later into the list.
  dl.save();
  // The origin is set at the bottom centre of the shadow, so the rotation pivots at the mascot's
  // feet. The image is drawn upward from y = -286.
  dl.translate(X + (W - 8) / 2, 324);
  dl.rotate(1.1 * s);
  // Pages 1 and 3, and any other index, mirror the mascot horizontally.
  dl.scale(page == 0 || page == 2 ? 1 : -1, 1 + 0.008 * s);
  dl.image(peepResource, {-W / 2, -286, W, 286});
  dl.restore();
  return dl;
}

// Uses the cached availability flag, so a missing image simply drops the mascot.
DisplayList draw(int page, double t, bool reduceMotion) { return draw(page, t, reduceMotion, peepAvailable()); }

}  // namespace hvl::Scenes
