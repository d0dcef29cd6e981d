/*
 * Decides who owns the job under the app's label from the job manager's printed description. It
 * uses that answer to leave the job alone, unload it, or refuse it. owner scans the text once,
 * collecting the arguments block and the program and parent properties. prepareLoad and
 * unloadOwned each fetch the description with printed and then ask owner.
 */
#include "core/lifecycle/JobGuard.hpp"

#include <vector>

#include "core/lifecycle/Lifecycle.hpp"

namespace hvl {

namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string_view trimmedLine(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

JobOwner JobGuard::owner(std::string_view printed) {
    static constexpr std::string_view kProgram = "program = ";
    static constexpr std::string_view kParent = "parent bundle identifier = ";

    std::vector<std::string_view> arguments;
    std::string_view program;
    std::string_view parent;
    bool inArguments = false;

    std::size_t start = 0;
    // The last line is handled even without a trailing newline; the loop breaks only after that
    // line is processed.
    for (;;) {
        std::size_t nl = printed.find('\n', start);
        std::string_view line = printed.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        std::string_view trimmed = trimmedLine(line);
        if (inArguments) {
            // Inside the block, each trimmed line is one argument until a line that is only "}".
            if (trimmed == "}") inArguments = false;
            else arguments.push_back(trimmed);
        } else if (line.size() >= 1 && line[0] == '\t' && (line.size() == 1 || line[1] != '\t')) {
            if (trimmed == "arguments = {") inArguments = true;
            else if (trimmed.substr(0, kProgram.size()) == kProgram) program = trimmed.substr(kProgram.size());
            else if (trimmed.substr(0, kParent.size()) == kParent) parent = trimmed.substr(kParent.size());
        }
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }

    // The order matters: the parent identifier wins, then the program path, and only then the
    // script arguments.
    if (parent == Lifecycle::bundleID) return JobOwner::bundledAgent;
    if (endsWith(program, Lifecycle::executableSuffix)) return JobOwner::bundledAgent;
    for (std::string_view a : arguments)
        if (endsWith(a, Lifecycle::scriptSuffix)) return JobOwner::appLegacy;
    return JobOwner::other;
}

void JobGuard::prepareLoad(const std::string& label, const std::filesystem::path& plist, InspectingLaunchControl& raw) {
    std::optional<std::string> printed = raw.printed(label);
    // When nothing is loaded under the label, there is nothing to clear before loading.
    if (!printed) return;
    switch (owner(*printed)) {
    case JobOwner::bundledAgent:
        return;
    case JobOwner::appLegacy:
        raw.unload(plist, label);
        return;
    case JobOwner::other:
        throw LifecycleError(std::string(foreignJobText));
    }
}

void JobGuard::unloadOwned(const std::string& label, const std::filesystem::path& plist, InspectingLaunchControl& raw) {
    std::optional<std::string> printed = raw.printed(label);
    // Both of the app's own kinds of job are unloaded; an absent or foreign job is left untouched.
    if (!printed || owner(*printed) == JobOwner::other) return;
    raw.unload(plist, label);
}

}  // namespace hvl
