/*
 * Builds the two JobUnit values the unit tests use. The job-file unit runs a bash snippet in an
 * exact environment, logs to a file in the data folder and requires its plist path to exist. The
 * agent unit runs the app's program with --capture and sets no environment. Both have an
 * 1800-second interval and run at load.
 */
#pragma once
// The measuring job of the job file and the registered agent, as units, for tests.
#include <string>

#include "platform/SystemdUnits.hpp"

namespace hvltest {

// bash -c makes the word "harrowvellin" into $0, so the script, the plist and the label arrive as
// $1 to $3. The snippet runs the script when it exists; otherwise it deletes the plist, boots the
// label out and exits 0.
inline const std::string kSnippet =
    "S=\"$1\"; P=\"$2\"; L=\"$3\"; if [ -f \"$S\" ]; then exec /bin/bash \"$S\"; fi; /bin/rm -f -- \"$P\"; "
    "/bin/launchctl bootout \"gui/$(id -u)/$L\" 2>/dev/null; exit 0";

// The units for the job file that the app writes for `home`, with the script in `bundle`.
inline hvl::platform::JobUnit jobFileUnit(const std::string& home, const std::string& bundle,
                                          const std::string& label = "com.harrowvellin.capture") {
    hvl::platform::JobUnit j;
    j.kind = hvl::platform::JobUnit::Kind::jobFile;
    j.label = label;
    const std::string plist = home + "/Library/LaunchAgents/" + label + ".plist";
    const std::string data = home + "/MacBook-Quorrel";
    j.arguments = {"/bin/bash", "-c", kSnippet, "harrowvellin", bundle + "/Contents/Resources/memory-snapshot.sh",
                   plist, label};
    j.environment = {{"DAILY_CAP", "200"},
                     {"HOME", home},
                     {"HVL_LABEL", label},
                     {"HVL_PLIST", plist},
                     {"PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin"},
                     {"SNAPSHOT_DIR", data}};
    j.exactEnvironment = true;
    j.startInterval = 1800;
    j.runAtLoad = true;
    j.standardOutPath = data + "/snapshot-launchd.log";
    // stdout and stderr both go to the same log file.
    j.standardErrorPath = data + "/snapshot-launchd.log";
    j.source = plist;
    // The plist is both the source and the required path, so a run is skipped once the plist is
    // gone.
    j.requiresPath = plist;
    return j;
}

inline hvl::platform::JobUnit agentUnit(const std::string& bundle) {
    hvl::platform::JobUnit j;
    j.kind = hvl::platform::JobUnit::Kind::agent;
    j.label = "com.harrowvellin.capture";
    j.arguments = {bundle + "/Contents/MacOS/Harrowvellin", "--capture"};
    j.startInterval = 1800;
    j.runAtLoad = true;
    j.source = bundle + "/Contents/Resources/LaunchAgents/com.harrowvellin.capture.plist";
    j.bundleIdentifier = "com.harrowvellin.app";
    return j;
}

}  // namespace hvltest
