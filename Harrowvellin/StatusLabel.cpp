/*
 * Picks one of four icons for the measuring state, draws each as an 18 x 18 display list in one
 * colour, and renders it into a QIcon at 1x and 2x, cutting the checkmark out of its disc with a
 * second rendering used as a mask. StatusButton creates a tray icon only when the desktop has a
 * system tray, but always keeps the menu, the chosen icon and the texts. setState and label skip
 * unchanged values and count each real update in iconSets_, labelSets_ and toolTipSets_. The
 * picture's colour is the palette's window text colour, read each time the picture is made.
 */
#include "Harrowvellin/StatusLabel.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <cmath>
#include <numbers>

#include "Harrowvellin/views/Painter.hpp"

namespace hvl {

using namespace hvl::draw;

StatusIcon StatusLabel::iconFor(const MeasureState& state) {
  switch (state.kind) {
    case MeasureState::Kind::notStarted: return StatusIcon::brandMark;
    case MeasureState::Kind::measuring: return StatusIcon::gauge;
    case MeasureState::Kind::stopped: return StatusIcon::pause;
    case MeasureState::Kind::reportReady: return StatusIcon::checkmark;
  }
  // Reached only when state.kind holds a value outside the four enumerators.
  return StatusIcon::brandMark;
}

std::string StatusLabel::accessibleLabel(const std::string& menuTitle) { return "Harrowvellin, " + menuTitle; }

DisplayList BrandMark::menuBar(Color c) {
  DisplayList dl(18, 18);
  // Three filled bars with rounded corners, stacked at y 1, 7 and 13.
  dl.rect({5.5, 1, 11.5, 4}, 2, fill(c));
  dl.rect({1, 7, 16, 4}, 2, fill(c));
  dl.rect({1, 13, 11.5, 4}, 2, fill(c));
  return dl;
}

DisplayList StatusLabel::drawing(StatusIcon icon, Color c) {
  constexpr double pi = std::numbers::pi;
  switch (icon) {
    case StatusIcon::brandMark: return BrandMark::menuBar(c);
    case StatusIcon::gauge: {
      // A dial with dots along its upper arc and a needle at a third of the way.
      DisplayList dl(18, 18);
      dl.circle({9, 9}, 7.5, outline(stroke(c, 1.5)));
      for (int i = 0; i <= 4; ++i) {
        // Angles run pi, 1.25pi, 1.5pi, 1.75pi, 2pi; with y downwards sin is negative there, so
        // the dots lie above the hub at (9, 10): i = 0 gives (4, 10), i = 2 gives (9, 5), i = 4
        // gives (14, 10).
        const double a = pi + pi * 0.25 * i;  // from the left end over the top
        dl.circle({9 + 5 * std::cos(a), 10 + 5 * std::sin(a)}, 0.8, fill(c));
      }
      // 4pi/3 is a third of the way from pi to 2pi; cos = -0.5 and sin ≈ -0.866 put the tip near
      // (6.5, 5.67).
      const double needle = pi + pi / 3;
      dl.line({9, 10}, {9 + 5 * std::cos(needle), 10 + 5 * std::sin(needle)}, stroke(c, 1.6, Cap::Round));
      // The hub is drawn after the needle, so it covers the needle's root.
      dl.circle({9, 10}, 1.6, fill(c));
      return dl;
    }
    case StatusIcon::pause: {
      DisplayList dl(18, 18);
      dl.circle({9, 9}, 7.5, outline(stroke(c, 1.5)));
      dl.rect({6.2, 5.5, 2, 7}, 0.8, fill(c));
      dl.rect({9.8, 5.5, 2, 7}, 0.8, fill(c));
      return dl;
    }
    case StatusIcon::checkmark: {
      // A filled disc with a check; icon() makes the check transparent, cut out of the disc.
      DisplayList dl(18, 18);
      dl.circle({9, 9}, 8, fill(c));
      // The check is drawn white here, and icon() draws it again in black only as a mask, so both
      // polylines must keep the same points, width and caps.
      dl.polyline({{5.2, 9.2}, {7.9, 11.8}, {12.8, 6.3}}, stroke(kWhite, 1.8, Cap::Round, Join::Round));
      return dl;
    }
  }
  // Reached only for a value outside the four enumerators: an empty drawing.
  return DisplayList(18, 18);
}

QIcon StatusLabel::icon(StatusIcon which, Color colour) {
  QIcon out;
  // Each pixmap carries its scale as device pixel ratio, so the icon offers a sharper picture on
  // high-density screens.
  for (double scale : {1.0, 2.0}) {
    QImage img = render(drawing(which, colour), scale);
    if (which == StatusIcon::checkmark) {
      // The check is cut out of the disc: clear the pixels the black check covers.
      DisplayList check(18, 18);
      // Must match the check in drawing(); otherwise the hole and the drawn check no longer line
      // up.
      check.polyline({{5.2, 9.2}, {7.9, 11.8}, {12.8, 6.3}}, stroke(kBlack, 1.8, Cap::Round, Join::Round));
      const QImage mask = render(check, scale);
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
          const int a = qAlpha(mask.pixel(x, y));
          if (a == 0) continue;
          QColor px = img.pixelColor(x, y);
          // The disc's alpha is scaled by one minus the mask's alpha: a = 255 makes the pixel
          // fully transparent, and an anti-aliased edge with a = 128 keeps about half (1 - 128/255
          // ≈ 0.498).
          px.setAlphaF(px.alphaF() * (1.0f - a / 255.0f));
          img.setPixelColor(x, y, px);
        }
    }
    QPixmap pm = QPixmap::fromImage(img);
    pm.setDevicePixelRatio(scale);
    out.addPixmap(pm);
  }
  return out;
}

// tray_ stays null without a system tray, and every later use checks it.
StatusButton::StatusButton(QMenu* menu, QObject* parent) : QObject(parent), menu_(menu) {
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = new QSystemTrayIcon(this);
    tray_->setContextMenu(menu_);
    // Only Trigger, a plain click, opens the menu here; the context menu comes from
    // setContextMenu.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
      if (r == QSystemTrayIcon::Trigger) click();
    });
    connect(tray_, &QSystemTrayIcon::messageClicked, this, &StatusButton::messageClicked);
  }
  // Runs before show so the tray never appears without an icon; iconShown_ is still false, so this
  // first call always sets it.
  setState(MeasureState::notStarted());
  if (tray_) tray_->show();
}

StatusButton::~StatusButton() = default;

namespace {
Color panelText() {
  const QColor c = QGuiApplication::palette().color(QPalette::WindowText);
  return Color{c.redF(), c.greenF(), c.blueF(), 1};
}
}  // namespace

QIcon StatusButton::currentPicture() const { return StatusLabel::icon(icon_, panelText()); }

void StatusButton::setState(const MeasureState& state) {
  const StatusIcon next = StatusLabel::iconFor(state);
  // iconShown_ lets the first call apply even when the state maps to brandMark, the member's
  // initial value.
  if (iconShown_ && next == icon_) return;
  icon_ = next;
  iconShown_ = true;
  ++iconSets_;
  if (tray_) tray_->setIcon(currentPicture());
}

void StatusButton::label(const std::string& label, const std::string& help) {
  const QString l = QString::fromStdString(label), h = QString::fromStdString(help);
  // The zero counts force the first call to apply, even for an empty label equal to the initial
  // QString.
  if (label_ != l || labelSets_ == 0) {
    label_ = l;
    ++labelSets_;
    // The accessible name goes on the menu, so it exists without a tray too.
    menu_->setAccessibleName(l);
  }
  if (help_ != h || toolTipSets_ == 0) {
    help_ = h;
    ++toolTipSets_;
    if (tray_) tray_->setToolTip(h);
  }
}

void StatusButton::click() {
  QPoint at;
  // The geometry is invalid when the tray is absent or not yet placed in the panel.
  if (tray_ && tray_->geometry().isValid()) {
    at = tray_->geometry().bottomLeft();
  } else if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect r = s->availableGeometry();
    // The menu's right edge sits 12 pixels inside the screen's available right edge, at its top;
    // without a primary screen, the menu pops up at (0, 0).
    at = QPoint(r.right() - menu_->sizeHint().width() - 12, r.top());
  }
  menu_->popup(at);
}

}  // namespace hvl
