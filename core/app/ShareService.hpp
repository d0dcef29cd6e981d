#pragma once
// The network side of sharing as the app model uses it: create the share link, delete it, send
// the statistics message. ShareClientService runs them through ShareClient; tests put a fake in
// its place. The calls block the calling thread (the model makes them off the GUI thread) and
// never throw.
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "core/report/SharePayload.hpp"
#include "core/share/ShareClient.hpp"
#include "core/share/ShareOutcome.hpp"
#include "core/share/StatsMessage.hpp"
#include "core/share/StatsOutcome.hpp"

namespace hvl {

class ShareService {
public:
    virtual ~ShareService() = default;
    virtual ShareOutcome share(const SharePayload& payload) = 0;
    // Nothing on success, else the message to show. Ends promptly once stop is requested.
    virtual std::optional<std::string> unshare(const std::filesystem::path& shareFile, std::stop_token stop) = 0;
    virtual StatsOutcome contribute(const StatsMessage& message) = 0;
};

class ShareClientService : public ShareService {
public:
    explicit ShareClientService(ShareClient client) : client_(std::move(client)) {}
    ShareOutcome share(const SharePayload& payload) override;
    std::optional<std::string> unshare(const std::filesystem::path& shareFile, std::stop_token stop) override;
    StatsOutcome contribute(const StatsMessage& message) override;
    const ShareClient& client() const { return client_; }

private:
    ShareClient client_;
};

}  // namespace hvl
