// The process entry of the one executable. The capture role is chosen first, before anything
// else exists in the process (no toolkit, no display needed); every other start is the app.
#include <cstdio>
#include <string_view>

#include "Harrowvellin/CaptureMode.hpp"
#include "core/lifecycle/Lifecycle.hpp"

int main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == hvl::Lifecycle::captureFlag) hvl::CaptureMode::run();

    // The menu-bar application is not part of this build yet.
    std::fputs("usage: Harrowvellin --capture   (runs one capture; the menu-bar app is not built yet)\n", stderr);
    return 2;
}
