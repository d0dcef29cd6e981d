#include "Harrowvellin/Delegate.hpp"

#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>

#include "Harrowvellin/QtPorts.hpp"
#include "Harrowvellin/StatusLabel.hpp"
#include "core/app/SystemPorts.hpp"
#include "core/app/AppModel.hpp"

namespace hvl {

namespace {

// The automation's timers are Delegate::after's (they fire also while a menu or an alert is
// open); both live for the process, so a step armed late never outlives them.
ports::Scheduler& automationScheduler() {
  static qtports::Scheduler scheduler;
  return scheduler;
}

ports::Diagnostics& automationDiagnostics() {
  static ports::StderrDiagnostics diagnostics;
  return diagnostics;
}

}  // namespace

Delegate::Delegate(std::vector<std::string> arguments, StatusButton* status, QObject* parent)
    : QObject(parent), arguments_(std::move(arguments)), status_(status) {}

void Delegate::after(double seconds, std::function<void()> work) {
  const std::optional<int> ms = timerMillis(seconds);
  if (!ms) return;
  QTimer::singleShot(*ms, QCoreApplication::instance(), std::move(work));
}

bool Delegate::isDark(const std::string& appearance) { return appearance == "dark"; }

void Delegate::applyAppearance(bool dark) {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QPalette p;
  if (dark) {
    p.setColor(QPalette::Window, QColor(40, 40, 42));
    p.setColor(QPalette::WindowText, QColor(235, 235, 235));
    p.setColor(QPalette::Base, QColor(30, 30, 32));
    p.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    p.setColor(QPalette::Text, QColor(235, 235, 235));
    p.setColor(QPalette::Button, QColor(55, 55, 58));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    p.setColor(QPalette::Highlight, QColor(31, 75, 196));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(55, 55, 58));
    p.setColor(QPalette::ToolTipText, QColor(235, 235, 235));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(130, 130, 130));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(130, 130, 130));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(130, 130, 130));
  } else {
    p = QApplication::style()->standardPalette();
  }
  QApplication::setPalette(p);
}

bool Delegate::opensReport(const std::string& identifier, bool defaultAction) {
  return defaultAction && identifier == "report-ready";
}

void Delegate::notificationResponse(const std::string& identifier, bool defaultAction) {
  const bool open = opensReport(identifier, defaultAction);
  QMetaObject::invokeMethod(
      this,
      [open] {
        if (open)
          if (AppModel* m = AppModel::shared()) m->openReport();
      },
      Qt::QueuedConnection);
}

void Delegate::menuBeganTracking(QMenu* menu) {
  trackedMenu_ = menu;
  if (AppModel* m = AppModel::shared()) m->refresh();
}

void Delegate::applicationDidFinishLaunching() {
  // 1. A tray application: no main window, and closing the last window does not quit.
  QApplication::setQuitOnLastWindowClosed(false);
  // 2. A fresh parse of the arguments.
  const LaunchOptions options(arguments_);
  // 3. The appearance.
  if (options.appearance) applyAppearance(isDark(*options.appearance));
  // 4. Notification responses are wired by the application (see HarrowvellinApp), only when
  //    sandbox mode is off or "--allow-notify" is given.
  // 5. Menus beginning to track: the status item's menu reports through menuBeganTracking.
  // 6. The first-run task.
  offerMoveAndShowFirstRun(0);
  // 7. The quit timer.
  if (options.quitAfter) after(*options.quitAfter, [] { QCoreApplication::exit(0); });
  // 8. The scripted menu steps.
  if (options.openMenuAfter && automationHooks)
    automation::armLaunch(options, automationHooks(), automationScheduler(), automationDiagnostics());
}

void Delegate::offerMoveAndShowFirstRun(int attempt) {
  QPointer<Delegate> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, attempt] {
        if (!self) return;
        AppModel* model = AppModel::shared();
        if (!model) {
          if (attempt < 20)
            QTimer::singleShot(250, self, [self, attempt] {
              if (self) self->offerMoveAndShowFirstRun(attempt + 1);
            });
          return;
        }
        if (ports::needsMove(model->location())) {
          model->promptMoveIfNeeded(false);
        } else {
          // showWelcomeOnce(0) checks the first-run rule again when it runs.
          const LaunchOptions again(self->arguments_);
          if (!again.openMenuAfter)
            after(1.0, [] {
              if (AppModel* m = AppModel::shared()) m->showWelcomeOnce(0);
            });
        }
        if (self->automationHooks)
          automation::armFirstRun(LaunchOptions(self->arguments_), self->automationHooks(), automationScheduler(),
                                  automationDiagnostics());
      },
      Qt::QueuedConnection);
}

bool Delegate::clickStatusItem() {
  if (!status_) return false;
  status_->click();
  return true;
}

}  // namespace hvl
