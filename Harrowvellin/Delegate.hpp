// The application's delegate: finishes the launch (appearance, notification responses, menu
// tracking, the first-run step, the quit timer, the screenshot automation) and provides after(),
// the one-shot GUI-thread timer used for every delayed step of the shell.
#pragma once

#include <QObject>
#include <QMenu>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "Harrowvellin/AutomationQt.hpp"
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

  QMenu* trackedMenu() const { return trackedMenu_; }
  // Records a menu that began tracking and refreshes the model.
  void menuBeganTracking(QMenu* menu);

  // Clicks the status item, which opens its menu; false when there is none.
  bool clickStatusItem();

  // The first-run task with an attempt number (up to 20 retries, 0.25 s apart).
  void offerMoveAndShowFirstRun(int attempt);

  // What the screenshot automation drives (the status item, the tracked menu, the model's windows
  // and tours); asked for when the launch steps (step 8) and the first-run steps are armed. Unset:
  // no automation.
  std::function<automation::AutomationHooks()> automationHooks;

  const std::vector<std::string>& arguments() const { return arguments_; }

 private:
  std::vector<std::string> arguments_;
  QPointer<StatusButton> status_;
  QPointer<QMenu> trackedMenu_;
};

}  // namespace hvl
