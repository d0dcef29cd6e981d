#pragma once
// The automation's toolkit side: the application's windows as the automation lists them, window
// and menu pictures, and the two schedules armed on the app's scheduler. What it needs of the
// model and the status item comes in through AutomationHooks, so the delegate wires it once.
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Harrowvellin/Automation.hpp"
#include "core/app/LaunchOptions.hpp"
#include "core/app/Ports.hpp"

class QMenu;
class QWidget;

namespace hvl::automation {

// The application's top-level windows in the application's order, and their descriptions.
std::vector<QWidget*> appWindows();
WindowInfo describe(const QWidget* window);

// The appearance names printed with a picture: "dark" for a dark palette, else "light".
std::string appearanceName(const QWidget* window);
std::string appAppearanceName();

// Prints the snapshot line and writes the picture of the window's content (without the frame)
// as PNG, replacing any file; a failed write is silent.
void writeWindow(QWidget* window, const std::string& path, ports::Diagnostics& diag);
// Photographs the first window titled `title`, or prints the not-found line.
void snapshotWindow(const std::string& title, const std::string& path, ports::Diagnostics& diag);
// Lists the tracked menu's entries and the menu windows, photographs the tallest; the menu's
// entries come from `menu` (none when null).
void snapshotMenu(QMenu* menu, const std::string& path, ports::Diagnostics& diag);
// The entries of a menu as the listing shows them (mnemonic "&" removed).
std::vector<MenuEntry> menuEntries(const QMenu* menu);

// What the automation needs of the delegate and the model. Every hook may be empty.
struct AutomationHooks {
    // The process's original command line (program path first); parsed again by the menu step.
    std::vector<std::string> arguments;
    // Clicks the status item (opens its menu); false when there is no status item.
    std::function<bool()> clickStatusItem;
    // The menu being tracked, or null.
    std::function<QMenu*()> trackedMenu;
    // Prepares and opens a window by id ("share", "stats", "plan"): the model's begin action,
    // activation, then the model's window action. Does nothing without a model.
    std::function<void(const std::string& id)> openWindow;
    // The model's startWelcome().
    std::function<void()> startWelcome;
    // Tour targets over the model; null without a model.
    std::function<std::shared_ptr<PlanTourTarget>()> planTour;
    std::function<std::shared_ptr<WelcomeTourTarget>()> welcomeTour;
};

// Arms the steps of the launch handler's schedule (only with "--open-menu-after").
void armLaunch(const LaunchOptions& options, AutomationHooks hooks, ports::Scheduler& scheduler,
               ports::Diagnostics& diag);
// Arms the steps of the first-run schedule, counted from when the first-run task found the model.
void armFirstRun(const LaunchOptions& options, AutomationHooks hooks, ports::Scheduler& scheduler,
                 ports::Diagnostics& diag);

}  // namespace hvl::automation
