#pragma once
// The ports that need no toolkit: the system clock and diagnostics on standard error.
#include "core/app/Ports.hpp"

namespace hvl::ports {

class SystemClock : public Clock {
public:
    double now() const override;
};

// Writes "hvl: " + text + LF to standard error in one write, so lines from threads do not mix.
class StderrDiagnostics : public Diagnostics {
public:
    void line(const std::string& text) override;
};

}  // namespace hvl::ports
