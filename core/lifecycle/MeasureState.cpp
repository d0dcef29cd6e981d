/*
 * Builds the menu line from the kind, with day and of in plain decimal for measuring and stopped.
 */
#include "core/lifecycle/MeasureState.hpp"

#include <charconv>

namespace hvl {

namespace {

std::string decimal(std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

std::string MeasureState::title() const {
    switch (kind) {
    case Kind::measuring:
        return "Measuring, day " + decimal(day) + " of " + decimal(of);
    case Kind::stopped:
        return "Stopped, day " + decimal(day) + " of " + decimal(of);
    case Kind::notStarted:
        return "Not started";
    case Kind::reportReady:
        return "Report ready";
    }
    // Reached only for a value outside the four enumerators, which falls back to the not-started
    // text.
    return "Not started";
}

}  // namespace hvl
