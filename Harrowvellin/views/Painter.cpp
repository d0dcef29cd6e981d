/*
 * Turns display lists of drawing ops into QPainter calls, either onto a given painter or into a
 * new image. Text is always laid out against a 1×1 image set to 72 dots per inch, and fonts are
 * sized for it by toQFont, so textBox() measures a run with the same layout paintText() later
 * draws. ImageOp pictures are loaded by bare name from the folder given to setImageFolder and kept
 * in a process-wide cache, which that call empties. paint() visits the ops in list order and
 * counts its own saves, so extra restores are ignored and unmatched saves are undone at the end.
 */
#include "Harrowvellin/views/Painter.hpp"

#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Harrowvellin/views/Site.hpp"

namespace hvl::draw {
namespace {

// 72 dots per inch: one point is one logical pixel.
constexpr int kDotsPerMeter72 = 2835;

// Empty until setImageFolder is called; while empty, resourceImage loads nothing.
QString gFolder;
// Failed loads are cached as null images too, so a missing picture is not looked up again until
// setImageFolder clears the cache.
QHash<QString, QImage>& imageCache() {
  static QHash<QString, QImage> cache;
  return cache;
}

QPointF qp(Point p) { return QPointF(p.x, p.y); }
QRectF qr(Rect r) { return QRectF(r.x, r.y, r.w, r.h); }

// Dash lengths arrive in points but Qt measures them in pen widths: width 2 with dashes {6, 2}
// becomes {3, 1}. An odd-length pattern repeats its last entry, so {4} at width 1 becomes {4, 4}.
// Dashes are dropped on a zero-width stroke, which would otherwise divide by zero.
QPen toPen(const Stroke& s) {
  QPen pen(toQColor(s.color));
  pen.setWidthF(s.width);
  pen.setCapStyle(s.cap == Cap::Round ? Qt::RoundCap : s.cap == Cap::Square ? Qt::SquareCap : Qt::FlatCap);
  pen.setJoinStyle(s.join == Join::Round ? Qt::RoundJoin
                   : s.join == Join::Bevel ? Qt::BevelJoin
                                           : Qt::MiterJoin);
  pen.setMiterLimit(s.miterLimit);
  if (!s.dash.empty() && s.width > 0) {
    QList<qreal> pattern;
    for (double d : s.dash) pattern.append(d / s.width);  // Qt counts dashes in pen widths
    if (pattern.size() % 2 == 1) pattern.append(pattern.back());
    pen.setDashPattern(pattern);
    pen.setDashOffset(s.dashPhase / s.width);
  }
  return pen;
}

// Fill comes first so the stroke lies over it; a stroke whose width is zero or less is skipped.
void paintPath(QPainter& p, const QPainterPath& path, const Paint& paint) {
  if (paint.fill) p.fillPath(path, toQColor(*paint.fill));
  if (paint.stroke && paint.stroke->width > 0) p.strokePath(path, toPen(*paint.stroke));
}

// The radius is held to half the shorter side: a 40×20 rect asked for radius 15 gets 10. A zero or
// negative radius gives a plain rectangle.
QPainterPath roundedRect(Rect r, double radius) {
  QPainterPath path;
  const double rad = std::clamp(radius, 0.0, std::max(0.0, std::min(r.w, r.h) / 2));
  if (rad > 0) path.addRoundedRect(qr(r), rad, rad);
  else path.addRect(qr(r));
  return path;
}

double degrees(double rad) { return rad * 180.0 / std::numbers::pi; }

QPainterPath buildPath(const PathOp& op) {
  QPainterPath path;
  path.setFillRule(op.rule == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
  // Setting the fill rule already gives the path a first point at (0, 0), so its element count
  // cannot tell whether an arc starts the path: an arc that does must not be joined to (0, 0).
  bool started = false;
  for (const auto& el : op.elements) {
    const bool first = !started;
    started = true;
    if (auto* m = std::get_if<PathMove>(&el)) path.moveTo(qp(m->p));
    else if (auto* l = std::get_if<PathLine>(&el)) path.lineTo(qp(l->p));
    else if (auto* c = std::get_if<PathCubic>(&el)) path.cubicTo(qp(c->c1), qp(c->c2), qp(c->p));
    else if (auto* a = std::get_if<PathArc>(&el)) {
      // Our angles grow clockwise on screen; Qt's grow counter-clockwise.
      const double twoPi = 2 * std::numbers::pi;
      // A sweep that comes out negative is wrapped into one turn: clockwise from 0 to −π/2 gives
      // −π/2, and fmod(−π/2, 2π) + 2π = 3π/2, the long way round.
      double sweep = a->clockwise ? a->end - a->start : a->start - a->end;
      if (sweep < 0) sweep = std::fmod(sweep, twoPi) + twoPi;
      const QRectF box(a->centre.x - a->radius, a->centre.y - a->radius, 2 * a->radius, 2 * a->radius);
      // Both angles are negated into Qt degrees because Qt's y axis points down while its angles
      // count counter-clockwise, so a clockwise sweep becomes a negative Qt sweep.
      const double startQt = -degrees(a->start);
      const double sweepQt = a->clockwise ? -degrees(sweep) : degrees(sweep);
      // arcTo joins the current point to the arc's start with a line, so an arc that opens the
      // path first moves there rather than drawing from (0, 0).
      if (first) path.arcMoveTo(box, startQt);
      path.arcTo(box, startQt, sweepQt);
    } else if (std::holds_alternative<PathClose>(el)) {
      path.closeSubpath();
    }
  }
  return path;
}

// A laid-out text run; the layout's lines start at (0, 0).
struct LaidOut {
  // Kept with the measured sizes so paintText can draw the very glyph runs that were measured.
  QTextLayout layout;
  double width = 0, height = 0, ascent = 0;
};

// Joins all spans into one string with a format range per span, then lays out its lines top to
// bottom and fills in the box width, height and first-line ascent.
void layOut(LaidOut& lo, const TextOp& t, const QPaintDevice* device) {
  QString all;
  QList<QTextLayout::FormatRange> formats;
  for (const auto& sp : t.spans) {
    const QString piece = QString::fromUtf8(sp.text.data(), static_cast<qsizetype>(sp.text.size()));
    QTextLayout::FormatRange fr;
    fr.start = static_cast<int>(all.size());
    fr.length = static_cast<int>(piece.size());
    fr.format.setFont(toQFont(sp.font, device));
    fr.format.setForeground(toQColor(sp.color));
    if (sp.font.underline) fr.format.setFontUnderline(true);
    formats.append(fr);
    all += piece;
  }
  // Line breaks of the text itself count as line separators.
  all.replace(QLatin1Char('\n'), QChar::LineSeparator);
  lo.layout.setText(all);
  // The first span's font becomes the layout's default; with no spans the layout keeps Qt's own
  // default.
  if (!t.spans.empty()) lo.layout.setFont(toQFont(t.spans.front().font, device));
  lo.layout.setFormats(formats);
  lo.layout.setCacheEnabled(true);

  // Returns the widest line's natural width; the spacing goes only between lines, so two 16-high
  // lines with spacing 4 give height 36.
  const auto run = [&](double lineWidth, bool wrap, Qt::Alignment align) {
    QTextOption opt;
    opt.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    opt.setAlignment(align);
    lo.layout.setTextOption(opt);
    double y = 0, widest = 0;
    bool first = true;
    lo.layout.beginLayout();
    for (;;) {
      QTextLine line = lo.layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(lineWidth);
      if (!first) y += t.lineSpacing;
      line.setPosition(QPointF(0, y));
      if (first) lo.ascent = line.ascent();
      first = false;
      y += line.height();
      widest = std::max(widest, line.naturalTextWidth());
    }
    lo.layout.endLayout();
    lo.height = y;
    return widest;
  };
  const Qt::Alignment align = t.halign == HAlign::Centre     ? Qt::AlignHCenter
                              : t.halign == HAlign::Trailing ? Qt::AlignRight
                                                             : Qt::AlignLeft;
  // A wrapping run always takes its full wrap width, at least 1, whatever its lines measure.
  if (t.wrapWidth) {
    lo.width = std::max(1.0, *t.wrapWidth);
    run(lo.width, true, align);
  } else {
    // Measure the widest line first, then align every line within it.
    lo.width = run(1e6, false, Qt::AlignLeft);
    if (lo.layout.lineCount() > 1 && align != Qt::AlignLeft) run(std::max(1.0, lo.width), false, align);
  }
}

// The top-left corner of a laid-out run for its anchor.
QPointF origin(const LaidOut& lo, const TextOp& t) {
  double x = t.anchor.x, y = t.anchor.y;
  if (t.halign == HAlign::Centre) x -= lo.width / 2;
  else if (t.halign == HAlign::Trailing) x -= lo.width;
  switch (t.valign) {
    case VAlign::Top: break;
    case VAlign::Centre: y -= lo.height / 2; break;
    case VAlign::Bottom: y -= lo.height; break;
    case VAlign::Baseline: y -= lo.ascent; break;
  }
  return QPointF(x, y);
}

// 2835 dots per metre is about 72 dots per inch, so one point is one pixel here; made once, on
// first use.
QImage& measuringDevice() {
  static QImage img = [] {
    QImage i(1, 1, QImage::Format_ARGB32_Premultiplied);
    i.setDotsPerMeterX(kDotsPerMeter72);
    i.setDotsPerMeterY(kDotsPerMeter72);
    return i;
  }();
  return img;
}

// The backing fills the run's full height and widens it by the margin on the left and right only.
void paintText(QPainter& p, const TextOp& t) {
  // Laid out exactly as textBox() measures it (one point = one pixel), then drawn glyph run by
  // glyph run, so measuring and drawing agree on every device.
  LaidOut lo;
  layOut(lo, t, &measuringDevice());
  const QPointF at = origin(lo, t);
  if (t.backing) {
    p.fillRect(QRectF(at.x() - t.backingMargin, at.y(), lo.width + 2 * t.backingMargin, lo.height),
               toQColor(*t.backing));
  }
  int start = 0;
  for (const auto& sp : t.spans) {
    // Spans are converted again to count them in the same UTF-16 units as the format ranges set in
    // layOut.
    const int length = static_cast<int>(QString::fromUtf8(sp.text.data(), static_cast<qsizetype>(sp.text.size())).size());
    if (length > 0) {
      p.setPen(toQColor(sp.color));
      for (const QGlyphRun& run : lo.layout.glyphRuns(start, length)) p.drawGlyphRun(at, run);
    }
    start += length;
  }
}

}  // namespace

// Clearing the cache makes every name resolve again in the new folder.
void setImageFolder(const std::string& folder) {
  gFolder = QString::fromStdString(folder);
  imageCache().clear();
}

// Names containing '/' and empty names are never loaded but still cached, as null images.
QImage resourceImage(const std::string& name) {
  const QString key = QString::fromStdString(name);
  auto& cache = imageCache();
  auto it = cache.find(key);
  if (it != cache.end()) return *it;
  QImage img;
  if (!gFolder.isEmpty() && !name.empty() && name.find('/') == std::string::npos) img.load(gFolder + "/" + key);
  cache.insert(key, img);
  return img;
}

// Components outside 0..1 are clamped, not rejected.
QColor toQColor(const Color& c) {
  QColor q;
  q.setRgbF(static_cast<float>(std::clamp(c.r, 0.0, 1.0)), static_cast<float>(std::clamp(c.g, 0.0, 1.0)),
            static_cast<float>(std::clamp(c.b, 0.0, 1.0)), static_cast<float>(std::clamp(c.a, 0.0, 1.0)));
  return q;
}

QFont toQFont(const Font& f, const QPaintDevice* device) {
  // No family: the system font, which is the bundle's sans serif when there is one, otherwise the
  // platform's general font (a bare QFont may resolve to a serif face).
  const std::string& family = f.family.empty() ? SiteFont::systemFamily() : f.family;
  QFont q = family.empty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
                           : QFont(QString::fromStdString(family));
  const QPaintDevice* on = device ? device : &measuringDevice();
  const int dpi = on->logicalDpiY();
  // The size is scaled against the device's resolution: size 13 is 13 pt at 72 dpi but 6.5 pt at
  // 144 dpi, which still covers 13 pixels there. Sizes never go below 0.5.
  q.setPointSizeF(std::max(0.5, f.size * 72.0 / (dpi > 0 ? dpi : 72)));
  // Weights are clamped to Qt's 100–900 scale before the cast.
  q.setWeight(static_cast<QFont::Weight>(std::clamp(f.weight, 100, 900)));
  q.setItalic(f.italic);
  q.setUnderline(f.underline);
  if (f.tracking != 0) q.setLetterSpacing(QFont::AbsoluteSpacing, f.tracking);
  q.setHintingPreference(QFont::PreferNoHinting);
  // Resolved for the device: a font for no device is sized at the screen's resolution, which
  // would make a point more than a pixel wherever the screen is not at 72 dots per inch.
  return QFont(q, on);
}

// Lays out on the measuring image like paintText does, so the box matches the drawing.
Rect textBox(const TextOp& t) {
  LaidOut lo;
  layOut(lo, t, &measuringDevice());
  const QPointF at = origin(lo, t);
  return Rect{at.x(), at.y(), lo.width, lo.height};
}

QSizeF measureText(const TextOp& t) {
  const Rect r = textBox(t);
  return QSizeF(r.w, r.h);
}

// Every op draws under the transform, opacity and clip left by the ops before it.
void paint(QPainter& p, const DisplayList& list) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  int depth = 0;
  for (const auto& op : list.ops()) {
    std::visit(
        [&](const auto& o) {
          using T = std::decay_t<decltype(o)>;
          if constexpr (std::is_same_v<T, RectOp>) {
            paintPath(p, roundedRect(o.rect, o.radius), o.paint);
          } else if constexpr (std::is_same_v<T, EllipseOp>) {
            QPainterPath path;
            path.addEllipse(qr(o.rect));
            paintPath(p, path, o.paint);
          } else if constexpr (std::is_same_v<T, LineOp>) {
            // A line of width zero or less draws nothing.
            if (o.stroke.width <= 0) return;
            p.setPen(toPen(o.stroke));
            p.setBrush(Qt::NoBrush);
            p.drawLine(qp(o.from), qp(o.to));
          } else if constexpr (std::is_same_v<T, PathOp>) {
            paintPath(p, buildPath(o), o.paint);
          } else if constexpr (std::is_same_v<T, TextOp>) {
            paintText(p, o);
          } else if constexpr (std::is_same_v<T, ImageOp>) {
            // The picture is scaled into the op's rect; missing pictures are skipped.
            const QImage img = resourceImage(o.resource);
            if (!img.isNull()) p.drawImage(qr(o.rect), img);
          } else if constexpr (std::is_same_v<T, SaveOp>) {
            p.save();
            ++depth;
          } else if constexpr (std::is_same_v<T, RestoreOp>) {
            // A restore with no matching SaveOp is ignored, so the list can never pop the save
            // made on entry.
            if (depth > 0) {
              p.restore();
              --depth;
            }
          } else if constexpr (std::is_same_v<T, TranslateOp>) {
            p.translate(o.dx, o.dy);
          } else if constexpr (std::is_same_v<T, RotateOp>) {
            p.rotate(o.degrees);
          } else if constexpr (std::is_same_v<T, ScaleOp>) {
            p.scale(o.sx, o.sy);
          } else if constexpr (std::is_same_v<T, OpacityOp>) {
            // Opacity multiplies: two 0.5 ops in a row give 0.25, until a RestoreOp brings back
            // the earlier value.
            p.setOpacity(p.opacity() * std::clamp(o.factor, 0.0, 1.0));
          } else if constexpr (std::is_same_v<T, ClipRectOp>) {
            // The clip only shrinks, intersecting any clip already set.
            p.setClipPath(roundedRect(o.rect, o.radius), Qt::IntersectClip);
          }
        },
        op);
  }
  while (depth-- > 0) p.restore();
  p.restore();
}

// A scale of zero or less counts as 1. The size is rounded up and at least one pixel: 100.2 × 50
// at scale 2 gives 201 × 100.
QImage render(const DisplayList& list, double pixelScale, std::optional<Color> background) {
  const double s = pixelScale > 0 ? pixelScale : 1.0;
  const int w = std::max(1, static_cast<int>(std::ceil(list.width() * s)));
  const int h = std::max(1, static_cast<int>(std::ceil(list.height() * s)));
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  // The image is marked 72 dpi like the measuring device, so text drawn into it is sized the same
  // way it was measured.
  img.setDotsPerMeterX(kDotsPerMeter72);
  img.setDotsPerMeterY(kDotsPerMeter72);
  img.fill(background ? toQColor(*background) : QColor(Qt::transparent));
  {
    // The painter lives in its own block so it has finished with the image before the image is
    // returned.
    QPainter p(&img);
    p.scale(s, s);
    paint(p, list);
  }
  return img;
}

}  // namespace hvl::draw
