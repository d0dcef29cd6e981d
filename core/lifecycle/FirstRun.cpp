/*
 * Yes-or-no first-run decisions drawn from the copy's location, the measuring state and the stored
 * flags. Each one refuses while the copy still needs a move, except openAtLogin, which reads only
 * its flag.
 */
#include "core/lifecycle/FirstRun.hpp"

namespace hvl::FirstRun {

bool shouldAutoStart(AppLocation location, const MeasureState& state, bool alreadyAutoStarted) {
    if (location.needsMove() || alreadyAutoStarted) return false;
    return state == MeasureState::notStarted();
}

// A flag that was never stored counts as on.
bool openAtLogin(const FlagStore& flags) { return flags.flag(loginItemKey).value_or(true); }

bool mayPinThisCopy(AppLocation location) { return !location.needsMove(); }

bool shouldShowWelcome(AppLocation location, const MeasureState& state, const FlagStore& flags) {
    if (location.needsMove()) return false;
    if (flags.flag(welcomeShownKey).value_or(false)) return false;
    return state.isMeasuring();
}

}  // namespace hvl::FirstRun
