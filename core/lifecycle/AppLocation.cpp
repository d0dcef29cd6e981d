/*
 * Sorts the running bundle's path into one of five places by lexical tests on the bundle path and
 * the home folder alone, without touching the disk; an empty home skips every home-based test.
 */
#include "core/lifecycle/AppLocation.hpp"

#include <filesystem>
#include <string_view>

namespace hvl {

namespace {

// An empty path is returned as is, so an empty home stays empty and classify can skip the
// home-based tests. Example: "/Applications/../Applications/X.app/" becomes "/Applications/X.app".
std::string standardized(const std::string& p) {
    if (p.empty()) return p;
    std::string s = std::filesystem::path(p).lexically_normal().string();
    // A folder keeps no trailing slash ("/a/b/" and "/a/b" are the same place), except the root.
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

AppLocation AppLocation::classify(const std::string& bundlePath, const std::string& home) {
    const std::string p = standardized(bundlePath);
    const std::string h = standardized(home);
    // Tested first, so a translocated copy is reported as such whatever prefix its path has.
    if (p.find("/AppTranslocation/") != std::string::npos) return Kind::translocated;
    if (startsWith(p, "/Applications/")) return Kind::applications;
    if (!h.empty() && startsWith(p, h + "/Applications/")) return Kind::applications;
    if (startsWith(p, "/Volumes/")) return Kind::diskImage;
    if (!h.empty() && startsWith(p, h + "/Downloads/")) return Kind::downloads;
    return Kind::elsewhere;
}

const char* AppLocation::name() const {
    switch (kind) {
        case Kind::applications: return "applications";
        case Kind::translocated: return "translocated";
        case Kind::diskImage: return "diskImage";
        case Kind::downloads: return "downloads";
        case Kind::elsewhere: return "elsewhere";
    }
    // Reached only for a value outside the five named kinds.
    return "elsewhere";
}

}  // namespace hvl
