/*
 * Sends the share first, then contributes statistics only when ticked and a message exists,
 * whatever the share's outcome. One token cancels both requests.
 */
#include "core/share/ShareFlow.hpp"

namespace hvl::ShareFlow {

ShareFlowResult run(const SharePayload& payload, const std::optional<StatsMessage>& stats, bool statsTicked,
                    const ShareClient& client, const http::CancelToken& cancel) {
    ShareFlowResult result{client.share(payload, cancel), std::nullopt};
    if (statsTicked && stats) result.statistics = client.contribute(*stats, cancel);
    return result;
}

}  // namespace hvl::ShareFlow
