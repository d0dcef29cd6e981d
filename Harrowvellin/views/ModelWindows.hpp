#pragma once
// The share, statistics and plan-ahead windows bound to the app model: the bindings read the
// model's members (and the plan session's) and call its actions; each window observes the model
// (and the plan window its current session) while it lives and is refreshed on every publish.
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Harrowvellin/Automation.hpp"
#include "Harrowvellin/views/ContributeView.hpp"
#include "Harrowvellin/views/PlanAheadView.hpp"
#include "Harrowvellin/views/ShareView.hpp"

namespace hvl {

class AppModel;
class Configurator;
class PlanSession;
class WindowRegistry;

namespace ModelWindows {

// What each window reads of the model, as its screen model's inputs.
ShareScreen::Inputs shareInputs(const AppModel& model);
ContributeScreen::Inputs contributeInputs(const AppModel& model);
PlanScreen::Inputs planInputs(const AppModel& model);
// The ready phase's inputs from a session's configurator and published values.
PlanScreen::Inputs sessionInputs(PlanSession& session);
// The share server's base address as the model's share client holds it.
std::string shareBase(const AppModel& model);
// The session of the model's ready plan phase, or null.
std::shared_ptr<PlanSession> readySession(const AppModel& model);

// The options of the configurator's current question as the plan tour picks among them; none on
// the summary.
std::optional<std::vector<automation::PickInfo>> pickInfos(const Configurator& configurator);

// The window contents, each bound to the model while it lives. The model must outlive them.
ShareView* makeShare(AppModel& model);
ContributeView* makeContribute(AppModel& model);
PlanAheadView* makePlan(AppModel& model);

// Installs the factories of "share", "stats" and "plan" in the registry, over the shared model
// at the time each window is made (no window without a model).
void install(WindowRegistry& registry);

}  // namespace ModelWindows
}  // namespace hvl
