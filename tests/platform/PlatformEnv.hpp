#pragma once
// A private desktop for one test: its own HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR
// (temporary folders), and the fake systemctl with its state folder. The previous values come back
// when the value goes away.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"

namespace hvltest {

class PlatformEnv {
public:
    PlatformEnv();
    ~PlatformEnv();
    PlatformEnv(const PlatformEnv&) = delete;
    PlatformEnv& operator=(const PlatformEnv&) = delete;

    std::filesystem::path root() const { return dir_.path(); }
    std::filesystem::path home() const { return dir_.path() / "home"; }
    std::filesystem::path config() const { return home() / ".config"; }
    std::filesystem::path runtime() const { return dir_.path() / "run"; }
    std::filesystem::path fakeState() const { return dir_.path() / "fake-systemctl"; }
    std::filesystem::path unitFolder() const { return config() / "systemd/user"; }

    // Sets a variable for the rest of the test (restored afterwards).
    void set(const std::string& name, const std::optional<std::string>& value);

    // The fake's recorded calls, one entry per call (arguments joined by tabs).
    std::vector<std::string> calls() const;
    void clearCalls() const;
    // Makes every systemctl call fail as where no user manager runs.
    void noManager(bool on) const;

    static std::filesystem::path fakeSystemctl();

private:
    TempDir dir_;
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace hvltest
