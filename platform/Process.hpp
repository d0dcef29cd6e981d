#pragma once
// Runs a program with an argument vector (never through a shell) under a time limit.
#include <chrono>
#include <string>
#include <vector>

namespace hvl::platform {

struct ProcessResult {
    int status = 127;        // exit status; 127 when the program could not be started, 128 + n on signal n
    std::string output;      // standard output and standard error, interleaved as written
    bool started = false;    // the program was started
    bool timedOut = false;   // the time limit ran out and the program was killed
};

// Starts `program` with `arguments` (the program is not repeated among them), standard input from
// /dev/null, one pipe as both standard output and standard error. Reads the pipe to its end, then
// waits. When the limit runs out first, the program's process group is killed and reaped, and
// timedOut is set. No descriptor leaks into the child and no zombie is left behind.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds limit);

}  // namespace hvl::platform
