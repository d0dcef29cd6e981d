/*
 * Checks a version.json reply field by field into an UpdateInfo, offers it only over an older
 * running build, decides when a check is due, and fetches the file with one bounded GET. parse
 * stops at the first bad field, so any bad field yields nothing. fetch turns any completed
 * exchange into a reply and leaves judging the status to the caller.
 */
#include "core/share/UpdateCheck.hpp"

#include <cmath>
#include <limits>

#include "core/base/Json.hpp"
#include "core/report/SiteSettings.hpp"

namespace hvl::UpdateCheck {

namespace {

// A whole number: an integer literal, or a fractional literal with no fraction inside the 64-bit
// range. Never a boolean or a text.
std::optional<std::int64_t> wholeNumber(const json::Value* v) {
    if (v == nullptr) return std::nullopt;
    if (auto i = json::asInt(*v)) return i;
    if (!v->is_number_float()) return std::nullopt;
    const double d = v->get<double>();
    // The ±9.2e18 bounds stay inside the int64 range (about 9.22e18), so the cast below is
    // defined: 3.0 becomes 3, while 3.5 is refused.
    if (!std::isfinite(d) || d != std::floor(d) || d < -9.2e18 || d > 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(d);
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string defaultURL() { return "https://" + std::string(siteSettings.site) + "/version.json"; }

const std::vector<std::string>& allowedHosts() {
    static const std::vector<std::string> hosts{std::string(siteSettings.site), "www." + std::string(siteSettings.site)};
    return hosts;
}

std::optional<UpdateInfo> parse(std::string_view bytes) {
    if (bytes.size() > maxBodyBytes) return std::nullopt;
    const auto doc = json::parse(bytes);
    if (!doc || !doc->is_object()) return std::nullopt;

    // An empty optional never equals 1, so a missing or non-whole schema fails here too.
    if (wholeNumber(json::member(*doc, "schema")) != 1) return std::nullopt;

    const auto version = json::getString(*doc, "version");
    if (!version || version->empty() || version->size() > maxVersionLength) return std::nullopt;
    for (unsigned char c : *version)
        if (c < 0x20 || c == 0x7f) return std::nullopt;

    const auto build = wholeNumber(json::member(*doc, "build"));
    if (!build || *build < 1) return std::nullopt;

    const auto url = json::getString(*doc, "url");
    if (!url || !http::strictURLOnHosts(*url, "https", allowedHosts())) return std::nullopt;

    const auto sha = json::getString(*doc, "sha256");
    if (!sha || sha->size() != 64) return std::nullopt;
    std::string digest = *sha;
    for (char& c : digest) {
        if (!isHex(c)) return std::nullopt;
        // Lower-cases A-F so the stored digest compares equal whatever case the file used.
        if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
    }
    return UpdateInfo{*version, *build, *url, digest};
}

std::optional<UpdateInfo> offer(const std::optional<UpdateInfo>& info, std::int64_t runningBuild) {
    if (info && runningBuild < info->build) return info;
    return std::nullopt;
}

bool isDue(std::optional<Clock::time_point> last, Clock::time_point now) {
    if (!last) return true;
    // Without this, a clock set back would block every check until it caught up again.
    if (now < *last) return true;
    return now - *last >= interval;
}

Fetch fetch(const std::string& url, bool allowFile, const http::CancelToken& cancel) {
    http::Request req;
    req.method = "GET";
    req.url = url;
    req.timeout = fetchTimeout;
    req.maxBody = maxBodyBytes;
    req.allowFile = allowFile;
    const http::Result r = http::send(req, {}, cancel);
    Fetch f;
    // A failed transport keeps kind failed and status 0; any completed reply becomes a reply,
    // whatever its status.
    if (!r.ok()) return f;
    f.kind = Fetch::Kind::reply;
    f.status = r.status;
    f.body = r.body;
    return f;
}

}  // namespace hvl::UpdateCheck
