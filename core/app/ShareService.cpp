#include "core/app/ShareService.hpp"

namespace hvl {

ShareOutcome ShareClientService::share(const SharePayload& payload) { return client_.share(payload); }

std::optional<std::string> ShareClientService::unshare(const std::filesystem::path& shareFile, std::stop_token stop) {
    http::CancelToken cancel;
    std::stop_callback onStop(stop, [cancel] { cancel.cancel(); });
    return client_.unshare(shareFile, cancel);
}

StatsOutcome ShareClientService::contribute(const StatsMessage& message) { return client_.contribute(message); }

}  // namespace hvl
