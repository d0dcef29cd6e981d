#pragma once
// The app's launch control over its registered measuring agent. When the agent cannot be
// registered it falls back to the job file, loaded with launchctl, so measuring still works; it
// never replaces a job that belongs to the command-line edition.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/lifecycle/SystemLaunchControl.hpp"
#include "core/spec/AppPaths.hpp"
#include "platform/AgentService.hpp"

namespace hvl {

class AgentLaunchControl final : public LaunchControl {
public:
    static constexpr const char* approvalText =
        "macOS has measuring switched off for Harrowvellin. Allow it in System Settings, General, Login Items & "
        "Extensions, then choose Resume measuring.";

    // `script`: the capture script among the app's resources, absent when they are incomplete.
    // `agent`: the registered agent (SystemdAgentService for the running bundle in the app).
    // `raw`: the launchctl control for the fallback and for inspection.
    AgentLaunchControl(AppPaths paths, std::optional<std::filesystem::path> script,
                       std::shared_ptr<platform::AgentService> agent, SystemLaunchControl raw = SystemLaunchControl());

    // The agent's description in the bundle: the real label + ".plist", whatever label the paths carry.
    static const std::string& plistName();

    bool isLoaded(const std::string& label) override;
    void load(const std::filesystem::path& plist, const std::string& label) override;
    void unload(const std::filesystem::path& plist, const std::string& label) override;
    bool writesPlist() const override { return false; }

    const AppPaths& paths() const { return paths_; }
    const std::optional<std::filesystem::path>& script() const { return script_; }
    SystemLaunchControl& raw() { return raw_; }

private:
    void removeOwnJobFile(const std::filesystem::path& plist) const;

    AppPaths paths_;
    std::optional<std::filesystem::path> script_;
    std::shared_ptr<platform::AgentService> agent_;
    SystemLaunchControl raw_;
};

}  // namespace hvl
