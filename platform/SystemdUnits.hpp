#pragma once
// The systemd user units that run a measuring job: <label>.service runs the job once,
// <label>.timer starts it at load and then every StartInterval seconds.
//
// Every unit written here carries the key X-Harrowvellin-Job in its [Unit] section (systemd
// ignores keys starting with "X-"): a one-line JSON object that records what the unit runs. Only
// files that carry the key are ever changed or removed; a unit of another program under the same
// name is never touched.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace hvl::platform {

struct JobUnit {
    enum class Kind { jobFile, agent };

    Kind kind = Kind::jobFile;
    std::string label;
    // The program and its arguments, as the job runs them; the program is an absolute path.
    std::vector<std::string> arguments;
    // The variables the job gets, in this order.
    std::vector<std::pair<std::string, std::string>> environment;
    // Run through `/usr/bin/env -i`, so that the job sees exactly `environment` and nothing of
    // the user manager's own environment.
    bool exactEnvironment = false;
    std::int64_t startInterval = 0;  // seconds between starts; 0 for none
    bool runAtLoad = false;
    std::string standardOutPath;     // appended to; empty for the journal
    std::string standardErrorPath;
    // The job file the units were made from (jobFile), or the bundle's agent description (agent).
    std::string source;
    // jobFile only: the units do nothing once this file is gone (the job file was deleted).
    std::string requiresPath;
    // agent only: the parent bundle identifier that the job's description names.
    std::string bundleIdentifier;

    friend bool operator==(const JobUnit&, const JobUnit&) = default;
};

// A job that units cannot express (a label that is no unit name, a relative program, a path with
// a control character, no schedule).
struct UnitError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace SystemdUnits {

inline constexpr const char* markerKey = "X-Harrowvellin-Job";

// $XDG_CONFIG_HOME/systemd/user when XDG_CONFIG_HOME is absolute, else $HOME/.config/systemd/user.
std::filesystem::path folder();

// Labels that name a unit: 1 to 200 of letters, digits, ".", "-", "_", ":"; not starting with ".".
bool validLabel(const std::string& label);

std::string serviceName(const std::string& label);
std::string timerName(const std::string& label);

// The texts of the two units. Throw UnitError for a job they cannot express.
std::string serviceText(const JobUnit& job);
std::string timerText(const JobUnit& job);

// One argument of a command line (ExecStart=): double-quoted with C escapes, "$" as "$$" and "%"
// as "%%"; a lone ";" as "\;".
std::string execWord(const std::string& word);
// The program of a command line: like an argument, but "$" stays as it is (systemd expands no
// variable there).
std::string programWord(const std::string& program);
// One assignment of Environment=: double-quoted, C escapes, "%" as "%%" ("$" has no meaning there).
std::string environmentWord(const std::string& name, const std::string& value);
// A path given as a plain value (StandardOutput=append:, ConditionPathExists=): "%" as "%%".
std::string pathValue(const std::string& path);

// What lies under the label in the units folder and the other folders systemd reads user units
// from: nothing, our own units, or a unit of another program (a file without the key, or a file
// in another folder).
enum class Presence { none, ours, foreign };
Presence presence(const std::string& label);

// The job recorded in our own service unit; nothing when the file is missing or not ours.
std::optional<JobUnit> readOwn(const std::string& label);

// Writes both units atomically. Throws UnitError when the job cannot be expressed or a unit of
// another program is in the way, std::runtime_error when a file cannot be written.
void write(const JobUnit& job);

// Removes our own units for the label (never another program's); true when a file was removed.
bool removeOwn(const std::string& label);

}  // namespace SystemdUnits

}  // namespace hvl::platform
