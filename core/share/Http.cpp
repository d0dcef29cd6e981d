/*
 * Implements the libcurl client declared in its header. An address passes checkAddress before any
 * handle is set up, and strictURLOnHosts adds a stricter text match for links. send builds an easy
 * handle inside its own multi handle. It drives the transfer with curl_multi_perform and a 50 ms
 * curl_multi_poll, checking the CancelToken between rounds. CancelToken copies share one State
 * through a shared_ptr, so cancel() on one copy is seen by every copy. The reply body fills a
 * capped Sink, and every problem comes back as a Result value.
 */
#include "core/share/Http.hpp"

#include <algorithm>
#include <mutex>

#include <curl/curl.h>

#include "core/spec/Fmt.hpp"

namespace hvl::http {

// ---- Cancel token -------------------------------------------------------------------------------

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

// The stop_token goes into the shared State; tokens made by the other constructors keep a default
// stop_token, whose stop_requested() is false.
CancelToken::CancelToken(std::stop_token stop) : state_(std::make_shared<State>()) { state_->stop = std::move(stop); }

CancelToken CancelToken::until(Clock::time_point deadline) {
    CancelToken t;
    t.state_->deadline = deadline;
    return t;
}

// Relaxed ordering suffices: the flag guards no other data, and send only polls it between rounds
// of the transfer.
void CancelToken::cancel() const { state_->flag.store(true, std::memory_order_relaxed); }

// Checks the explicit flag, then the stop request, then the deadline; a deadline equal to now
// already counts, since the test is >=.
bool CancelToken::cancelled() const {
    if (state_->flag.load(std::memory_order_relaxed)) return true;
    if (state_->stop.stop_requested()) return true;
    return state_->deadline && Clock::now() >= *state_->deadline;
}

// ---- Addresses ----------------------------------------------------------------------------------

namespace {

// Lowers ASCII letters only, independent of the C locale, so scheme and host comparisons give the
// same answer everywhere.
char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lowerASCII(c);
    return out;
}

// Accepts only bytes 0x21 through 0x7e: with signed char, bytes from 0x80 up are negative and fail
// the first test, and with unsigned char they fail the second.
bool printableASCIIWithoutSpace(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

// call_once runs curl_global_init once per process and makes concurrent callers wait until it has
// finished.
void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns one libcurl URL parser handle; h is null when curl_url fails, which callers test. part
// copies one component and frees libcurl's buffer, or gives nothing when the component is absent.
struct UrlHandle {
    CURLU* h = curl_url();
    ~UrlHandle() { curl_url_cleanup(h); }
    std::optional<std::string> part(CURLUPart which) const {
        char* out = nullptr;
        if (curl_url_get(h, which, &out, 0) != CURLUE_OK || out == nullptr) return std::nullopt;
        std::string s(out);
        curl_free(out);
        return s;
    }
};

}  // namespace

bool isLoopbackHost(std::string_view host) {
    const std::string h = lowered(host);
    return h == "127.0.0.1" || h == "localhost" || h == "[::1]" || h == "::1";
}

std::optional<Address> checkAddress(std::string_view url, bool allowFile) {
    if (url.empty() || url.size() > 8192 || !printableASCIIWithoutSpace(url)) return std::nullopt;
    initOnce();
    UrlHandle u;
    if (u.h == nullptr) return std::nullopt;
    const std::string text(url);
    // With flags 0, libcurl adds no default scheme, so "example.com" without a scheme fails here.
    if (curl_url_set(u.h, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto scheme = u.part(CURLUPART_SCHEME);
    if (!scheme) return std::nullopt;
    Address a{lowered(*scheme), lowered(u.part(CURLUPART_HOST).value_or(""))};
    if (a.scheme == "https" && !a.host.empty()) return a;
    if (a.scheme == "http" && isLoopbackHost(a.host)) return a;
    if (a.scheme == "file" && allowFile) return a;
    return std::nullopt;
}

bool strictURLOnHosts(std::string_view url, std::string_view scheme, const std::vector<std::string>& hosts,
                      std::size_t maxLength) {
    if (url.size() > maxLength || !printableASCIIWithoutSpace(url)) return false;
    if (url.find('\\') != std::string_view::npos || url.find('@') != std::string_view::npos) return false;
    const std::string prefix = std::string(scheme) + "://";
    if (url.substr(0, prefix.size()) != prefix) return false;
    const std::string_view rest = url.substr(prefix.size());
    auto endsAuthority = [](std::string_view s) { return s.empty() || s[0] == '/' || s[0] == '?' || s[0] == '#'; };
    std::string matchedHost;
    for (const std::string& host : hosts) {
        // Hosts are tried in list order and the first fit wins; an empty entry is skipped, since
        // it would match any text.
        if (host.empty() || rest.substr(0, host.size()) != host) continue;
        std::string_view after = rest.substr(host.size());
        // An optional port of one to five digits: n counts the colon, so n == 1 means no digits.
        // Example: ":8443/x" ends with n = 5 and leaves "/x".
        if (!after.empty() && after[0] == ':') {
            std::size_t n = 1;
            while (n < after.size() && after[n] >= '0' && after[n] <= '9') ++n;
            if (n == 1 || n > 6) continue;
            after = after.substr(n);
        }
        if (!endsAuthority(after)) continue;
        matchedHost = host;
        break;
    }
    if (matchedHost.empty()) return false;
    // The client's own reading must agree with the string check.
    initOnce();
    UrlHandle u;
    if (u.h == nullptr) return false;
    const std::string text(url);
    if (curl_url_set(u.h, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
    // libcurl's scheme must equal the given scheme exactly, while the hosts are compared after
    // lowering both sides.
    return u.part(CURLUPART_SCHEME).value_or("") == scheme &&
           lowered(u.part(CURLUPART_HOST).value_or("")) == lowered(matchedHost);
}

// ---- Sending ------------------------------------------------------------------------------------

namespace {

// Collects the reply body up to cap bytes; once overflow is set, body holds only the chunks that
// fitted before it.
struct Sink {
    std::string body;
    std::size_t cap = 0;
    bool overflow = false;
};

// Example: with cap 65536 and 65000 bytes held, a 1000-byte chunk is dropped whole, overflow is
// set, and returning 0 ends the transfer.
std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    if (sink->body.size() + n > sink->cap) {
        sink->overflow = true;
        return 0;  // makes libcurl end the transfer with a write error
    }
    sink->body.append(data, n);
    return n;
}

Result failure(Result::Kind kind, std::string description, bool cancelled = false) {
    Result r;
    r.kind = kind;
    r.description = std::move(description);
    r.cancelled = cancelled;
    return r;
}

// A CR, LF or NUL could end a header line early, so any of them refuses the request.
bool headerSafe(std::string_view s) {
    return std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Two codes get fixed phrases. Otherwise libcurl's detailed buffer is preferred to the generic
// text, trailing newlines, dots and spaces are stripped, and the first letter is lowered. Example:
// "Could not resolve host: x\n" becomes "could not resolve host: x".
std::string describe(CURLcode code, const char* errbuf) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return "the request timed out";
        case CURLE_GOT_NOTHING: return "the server closed the connection without a reply";
        default: break;
    }
    std::string text = (errbuf != nullptr && errbuf[0] != '\0') ? std::string(errbuf) : curl_easy_strerror(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '.' || text.back() == ' ')) text.pop_back();
    if (!text.empty()) text[0] = lowerASCII(text[0]);
    return text;
}

// The destructor detaches the easy handle from the multi handle before freeing either; added
// records whether that detach is needed.
struct Easy {
    CURL* e = curl_easy_init();
    CURLM* m = curl_multi_init();
    curl_slist* headers = nullptr;
    bool added = false;
    ~Easy() {
        if (added) curl_multi_remove_handle(m, e);
        if (e) curl_easy_cleanup(e);
        if (m) curl_multi_cleanup(m);
        curl_slist_free_all(headers);
    }
};

}  // namespace

// Every check returns before any handle exists, so a refused address, header or method sends
// nothing.
Result send(const Request& request, const Session& session, const CancelToken& cancel) {
    const auto address = checkAddress(request.url, request.allowFile);
    if (!address) return failure(Result::Kind::badAddress, "bad address");
    for (const auto& [name, value] : request.headers) {
        // Also refuses empty names and names holding a colon, which would split into another name
        // and value.
        if (name.empty() || !headerSafe(name) || !headerSafe(value) || name.find(':') != std::string::npos)
            return failure(Result::Kind::badAddress, "a request header holds a line break");
    }
    if (!headerSafe(request.method) || request.method.empty())
        return failure(Result::Kind::badAddress, "bad request method");
    if (cancel.cancelled()) return failure(Result::Kind::transport, "the request was cancelled", true);

    initOnce();
    // Declared before the handles, so they outlive them.
    char errbuf[CURL_ERROR_SIZE] = {0};
    Sink sink;
    // A maxBody of 0 makes any non-empty reply body overflow.
    sink.cap = request.maxBody;
    Easy h;
    if (h.e == nullptr || h.m == nullptr) return failure(Result::Kind::transport, "the HTTP client could not start");
    CURL* e = h.e;

    const std::string& scheme = address->scheme;
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    // Only the scheme checkAddress approved may be used, for the request and for any redirect.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, scheme.c_str());
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, scheme.c_str());
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(e, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
    // Values of 0 or below are raised to 1 ms, because 0 would mean no time-out to libcurl.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, request.timeout.count())));
    curl_easy_setopt(e, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    // Verifies both the peer certificate and the host name, and accepts TLS 1.2 as the lowest
    // version.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!session.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, session.caFile.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);

    const bool withBody = request.method == "POST" || request.method == "PUT";
    if (request.method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
    } else if (request.method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        // PUT adds CURLOPT_POST to its custom method, so its body comes from POSTFIELDS like a
        // POST body.
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (request.method == "PUT") curl_easy_setopt(e, CURLOPT_POST, 1L);
    }
    if (withBody) {
        // POSTFIELDS does not copy the data; request stays borrowed for the whole call. The
        // explicit size keeps embedded NUL bytes.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    // file: transfers take no HTTP headers, so the list is built only for http and https.
    if (scheme != "file") {
        for (const auto& [name, value] : request.headers) {
            const std::string line = name + ": " + value;
            curl_slist* next = curl_slist_append(h.headers, line.c_str());
            if (next == nullptr) return failure(Result::Kind::transport, "out of memory");
            h.headers = next;
        }
        // No "Expect: 100-continue" round trip before a body.
        h.headers = curl_slist_append(h.headers, "Expect:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, h.headers);
    }

    // From here on, added makes the destructor remove the handle on every return path.
    if (curl_multi_add_handle(h.m, e) != CURLM_OK) return failure(Result::Kind::transport, "the HTTP client could not start");
    h.added = true;
    int running = 1;
    bool cancelled = false;
    for (;;) {
        if (curl_multi_perform(h.m, &running) != CURLM_OK) return failure(Result::Kind::transport, "the HTTP client failed");
        if (running == 0) break;
        if (cancel.cancelled()) {
            cancelled = true;
            break;
        }
        // Waits up to 50 ms for activity, which bounds how late a cancel, stop request or deadline
        // is noticed.
        curl_multi_poll(h.m, nullptr, 0, 50, nullptr);
    }
    if (cancelled) return failure(Result::Kind::transport, "the request was cancelled", true);

    CURLcode code = CURLE_OK;
    int left = 0;
    bool found = false;
    // Drains the whole queue and keeps the result for this easy handle; without its CURLMSG_DONE
    // the outcome is unknown.
    while (CURLMsg* msg = curl_multi_info_read(h.m, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) {
            code = msg->data.result;
            found = true;
        }
    }
    if (!found) return failure(Result::Kind::transport, "the HTTP client failed");
    long status = 0;
    if (scheme != "file") curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    // Checked before code, because the abort from onData leaves code as a write error.
    if (sink.overflow) {
        // The status line and headers have arrived; only the body was too large.
        const std::string tooLarge = "the reply is larger than " + Fmt::i(static_cast<std::int64_t>(request.maxBody)) + " bytes";
        // Without a status (file: or no status line) there is nothing to decide by, so overflow
        // fails even when largeBodyFails is false.
        if (request.largeBodyFails || status == 0) return failure(Result::Kind::transport, tooLarge);
        Result r;
        r.kind = Result::Kind::response;
        r.status = status;
        r.body = std::move(sink.body);
        r.bodyCut = true;
        r.description = tooLarge;
        return r;
    }
    // A completed exchange with any status, 4xx and 5xx included, is a response; only libcurl
    // errors fail.
    if (code != CURLE_OK) return failure(Result::Kind::transport, describe(code, errbuf));

    Result r;
    r.kind = Result::Kind::response;
    r.status = status;
    r.body = std::move(sink.body);
    return r;
}

}  // namespace hvl::http
