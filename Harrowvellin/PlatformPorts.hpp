// The model's ports over our platform layer: the user-defaults store, the app location and
// mover, the login item and the registered agent.
#pragma once

#include "core/app/AppModel.hpp"

namespace hvl::platformports {

// Sets the settings opener, the installer, the login item and the agent factories of `env`
// (whose bundle must already be filled in).
void fill(AppEnvironment& env);

}  // namespace hvl::platformports
