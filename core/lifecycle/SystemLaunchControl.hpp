#pragma once
// The plain job-manager control: runs a launchctl program in the current user's GUI domain
// (gui/<real uid>) with an argument vector, never through a shell.
//
//   isLoaded(label)      print gui/<uid>/<label>                 true when the exit status is 0
//   printed(label)       print gui/<uid>/<label>                 the output when the status is 0
//   unload(plist,label)  bootout gui/<uid>/<label>               status and output ignored
//   load(plist,label)    bootout gui/<uid>/<label> (ignored), then bootstrap gui/<uid> <plist>;
//                        a non-zero bootstrap throws LifecycleError "launchctl could not load the
//                        background job (exit N): <output, trimmed>"
//
// Which program runs is a setting: SystemLaunchControl() takes defaultProgram(); tests and tools
// pass a path. To drive it from tests, point it at the fake of the test tree:
//
//   SystemLaunchControl lc(HVL_SOURCE_DIR "/tests/fakes/fake-launchctl");   // in-process
//   setenv("HVL_LAUNCHCTL", "<source>/tests/fakes/fake-launchctl", 1);      // for a child process
//
// The fake keeps its state in the folder named by FAKE_LAUNCHCTL_DIR (see the script's header,
// and tests/support/FakeLaunchctl.hpp for a helper that sets it up).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/lifecycle/LaunchControl.hpp"

namespace hvl {

class SystemLaunchControl : public InspectingLaunchControl {
public:
    // The status and the combined output (standard output and standard error interleaved as the
    // program wrote them, made valid UTF-8) of one run.
    struct RunResult {
        int status = 0;
        std::string output;
    };

    // Runs defaultProgram().
    SystemLaunchControl();
    explicit SystemLaunchControl(std::filesystem::path program);

    // The launchctl program to use when none is given, first that applies:
    // 1. the environment variable HVL_LAUNCHCTL, when set and not empty;
    // 2. /bin/launchctl, when it exists;
    // 3. hvl-launchctl beside the running executable (our launchctl-compatible program, which
    //    the bundle carries in Contents/MacOS);
    // 4. /bin/launchctl (running it then fails with status 127).
    static std::filesystem::path defaultProgram();

    const std::filesystem::path& program() const { return program_; }

    // Runs the program with these arguments (the program itself is not repeated among them):
    // one pipe serves as both standard output and standard error and is read to its end before
    // the child is waited for, so a long output cannot block the child. The status is the exit
    // status; 128 + the signal number when the child was killed; 127 with the reason as output
    // when the program cannot be started. No descriptor leaks into other children, and the child
    // is always reaped.
    RunResult run(const std::vector<std::string>& arguments) const;

    // "gui/<uid>" with the real user id of the process.
    static std::string domain();

    bool isLoaded(const std::string& label) override;
    void load(const std::filesystem::path& plist, const std::string& label) override;
    void unload(const std::filesystem::path& plist, const std::string& label) override;
    std::optional<std::string> printed(const std::string& label) override;

private:
    std::filesystem::path program_;
};

}  // namespace hvl
