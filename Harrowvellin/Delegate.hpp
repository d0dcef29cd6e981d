// The application's delegate: finishes the launch (appearance, notification responses, menu
// tracking, the first-run step, the quit timer, the scripted menu steps) and provides after(),
// the one-shot GUI-thread timer used for every delayed step of the shell.
#pragma once

#include <QObject>
#include <QMenu>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "core/app/LaunchOptions.hpp"

class QMenu;
class QWidget;

namespace hvl {

class StatusButton;
class AppModel;

class Delegate : public QObject {
  Q_OBJECT
 public:
  // `arguments`: the process's command line, program path first.
  Delegate(std::vector<std::string> arguments, StatusButton* status, QObject* parent = nullptr);

  // Runs `work` once, `seconds` from now, on the GUI thread, also while a menu or a modal alert is
  // open. Not cancellable.
  static void after(double seconds, std::function<void()> work);

  // The launch sequence; runs once the event loop runs.
  void applicationDidFinishLaunching();

  // The response to a notification: the report opens when the user clicked the "report-ready"
  // notification itself.
  static bool opensReport(const std::string& identifier, bool defaultAction);
  void notificationResponse(const std::string& identifier, bool defaultAction);

  // The appearance named by the option: "dark" exactly gives the dark one, anything else light.
  static bool isDark(const std::string& appearance);
  // Applies the light or dark palette to the application.
  static void applyAppearance(bool dark);
  // The appearance's name in the snapshot lines: "dark" or "light".
  static std::string appearanceName();

  QMenu* trackedMenu() const { return trackedMenu_; }
  // Records a menu that began tracking and refreshes the model.
  void menuBeganTracking(QMenu* menu);

  // Scripted steps.
  void clickStatusItem();
  void snapshotMenu(const std::string& path);
  // Writes a PNG of a window's content and prints the "snapshot of" line.
  static void write(QWidget* window, const std::string& path);
  // Photographs the first window with exactly that title, or lists the windows there are.
  static void snapshotWindow(const std::string& title, const std::string& path);

  // The texts of a menu's visible items: "---" for a separator, else the title with " [on]" when
  // checked and " [disabled]" when disabled.
  static std::vector<std::string> menuItems(const QMenu* menu);
  // The visible top-level windows whose class name contains "menu", as "Class WxH" entries.
  static std::vector<QWidget*> menuWindows();
  // A list of entries as ["a", "b"].
  static std::string bracketList(const std::vector<std::string>& entries);

  // The first-run task with an attempt number (up to 20 retries, 0.25 s apart).
  void offerMoveAndShowFirstRun(int attempt);

  // Called when the welcome automation is to be armed (the first-run moment) and when the menu
  // automation is armed (step 8 of the launch); the screenshot automation plugs in here.
  std::function<void(Delegate&)> armWelcomeAutomation;
  std::function<void(Delegate&, double openMenuAfter)> armMenuAutomation;

  const std::vector<std::string>& arguments() const { return arguments_; }

 private:
  std::vector<std::string> arguments_;
  QPointer<StatusButton> status_;
  QPointer<QMenu> trackedMenu_;
};

}  // namespace hvl
