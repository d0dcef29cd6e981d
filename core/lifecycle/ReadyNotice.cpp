/*
 * Maps the measuring state and the stored start epochs to one Decision, with no side effects; the
 * caller stores whatever epoch the Decision names.
 */
#include "core/lifecycle/ReadyNotice.hpp"

namespace hvl {

ReadyNotice::Decision ReadyNotice::decide(const MeasureState& state, std::optional<std::int64_t> started,
                                          bool hasCaptures, std::int64_t observed, std::int64_t notified) {
    Decision d;
    if (!started) return d;
    switch (state.kind) {
    case MeasureState::Kind::measuring:
    case MeasureState::Kind::stopped:
        if (*started != observed) d.observe = *started;
        return d;
    case MeasureState::Kind::notStarted:
        return d;
    case MeasureState::Kind::reportReady:
        // Example: started 500, observed 500, notified 0, with captures, notifies; once the caller
        // stores 500 as notified, the same inputs give false.
        d.notify = *started == observed && *started != notified && hasCaptures;
        return d;
    }
    return d;
}

}  // namespace hvl
