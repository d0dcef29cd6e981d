#pragma once
// When to post the report-ready notice: at most once per run, only for a run the app saw in
// progress (measuring or stopped) before it ended, and only when readings exist.
#include <cstdint>
#include <optional>

#include "core/lifecycle/MeasureState.hpp"

namespace hvl::ReadyNotice {

struct Decision {
    // When present, the start epoch the caller stores as the run seen in progress.
    std::optional<std::int64_t> observe;
    // Post the notice now, for the run with the current start epoch (the caller then stores that
    // epoch as the notified run).
    bool notify = false;

    bool operator==(const Decision&) const = default;
};

// `started` is StateInputs::startedEpoch; `observed` and `notified` are the start epochs last
// stored (0 when none). Checks in order: no start -> nothing; measuring or stopped -> observe the
// start when it differs from `observed`; notStarted -> nothing; reportReady -> notify when
// started == observed, started != notified and hasCaptures.
Decision decide(const MeasureState& state, std::optional<std::int64_t> started, bool hasCaptures,
                std::int64_t observed, std::int64_t notified);

}  // namespace hvl::ReadyNotice
