// Start, resume, stop, repair and migration of the measuring job, and the facts for its state.
#include "core/lifecycle/Lifecycle.hpp"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "core/base/AtomicFile.hpp"
#include "core/base/Utf8.hpp"
#include "core/lifecycle/Plist.hpp"
#include "core/readings/Parse.hpp"

namespace hvl {

namespace fs = std::filesystem;

namespace {

// A file system object exists at the path (a link is followed).
bool fileExists(const fs::path& p) {
    // stat follows links, so a dangling link counts as missing.
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Program argument 4 of a job file that this app wrote: the script path. Absent when the file is
// no dictionary with at least five string arguments.
std::optional<std::string> scriptArgument(const PlistValue& doc) {
    // Index 4 is the fifth program argument, so fewer than five arguments gives nothing.
    if (!doc.isDict()) return std::nullopt;
    auto args = Plist::programArguments(doc);
    if (!args || args->size() < 5) return std::nullopt;
    return (*args)[4];
}

// Creates the empty ownership marker when nothing is at its name; never follows a link there.
void ensureOwnershipMarker(const fs::path& marker) {
    // With O_CREAT and O_EXCL, any existing name, even a link, fails with EEXIST and is left
    // alone. Otherwise an empty file is created with mode 0644.
    int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno == EEXIST) return;
    // Copies errno before building the exception, so later calls cannot change the reported error.
    int err = errno;
    throw fs::filesystem_error("cannot create the ownership marker", marker, std::error_code(err, std::generic_category()));
}

}  // namespace

std::int64_t Lifecycle::epochSeconds(Clock::time_point t) {
    // Whole seconds since the clock's epoch, with the fractional part cut off.
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

bool Lifecycle::removeOldAgent(const AppPaths& paths, LaunchControl& launch) {
    const fs::path old = paths.oldPlist();
    // Returns whether an old job file was there. The job under oldLabel is unloaded before its
    // file is unlinked, and the unlink result is ignored.
    if (!fileExists(old)) return false;
    launch.unload(old, AppPaths::oldLabel);
    ::unlink(old.c_str());
    return true;
}

void Lifecycle::start(const AppPaths& paths, const fs::path& script, LaunchControl& launch, Clock::time_point now,
                      bool resume) {
    // The script is checked first, so a missing script leaves nothing created or changed.
    if (!fileExists(script))
        throw LifecycleError("The measuring script is missing from the app (" + pathText(script) +
                             "). Reinstall Harrowvellin.");
    fs::create_directories(paths.snapshotDir());
    fs::create_directories(paths.launchAgents());
    removeOldAgent(paths, launch);

    // A fresh start always rewrites the start file. A resume rewrites it only when it is missing,
    // so the first start time survives. Example: 1000 seconds is written as "1000\n". The done
    // file is cleared only together with a new start time.
    if (!resume || !fileExists(paths.startedFile())) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, epochSeconds(now));
        std::string text(buf, r.ptr);
        text += '\n';
        std::string why;
        if (!files::writeAtomic(paths.startedFile(), text, 0644, &why)) throw std::runtime_error(why);
        ::unlink(paths.doneFile().c_str());
    }
    // The ownership marker exists before the job is loaded.
    ensureOwnershipMarker(paths.marker());
    // The job file is written only for a control that does not write its own.
    if (launch.writesPlist()) writeJobFile(paths, script);
    launch.load(paths.plist(), paths.label);
}

void Lifecycle::stop(const AppPaths& paths, LaunchControl& launch) { launch.unload(paths.plist(), paths.label); }

StateInputs Lifecycle::readInputs(const AppPaths& paths, LaunchControl& launch, Clock::time_point now) {
    StateInputs in;
    // Bytes that are not UTF-8 text make the marker unreadable.
    if (auto text = files::readRegularFile(paths.startedFile()); text && utf8::isValid(*text))
        in.startedEpoch = StateMachine::parseStarted(*text);
    // captureCount is the number of captures parsed from the snapshot folder.
    in.captureCount = static_cast<std::int64_t>(Parse::parseMacOS(paths.snapshotDir().string(), "", std::nullopt).captures.size());
    in.doneMarker = fileExists(paths.doneFile());
    in.jobLoaded = launch.isLoaded(paths.label);
    in.now = epochSeconds(now);
    in.days = paths.days;
    return in;
}

bool Lifecycle::healIfMoved(const AppPaths& paths, const fs::path& script, LaunchControl& launch) {
    // Returns true only when the job file was rewritten. A file that cannot be read, has no script
    // argument, already names this script, or names a script without scriptSuffix is left as it
    // is.
    if (!launch.writesPlist()) return false;
    auto doc = Plist::readFile(paths.plist());
    if (!doc) return false;
    auto current = scriptArgument(*doc);
    if (!current) return false;
    if (*current == pathText(script)) return false;
    if (!endsWith(*current, scriptSuffix)) return false;
    if (!files::writeAtomic(paths.plist(), plistXML(paths, script), 0644)) return false;
    // An unloaded job is not loaded by the repair; a loaded one is loaded again so that it uses
    // the new path.
    if (launch.isLoaded(paths.label)) {
        try {
            launch.load(paths.plist(), paths.label);
        } catch (const std::exception&) {
            // The file is repaired; the job manager picks it up at the next load.
        }
    }
    return true;
}

Lifecycle::MigrationResult Lifecycle::migrateLegacyJob(const AppPaths& paths, LaunchControl& legacy, LaunchControl& to,
                                            bool finished) {
    auto bytes = files::readRegularFile(paths.plist());
    // Without a job file there is nothing to migrate. A file that cannot be parsed, or whose
    // script argument does not end in scriptSuffix, is reported as not the app's and left
    // untouched.
    if (!bytes) return Lifecycle::MigrationResult::nothingFound();
    auto doc = Plist::parse(*bytes);
    if (!doc) return Lifecycle::MigrationResult::notOursFound();
    auto current = scriptArgument(*doc);
    if (!current || !endsWith(*current, scriptSuffix)) return Lifecycle::MigrationResult::notOursFound();

    // Whether the job was loaded is read before unload changes the answer. It decides whether `to`
    // must start the job again.
    const bool wasLoaded = legacy.isLoaded(paths.label);
    legacy.unload(paths.plist(), paths.label);
    ::unlink(paths.plist().c_str());
    // A job that was not running, or whose measuring has finished, is only removed, not started
    // again.
    if (!wasLoaded || finished) return Lifecycle::MigrationResult::movedJob(false);
    try {
        to.load(paths.plist(), paths.label);
    } catch (const std::exception& e) {
        // By this point the old job is already unloaded and its file deleted, so a failed load is
        // returned with its message instead of being thrown.
        return Lifecycle::MigrationResult::failedLoad(e.what());
    }
    return Lifecycle::MigrationResult::movedJob(true);
}

}  // namespace hvl
