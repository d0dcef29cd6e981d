/*
 * Gives each test a private home, config, data and runtime folder inside a temporary directory,
 * with systemctl pointed at a fake that keeps its state in files. The constructor creates the
 * folders and switches the variables through set, which saves each variable's earlier value the
 * first time it is changed. The destructor puts every saved variable back. calls, clearCalls and
 * noManager work with the fake only through files in its state folder.
 */
#include "platform/PlatformEnv.hpp"

#include <cstdlib>
#include <sstream>

namespace hvltest {

PlatformEnv::PlatformEnv() {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(config());
    std::filesystem::create_directories(runtime());
    // The runtime folder is limited to its owner, because the XDG base directory rules require
    // mode 0700 for it.
    std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
    std::filesystem::create_directories(fakeState());
    set("HOME", home().string());
    set("XDG_CONFIG_HOME", config().string());
    set("XDG_DATA_HOME", (home() / ".local/share").string());
    set("XDG_RUNTIME_DIR", runtime().string());
    set("FAKE_SYSTEMCTL_DIR", fakeState().string());
    set("HVL_SYSTEMCTL", fakeSystemctl().string());
    set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
}

PlatformEnv::~PlatformEnv() {
    for (const auto& [name, value] : saved_) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
}

void PlatformEnv::set(const std::string& name, const std::optional<std::string>& value) {
    // Only the first change to a name saves the earlier value, so setting the same variable again
    // still restores the value from before the test.
    if (!saved_.count(name)) {
        const char* old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
}

std::vector<std::string> PlatformEnv::calls() const {
    std::vector<std::string> out;
    // A missing calls file reads as no calls, because the fake appends one line per invocation.
    std::istringstream in(readFile(fakeState() / "calls"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

void PlatformEnv::clearCalls() const { std::filesystem::remove(fakeState() / "calls"); }

// While the empty no-manager marker file exists, the fake fails. Removing the file turns that off.
void PlatformEnv::noManager(bool on) const {
    if (on) writeFile(fakeState() / "no-manager", "");
    else std::filesystem::remove(fakeState() / "no-manager");
}

std::filesystem::path PlatformEnv::fakeSystemctl() { return sourceDir() / "tests/platform/fake-systemctl"; }

}  // namespace hvltest
