#pragma once
// The screenshot and tour automation of the sandbox and screenshot mode: the two schedules of
// fixed delays, the menu listing, window pictures, the plan-ahead tour and the welcome tour, with
// their diagnostic lines. This header holds the toolkit-free part: the schedules, the texts and
// file names, the option pick and the two tours as step machines on the scheduler. The Qt side
// (AutomationQt.hpp) supplies the windows, the menu and the pictures.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/LaunchOptions.hpp"
#include "core/app/Ports.hpp"

namespace hvl::automation {

// One timed step of a schedule.
struct Step {
    enum class Kind {
        clickStatusItem,
        snapshotMenu,
        openWindow,
        snapshotContribute,
        tourPlan,
        snapshotShare,
        startWelcome,
        tourWelcome,
        snapshotWelcome,
    };
    double delay = 0;  // seconds from the schedule's start
    Kind kind = Kind::clickStatusItem;
    std::string argument;  // path or folder, where the step takes one
    bool operator==(const Step&) const = default;
};

// The steps armed by the launch handler, in the order they are armed; none without
// "--open-menu-after".
std::vector<Step> launchSchedule(const LaunchOptions& options);
// The steps armed once the first-run task has found the model, in the order they are armed.
std::vector<Step> firstRunSchedule(const LaunchOptions& options);

// The window the T + 2.5 s step opens: "share", "stats" or "plan"; none outside sandbox mode or
// without a show option. The first of share, contribute, plan wins.
std::optional<std::string> windowToOpen(const LaunchOptions& options);

// Window titles.
inline constexpr const char* kWelcomeTitle = "Welcome to Harrowvellin";
inline constexpr const char* kShareTitle = "Share your report";
inline constexpr const char* kPlanTitle = "Plan ahead";
inline constexpr const char* kContributeTitle = "Contribute to statistics";

// One entry of the open menu.
struct MenuEntry {
    std::string title;
    bool separator = false;
    bool on = false;
    bool enabled = true;
};

// One window of the application, in the application's order.
struct WindowInfo {
    std::string className;
    std::string title;
    double width = 0;
    double height = 0;
    bool visible = false;
};

// The diagnostic texts (Diagnostics::line adds "hvl: ").
std::string menuItemsLine(const std::vector<MenuEntry>& entries);
// The visible windows whose class name, lower-cased, contains "menu".
std::vector<std::size_t> menuWindows(const std::vector<WindowInfo>& windows);
std::string menuWindowsLine(const std::vector<WindowInfo>& windows, const std::vector<std::size_t>& which);
// The tallest of the given windows; the earliest wins among equal heights.
std::optional<std::size_t> tallest(const std::vector<WindowInfo>& windows, const std::vector<std::size_t>& which);
std::string snapshotLine(const std::string& className, const std::string& windowAppearance,
                         const std::string& appAppearance);
std::string windowNotFoundLine(const std::string& title, const std::vector<WindowInfo>& windows);

// Picture names.
std::string planPicture(const std::string& folder, std::int64_t screen, bool tapped);
std::string pagePicture(const std::string& folder, std::int64_t page, const std::string& frame);

// The welcome tour's frames: name and wait before the picture, in seconds.
struct Frame {
    const char* name;
    double wait;
};
const std::vector<Frame>& welcomeFrames();

// What the plan tour knows of an option: its recommended size (none counts as 0) and whether it
// changes the recommendation.
struct PickInfo {
    std::string id;
    std::optional<std::int64_t> rec;
    bool changes = false;
};
// "first": the first option; any other word: the greatest (rec or 0, then changes), earliest on
// ties. None when there are no options.
std::optional<std::size_t> pick(const std::vector<PickInfo>& options, const std::string& planPick);

// ---------------------------------------------------------------------------------------------
// The tours. Their targets are the model's session and windows as the app sees them; a tour
// that finds no target (no model) ends at once without a message.

class PlanTourTarget {
public:
    virtual ~PlanTourTarget() = default;
    enum class Phase { ready, failed, other };
    virtual Phase phase() = 0;
    virtual std::string failedMessage() = 0;
    // The session's current question, or none on the summary.
    virtual std::optional<std::vector<PickInfo>> currentOptions() = 0;
    virtual void select(const std::string& optionId) = 0;
    // The configurator's next() (errors dropped) and skip().
    virtual void next() = 0;
    virtual void skip() = 0;
    virtual void refresh() = 0;
    // Photographs the window titled "Plan ahead" (or prints why not).
    virtual void photograph(const std::string& path) = 0;
};

class WelcomeTourTarget {
public:
    virtual ~WelcomeTourTarget() = default;
    // Sets the welcome page and restarts its clock.
    virtual void showPage(std::int64_t page) = 0;
    // Photographs the window titled "Welcome to Harrowvellin" (or prints why not).
    virtual void photograph(const std::string& path) = 0;
};

// Runs the plan tour into `folder`: waits for the session (at most 120 sleeps of 0.25 s), then
// photographs each question before and after its pick, at most 12, and the summary.
void runPlanTour(std::shared_ptr<PlanTourTarget> target, std::string folder, std::string planPick,
                 ports::Scheduler& scheduler, ports::Diagnostics& diag);

// Runs the welcome tour into `folder`: 4 pages × 5 frames, "page-1-a.png" … "page-4-e.png".
void runWelcomeTour(std::shared_ptr<WelcomeTourTarget> target, std::string folder, ports::Scheduler& scheduler);

}  // namespace hvl::automation
