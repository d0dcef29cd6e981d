#pragma once
// The update check's rules: the format and validation of version.json, the offer rule, the daily
// interval, the hosts an offered download may point to, and the fetch of the file.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/share/Http.hpp"
#include "core/share/UpdateInfo.hpp"

namespace hvl::UpdateCheck {

using Clock = std::chrono::system_clock;

// "https://" + the maker's bare domain + "/version.json".
std::string defaultURL();
// One day.
inline constexpr std::chrono::seconds interval{86400};
// The maker's bare domain and its www subdomain.
const std::vector<std::string>& allowedHosts();

// The largest version.json read or kept (a larger reply is no valid file).
inline constexpr std::size_t maxBodyBytes = 65536;
// The longest version text accepted.
inline constexpr std::size_t maxVersionLength = 64;
// The time-out of the fetch.
inline constexpr std::chrono::seconds fetchTimeout{15};

// The offer in a reply, or nothing when the bytes are not a valid version file: a JSON object
// (at most maxBodyBytes) whose "schema" is the whole number 1, "version" a non-empty text of at
// most maxVersionLength bytes without control characters, "build" a whole number of at least
// 1, "url" an https address on one of allowedHosts() (checked strictly as written), and "sha256"
// 64 hexadecimal digits (kept in lower case). Other keys are ignored.
std::optional<UpdateInfo> parse(std::string_view bytes);

// The info when it is present and runningBuild is below its build.
std::optional<UpdateInfo> offer(const std::optional<UpdateInfo>& info, std::int64_t runningBuild);

// True when there was no earlier check, when at least `interval` has passed since it, or when
// `now` lies before it (the clock was set back).
bool isDue(std::optional<Clock::time_point> last, Clock::time_point now);

// The result of fetching version.json.
struct Fetch {
    enum class Kind { reply, failed };
    Kind kind = Kind::failed;
    long status = 0;   // reply: the HTTP status, 0 for an answer that is not HTTP (a file: address)
    std::string body;  // reply: at most maxBodyBytes
};

// GETs `url` once: no cookies, no cache, no redirects, `fetchTimeout`, bodies over maxBodyBytes
// refused. A file: address is read only with `allowFile` (the sandbox's own address). Blocks;
// never throws.
Fetch fetch(const std::string& url, bool allowFile, const http::CancelToken& cancel = http::CancelToken());

}  // namespace hvl::UpdateCheck
