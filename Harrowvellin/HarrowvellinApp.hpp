// The application value: the one model, the delegate, the status item with its menu, and the
// four windows opened by their ids.
#pragma once

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "Harrowvellin/views/MenuView.hpp"

class QMenu;

namespace hvl {

class AppModel;
struct AppEnvironment;
class Delegate;
class StatusButton;
class WindowRegistry;
namespace qtports {
class Notifier;
}

class HarrowvellinApp : public QObject {
  Q_OBJECT
 public:
  // `arguments`: the process's command line, program path first. Needs a QApplication.
  explicit HarrowvellinApp(std::vector<std::string> arguments, QObject* parent = nullptr);
  ~HarrowvellinApp() override;

  // Makes the model and finishes the launch; called once the event loop runs.
  void start();

  // The menu's entries for the model's current state.
  static MenuView::Inputs menuInputs(const AppModel& model);
  // Runs a menu entry's action on the model.
  void run(MenuView::Action action, bool checked);

  AppModel* model() const { return model_.get(); }
  WindowRegistry& windows() const { return *windows_; }
  StatusButton& status() const { return *status_; }
  Delegate& delegate() const { return *delegate_; }
  QMenu* menu() const { return menu_; }
  MenuView::QtMenu& menuView() const { return *menuView_; }
  // Rebuilds the menu's entries from the model (in place).
  void refreshMenu();

  // The environment of the model on this desktop.
  AppEnvironment environment();

  // Opens the window "share", "stats" or "plan" as the menu does: the model's begin action for it,
  // activation, then the model's window action. Nothing without a model.
  void openWindow(const std::string& id);

 private:
  void stopMeasuring();
  void confirmUninstall();
  void showAbout();

  std::vector<std::string> arguments_;
  QMenu* menu_ = nullptr;
  std::unique_ptr<MenuView::QtMenu> menuView_;
  std::unique_ptr<StatusButton> status_;
  std::unique_ptr<WindowRegistry> windows_;
  std::unique_ptr<Delegate> delegate_;
  std::shared_ptr<qtports::Notifier> notifier_;
  std::unique_ptr<AppModel> model_;
  bool menuRefreshQueued_ = false;
};

namespace Main {
// The process entry of the app role: runs the menu-bar application until it quits.
int run(int argc, char** argv);
}  // namespace Main

}  // namespace hvl
