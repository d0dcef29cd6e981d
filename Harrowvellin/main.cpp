// The process entry of the one executable. The capture role is chosen first, before anything
// else exists in the process (no toolkit, no display needed); every other start is the app.
#include <string_view>

#include "Harrowvellin/CaptureMode.hpp"
#include "Harrowvellin/HarrowvellinApp.hpp"
#include "core/lifecycle/Lifecycle.hpp"

int main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == hvl::Lifecycle::captureFlag) hvl::CaptureMode::run();
    return hvl::Main::run(argc, argv);
}
