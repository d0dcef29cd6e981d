#pragma once
// Where the running app bundle lives, and whether that place is fit for a two-week run.
#include <string>

namespace hvl {

struct AppLocation {
    enum class Kind { applications, translocated, diskImage, downloads, elsewhere };

    Kind kind = Kind::elsewhere;

    constexpr AppLocation(Kind k = Kind::elsewhere) : kind(k) {}

    // Classifies a bundle path against the home folder. Both paths are standardised lexically
    // ("." and ".." segments, repeated and trailing slashes; no link is followed), then tested in
    // this order: "/AppTranslocation/" anywhere, "/Applications/", home + "/Applications/" and
    // "/Volumes/" as prefixes, home + "/Downloads/" as a prefix; anything else is elsewhere.
    static AppLocation classify(const std::string& bundlePath, const std::string& home);

    // True for a translocated copy, one on a mounted volume and one in Downloads.
    bool needsMove() const {
        return kind == Kind::translocated || kind == Kind::diskImage || kind == Kind::downloads;
    }

    const char* name() const;

    friend bool operator==(AppLocation a, AppLocation b) { return a.kind == b.kind; }
};

}  // namespace hvl
