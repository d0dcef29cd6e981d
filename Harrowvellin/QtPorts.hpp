// The app model's ports on Qt: threads, timers, desktop notifications, the shell, alerts, the
// locale and the running bundle.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app/Ports.hpp"

class QMessageBox;
class QTimer;

namespace hvl {

class StatusButton;
class WindowRegistry;

namespace qtports {

// Work on the global thread pool; the result is handed back on the GUI thread.
class Executor : public ports::Executor {
 public:
  void run(std::function<void()> work, std::function<void()> done) override;
};

// One-shot and repeating timers of the GUI thread. They fire also inside a menu's or a modal
// alert's event loop.
class Scheduler : public ports::Scheduler {
 public:
  void after(double seconds, std::function<void()> fn) override;
  void every(double seconds, std::function<void()> fn) override;
};

// Desktop notifications through the freedesktop notification service on the session bus; when
// the service is absent, the tray icon's message bubble. A click on a notification (its default
// action) is handed to the response handler with the notification's identifier.
class Notifier : public QObject, public ports::Notifier {
  Q_OBJECT
 public:
  explicit Notifier(StatusButton* tray = nullptr, QObject* parent = nullptr);
  void requestAuthorization(std::function<void(bool granted)> answer) override;
  void add(const ports::Notification& notification) override;
  // Called on the GUI thread with the identifier and whether the user clicked the notification
  // itself (the default action) rather than dismissing it.
  std::function<void(const std::string& identifier, bool defaultAction)> onResponse;
  // Whether the desktop's notification service answers on the session bus.
  static bool serviceAvailable();

 private slots:
  void actionInvoked(uint id, const QString& action);
  void notificationClosed(uint id, uint reason);

 private:
  void post(const ports::Notification& n);
  QPointer<StatusButton> tray_;
  std::map<uint, std::string> posted_;  // notification id -> identifier
  std::string lastBubble_;
  bool connected_ = false;
};

// The status item's texts.
class StatusSink : public ports::StatusSink {
 public:
  explicit StatusSink(std::function<StatusButton*()> button) : button_(std::move(button)) {}
  void label(const std::string& label, const std::string& help) override;

 private:
  std::function<StatusButton*()> button_;
};

class Shell : public ports::Shell {
 public:
  explicit Shell(WindowRegistry* windows = nullptr) : windows_(windows) {}
  void activate() override;
  void open(const std::string& urlOrPath) override;
  void closeWindowsTitled(const std::string& title) override;
  void terminate() override;
  void moveToTrash(const std::filesystem::path& path, std::function<void(bool moved)> done) override;
  bool launchNewInstance(const std::filesystem::path& bundle, const std::vector<std::string>& args) override;
  std::vector<int> runningCopies(const std::filesystem::path& executable) override;
  void terminateProcess(int pid) override;

 private:
  WindowRegistry* windows_;
};

// Message boxes whose buttons answer 1000, 1001, 1002 in the order added.
class AlertPresenter : public ports::AlertPresenter {
 public:
  int runModal(const ports::Alert& alert) override;
  bool savePicture(const ports::Alert& alert, const std::filesystem::path& png) override;
  // The message box for an alert (not shown); its buttons in order.
  static std::unique_ptr<QMessageBox> make(const ports::Alert& alert);
  // The answer for the button clicked, given the buttons in order (none: the last one's).
  static int answerFor(int clickedIndex, int buttonCount);
};

class LocaleInfo : public ports::LocaleInfo {
 public:
  std::optional<std::string> region() const override;
  std::optional<std::string> language() const override;
};

// The running bundle, found from /proc/self/exe; `arguments` is the command line as given.
ports::BundleInfo bundleInfo(const std::vector<std::string>& arguments);

}  // namespace qtports
}  // namespace hvl
