// The status item's icon by measuring state, the brand mark, and the status button whose
// accessible label and tooltip the heartbeat keeps current.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "Harrowvellin/views/DisplayList.hpp"
#include "core/lifecycle/MeasureState.hpp"

class QMenu;
class QSystemTrayIcon;

namespace hvl {

enum class StatusIcon { brandMark, gauge, pause, checkmark };

namespace StatusLabel {
// The icon for a state; the day counts do not change it.
StatusIcon iconFor(const MeasureState& state);
// The accessible label for a menu title: "Harrowvellin, " + title.
std::string accessibleLabel(const std::string& menuTitle);
// The icon's drawing, 18 x 18 points, in one colour (the panel's text colour).
draw::DisplayList drawing(StatusIcon icon, draw::Color colour);
// The icon as a toolkit icon at 1x and 2x.
QIcon icon(StatusIcon icon, draw::Color colour);
}  // namespace StatusLabel

namespace BrandMark {
// The three bars of the brand mark in an 18 x 18 point box, y downwards.
draw::DisplayList menuBar(draw::Color colour = draw::kBlack);
}  // namespace BrandMark

// The app's status item: the tray icon when the desktop has a tray, and in every case the menu,
// the icon and the texts, so that the app and its automation work without a tray too.
class StatusButton : public QObject {
  Q_OBJECT
 public:
  explicit StatusButton(QMenu* menu, QObject* parent = nullptr);
  ~StatusButton() override;

  // Sets the accessible label and the tooltip, each only when it differs from the current one.
  void label(const std::string& label, const std::string& help);
  // Shows the icon for a state (only when it changes).
  void setState(const MeasureState& state);

  const QString& accessibleLabel() const { return label_; }
  const QString& toolTip() const { return help_; }
  StatusIcon currentIcon() const { return icon_; }
  int labelSets() const { return labelSets_; }
  int toolTipSets() const { return toolTipSets_; }
  int iconSets() const { return iconSets_; }

  QMenu* menu() const { return menu_; }
  QSystemTrayIcon* tray() const { return tray_; }
  // Opens the menu as a click on the item would: below the tray icon when there is one, else at
  // the top right of the primary screen.
  void click();
  // The picture shown in the panel.
  QIcon currentPicture() const;

 signals:
  // A click on the tray icon's notification bubble.
  void messageClicked();

 private:
  QMenu* menu_;
  QSystemTrayIcon* tray_ = nullptr;
  QString label_, help_;
  StatusIcon icon_ = StatusIcon::brandMark;
  bool iconShown_ = false;
  int labelSets_ = 0, toolTipSets_ = 0, iconSets_ = 0;
};

}  // namespace hvl
