#pragma once
// A share with an optional statistics contribution: the share first, then the contribution when
// the box is ticked and a message exists, whatever the share's outcome.
#include <optional>

#include "core/report/SharePayload.hpp"
#include "core/share/ShareClient.hpp"

namespace hvl {

struct ShareFlowResult {
    ShareOutcome report;
    std::optional<StatsOutcome> statistics;  // absent when nothing was contributed

    bool operator==(const ShareFlowResult&) const = default;
};

namespace ShareFlow {

// Blocks until both requests are done; never throws. The token cancels both.
ShareFlowResult run(const SharePayload& payload, const std::optional<StatsMessage>& stats, bool statsTicked,
                    const ShareClient& client, const http::CancelToken& cancel = http::CancelToken());

}  // namespace ShareFlow
}  // namespace hvl
