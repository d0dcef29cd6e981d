#include "Harrowvellin/Delegate.hpp"

#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "Harrowvellin/StatusLabel.hpp"
#include "core/app/AppModel.hpp"

namespace hvl {

namespace {

bool gDark = false;

void diag(const std::string& text) {
  const std::string line = "hvl: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::string plainTitle(const QString& text) {
  QString t = text;
  t.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  t.remove(QLatin1Char('&'));
  t.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return t.toStdString();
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
  gDark = dark;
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

std::string Delegate::appearanceName() { return gDark ? "dark" : "light"; }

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
  if (options.openMenuAfter && armMenuAutomation) armMenuAutomation(*this, *options.openMenuAfter);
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
        if (self->armWelcomeAutomation) self->armWelcomeAutomation(*self);
      },
      Qt::QueuedConnection);
}

void Delegate::clickStatusItem() {
  if (!status_) {
    diag("status item not found");
    return;
  }
  status_->click();
}

std::vector<std::string> Delegate::menuItems(const QMenu* menu) {
  std::vector<std::string> out;
  if (!menu) return out;
  for (QAction* a : menu->actions()) {
    if (!a->isVisible()) continue;
    if (a->isSeparator()) {
      out.push_back("---");
      continue;
    }
    std::string t = plainTitle(a->text());
    if (a->isCheckable() && a->isChecked()) t += " [on]";
    if (!a->isEnabled()) t += " [disabled]";
    out.push_back(t);
  }
  return out;
}

std::vector<QWidget*> Delegate::menuWindows() {
  std::vector<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    if (QString::fromLatin1(w->metaObject()->className()).toLower().contains(QStringLiteral("menu")))
      out.push_back(w);
  }
  return out;
}

std::string Delegate::bracketList(const std::vector<std::string>& entries) {
  std::string s = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) s += ", ";
    s += "\"" + entries[i] + "\"";
  }
  return s + "]";
}

void Delegate::write(QWidget* window, const std::string& path) {
  diag(std::string("snapshot of ") + window->metaObject()->className() + " appearance=" + appearanceName() +
       " app=" + appearanceName());
  const QPixmap picture = window->grab();
  if (picture.isNull()) return;
  picture.save(QString::fromStdString(path), "PNG");
}

void Delegate::snapshotWindow(const std::string& title, const std::string& path) {
  const QString t = QString::fromStdString(title);
  std::string all;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isWindow()) continue;
    if (w->isVisible() && w->windowTitle() == t) {
      write(w, path);
      return;
    }
    if (!all.empty()) all += ", ";
    all += std::string(w->metaObject()->className()) + "[" + w->windowTitle().toStdString() + "]";
  }
  diag("window '" + title + "' not found among: " + all);
}

void Delegate::snapshotMenu(const std::string& path) {
  const std::vector<std::string> items = menuItems(trackedMenu_);
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) joined += (i ? " | " : "") + items[i];
  diag("menu items: " + joined);
  const std::vector<QWidget*> windows = menuWindows();
  std::vector<std::string> entries;
  for (QWidget* w : windows)
    entries.push_back(std::string(w->metaObject()->className()) + " " + std::to_string(w->frameGeometry().width()) +
                      "x" + std::to_string(w->frameGeometry().height()));
  diag("menu windows: " + bracketList(entries));
  if (windows.empty()) {
    diag("menu window not found");
  } else {
    QWidget* tallest = windows.front();
    for (QWidget* w : windows)
      if (w->frameGeometry().height() > tallest->frameGeometry().height()) tallest = w;
    write(tallest, path);
  }
  const LaunchOptions options(arguments_);
  if (!options.keepMenuOpen && trackedMenu_) trackedMenu_->close();
}

}  // namespace hvl
