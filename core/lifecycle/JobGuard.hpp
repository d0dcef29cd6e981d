#pragma once
// Whose job runs under the app's label. The command-line edition measures with a job under the
// same label, so before the app registers its agent or unloads a job it reads the job manager's
// description and refuses to replace a job that is not its own.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/lifecycle/LaunchControl.hpp"

namespace hvl {

enum class JobOwner {
    bundledAgent,  // this app's registered agent
    appLegacy,     // this app's capture script run from a job file
    other,         // anything else (in practice the command-line edition's job)
};

namespace JobGuard {

inline constexpr std::string_view foreignJobText =
    "The command-line Harrowvellin is already measuring on this Mac, and its readings show here too. "
    "To measure with the app instead, run quorrel uninstall in Terminal first.";

// The owner from a "launchctl print" description. Properties are lines indented by exactly one
// tab; "arguments = {" opens a block of one argument per line closed by "}". Decided in order:
// "parent bundle identifier = com.harrowvellin.app" -> bundledAgent; "program = " naming
// .../Harrowvellin.app/Contents/MacOS/Harrowvellin -> bundledAgent; an argument ending in
// Harrowvellin.app/Contents/Resources/memory-snapshot.sh -> appLegacy; otherwise other (so an
// unexpected format never touches the job).
JobOwner owner(std::string_view printed);

// Before loading the app's job under `label`: nothing loaded or our agent -> return; our job
// file's job -> unloaded so the agent can take its place; a foreign job -> LifecycleError with
// foreignJobText, nothing unloaded.
void prepareLoad(const std::string& label, const std::filesystem::path& plist, InspectingLaunchControl& raw);

// Unloads the job under `label` unless nothing is loaded or it is foreign.
void unloadOwned(const std::string& label, const std::filesystem::path& plist, InspectingLaunchControl& raw);

}  // namespace JobGuard

}  // namespace hvl
