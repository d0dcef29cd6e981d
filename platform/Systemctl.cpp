#include "platform/Systemctl.hpp"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

#include "core/spec/Fmt.hpp"

namespace hvl::platform {

namespace {

std::string trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}



}  // namespace

std::string Systemctl::defaultProgram() {
    const char* v = std::getenv("HVL_SYSTEMCTL");
    if (v && v[0] == '/') return v;
    if (::access("/usr/bin/systemctl", X_OK) == 0) return "/usr/bin/systemctl";
    return "/bin/systemctl";
}

ProcessResult Systemctl::run(const std::vector<std::string>& arguments) const {
    std::vector<std::string> args{"--user"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return runProgram(program, args, limit);
}

std::string Systemctl::failure(const ProcessResult& r) const {
    const std::string out = trimmed(r.output);
    if (!r.started) return "systemctl could not be started (" + program + ": " + out + ").";
    if (r.timedOut) {
        const long long secs = std::max<long long>(1, (limit.count() + 999) / 1000);
        return "systemctl did not answer within " + Fmt::i(secs) + (secs == 1 ? " second." : " seconds.");
    }
    if (out.find("Failed to connect to bus") != std::string::npos ||
        out.find("DBUS_SESSION_BUS_ADDRESS") != std::string::npos ||
        out.find("No medium found") != std::string::npos)
        return "No systemd user manager is running for this user (" + out + ").";
    return "systemctl failed (exit " + Fmt::i(r.status) + "): " + out;
}

}  // namespace hvl::platform
