#pragma once
// Runs `systemctl --user` with a time limit. The program's path is a setting, so tests can put a
// fake in its place.
#include <chrono>
#include <string>
#include <vector>

#include "platform/Process.hpp"

namespace hvl::platform {

struct Systemctl {
    std::string program = defaultProgram();
    std::chrono::milliseconds limit{15000};

    // $HVL_SYSTEMCTL when it names an absolute path, else /usr/bin/systemctl (or /bin/systemctl).
    static std::string defaultProgram();

    // Runs the program with "--user" followed by the arguments.
    ProcessResult run(const std::vector<std::string>& arguments) const;

    // A complete sentence for a failed call: no user manager running, no answer within the
    // limit, the program missing, or the program's own words.
    std::string failure(const ProcessResult& r) const;
};

}  // namespace hvl::platform
