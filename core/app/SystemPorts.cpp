/*
 * Implements the clock as system-clock seconds, and diagnostics as raw writes to standard error.
 */
#include "core/app/SystemPorts.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace hvl::ports {

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void StderrDiagnostics::line(const std::string& text) {
    std::string out = "hvl: " + text + "\n";
    const char* p = out.data();
    std::size_t left = out.size();
    // The loop continues over partial writes and retries on EINTR; any other error silently drops
    // the rest of the line.
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace hvl::ports
