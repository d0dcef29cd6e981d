/*
 * Lays out the welcome window as one display list per frame and drives that list from a Qt widget.
 * `layout` takes a `Frame` and draws, in order: the background, then the illustration and text
 * block (which fade and slide during a page change), then the page dots, the link and the button.
 * It returns the rectangles of the link and the button. `Widget` builds each `Frame` from the
 * `Binding` callbacks and notices page changes in `paintEvent`, which starts the transition. It
 * hit-tests clicks against a freshly computed layout, so the controls it reacts to are the ones
 * drawn. `collectsSheet` builds the content of the "What it collects" dialog and reports where its
 * OK button is.
 */
#include "Harrowvellin/views/WelcomeView.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Harrowvellin/views/Painter.hpp"
#include "Harrowvellin/views/Scenes.hpp"
#include "Harrowvellin/views/Site.hpp"

namespace hvl::WelcomeView {

using namespace hvl::draw;

const Page pages[4] = {
    {"Meet your ", "memory coach", "Look for this icon, top right."},
    {"Just work ", "as usual", "A small reading every 30 minutes."},
    {"Private ", "by design", "No app names, no screenshots. Only a daily check for updates."},
    {"Your answer ", "in 14 days", "A first guess is already here."},
};

// Fifty halvings narrow `s` to within 2^-50. Worked example: x = 0.5 gives s ≈ 0.505 and y ≈ 1.09,
// so the motion overshoots its end midway.
double curve(double x) {
  // Cubic Bézier from (0,0) to (1,1) with control points (0.34, 1.56) and (0.64, 1.0): solve
  // x(s) = x for s by bisection (x(s) is increasing), then give y(s).
  x = std::clamp(x, 0.0, 1.0);
  const auto bez = [](double a, double b, double s) {
    const double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
  };
  double lo = 0, hi = 1;
  for (int i = 0; i < 50; ++i) {
    const double mid = (lo + hi) / 2;
    if (bez(0.34, 0.64, mid) < x) lo = mid;
    else hi = mid;
  }
  return bez(1.56, 1.0, (lo + hi) / 2);
}

// Example: page 2 with motion reduced gives 4.5 whatever `now` is. The page is clamped, so
// out-of-range pages never index past `stillTimes`.
double clock(int page, double now, double welcomeStart, bool reduceMotion) {
  if (reduceMotion) return stillTimes[std::clamp(page, 0, 3)];
  return std::max(0.0, now - welcomeStart);
}

std::vector<std::string> progressLines(const std::optional<std::vector<std::string>>& lines) {
  // An absent or empty list still yields one placeholder line, so the last page always has an
  // early look to show.
  if (!lines || lines->empty()) return {"The first reading is on its way."};
  return *lines;
}

namespace {

// These four heights add up to 536, which is the whole content height the widget is sized to.
constexpr double kIllustrationHeight = 330;
constexpr double kTextBlockHeight = 150;
constexpr double kRowHeight = 34;  // the button: 15-point label padded 8 above and below
constexpr double kBottomPadding = 22;

// Centres the text on the anchor's x, with the anchor at the top of the text.
TextOp textRun(std::vector<Span> spans, Point anchor) {
  TextOp t;
  t.spans = std::move(spans);
  t.anchor = anchor;
  t.halign = HAlign::Centre;
  t.valign = VAlign::Top;
  return t;
}

}  // namespace

Layout layout(const Frame& f) {
  const int page = std::clamp(f.page, 0, 3);
  const double height = kIllustrationHeight + kTextBlockHeight + kRowHeight + kBottomPadding;
  Layout out;
  out.list.setSize(width, height);
  DisplayList& dl = out.list;
  dl.rect({0, 0, width, height}, 0, fill(Site::bg));

  // The page transition: a fade combined with a horizontal offset of 24 points.
  const bool moving = !f.reduceMotion && f.transition < 1;
  // Once settled, or with motion reduced, `p` and `eased` are both 1, so nothing fades or shifts.
  // Opacity follows `p` linearly while the offset follows the curve: at p = 0.5 the opacity is 0.5
  // and the offset is about −2 points, past the final place.
  const double p = moving ? std::clamp(f.transition, 0.0, 1.0) : 1.0;
  const double eased = moving ? curve(p) : 1.0;
  // The matching restore after the text block keeps the fade and offset off the bottom row, so the
  // controls never move.
  dl.save();
  if (moving) {
    dl.opacity(std::clamp(p, 0.0, 1.0));
    dl.translate(24 * (1 - eased), 0);
  }
  // 1. The illustration.
  dl.save();
  // The clip keeps the scene inside its 330-point band, above the text.
  dl.clip({0, 0, width, kIllustrationHeight});
  dl.append(Scenes::draw(page, f.t, f.reduceMotion, f.withPeep));
  dl.restore();

  // 2. The text block, 8 points apart, padded 8 on top and 28 left and right.
  SiteFont::registered();
  // 520 − 56 leaves 464 points for wrapping.
  const double textWidth = width - 56;
  double y = kIllustrationHeight + 8;
  Font head = SiteFont::garamond(38);
  head.tracking = -0.4;
  Font tail = SiteFont::garamondItalic(38);
  tail.tracking = -0.4;
  TextOp headline = textRun({{pages[page].headline, head, Site::ink}, {pages[page].tail, tail, Site::ink}},
                            {width / 2, y});
  headline.wrapWidth = textWidth;
  // The measured height of the wrapped text decides where the next item starts.
  const Rect hb = textBox(headline);
  dl.add(headline);
  y += hb.h + 8;
  TextOp subtitle = textRun({{pages[page].subtitle, SiteFont::light(16), Site::grey}}, {width / 2, y});
  subtitle.wrapWidth = textWidth;
  const Rect sb = textBox(subtitle);
  dl.add(subtitle);
  y += sb.h + 8;
  if (page == 3) {
    y += 2;
    for (const auto& line : progressLines(f.provisionalLines)) {
      TextOp t = textRun({{line, SiteFont::light(12.5), Site::grey}}, {width / 2, y});
      t.wrapWidth = textWidth;
      const Rect lb = textBox(t);
      // Stops at the first line that would pass y = 480. That line and every line after it are
      // dropped, so the early look never reaches the bottom row.
      if (lb.maxY() > kIllustrationHeight + kTextBlockHeight) break;  // the block is 150 points high
      dl.add(t);
      y += lb.h + 2;
    }
  }
  dl.restore();

  // 3. The bottom row: dots centred; the link at the left, the button at the right.
  const double rowTop = kIllustrationHeight + kTextBlockHeight;
  const double rowMid = rowTop + kRowHeight / 2;
  std::array<double, 4> dotWidths{8, 8, 8, 8};
  // The current page's dot widens from 8 to 22 while the previous page's dot narrows from 22 to 8.
  // While `dotShare` is below 1 the two widths sum to 30, so the centred row keeps its total
  // width. Example: a share of 0.5 gives 15 and 15.
  const double dotShare = f.reduceMotion || f.previousPage < 0 || f.previousPage == page ? 1.0 : curve(p);
  dotWidths[static_cast<std::size_t>(page)] = 8 + 14 * dotShare;
  // The range check keeps the previous page usable as an index.
  if (dotShare < 1 && f.previousPage >= 0 && f.previousPage <= 3)
    dotWidths[static_cast<std::size_t>(f.previousPage)] = 22 - 14 * dotShare;
  double total = 3 * 7;
  for (double w : dotWidths) total += w;
  // Settled, the row is 4·8 + 14 + 3·7 = 67 wide, so it starts at 260 − 33.5 = 226.5.
  double x = width / 2 - total / 2;
  for (int i = 0; i < 4; ++i) {
    const double w = dotWidths[static_cast<std::size_t>(i)];
    dl.rect({x, rowMid - 4, w, 8}, 4, fill(i == page ? Site::accent : Site::line));
    x += w + 7;
  }
  // The label is 1-based, for example "Step 1 of 4".
  out.dotsLabel = "Step " + std::to_string(page + 1) + " of 4";

  Font linkFont = SiteFont::light(12);
  linkFont.underline = true;
  TextOp link;
  link.spans.push_back({"What it collects", linkFont, Site::grey});
  link.anchor = {26, rowMid};
  // The link's measured box becomes the click target that `Widget` tests.
  out.link = textBox(link);
  dl.add(link);

  out.buttonTitle = page == 3 ? "Done" : "Next";
  TextOp label;
  label.spans.push_back({out.buttonTitle, SiteFont::semibold(15), Site::ink});
  label.halign = HAlign::Centre;
  const Rect lb = textBox(label);
  // The button is at least 70 wide, otherwise the label plus 14 on each side. It is the label plus
  // 8 above and below in height, sits 26 points from the right edge and is centred on the row.
  const double bw = std::max(70.0, lb.w + 28);
  const double bh = lb.h + 16;
  out.button = Rect{width - 26 - bw, rowMid - bh / 2, bw, bh};
  dl.rect(out.button, 10, fillAndStroke(Site::cta, stroke(Site::ink, 2)));
  label.anchor = {out.button.midX(), out.button.midY()};
  dl.add(label);
  return out;
}

// The content is laid out first, because the sheet's height is known only once the OK button is
// placed. The background is then drawn under it at the final size. `okButton` is optional output.
DisplayList collectsSheet(const std::string& host, Rect* okButton) {
  SiteFont::registered();
  constexpr double w = 400, pad = 22, inner = w - 2 * pad;
  DisplayList dl;  // the content; the sheet is its background and then the content
  double y = pad;
  // Each paragraph wraps to 356 points and moves `y` down by its height plus 10.
  const auto para = [&](const std::string& text, Font font, Color colour) {
    TextOp t;
    t.spans.push_back({text, std::move(font), colour});
    t.anchor = {pad, y};
    t.valign = VAlign::Top;
    t.wrapWidth = inner;
    const Rect r = textBox(t);
    dl.add(t);
    y += r.h + 10;
  };
  para("What it collects", SiteFont::garamond(26), Site::ink);
  para("Memory in use and memory pressure, processor and graphics load, and which Mac this is. A reading every "
       "30 minutes, kept on this Mac.",
       SiteFont::light(13.5), Site::grey);
  para("It never collects which apps you use, your files or your screen. Nothing about you leaves your Mac unless "
       "you choose Share or Statistics; once a day the app checks " +
           host + " for a newer version, and sends nothing about you or your Mac.",
       SiteFont::light(13.5), Site::grey);
  TextOp ok;
  ok.spans.push_back({"OK", SiteFont::light(13.5), Site::ink});
  ok.halign = HAlign::Centre;
  const Rect okText = textBox(ok);
  // OK is right-aligned 22 points in from the edge, at least 60 wide, and placed just below the
  // last paragraph.
  const Rect button{w - pad - std::max(60.0, okText.w + 24), y, std::max(60.0, okText.w + 24), okText.h + 10};
  dl.rect(button, 6, fillAndStroke(kWhite, stroke(Site::line, 1)));
  ok.anchor = {button.midX(), button.midY()};
  ok.valign = VAlign::Centre;
  dl.add(ok);
  if (okButton) *okButton = button;
  // The sheet ends 22 points below the button.
  const double h = button.maxY() + pad;
  DisplayList sheet(w, h);
  sheet.rect({0, 0, w, h}, 0, fill(Site::bg));
  sheet.append(dl);
  return sheet;
}

namespace {

// The sheet as a small dialog drawing its display list.
class CollectsDialog : public QDialog {
 public:
  CollectsDialog(const std::string& host, QWidget* parent) : QDialog(parent), host_(host) {
    setWindowTitle("What it collects");
    // `collectsSheet` fills `ok_` here; `mouseReleaseEvent` then tests clicks against it. The
    // fixed size is the list's size rounded up.
    list_ = collectsSheet(host_, &ok_);
    setFixedSize(static_cast<int>(std::ceil(list_.width())), static_cast<int>(std::ceil(list_.height())));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    draw::paint(p, list_);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const QPointF at = e->position();
    // Releases on OK, edges included, accept the dialog; releases anywhere else are ignored.
    if (at.x() >= ok_.x && at.x() <= ok_.maxX() && at.y() >= ok_.y && at.y() <= ok_.maxY()) accept();
  }
  void keyPressEvent(QKeyEvent* e) override {
    // Other keys go to `QDialog`, so Escape keeps its usual handling.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) accept();
    else QDialog::keyPressEvent(e);
  }

 private:
  std::string host_;
  DisplayList list_;
  Rect ok_;
};

bool inside(const Rect& r, QPointF p) { return p.x() >= r.x && p.x() <= r.maxX() && p.y() >= r.y && p.y() <= r.maxY(); }

}  // namespace

Widget::Widget(Binding binding, QWidget* parent) : QWidget(parent), b_(std::move(binding)) {
  // The display list paints the full background, so Qt need not clear the widget first.
  // `StrongFocus` lets Return and Enter reach `keyPressEvent`.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  const Layout l = WelcomeView::layout(currentFrame());
  setFixedSize(static_cast<int>(WelcomeView::width), static_cast<int>(std::ceil(l.list.height())));
  timer_ = new QTimer(this);
  timer_->setInterval(16);  // one redraw per animation frame
  connect(timer_, &QTimer::timeout, this, [this] {
    // A missing `reduceMotion` callback counts as motion on. With motion reduced the timer never
    // repaints, and only `update()` calls do.
    if (!b_.reduceMotion || !b_.reduceMotion()) update();
  });
  timer_->start();
  setAccessibleName(QString::fromStdString(l.dotsLabel));
}

QSize Widget::sizeHint() const { return size(); }

Frame Widget::currentFrame() const {
  Frame f;
  // With callbacks missing, the page is 0, `now` is 0 and `start` defaults to `now`, which makes
  // the clock 0.
  f.page = std::clamp(b_.page ? b_.page() : 0, 0, 3);
  f.reduceMotion = b_.reduceMotion && b_.reduceMotion();
  const double now = b_.now ? b_.now() : 0;
  f.t = clock(f.page, now, b_.start ? b_.start() : now, f.reduceMotion);
  f.provisionalLines = b_.provisionalLines ? b_.provisionalLines() : std::nullopt;
  f.previousPage = previousPage_;
  // `pageChangedAt_` starts at −1e9, so the first frames count as settled. Example: 0.25 s after a
  // change, 0.25 / 0.5 gives a transition of 0.5.
  f.transition = std::clamp((now - pageChangedAt_) / transitionSeconds, 0.0, 1.0);
  f.withPeep = Scenes::peepAvailable();
  return f;
}

void Widget::paintEvent(QPaintEvent*) {
  Frame f = currentFrame();
  if (shownPage_ != f.page) {
    // A page change seen here (from the app's state) starts the transition.
    if (shownPage_ >= 0) {
      previousPage_ = shownPage_;
      pageChangedAt_ = b_.now ? b_.now() : 0;
      f = currentFrame();
    }
    shownPage_ = f.page;
  }
  last_ = WelcomeView::layout(f);
  setAccessibleName(QString::fromStdString(last_.dotsLabel));
  QPainter p(this);
  draw::paint(p, last_.list);
}

// On the last page this closes the top-level window. Otherwise it moves to the next page and
// resets the start, which restarts the illustration clock; the slide begins once `paintEvent` sees
// the new page.
void Widget::advance() {
  const int page = b_.page ? b_.page() : 0;
  if (page >= 3) {
    if (window()) window()->close();
    return;
  }
  if (b_.setPage) b_.setPage(page + 1);
  if (b_.setStart && b_.now) b_.setStart(b_.now());
  update();
}

void Widget::showCollects() {
  // At most one sheet exists at a time. When it finishes it is deleted later and the pointer
  // cleared, so the next call builds a fresh one.
  if (!collects_) {
    collects_ = new CollectsDialog(b_.host, this);
    collects_->setWindowModality(Qt::WindowModal);
    connect(collects_, &QDialog::finished, this, [this] {
      collects_->deleteLater();
      collects_ = nullptr;
    });
  }
  collects_->show();
}

void Widget::mouseReleaseEvent(QMouseEvent* e) {
  // The button is tested before the link; a click on neither does nothing.
  const Layout l = WelcomeView::layout(currentFrame());
  if (inside(l.button, e->position())) advance();
  else if (inside(l.link, e->position())) showCollects();
}

void Widget::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) advance();
  else QWidget::keyPressEvent(e);
}

}  // namespace hvl::WelcomeView
