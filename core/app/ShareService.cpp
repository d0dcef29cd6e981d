/*
 * Forwards each call to the held ShareClient; unshare wraps the stop token in the HTTP layer's
 * cancel token.
 */
#include "core/app/ShareService.hpp"

namespace hvl {

ShareOutcome ShareClientService::share(const SharePayload& payload) { return client_.share(payload); }

std::optional<std::string> ShareClientService::unshare(const std::filesystem::path& shareFile, std::stop_token stop) {
    return client_.unshare(shareFile, http::CancelToken(std::move(stop)));
}

StatsOutcome ShareClientService::contribute(const StatsMessage& message) { return client_.contribute(message); }

}  // namespace hvl
