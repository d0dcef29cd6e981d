/*
 * Builds the fixed context by moving each argument into its const member, and finds a detection by
 * id with a linear scan that returns the first match.
 */
#include "core/plan/QContext.hpp"

#include <utility>

namespace hvl {

QContext::QContext(std::vector<Capture> captures_, Machine machine_, Intent intent_,
                   std::vector<Detection> detections_, std::string surface_)
    : captures(std::move(captures_)),
      machine(std::move(machine_)),
      intent(std::move(intent_)),
      detections(std::move(detections_)),
      surface(std::move(surface_)) {}

const Detection* QContext::detection(const std::string& id) const {
    for (const Detection& d : detections)
        if (d.id == id) return &d;
    return nullptr;
}

}  // namespace hvl
