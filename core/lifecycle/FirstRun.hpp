#pragma once
// The first-run rules: they combine the stored flags with the app's location and the measuring state.
#include "core/lifecycle/AppLocation.hpp"
#include "core/lifecycle/FlagStore.hpp"
#include "core/lifecycle/MeasureState.hpp"

namespace hvl::FirstRun {

inline constexpr const char* autoStartedKey = "autoStarted";
inline constexpr const char* loginItemKey = "openAtLogin";
inline constexpr const char* welcomeShownKey = "welcomeShown";

// A copy in a fixed place starts measuring by itself once, when nothing was ever started.
bool shouldAutoStart(AppLocation location, const MeasureState& state, bool alreadyAutoStarted);

// The user's wish to open the app at login; on until switched off.
bool openAtLogin(const FlagStore& flags);

// True when the copy does not need a move (Applications or elsewhere).
bool mayPinThisCopy(AppLocation location);

// The welcome window shows once, during a run, and only from a fixed place.
bool shouldShowWelcome(AppLocation location, const MeasureState& state, const FlagStore& flags);

}  // namespace hvl::FirstRun
