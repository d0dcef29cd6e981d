#pragma once
// The registered measuring agent: the app's own job, described by a property list inside the app
// bundle, run by the job manager with the app's executable and "--capture".
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/Systemctl.hpp"
#include "platform/SystemdUnits.hpp"

namespace hvl::platform {

enum class AgentStatus { notRegistered, enabled, requiresApproval, notFound };

struct AgentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class AgentService {
public:
    virtual ~AgentService() = default;
    virtual AgentStatus status() const = 0;
    // Both throw AgentError (or another std::exception) whose what() describes the failure.
    virtual void registerAgent() = 0;
    virtual void unregisterAgent() = 0;
};

// The agent as systemd user units (see SystemdUnits), made from the bundle's agent description.
//
// status: the description missing from the bundle -> notFound; no units of ours for this bundle's
// agent -> notRegistered; our units with the timer enabled -> enabled; our units with the timer
// switched off by the user (`systemctl --user disable`) -> requiresApproval.
// registerAgent writes the units, reloads the manager and enables the timer (which also runs the
// job once); units that the user switched off stay off. A failed registration removes what it
// wrote. Where no user manager runs, it fails with a sentence that says so.
class SystemdAgentService final : public AgentService {
public:
    // `bundle`: the app bundle (the folder ending in ".app").
    SystemdAgentService(std::filesystem::path bundle, Systemctl systemctl = {});

    // Where the agent's description lies in a bundle.
    static std::filesystem::path descriptionPath(const std::filesystem::path& bundle);
    // The units' job for the description: the bundle's program (BundleProgram, resolved against
    // the bundle), the remaining ProgramArguments, StartInterval, RunAtLoad and the first of
    // AssociatedBundleIdentifiers. Nothing when the description is missing or unreadable.
    static std::optional<JobUnit> agentJob(const std::filesystem::path& bundle);

    AgentStatus status() const override;
    void registerAgent() override;
    void unregisterAgent() override;

private:
    std::filesystem::path bundle_;
    Systemctl systemctl_;
};

}  // namespace hvl::platform
