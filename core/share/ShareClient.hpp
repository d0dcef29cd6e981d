#pragma once
// The client for the maker's web server: creates and deletes the private share link, keeps its
// record in share.json, and posts the statistics message.
//
// A plain value: copies may be used from any thread at once. The network operations block the
// calling thread until the reply, the client's time-out or the cancel token, and never throw:
// every problem becomes an outcome or a message that the app shows unchanged. None of them ever
// writes the delete token into a message.
//
// Addresses: https to any host; plain http only to a loopback host (tests and local servers).
// Any other base is a "bad address" and nothing is sent.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/report/Catalog.hpp"
#include "core/report/SharePayload.hpp"
#include "core/share/Http.hpp"
#include "core/share/ShareOutcome.hpp"
#include "core/share/ShareRecord.hpp"
#include "core/share/StatsMessage.hpp"
#include "core/share/StatsOutcome.hpp"

namespace hvl {

// share.json could not be written; what() is one readable line.
class ShareSaveError : public std::runtime_error {
public:
    explicit ShareSaveError(const std::string& message) : std::runtime_error(message) {}
};

class ShareClient {
public:
    // The maker's server: "https://" + the site's bare domain, no path, no trailing "/".
    static std::string defaultBase();
    // The time-out the app gives every request.
    static constexpr double defaultTimeout = 20.0;
    // The largest reply body read from the server.
    static constexpr std::size_t maxReplyBytes = 65536;
    // The longest delete token and link accepted from the server.
    static constexpr std::size_t maxTokenLength = 512;
    static constexpr std::size_t maxLinkLength = 2048;

    std::string base;      // without one trailing "/"
    http::Session session;  // shared by the requests; tests put a test authority in it
    double timeout = defaultTimeout;  // seconds, for each request

    // Removes exactly one trailing "/" from base.
    explicit ShareClient(std::string base = defaultBase(), http::Session session = {},
                         double timeout = defaultTimeout);

    // base + "/api/report".
    std::string reportEndpoint() const;

    // Evaluates the readings folder and builds the share payload for `retention` days. Throws
    // PayloadError: "no verdict yet (<reason>)", or the payload builder's own reasons.
    static SharePayload prepare(const std::filesystem::path& snapshotDir, const Catalog& catalog,
                                std::int64_t retention);

    // POSTs the payload's bytes to base + "/api/report". Never throws.
    ShareOutcome share(const SharePayload& payload, const http::CancelToken& cancel = http::CancelToken()) const;

    // Deletes the share recorded in `shareFile` from the server that holds it, then removes the
    // file. Nothing on success (also when there is no file); otherwise the message to show, and
    // the file stays. Cancelling (from another thread, by the token's deadline or by the stop
    // token it follows) ends the request within about 50 ms with the "could not reach ..."
    // message. Never throws. For the uninstall's time limit:
    //     [client, file](std::stop_token stop) { return client.unshare(file, http::CancelToken(stop)); }
    std::optional<std::string> unshare(const std::filesystem::path& shareFile,
                                       const http::CancelToken& cancel = http::CancelToken()) const;

    // POSTs the statistics message to base + "/api/stats". Never throws.
    StatsOutcome contribute(const StatsMessage& message, const http::CancelToken& cancel = http::CancelToken()) const;

    // Writes the record to `path` as share.json: owner read and write only from the first byte,
    // through a temporary file renamed over the old one, so a failed write leaves the previous
    // file as it was. Throws ShareSaveError.
    static void save(const ShareRecord& record, const std::filesystem::path& path);

    // The record in the file, or nothing (missing, unreadable, not JSON, wrong shape). Does not
    // check the id or the token. Never throws.
    static std::optional<ShareRecord> load(const std::filesystem::path& path);

    // Exactly 22 characters, each an ASCII letter, digit, "_" or "-".
    static bool validID(std::string_view id);

    // A delete token the client will send: 1 to maxTokenLength characters of a bearer token
    // (A-Z a-z 0-9 - . _ ~ + /, then any number of "=").
    static bool validToken(std::string_view token);

    // The compact JSON text of share.json (keys id, url, delete_token, expires_at, base).
    static std::string encode(const ShareRecord& record);

private:
    http::Request request(std::string method, std::string url) const;
};

}  // namespace hvl
