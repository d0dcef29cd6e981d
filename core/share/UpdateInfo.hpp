#pragma once
// An offered build, as version.json describes it. Only information: nothing is downloaded.
#include <cstdint>
#include <string>

namespace hvl {

struct UpdateInfo {
    std::string version;  // as people read it; never empty
    std::int64_t build = 0;  // at least 1; offers are compared by it
    std::string url;      // https, on one of UpdateCheck::allowedHosts(), exactly as the file wrote it
    std::string sha256;   // 64 lower-case hexadecimal digits

    bool operator==(const UpdateInfo&) const = default;
};

}  // namespace hvl
