#pragma once
// hvl-launchctl: the launchctl subcommands the app uses, served by systemd user units.
//
//   print gui/<uid>/<label>       loaded (its timer active): a description in launchctl's print
//                                 shape, exit 0; else exit 113
//   bootstrap gui/<uid> <plist>   turns the job file into <label>.service and <label>.timer
//                                 (SystemdUnits), reloads the user manager and starts the timer;
//                                 the job runs at load when RunAtLoad is set, then every
//                                 StartInterval seconds; exit 0, else a message and non-zero
//   bootout gui/<uid>/<label>     stops and disables the units and removes them; exit 0, 3 when
//                                 nothing is loaded under the label
//
// Only the caller's own domain gui/<getuid()> is served (another: exit 5). A unit of another
// program under the label is never changed: print describes it without arguments (so the job
// guard counts it as foreign), bootstrap and bootout refuse it.
#include <string>
#include <vector>

#include "core/lifecycle/Plist.hpp"
#include "platform/Systemctl.hpp"
#include "platform/SystemdUnits.hpp"

namespace hvl::platform {

struct LaunchctlResult {
    int status = 0;
    std::string out;  // standard output
    std::string err;  // standard error
};

LaunchctlResult launchctl(const std::vector<std::string>& arguments, const Systemctl& systemctl);

// The units' job for a job file read from `plist`: Label, ProgramArguments (or Program),
// StartInterval, RunAtLoad, StandardOutPath, StandardErrorPath and EnvironmentVariables (sorted
// by name, and the only variables the job sees). The units do nothing once the job file is gone.
// Throws UnitError for a document that is no usable job file.
JobUnit jobFileUnit(const std::filesystem::path& plist, const PlistValue& document);

}  // namespace hvl::platform
