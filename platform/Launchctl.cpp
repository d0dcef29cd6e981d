/*
 * Answers three launchctl requests (print, bootstrap and bootout) by mapping them onto systemd
 * user units through SystemdUnits and Systemctl, and returns launchctl-style statuses and
 * messages. launchctl dispatches on the first word and the argument count. Each handler first
 * insists on the calling user's gui domain, then asks SystemdUnits whether the label's units are
 * absent, ours or another program's, and changes only ours. jobFileUnit converts a job file's
 * property list into the JobUnit that bootstrap writes. It rejects keys of the wrong kind rather
 * than skipping them.
 */
#include "platform/Launchctl.hpp"

#include <algorithm>
#include <unistd.h>

#include "core/lifecycle/Plist.hpp"
#include "core/spec/Fmt.hpp"
#include "platform/SystemdUnits.hpp"

namespace hvl::platform {

namespace {

// The calling user's domain, for example "gui/501" for uid 501.
std::string ownDomain() { return "gui/" + Fmt::i(static_cast<std::int64_t>(::getuid())); }

// Failures carry no standard output, and the message always gets a trailing newline.
LaunchctlResult fail(int status, const std::string& message) { return {status, "", message + "\n"}; }

LaunchctlResult usage() {
    return fail(64,
                "Usage: hvl-launchctl print gui/<uid>/<label> | bootstrap gui/<uid> <plist> | "
                "bootout gui/<uid>/<label>");
}

// The label of "gui/<own uid>/<label>"; empty when the target names another domain.
std::string labelOf(const std::string& target) {
    const std::string prefix = ownDomain() + "/";
    // The target must be strictly longer than the prefix. With uid 501, "gui/501/x" gives "x",
    // while both "gui/501/" and "gui/502/x" give the empty text.
    if (target.size() <= prefix.size() || target.compare(0, prefix.size(), prefix) != 0) return {};
    return target.substr(prefix.size());
}

LaunchctlResult otherDomain(const std::string& target) {
    return fail(5, "Bad request: only the domain " + ownDomain() + " of the calling user is served, not " + target + ".");
}

bool timerActive(const std::string& label, const Systemctl& sc) {
    // Only the exit status decides; --quiet keeps systemctl from printing the state.
    return sc.run({"is-active", "--quiet", SystemdUnits::timerName(label)}).status == 0;
}

std::string description(const std::string& label, const JobUnit& job) {
    const std::string t = "\t";
    // Written in the shape of a launchctl print block. The state always reads waiting, whatever
    // the units are doing.
    std::string d = ownDomain() + "/" + label + " = {\n";
    d += t + "path = " + (SystemdUnits::folder() / SystemdUnits::serviceName(label)).string() + "\n";
    d += t + "type = LaunchAgent\n";
    d += t + "state = waiting\n";
    d += t + "source = " + job.source + "\n";
    // Needs a non-empty argument list, which print checks before calling.
    d += t + "program = " + job.arguments.front() + "\n";
    d += t + "arguments = {\n";
    for (const auto& a : job.arguments) d += t + t + a + "\n";
    d += t + "}\n";
    if (!job.environment.empty()) {
        d += t + "environment = {\n";
        for (const auto& [n, v] : job.environment) d += t + t + n + " => " + v + "\n";
        d += t + "}\n";
    }
    if (job.startInterval > 0) d += t + "run interval = " + Fmt::i(job.startInterval) + " seconds\n";
    if (!job.standardOutPath.empty()) d += t + "stdout path = " + job.standardOutPath + "\n";
    if (!job.standardErrorPath.empty()) d += t + "stderr path = " + job.standardErrorPath + "\n";
    if (!job.bundleIdentifier.empty()) d += t + "parent bundle identifier = " + job.bundleIdentifier + "\n";
    d += "}\n";
    return d;
}

LaunchctlResult print(const std::string& target, const Systemctl& sc) {
    const std::string label = labelOf(target);
    if (label.empty()) return otherDomain(target);
    const LaunchctlResult notFound =
        fail(113, "Could not find service \"" + label + "\" in domain for user gui: " +
                      Fmt::i(static_cast<std::int64_t>(::getuid())));
    switch (SystemdUnits::presence(label)) {
        case SystemdUnits::Presence::none: return notFound;
        case SystemdUnits::Presence::foreign: {
            // Another program's units are reported only while their timer or service is active;
            // otherwise the label reads as not found.
            if (!timerActive(label, sc) && sc.run({"is-active", "--quiet", SystemdUnits::serviceName(label)}).status != 0)
                return notFound;
            std::string d = ownDomain() + "/" + label + " = {\n";
            d += "\ttype = systemd unit of another program\n";
            d += "\tstate = active\n";
            d += "}\n";
            // Returns status 0 with a short block, so a caller sees the label as taken without any
            // of the other program's details.
            return {0, d, ""};
        }
        case SystemdUnits::Presence::ours: break;
    }
    auto job = SystemdUnits::readOwn(label);
    // Our units whose timer is not active read as not found, so a job that is written but stopped
    // counts as not loaded.
    if (!job || job->arguments.empty() || !timerActive(label, sc)) return notFound;
    return {0, description(label, *job), ""};
}

}  // namespace

JobUnit jobFileUnit(const std::filesystem::path& plist, const PlistValue& doc) {
    // Throws UnitError with a clause naming the first problem found, and bootstrap wraps that
    // clause into its message.
    if (!doc.isDict()) throw UnitError("the job file is not a dictionary");
    JobUnit job;
    job.kind = JobUnit::Kind::jobFile;
    const PlistValue* label = doc.find("Label");
    if (!label || !label->isString() || label->text.empty()) throw UnitError("the job file has no Label");
    job.label = label->text;
    if (auto args = Plist::programArguments(doc); args && !args->empty()) {
        // ProgramArguments supplies the arguments, but a string Program still replaces their first
        // entry. When ProgramArguments is missing or empty, Program alone becomes the single
        // argument.
        job.arguments = *args;
        if (const PlistValue* program = doc.find("Program"); program && program->isString())
            job.arguments.front() = program->text;
    } else if (const PlistValue* program = doc.find("Program"); program && program->isString()) {
        job.arguments = {program->text};
    } else {
        throw UnitError("the job file has neither ProgramArguments nor Program");
    }
    if (const PlistValue* v = doc.find("StartInterval")) {
        // When present, StartInterval must be a positive integer; when absent, the job keeps its
        // default interval.
        if (v->kind != PlistValue::Kind::integer || v->integer <= 0)
            throw UnitError("the job file's StartInterval is not a positive integer");
        job.startInterval = v->integer;
    }
    if (const PlistValue* v = doc.find("RunAtLoad")) {
        if (v->kind != PlistValue::Kind::boolean) throw UnitError("the job file's RunAtLoad is not a boolean");
        job.runAtLoad = v->boolean;
    }
    // An absent key gives empty text; a present key that is not a string is an error.
    auto text = [&](const char* key) -> std::string {
        const PlistValue* v = doc.find(key);
        if (!v) return {};
        if (!v->isString()) throw UnitError(std::string("the job file's ") + key + " is not a string");
        return v->text;
    };
    job.standardOutPath = text("StandardOutPath");
    job.standardErrorPath = text("StandardErrorPath");
    if (const PlistValue* env = doc.find("EnvironmentVariables")) {
        if (!env->isDict()) throw UnitError("the job file's EnvironmentVariables is not a dictionary");
        for (const auto& [name, value] : env->entries) {
            if (!value.isString()) throw UnitError("the job file's variable " + name + " is not a string");
            job.environment.emplace_back(name, value.text);
        }
        // Sorted by name with a stable sort, so variables with equal names keep their file order.
        // The print description lists them in this order.
        std::stable_sort(job.environment.begin(), job.environment.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    // launchd gives the job only the variables of its file.
    job.exactEnvironment = true;
    job.source = plist.string();
    job.requiresPath = plist.string();
    return job;
}

namespace {

LaunchctlResult bootstrap(const std::string& domain, const std::string& plistArg, const Systemctl& sc) {
    if (domain != ownDomain()) return otherDomain(domain);
    std::error_code ec;
    // The path is made absolute and normalised, so the stored source is the same however the
    // argument was written.
    const std::filesystem::path plist = std::filesystem::absolute(plistArg, ec).lexically_normal();
    std::string error;
    auto doc = Plist::readFile(plist, &error);
    if (!doc) return fail(5, "Bootstrap failed: the job file " + plist.string() + " cannot be read: " + error);
    JobUnit job;
    try {
        job = jobFileUnit(plist, *doc);
    } catch (const UnitError& e) {
        return fail(22, "Bootstrap failed: " + std::string(e.what()) + " (" + plist.string() + ").");
    }
    switch (SystemdUnits::presence(job.label)) {
        case SystemdUnits::Presence::foreign:
            return fail(17, "Bootstrap failed: a systemd unit of another program already uses the name " + job.label +
                                "; it was left as it is.");
        case SystemdUnits::Presence::ours:
            // Our units with an active timer are refused, while our units with an inactive timer
            // are written over.
            if (timerActive(job.label, sc))
                return fail(5, "Bootstrap failed: 5: Input/output error (service " + job.label + " is already loaded)");
            break;
        case SystemdUnits::Presence::none: break;
    }
    try {
        SystemdUnits::write(job);
    } catch (const std::exception& e) {
        return fail(22, "Bootstrap failed: " + std::string(e.what()) + ".");
    }
    // Rolls back a failed load: it removes the units just written and reloads, so the manager
    // forgets them.
    auto undo = [&](const ProcessResult& r) {
        SystemdUnits::removeOwn(job.label);
        sc.run({"daemon-reload"});
        return fail(1, "Bootstrap failed: " + sc.failure(r));
    };
    ProcessResult r = sc.run({"daemon-reload"});
    // Each systemctl step counts as failed on a nonzero status or a timeout.
    if (r.status != 0 || r.timedOut) return undo(r);
    r = sc.run({"enable", "--now", SystemdUnits::timerName(job.label)});
    if (r.status != 0 || r.timedOut) return undo(r);
    return {0, "", ""};
}

LaunchctlResult bootout(const std::string& target, const Systemctl& sc) {
    const std::string label = labelOf(target);
    if (label.empty()) return otherDomain(target);
    switch (SystemdUnits::presence(label)) {
        case SystemdUnits::Presence::none: return fail(3, "Boot-out failed: 3: No such process");
        case SystemdUnits::Presence::foreign:
            return fail(1, "Boot-out failed: the systemd unit " + label +
                               " belongs to another program; it was left as it is.");
        case SystemdUnits::Presence::ours: break;
    }
    // Without a user manager these fail; the units are removed all the same, so nothing starts
    // them again.
    sc.run({"disable", "--now", SystemdUnits::timerName(label)});
    sc.run({"stop", SystemdUnits::serviceName(label)});
    SystemdUnits::removeOwn(label);
    sc.run({"daemon-reload"});
    // Reports success once our units are removed, whatever systemctl answered.
    return {0, "", ""};
}

}  // namespace

LaunchctlResult launchctl(const std::vector<std::string>& a, const Systemctl& systemctl) {
    // Argument counts must match exactly; anything else, including an unknown word, gets the usage
    // text.
    if (a.size() == 2 && a[0] == "print") return print(a[1], systemctl);
    if (a.size() == 3 && a[0] == "bootstrap") return bootstrap(a[1], a[2], systemctl);
    if (a.size() == 2 && a[0] == "bootout") return bootout(a[1], systemctl);
    return usage();
}

}  // namespace hvl::platform
