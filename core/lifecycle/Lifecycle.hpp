#pragma once
// The measuring job's files and constants: the job file (a launchd property list) and the fixed
// environment the capture script runs with, plus the ownership test for job files.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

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

}  // namespace hvl::Lifecycle
