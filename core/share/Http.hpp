#pragma once
// The one small HTTP client of the system, over libcurl: one blocking request per call, with a
// time-out, cancellable from another thread.
//
// What every request gets, whatever the caller asks:
// - TLS with peer and host-name verification (never switched off), TLS 1.2 or newer;
// - https to any host; plain http only to a loopback host (127.0.0.1, localhost, [::1]);
//   file: only when the request allows it; every other address is refused before anything is sent;
// - no redirects (a 3xx reply is returned as it is), no cookies, no cache, no proxy for loopback;
// - the reply body capped (a larger reply is a transport failure, or is cut off when the caller
//   goes by the status alone);
// - no logging: headers (which may carry a bearer token) never reach any output.
//
// Nothing here throws: every problem is a Result of kind badAddress or transport.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hvl::http {

// A cancellation flag shared by copies: cancel() on any copy, from any thread, ends a request
// that was given any copy within about 50 ms. An optional deadline, or a stop request on a
// std::stop_token it follows, cancels it too.
class CancelToken {
public:
    using Clock = std::chrono::steady_clock;

    // A fresh token, not cancelled, without a deadline.
    CancelToken();
    // A fresh token that also counts as cancelled once stop is requested on `stop` (the token a
    // std::jthread hands its function).
    explicit CancelToken(std::stop_token stop);
    // A fresh token that counts as cancelled from `deadline` on.
    static CancelToken until(Clock::time_point deadline);

    void cancel() const;
    bool cancelled() const;

private:
    struct State {
        std::atomic<bool> flag{false};
        std::optional<Clock::time_point> deadline;
        std::stop_token stop;
    };
    std::shared_ptr<State> state_;
};

// What the requests of one client share. The default trusts the system's certificate
// authorities. `caFile` (a PEM file) replaces them; only tests set it, to trust a test authority.
struct Session {
    std::string caFile;
};

struct Request {
    std::string method = "GET";  // "GET", "POST", "DELETE", ...
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // name, value
    std::string body;                                         // sent only for POST and PUT
    std::chrono::milliseconds timeout{20000};                 // for the whole exchange
    std::size_t maxBody = 65536;                              // largest reply body accepted
    bool allowFile = false;                                   // accept a file: address
    // What a reply body over maxBody does: with true the request fails (transport); with false
    // the body is cut off there and the reply still counts by its status (bodyCut is set), for
    // callers that decide by the status alone.
    bool largeBodyFails = true;
};

struct Result {
    enum class Kind { response, badAddress, transport };
    Kind kind = Kind::transport;
    long status = 0;          // response: the HTTP status; 0 when the reply is not HTTP (file:)
    std::string body;         // response: the reply body
    std::string description;  // transport: what went wrong, one lower-case phrase
    bool cancelled = false;   // transport: ended by the cancel token
    bool bodyCut = false;     // response: the body was larger than maxBody and holds only its
                              // start; description then says so

    bool ok() const { return kind == Kind::response; }
};

// Parts of an address as the client reads it: scheme and host lower-cased ("[::1]" for IPv6).
struct Address {
    std::string scheme;
    std::string host;
};

// The address when the client would send to it: it parses as a URL (no scheme guessing), holds
// only printable ASCII without spaces, and its scheme is https with a host, http with a loopback
// host, or file when `allowFile`. Nothing otherwise.
std::optional<Address> checkAddress(std::string_view url, bool allowFile = false);

// True for the hosts plain http may go to.
bool isLoopbackHost(std::string_view host);

// True when `url` is, exactly as written (letter case included), scheme + "://" + one of `hosts`,
// followed by the end, "/", "?", "#" or ":" and a port of digits then the end, "/", "?" or "#";
// when it holds only printable ASCII without spaces, backslashes or "@"; when it is at most
// `maxLength` bytes; and when the client reads the same scheme and host from it. A strict check
// for addresses that are shown, opened or followed later by other programs.
bool strictURLOnHosts(std::string_view url, std::string_view scheme, const std::vector<std::string>& hosts,
                      std::size_t maxLength = 2048);

// Sends one request and waits for the reply, the time-out, or the cancel token.
Result send(const Request& request, const Session& session = {}, const CancelToken& cancel = CancelToken());

}  // namespace hvl::http
