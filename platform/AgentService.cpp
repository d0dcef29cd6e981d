/*
 * Turns the agent description inside the app bundle into a systemd user job, then registers,
 * checks or removes that job through systemctl. status, registerAgent and unregisterAgent each
 * start by rereading the description through agentJob, so the bundle's current file decides which
 * label and program are meant. Registration writes the units, reloads the manager and enables the
 * timer. If either systemctl call fails, it removes what it wrote.
 */
#include "platform/AgentService.hpp"

#include "core/lifecycle/Plist.hpp"

namespace hvl::platform {

namespace {

std::string firstLine(const std::string& s) {
    // Skips leading blanks and empty lines and stops at the next line break: "  enabled\n" gives
    // "enabled", and blank output gives the empty text.
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_first_of("\r\n", b);
    return s.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

// A run succeeds only if it started, finished in time and exited with status 0.
bool ok(const ProcessResult& r) { return r.started && !r.timedOut && r.status == 0; }

}  // namespace

SystemdAgentService::SystemdAgentService(std::filesystem::path bundle, Systemctl systemctl)
    : bundle_(std::move(bundle)), systemctl_(std::move(systemctl)) {}

std::filesystem::path SystemdAgentService::descriptionPath(const std::filesystem::path& bundle) {
    return bundle / "Contents/Resources/LaunchAgents/com.harrowvellin.capture.plist";
}

std::optional<JobUnit> SystemdAgentService::agentJob(const std::filesystem::path& bundle) {
    const auto path = descriptionPath(bundle);
    auto doc = Plist::readFile(path);
    if (!doc || !doc->isDict()) return std::nullopt;
    const PlistValue* label = doc->find("Label");
    const PlistValue* program = doc->find("BundleProgram");
    // An absolute BundleProgram is refused, so the program always resolves inside the bundle.
    if (!label || !label->isString() || !program || !program->isString() || program->text.empty() ||
        program->text.front() == '/')
        return std::nullopt;
    JobUnit job;
    job.kind = JobUnit::Kind::agent;
    job.label = label->text;
    // The bundle's program replaces the first entry of ProgramArguments, and the remaining entries
    // follow it in order.
    job.arguments = {(bundle / program->text).lexically_normal().string()};
    if (auto args = Plist::programArguments(*doc); args && args->size() > 1)
        job.arguments.insert(job.arguments.end(), args->begin() + 1, args->end());
    if (const PlistValue* v = doc->find("StartInterval"); v && v->kind == PlistValue::Kind::integer && v->integer > 0)
        job.startInterval = v->integer;
    if (const PlistValue* v = doc->find("RunAtLoad"); v && v->kind == PlistValue::Kind::boolean)
        job.runAtLoad = v->boolean;
    if (const PlistValue* v = doc->find("AssociatedBundleIdentifiers")) {
        if (auto ids = v->strings(); ids && !ids->empty()) job.bundleIdentifier = ids->front();
    }
    job.source = path.string();
    return job;
}

AgentStatus SystemdAgentService::status() const {
    auto job = agentJob(bundle_);
    if (!job) return AgentStatus::notFound;
    auto own = SystemdUnits::readOwn(job->label);
    // Because the arguments are compared, units written for the same bundle at another location
    // count as not registered: their resolved program path differs.
    if (!own || own->kind != JobUnit::Kind::agent || own->arguments != job->arguments) return AgentStatus::notRegistered;
    const std::string state = firstLine(systemctl_.run({"is-enabled", SystemdUnits::timerName(job->label)}).output);
    if (state == "enabled" || state == "enabled-runtime") return AgentStatus::enabled;
    // Any other answer, including empty output when no user manager replies, counts as not
    // registered.
    if (state == "disabled" || state == "masked" || state == "masked-runtime") return AgentStatus::requiresApproval;
    return AgentStatus::notRegistered;
}

void SystemdAgentService::registerAgent() {
    auto job = agentJob(bundle_);
    if (!job)
        throw AgentError("The measuring agent's description is missing from the app (" +
                         descriptionPath(bundle_).string() + ").");
    // Units that the user switched off stay off until the user switches them on again.
    if (status() == AgentStatus::requiresApproval) return;
    if (SystemdUnits::presence(job->label) == SystemdUnits::Presence::foreign)
        throw AgentError("A systemd unit of another program already uses the name " + job->label + ".");
    try {
        SystemdUnits::write(*job);
    } catch (const std::exception& e) {
        throw AgentError(std::string("The measuring agent's units could not be written: ") + e.what() + ".");
    }
    ProcessResult r = systemctl_.run({"daemon-reload"});
    // enable runs only after a successful reload. If either call fails, the units are removed and
    // the manager is reloaded again before the error is thrown.
    if (ok(r)) r = systemctl_.run({"enable", "--now", SystemdUnits::timerName(job->label)});
    if (!ok(r)) {
        SystemdUnits::removeOwn(job->label);
        systemctl_.run({"daemon-reload"});
        throw AgentError(systemctl_.failure(r));
    }
}

void SystemdAgentService::unregisterAgent() {
    auto job = agentJob(bundle_);
    // Falls back to a fixed default label when the bundle's description cannot be read.
    const std::string label = job ? job->label : std::string("com.harrowvellin.capture");
    auto own = SystemdUnits::readOwn(label);
    // Only units that read back as our agent are touched; a job-file unit under the same label
    // stays.
    if (!own || own->kind != JobUnit::Kind::agent) return;
    // Results are ignored, so the units are removed and the manager reloaded even if stopping
    // fails.
    systemctl_.run({"disable", "--now", SystemdUnits::timerName(label)});
    systemctl_.run({"stop", SystemdUnits::serviceName(label)});
    SystemdUnits::removeOwn(label);
    systemctl_.run({"daemon-reload"});
}

}  // namespace hvl::platform
