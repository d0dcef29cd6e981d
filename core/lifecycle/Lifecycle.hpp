#pragma once
// The measuring job: its files and constants (the job file, a launchd property list, and the fixed
// environment the capture script runs with), its lifecycle (start, resume, stop, repair after a
// move, migration of an older job file, the run markers), and the uninstall with its purge of
// the data folder.
//
// Everything goes through the LaunchControl the caller hands in, so the same code drives the
// app's registered agent and the plain launchctl control. The calls block; the app calls the
// quick ones on its main thread and uninstall off it.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/lifecycle/LaunchControl.hpp"
#include "core/lifecycle/StateMachine.hpp"
#include "core/spec/AppPaths.hpp"

namespace hvl::Lifecycle {

// The first process argument that selects the capture role.
inline constexpr std::string_view captureFlag = "--capture";
// The app's bundle identifier, named in the job file and in the agent's description.
inline constexpr std::string_view bundleID = "com.harrowvellin.app";
// A job file or job whose arguments name a path ending in this runs this app's capture script.
inline constexpr std::string_view scriptSuffix = "Harrowvellin.app/Contents/Resources/memory-snapshot.sh";
// The app's own executable inside its bundle.
inline constexpr std::string_view executableSuffix = "Harrowvellin.app/Contents/MacOS/Harrowvellin";
// The capture log in the data folder, appended to by the capture role and the job manager.
inline constexpr std::string_view captureLogName = "snapshot-launchd.log";
// PATH of the capture environment.
inline constexpr std::string_view capturePath = "/usr/local/bin:/usr/bin:/bin:/usr/sbin";

// The shell line the job file runs through /bin/bash -c with $0 "harrowvellin", $1 the script,
// $2 the job file and $3 the label: while the script exists bash becomes the script; when it is
// gone (the app was deleted or moved) the job file is deleted and the job booted out, so a job
// left behind removes itself at its next start.
inline constexpr std::string_view shellSnippet =
    "S=\"$1\"; P=\"$2\"; L=\"$3\"; if [ -f \"$S\" ]; then exec /bin/bash \"$S\"; fi; "
    "/bin/rm -f -- \"$P\"; /bin/launchctl bootout \"gui/$(id -u)/$L\" 2>/dev/null; exit 0";

// The job file's text, byte for byte: label, the shell line with the script, job file and label
// as arguments, every 1800 s and at load, output appended to the capture log, the capture
// environment with HVL_PLIST set to the job file, and the app's bundle identifier. Inserted
// values are XML-escaped ("&", "<", ">"; quotes stay). Stored in UTF-8 at paths.plist().
std::string plistXML(const AppPaths& paths, const std::filesystem::path& script);

// Writes plistXML(paths, script) to paths.plist() atomically. Throws std::runtime_error with a
// one-line reason when the file cannot be written (the folder must exist).
void writeJobFile(const AppPaths& paths, const std::filesystem::path& script);

// Exactly six variables, sorted by name: HOME (the home folder), PATH (capturePath), DAILY_CAP
// "200", SNAPSHOT_DIR (the data folder), HVL_LABEL (the label) and HVL_PLIST "" (the empty value
// marks a start through the capture role; the job file carries its own path there).
std::map<std::string, std::string> captureEnvironment(const std::filesystem::path& home, const std::string& label);

// A path as the job file and the environment write it: its text without trailing slashes.
std::string pathText(const std::filesystem::path& p);

// True when the file at `plist` is this app's own job file: it can be read, parses as a property
// list dictionary whose "ProgramArguments" is an array of strings, and one of them ends in
// scriptSuffix. Any other file at that path must never be deleted or overwritten.
bool isOwnJobFile(const std::filesystem::path& plist);

// ---- Lifecycle ------------------------------------------------------------------------------
//
// Run markers in the data folder: ".started" (the start epoch in decimal and a line feed, written
// by start), "DONE" (written by the capture script when the run is over, removed by a new start)
// and ".hvl-owned" (created empty by start; the purge requires it or ".started").

using Clock = std::chrono::system_clock;

// Whole seconds since 1970 of a time, fractions dropped.
std::int64_t epochSeconds(Clock::time_point t);

// Starts a new run (resume false), or continues the current one (resume true with a start
// marker present: both markers stay, so a finished run stays finished). In order: the script
// must exist (else LifecycleError "The measuring script is missing from the app (<path>).
// Reinstall Harrowvellin."); the data folder and home/Library/LaunchAgents are created; the old
// job is removed; the start marker is written and the done marker deleted (new run); the
// ownership marker is created when missing; the job file is written when launch.writesPlist();
// launch.load(job file, label). Folder and file errors (std::filesystem::filesystem_error,
// std::runtime_error) and the control's load error reach the caller unchanged; markers written
// before a failing step stay.
void start(const AppPaths& paths, const std::filesystem::path& script, LaunchControl& launch, Clock::time_point now,
           bool resume);

// launch.unload(job file, label). The markers stay, so a later resume continues the run.
void stop(const AppPaths& paths, LaunchControl& launch);

// Removes the job of the earlier label (AppPaths::oldLabel): when its job file exists, unloads
// it through `launch`, deletes the file (ignoring failure) and returns true; false otherwise.
bool removeOldAgent(const AppPaths& paths, LaunchControl& launch);

// The facts for StateMachine::derive: the start marker through parseStarted (absent when missing,
// unreadable or not UTF-8 text), the readings the parser finds in the data folder, whether the
// done marker exists, launch.isLoaded(label), now in whole seconds, paths.days. Never fails.
StateInputs readInputs(const AppPaths& paths, LaunchControl& launch, Clock::time_point now);

// Repairs a job file that names the capture script of an app bundle that has since moved: only
// for a control that writes job files, only when the file's program argument 4 is another path
// ending in scriptSuffix. Rewrites the file and reloads the job when it was loaded (ignoring a
// load failure). True when the file was rewritten; every failure changes nothing and gives false.
bool healIfMoved(const AppPaths& paths, const std::filesystem::path& script, LaunchControl& launch);

struct MigrationResult {
    enum class Kind {
        moved,    // an app-written job file was found, unloaded and deleted; see resumed
        failed,   // the old job was removed, but loading through the new control failed: message
        nothing,  // there is no job file, or it cannot be read
        notOurs,  // a job file exists but was not written by this app; it is left untouched
    };
    Kind kind = Kind::nothing;
    bool resumed = false;  // moved: measuring was handed to the new control and runs again
    std::string message;   // failed: the error's description

    static MigrationResult movedJob(bool resumed) { return {Kind::moved, resumed, {}}; }
    static MigrationResult failedLoad(std::string message) { return {Kind::failed, false, std::move(message)}; }
    static MigrationResult nothingFound() { return {Kind::nothing, false, {}}; }
    static MigrationResult notOursFound() { return {Kind::notOurs, false, {}}; }
    bool operator==(const MigrationResult&) const = default;
};

// Moves a job this app ran from its own job file (through `legacy`, the launchctl control) over
// to `to` (the registered-agent control). `finished` is true when the run's state is reportReady:
// then nothing is loaded again.
MigrationResult migrateLegacyJob(const AppPaths& paths, LaunchControl& legacy, LaunchControl& to, bool finished);

// ---- Uninstall and purge --------------------------------------------------------------------

struct UninstallResult {
    enum class Kind {
        purgedButShareOnline,  // job gone, readings deleted, but the online share is still there
        refused,               // job gone, data folder not deleted: message says why
        removedJobOnly,        // job gone, no purge asked for
        purged,                // job and the whole data folder gone
        nothingToPurge,        // job gone, purge asked for, no data folder
    };
    Kind kind = Kind::removedJobOnly;
    // purgedButShareOnline: why the share is still online; refused: why nothing (or not
    // everything) was deleted.
    std::string message;
    // purgedButShareOnline: the entries of the data folder (relative paths) that could not be
    // deleted; empty when everything but share.json and the ownership marker is gone.
    std::vector<std::string> left;

    static UninstallResult shareOnline(std::string message, std::vector<std::string> left = {}) {
        return {Kind::purgedButShareOnline, std::move(message), std::move(left)};
    }
    static UninstallResult refusal(std::string message) { return {Kind::refused, std::move(message), {}}; }
    static UninstallResult jobOnly() { return {Kind::removedJobOnly, {}, {}}; }
    static UninstallResult purgedAll() { return {Kind::purged, {}, {}}; }
    static UninstallResult nothing() { return {Kind::nothingToPurge, {}, {}}; }
    bool operator==(const UninstallResult&) const = default;
};

// Deletes the online share: nothing on success, or a sentence saying why the share is still
// online. It runs on another thread and must end promptly once stop is requested on its token
// (the uninstall waits for it); an exception it throws counts as its what() sentence.
using Unshare = std::function<std::optional<std::string>(std::stop_token)>;

// Removes the job and, when `purge` holds and it is safe, the data folder. Blocks until done (at
// most about unshareTimeout seconds longer than the file work); the app calls it off its main
// thread with 25 seconds and its share deletion. In order: unload the job; remove the old job;
// delete the job file when it is this app's own (another program's file stays); without purge:
// removedJobOnly; no data folder and no link there: nothingToPurge; not safeToPurge: refused
// ("Refusing to delete '<folder>': it is not a folder Harrowvellin created (no .hvl-owned
// marker inside, or it is a link). Nothing was deleted."); with share.json present the share is
// deleted under the time limit, and when it stays online the ownership marker is made sure of
// and everything but share.json and ".hvl-owned" is deleted (purgedButShareOnline); otherwise
// the whole folder is deleted (purged, or refused "Could not delete <folder>: <what was left>").
// Deleting never follows a symbolic link: a link inside the folder is removed, its target stays.
UninstallResult uninstall(const AppPaths& paths, LaunchControl& launch, bool purge, double unshareTimeout,
                          const Unshare& unshare);

// The data folder is a real folder (not a link) holding ".hvl-owned" or ".started".
bool safeToPurge(const AppPaths& paths);

// Runs the operation on its own thread against a limit of `seconds` (not finite or negative
// counts as 0): its result when it ends first; otherwise stop is requested on its token, the
// operation is awaited, and the result is "Not deleted: the server did not answer within <whole
// seconds> seconds (timed out)." The limit holds only when the operation honours its token.
std::optional<std::string> withTimeout(double seconds, const Unshare& operation);

// The one sentence the app shows for an uninstall, plus " Open at login is switched off." when
// loginItemSwitchedOff.
std::string uninstallNotice(const UninstallResult& result, bool loginItemSwitchedOff);

}  // namespace hvl::Lifecycle
