#pragma once
// How the measuring job reaches the system's job manager: LaunchControl loads, unloads and asks
// whether a job is loaded; LaunchInspecting reads the job manager's description of a job.
// The lifecycle works only through these, so the same code drives the plain launchctl control
// (SystemLaunchControl), the app's registered agent and the fakes in tests.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace hvl {

// The one error of the measuring-job code: a complete English sentence the app shows to the
// user unchanged. what() and message() are that sentence.
class LifecycleError : public std::runtime_error {
public:
    explicit LifecycleError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

class LaunchControl {
public:
    virtual ~LaunchControl() = default;

    // The job with this label is loaded now.
    virtual bool isLoaded(const std::string& label) = 0;
    // Makes the job described by the job file at `plist` loaded and running under `label`.
    // Throws (LifecycleError, or the error of the file work it does) on failure.
    virtual void load(const std::filesystem::path& plist, const std::string& label) = 0;
    // Removes the job from the job manager. Never fails: errors are swallowed.
    virtual void unload(const std::filesystem::path& plist, const std::string& label) = 0;
    // Whether the lifecycle must write the job file itself before load.
    virtual bool writesPlist() const { return true; }
};

class LaunchInspecting {
public:
    virtual ~LaunchInspecting() = default;
    // The job manager's full text description of the job ("launchctl print"), absent when the
    // job is not loaded.
    virtual std::optional<std::string> printed(const std::string& label) = 0;
};

// A control that can also describe its jobs: what JobGuard needs.
class InspectingLaunchControl : public LaunchControl, public LaunchInspecting {};

}  // namespace hvl
