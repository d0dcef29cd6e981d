// hvl-launchctl: the launchctl-compatible program over systemd user units (see Launchctl.hpp).
// The systemctl program is $HVL_SYSTEMCTL when set to an absolute path, else the system's.
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/Launchctl.hpp"

namespace {

void writeAll(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    hvl::platform::Systemctl systemctl;
    auto r = hvl::platform::launchctl(args, systemctl);
    writeAll(1, r.out);
    writeAll(2, r.err);
    return r.status;
}
