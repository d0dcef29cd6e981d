#pragma once
// The capture role of the app's one executable: what the registered agent starts with
// "--capture". It builds the fixed capture environment, sends all further output to the capture
// log in the data folder and replaces itself with /bin/bash running the capture script from the
// bundle's resources. It creates no window, model or toolkit object and calls no job manager.
namespace hvl::CaptureMode {

// Never returns: the process becomes the capture script, or exits with status 0 (resources or
// script missing: "hvl: capture script missing from the app") or 1 (bash could not be started).
// Reads only HOME (empty or missing: the user's home folder from the password database) and
// HVL_LABEL (empty or missing: the app's real label) from the incoming environment and passes
// on exactly the six variables of Lifecycle::captureEnvironment.
[[noreturn]] void run();

}  // namespace hvl::CaptureMode
