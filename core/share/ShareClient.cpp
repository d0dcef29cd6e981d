/*
 * Client for the share server: uploads a report payload, deletes a shared report with its delete
 * token, and posts a statistics contribution. Each is one http::send built by request(). A
 * successful share yields a ShareRecord, which save writes as owner-only JSON. unshare later reads
 * that record back for the server, id and token. Replies become ShareOutcome, StatsOutcome or an
 * error sentence by status, and ids and tokens are checked by validID and validToken before use.
 */
#include "core/share/ShareClient.hpp"

#include <cmath>
#include <system_error>

#include "core/base/AtomicFile.hpp"
#include "core/base/Json.hpp"
#include "core/report/Payload.hpp"
#include "core/report/PayloadError.hpp"
#include "core/report/ReportService.hpp"
#include "core/report/SiteSettings.hpp"
#include "core/spec/Fmt.hpp"

namespace hvl {

namespace {

constexpr const char* kUserAgent = "harrowvellin-app";

std::string answered(long status) { return "the server answered " + Fmt::i(status); }

std::string couldNotReach(const std::string& url, const http::Result& r) {
    return "could not reach " + url + ": " + r.description;
}

// The reply body as a JSON object, or nothing.
std::optional<json::Value> objectBody(const std::string& body) {
    auto v = json::parse(body);
    if (!v || !v->is_object()) return std::nullopt;
    return v;
}

// A link the server gave for the share: https on the base's host, or http when the base itself is
// a loopback http address.
bool acceptableLink(const std::string& link, const std::string& base) {
    const auto b = http::checkAddress(base);
    if (!b || b->host.empty()) return false;
    const std::vector<std::string> hosts{b->host};
    if (http::strictURLOnHosts(link, "https", hosts, ShareClient::maxLinkLength)) return true;
    return b->scheme == "http" && http::strictURLOnHosts(link, "http", hosts, ShareClient::maxLinkLength);
}

// Reads the form encode writes: id, url, delete_token and base must be strings, while expires_at
// may be missing, null or a string. Any other type for it rejects the whole record.
std::optional<ShareRecord> decodeRecord(const std::string& text) {
    auto v = json::parse(text);
    if (!v || !v->is_object()) return std::nullopt;
    auto id = json::getString(*v, "id");
    auto url = json::getString(*v, "url");
    auto token = json::getString(*v, "delete_token");
    auto base = json::getString(*v, "base");
    if (!id || !url || !token || !base) return std::nullopt;
    ShareRecord r{*id, *url, *token, std::nullopt, *base};
    if (const json::Value* e = json::member(*v, "expires_at")) {
        if (e->is_string()) {
            r.expires_at = e->get<std::string>();
        } else if (!e->is_null()) {
            return std::nullopt;
        }
    }
    return r;
}

}  // namespace

std::string ShareClient::defaultBase() { return "https://" + std::string(siteSettings.site); }

ShareClient::ShareClient(std::string b, http::Session s, double t)
    : base(std::move(b)), session(std::move(s)), timeout(t) {
    // Only one trailing slash is dropped, so the endpoint paths can append their own leading
    // slash.
    if (!base.empty() && base.back() == '/') base.pop_back();
}

std::string ShareClient::reportEndpoint() const { return base + "/api/report"; }

http::Request ShareClient::request(std::string method, std::string url) const {
    http::Request r;
    r.method = std::move(method);
    r.url = std::move(url);
    r.headers.emplace_back("user-agent", kUserAgent);
    // timeout is in seconds. It is clamped to between 1 ms and one day, with NaN and infinities
    // taken as 1 ms; for example, 2.5 gives 2500 ms.
    double ms = timeout * 1000.0;
    if (!std::isfinite(ms) || ms < 1) ms = 1;
    if (ms > 86400000.0) ms = 86400000.0;
    r.timeout = std::chrono::milliseconds(static_cast<std::int64_t>(ms));
    r.maxBody = maxReplyBytes;
    return r;
}

SharePayload ShareClient::prepare(const std::filesystem::path& snapshotDir, const Catalog& catalog,
                                  std::int64_t retention) {
    const auto evaluation = ReportService::evaluate(snapshotDir.string(), "", catalog);
    if (const auto* none = evaluation.none()) throw PayloadError("no verdict yet (" + none->reason + ")");
    const auto* v = evaluation.verdict();
    // Missing machine readings or a missing spec also count as no verdict.
    if (!v->parse.machine || !catalog.spec) throw PayloadError("no verdict yet (the app is missing its spec files)");
    return Payload::build(v->verdict, *v->parse.machine, v->parse.captures, v->match.recommendations, *catalog.spec,
                          retention);
}

ShareOutcome ShareClient::share(const SharePayload& payload, const http::CancelToken& cancel) const {
    const std::string url = reportEndpoint();
    http::Request req = request("POST", url);
    req.headers.emplace_back("content-type", "application/json");
    req.body.assign(payload.bytes.begin(), payload.bytes.end());
    req.largeBodyFails = false;  // 503 counts whatever its body
    const http::Result r = http::send(req, session, cancel);
    if (r.kind == http::Result::Kind::badAddress) return ShareOutcome::failed("bad address " + url);
    if (r.kind == http::Result::Kind::transport) return ShareOutcome::failed(couldNotReach(url, r));

    // 503 is read before bodyCut, so a cut-off 503 still means not enabled; any other cut reply
    // fails.
    if (r.status == 503) return ShareOutcome::notEnabled();
    if (r.bodyCut) return ShareOutcome::failed(couldNotReach(url, r));
    const auto body = objectBody(r.body);
    // Success needs 200 or 201, a JSON object body, and an id and delete token that pass validID
    // and validToken.
    if ((r.status == 200 || r.status == 201) && body) {
        const auto id = json::getString(*body, "id");
        const auto token = json::getString(*body, "delete_token");
        if (id && validID(*id) && token && validToken(*token)) {
            ShareRecord rec;
            rec.id = *id;
            rec.delete_token = *token;
            rec.base = base;
            rec.expires_at = json::getString(*body, "expires_at");
            const auto link = json::getString(*body, "url");
            // Without a url in the reply, the link is built from base and id. A url from the
            // server must pass acceptableLink, or the reply falls through to the failure text.
            rec.url = link ? *link : base + "/r/" + *id;
            if (!link || acceptableLink(*link, base)) return ShareOutcome::shared(std::move(rec));
        }
    }
    // Example: a 400 reply with error "bad payload" gives "the server answered 400 (bad payload)".
    std::string text = answered(r.status);
    if (body) {
        if (auto error = json::getString(*body, "error")) text += " (" + *error + ")";
    }
    return ShareOutcome::failed(text);
}

std::optional<std::string> ShareClient::unshare(const std::filesystem::path& shareFile,
                                                const http::CancelToken& cancel) const {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(shareFile, ec);
    // A status error or a missing file means nothing to unshare, and no message is returned.
    if (ec || status.type() == std::filesystem::file_type::not_found) return std::nullopt;

    const std::string shape = "share.json is not in the expected shape; left alone: " + shareFile.string();
    // A file that is not a regular file, cannot be read, or does not decode gives the shape
    // message and stays in place.
    const auto text = files::readRegularFile(shareFile);
    if (!text) return shape;
    const auto record = decodeRecord(*text);
    if (!record || !validID(record->id) || !validToken(record->delete_token)) return shape;

    // The server stored in the record wins, so a share is deleted where it was made; an empty
    // stored base falls back to this client's.
    const std::string server = record->base.empty() ? base : record->base;
    const std::string url = server + "/api/report/" + record->id;
    http::Request req = request("DELETE", url);
    req.headers.emplace_back("authorization", "Bearer " + record->delete_token);
    req.largeBodyFails = false;  // the status decides; the body is not used
    const http::Result r = http::send(req, session, cancel);
    if (r.kind == http::Result::Kind::badAddress)
        return "Not deleted: bad address " + url + ". share.json is kept so you can try again.";
    if (r.kind == http::Result::Kind::transport)
        return "Not deleted: " + couldNotReach(url, r) + ". share.json is kept so you can try again.";
    // 204 and 404 both remove the local file, since the server no longer holds the report; the
    // result of the remove goes to ec and is not reported.
    if (r.status == 204 || r.status == 404) {
        std::filesystem::remove(shareFile, ec);
        return std::nullopt;
    }
    return "Not deleted: " + answered(r.status) + ". share.json is kept.";
}

StatsOutcome ShareClient::contribute(const StatsMessage& message, const http::CancelToken& cancel) const {
    const std::string url = base + "/api/stats";
    http::Request req = request("POST", url);
    req.headers.emplace_back("content-type", "application/json");
    req.headers.emplace_back("x-hvl-consent", "2026-10-a");
    req.body.assign(message.bytes.begin(), message.bytes.end());
    req.largeBodyFails = false;  // the status decides; the body is never used
    const http::Result r = http::send(req, session, cancel);
    if (r.kind == http::Result::Kind::badAddress) return StatsOutcome::failed("bad address " + url);
    if (r.kind == http::Result::Kind::transport) return StatsOutcome::failed(couldNotReach(url, r));
    // Only 200 and 204 count. 422, 429 and 503 have their own outcomes, and any other status fails
    // with its number.
    switch (r.status) {
        case 200:
        case 204: return StatsOutcome::counted();
        case 422: return StatsOutcome::failed("the server counts only under a newer wording of the statistics box; update the app");
        case 429: return StatsOutcome::tooMany();
        case 503: return StatsOutcome::notEnabled();
        default: return StatsOutcome::failed(answered(r.status));
    }
}

std::string ShareClient::encode(const ShareRecord& r) {
    std::string out = "{\"id\":" + Fmt::jsonString(r.id) + ",\"url\":" + Fmt::jsonString(r.url) +
                      ",\"delete_token\":" + Fmt::jsonString(r.delete_token);
    // expires_at is written only when present; decodeRecord reads this form back.
    if (r.expires_at) out += ",\"expires_at\":" + Fmt::jsonString(*r.expires_at);
    out += ",\"base\":" + Fmt::jsonString(r.base) + "}";
    return out;
}

void ShareClient::save(const ShareRecord& record, const std::filesystem::path& path) {
    std::string error;
    // Mode 0600 keeps the delete token readable by the owner only, and a failed write throws
    // ShareSaveError with its description.
    if (!files::writeAtomic(path, encode(record), 0600, &error)) throw ShareSaveError(error);
}

std::optional<ShareRecord> ShareClient::load(const std::filesystem::path& path) {
    const auto text = files::readRegularFile(path);
    if (!text) return std::nullopt;
    // load does not apply validID or validToken; unshare does that after decoding.
    return decodeRecord(*text);
}

// An id is exactly 22 characters from A–Z, a–z, 0–9, underscore and hyphen.
bool ShareClient::validID(std::string_view id) {
    if (id.size() != 22) return false;
    for (char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// A token is one or more characters from letters, digits and - . _ ~ + /, then any number of =
// signs, up to maxTokenLength bytes. Example: "abc==" passes, while "==" and "a=b" fail.
bool ShareClient::validToken(std::string_view token) {
    if (token.empty() || token.size() > maxTokenLength) return false;
    std::size_t i = 0;
    auto body = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_' || c == '~' || c == '+' || c == '/';
    };
    while (i < token.size() && body(token[i])) ++i;
    if (i == 0) return false;
    while (i < token.size() && token[i] == '=') ++i;
    return i == token.size();
}

// The three non-failure kinds have fixed sentences. A failure, like any kind not in the switch,
// becomes "Not counted: " plus the message and a full stop.
std::string StatsOutcome::sentence() const {
    switch (kind) {
        case Kind::counted:
            return "Sent. Each IPv4 address, or IPv6 /48 block, is counted at most once per quarter, so a repeat is "
                   "ignored. It cannot be taken back later.";
        case Kind::notEnabled: return "Statistics are not switched on yet. Nothing was counted.";
        case Kind::tooMany:
            return "Not counted: this network has already contributed recently (one contribution per network per "
                   "quarter). Nothing was stored.";
        case Kind::failed: break;
    }
    return "Not counted: " + message + ".";
}

}  // namespace hvl
