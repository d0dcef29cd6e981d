#pragma once
// The app model's ports: every way the model reaches the desktop, the clock, the settings store,
// threads and timers goes through one of these small interfaces. The Qt app implements them
// (Harrowvellin/); tests use the fakes in tests/support/AppFakes.hpp. All calls happen on the GUI
// thread unless a comment says otherwise.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/report/AppResources.hpp"

namespace hvl::ports {

// ---------------------------------------------------------------------------------------------
// Time

// Seconds between 1970-01-01 00:00 UTC and 2001-01-01 00:00 UTC.
inline constexpr double referenceDateOffset = 978307200.0;

class Clock {
public:
    virtual ~Clock() = default;
    // The current time in seconds since 1970-01-01 00:00 UTC.
    virtual double now() const = 0;
};

// ---------------------------------------------------------------------------------------------
// Settings: one user-defaults suite (the standard one, or the sandbox suite named after the job
// label). Typed values; a getter gives none when the key is absent or holds another kind of
// value. The flags of the first-run rules are booleans in the same store. Every write is durable
// when the call returns.

class Settings {
public:
    virtual ~Settings() = default;
    virtual std::optional<bool> getBool(const std::string& key) const = 0;
    virtual std::optional<std::int64_t> getInt(const std::string& key) const = 0;
    virtual std::optional<std::string> getBytes(const std::string& key) const = 0;
    // A date, in seconds since 1970-01-01 00:00 UTC.
    virtual std::optional<double> getTime(const std::string& key) const = 0;

    virtual void setBool(const std::string& key, bool value) = 0;
    virtual void setInt(const std::string& key, std::int64_t value) = 0;
    virtual void setBytes(const std::string& key, const std::string& value) = 0;
    virtual void setTime(const std::string& key, double secondsSince1970) = 0;
    virtual void remove(const std::string& key) = 0;
};

// Opens a settings suite: the standard store for none, else the suite of that name. Gives null
// when the suite cannot be opened (the model then falls back to the standard store).
using SettingsOpener = std::function<std::shared_ptr<Settings>(const std::optional<std::string>& suite)>;

// ---------------------------------------------------------------------------------------------
// Threads and timers

class Executor {
public:
    virtual ~Executor() = default;
    // Runs `work` on a worker thread, then `done` on the GUI thread. Several runs may overlap and
    // finish in any order; nothing is cancelled. `work` must not throw and must touch only what
    // it captured; `done` may touch the model.
    virtual void run(std::function<void()> work, std::function<void()> done) = 0;

    // Runs `work` off the GUI thread and hands its value to `apply` on the GUI thread.
    template <class R, class Work, class Apply>
    void detach(Work work, Apply apply) {
        auto slot = std::make_shared<std::optional<R>>();
        run([slot, work = std::move(work)]() mutable { slot->emplace(work()); },
            [slot, apply = std::move(apply)]() mutable { apply(std::move(**slot)); });
    }
};

class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Runs `fn` once on the GUI thread after `seconds`; fires also while a menu or a modal alert
    // is open. A delay at or below 0 runs at the next turn of the event loop, never inside this
    // call. Not cancellable.
    virtual void after(double seconds, std::function<void()> fn) = 0;
    // Runs `fn` on the GUI thread every `seconds`, first after one interval, for the whole process
    // (the 60-second heartbeat).
    virtual void every(double seconds, std::function<void()> fn) = 0;
};

// ---------------------------------------------------------------------------------------------
// Desktop

struct Notification {
    std::string identifier;  // "report-ready"
    std::string title;
    std::string body;
    bool defaultSound = true;
    bool operator==(const Notification&) const = default;
};

class Notifier {
public:
    virtual ~Notifier() = default;
    // Asks for permission to show alerts and play sounds. `answer` may run on any thread and must
    // touch only what it captured.
    virtual void requestAuthorization(std::function<void(bool granted)> answer) = 0;
    // Shows the notification at once. Safe from any thread; a refusal or error is dropped.
    virtual void add(const Notification& notification) = 0;
};

// The status item's texts: accessibility label and tooltip.
class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void label(const std::string& label, const std::string& help) = 0;
};

class Shell {
public:
    virtual ~Shell() = default;
    // Brings the app to the front, ignoring other applications.
    virtual void activate() = 0;
    // Opens a URL, or an absolute file path, with the desktop's default application.
    virtual void open(const std::string& urlOrPath) = 0;
    // Closes every window of the app whose title equals `title`.
    virtual void closeWindowsTitled(const std::string& title) = 0;
    // Quits the application. Safe before the event loop runs (the quit is queued).
    virtual void terminate() = 0;
    // Moves a file or folder to the desktop's trash; `done(moved)` runs on the GUI thread.
    virtual void moveToTrash(const std::filesystem::path& path, std::function<void(bool moved)> done) = 0;
    // Starts a new instance of the app bundle at `bundle` (its Contents/MacOS/<executable>) with
    // the given arguments (the program path excluded), detached; true when it started.
    virtual bool launchNewInstance(const std::filesystem::path& bundle, const std::vector<std::string>& args) = 0;
    // Process ids of the other running processes of this user whose executable is `executable`
    // (a copy whose file was replaced counts too). Never the calling process.
    virtual std::vector<int> runningCopies(const std::filesystem::path& executable) = 0;
    // Asks a process to terminate (SIGTERM).
    virtual void terminateProcess(int pid) = 0;
};

// A modal alert: message, informative text, buttons in the order added. The first button answers
// 1000, the second 1001, the third 1002.
struct Alert {
    std::string message;
    std::string informative;
    std::vector<std::string> buttons;
    bool operator==(const Alert&) const = default;
};

inline constexpr int firstButton = 1000;

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Shows the alert modally and gives 1000 + the index of the chosen button. Closing it without
    // a button gives the answer of its last button.
    virtual int runModal(const Alert& alert) = 0;
    // Lays the alert out in the app's appearance without showing it and writes its picture as a
    // PNG file at `png` (the folder exists). False when no picture could be written.
    virtual bool savePicture(const Alert& alert, const std::filesystem::path& png) = 0;
};

// The running app bundle: Harrowvellin.app/Contents/{MacOS,Resources}.
struct BundleInfo {
    std::filesystem::path bundlePath;       // the ".app" folder holding the running executable
    std::string executableName;             // the file in Contents/MacOS ("Harrowvellin")
    std::string identifier;                 // "com.harrowvellin.app"; may be empty
    std::optional<std::string> version;     // the build number text (CFBundleVersion), none when unknown
    std::optional<AppResources> resources;  // AppResources::bundled(), none when any file is missing
    std::filesystem::path userHome;         // the user's home folder
    std::vector<std::string> arguments;     // the process's original command line, program path first
};

class LocaleInfo {
public:
    virtual ~LocaleInfo() = default;
    // The current locale's region code ("DE") and language code ("de"); none when it has none.
    virtual std::optional<std::string> region() const = 0;
    virtual std::optional<std::string> language() const = 0;
};

// Diagnostics: one line "hvl: " + text on standard error. Safe from any thread.
class Diagnostics {
public:
    virtual ~Diagnostics() = default;
    virtual void line(const std::string& text) = 0;
};

// ---------------------------------------------------------------------------------------------
// Installation and login item: what the model needs of the platform layer's app location, mover
// and login item. The composition root adapts the platform's implementations.

// Where the running copy lives.
enum class AppPlace { applications, translocated, diskImage, downloads, elsewhere };

// Only a translocated copy, a disk image and Downloads need a move into Applications.
inline bool needsMove(AppPlace place) {
    return place == AppPlace::translocated || place == AppPlace::diskImage || place == AppPlace::downloads;
}

class Installer {
public:
    virtual ~Installer() = default;
    // Where a bundle at `bundlePath` runs from, for the user's home folder `home`.
    virtual AppPlace classify(const std::filesystem::path& bundlePath, const std::filesystem::path& home) = 0;
    // The destination of the move for a bundle named `appName`: in the system Applications folder
    // when it is writable, else in the user's own.
    virtual std::filesystem::path destination(const std::string& appName) = 0;
    // Installs the bundle at `from` as `to`, by moving when `move` is true (falling back to a
    // copy) or copying. True when the bundle was moved, false when it was copied. Throws on
    // failure; what() is the error's description.
    virtual bool install(const std::filesystem::path& from, const std::filesystem::path& to, bool move) = 0;
};

enum class LoginItemStatus { enabled, requiresApproval, notRegistered, notFound };

struct LoginOutcome {
    enum class Kind { skipped, failed, unchanged, registered, unregistered, needsApproval };
    Kind kind = Kind::unchanged;
    std::string text;  // skipped: why; failed: the error's description
    bool operator==(const LoginOutcome&) const = default;
};

class LoginItemSwitch {
public:
    virtual ~LoginItemSwitch() = default;
    virtual LoginItemStatus status() = 0;
    // Brings the login item in line with the wish (the login item's reconcile rule); never throws.
    virtual LoginOutcome reconcile(bool wanted, AppPlace place) = 0;
};

}  // namespace hvl::ports
