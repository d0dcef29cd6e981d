#pragma once
// The plan tour's and the welcome tour's targets over the app model: the plan-ahead session of
// the model's ready phase and the welcome page and clock, with pictures of the windows by title.
#include <memory>

#include "Harrowvellin/Automation.hpp"
#include "core/app/Ports.hpp"

namespace hvl {

class AppModel;

namespace automation {

// The plan tour over the model: it waits for the ready phase, then works on that phase's session
// until the tour ends. `diag` must outlive the target.
std::shared_ptr<PlanTourTarget> planTourTarget(AppModel& model, ports::Diagnostics& diag);
// The welcome tour over the model: each page is set with its clock restarted.
std::shared_ptr<WelcomeTourTarget> welcomeTourTarget(AppModel& model, ports::Diagnostics& diag);

}  // namespace automation
}  // namespace hvl
