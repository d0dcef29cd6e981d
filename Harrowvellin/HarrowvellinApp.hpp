// The application side of the executable.
#pragma once

namespace hvl::Main {

// Runs the menu-bar application until it quits; returns the process's exit status.
int run(int argc, char** argv);

}  // namespace hvl::Main
