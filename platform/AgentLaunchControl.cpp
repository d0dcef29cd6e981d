/*
 * Puts the app's measuring job in place through the registered agent first. Only when registration
 * throws does it fall back to a job file, written into the LaunchAgents folder and loaded by
 * launchctl. Loading, unloading and the loaded check all consult the agent's status before they
 * turn to the launchctl control.
 */
#include "platform/AgentLaunchControl.hpp"

#include <unistd.h>

#include "core/base/AtomicFile.hpp"
#include "core/lifecycle/JobGuard.hpp"
#include "core/lifecycle/Lifecycle.hpp"

namespace hvl {

namespace {

using platform::AgentStatus;

// Uses symlink_status, so a dangling link still counts as present and blocks writing over it.
bool existsNoFollow(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found;
}

void writeStderr(const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        // Retries after a short write and gives up silently on an error or a zero-byte write.
        ssize_t n = ::write(2, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

AgentLaunchControl::AgentLaunchControl(AppPaths paths, std::optional<std::filesystem::path> script,
                                       std::shared_ptr<platform::AgentService> agent, SystemLaunchControl raw)
    : paths_(std::move(paths)), script_(std::move(script)), agent_(std::move(agent)), raw_(std::move(raw)) {}

const std::string& AgentLaunchControl::plistName() {
    static const std::string name = std::string(AppPaths::realLabel) + ".plist";
    return name;
}

bool AgentLaunchControl::isLoaded(const std::string& label) {
    // An enabled agent counts as loaded even when launchctl does not list the label.
    if (agent_->status() == AgentStatus::enabled) return true;
    return raw_.isLoaded(label);
}

void AgentLaunchControl::removeOwnJobFile(const std::filesystem::path& plist) const {
    if (!Lifecycle::isOwnJobFile(plist)) return;
    std::error_code ec;
    std::filesystem::remove(plist, ec);
}

void AgentLaunchControl::load(const std::filesystem::path& plist, const std::string& label) {
    JobGuard::prepareLoad(label, plist, raw_);
    // An own job file is deleted before registering, even when the agent turns out to be enabled
    // already. A file that is not ours is left in place.
    removeOwnJobFile(plist);
    if (agent_->status() == AgentStatus::enabled) return;
    std::string failure;
    try {
        agent_->registerAgent();
    } catch (const std::exception& e) {
        failure = e.what();
        // Keeps the failure text non-empty, because an empty text is what marks success below.
        if (failure.empty()) failure = "the agent could not be registered";
    }
    if (failure.empty()) {
        if (agent_->status() == AgentStatus::requiresApproval) throw LifecycleError(approvalText);
        return;
    }
    // Approval is checked before the fallback, so a job the user switched off is not brought back
    // through a job file.
    if (agent_->status() == AgentStatus::requiresApproval) throw LifecycleError(approvalText);
    if (!script_) throw LifecycleError("macOS refused the background job: " + failure);
    if (existsNoFollow(plist) && !Lifecycle::isOwnJobFile(plist)) throw LifecycleError(std::string(JobGuard::foreignJobText));

    writeStderr("hvl: SMAppService.agent register failed (" + failure + "); using the LaunchAgents plist\n");
    std::filesystem::create_directories(paths_.launchAgents());
    std::string error;
    if (!files::writeAtomic(plist, Lifecycle::plistXML(paths_, *script_), 0644, &error))
        throw std::runtime_error(error);
    raw_.load(plist, label);
}

void AgentLaunchControl::unload(const std::filesystem::path& plist, const std::string& label) {
    try {
        agent_->unregisterAgent();
    } catch (const std::exception&) {
    }
    // The job is booted out only when launchctl lists the label and the listed job is not another
    // program's.
    if (auto printed = raw_.printed(label); printed && JobGuard::owner(*printed) != JobOwner::other)
        raw_.unload(plist, label);
    removeOwnJobFile(plist);
}

}  // namespace hvl
