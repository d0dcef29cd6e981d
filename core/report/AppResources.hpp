#pragma once
// Where the four resources the system reads live: the laptop catalogue, the report stylesheet,
// the capture script and the folder of the six spec files. In the app they sit in the bundle's
// resource folder, Harrowvellin.app/Contents/Resources; in a source tree under reco/, spec/ and
// macos/scripts/.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/report/Catalog.hpp"
#include "core/spec/SpecData.hpp"

namespace hvl {

// A resource file could not be read; what() names it.
class ResourceError : public std::runtime_error {
public:
    explicit ResourceError(const std::string& message) : std::runtime_error(message) {}
};

struct AppResources {
    std::filesystem::path catalog;        // catalog.json
    std::filesystem::path css;            // report.css, inlined into report.html
    std::filesystem::path captureScript;  // memory-snapshot.sh (only tested for existence here)
    std::filesystem::path specDir;        // the folder of the six spec files

    // The resources in a resource folder: <folder>/catalog.json, report.css, memory-snapshot.sh
    // and spec. No existence check.
    static AppResources in(const std::filesystem::path& resourceFolder);

    // The resource folder of the bundle holding an executable: <bundle>/Contents/Resources when
    // the executable sits in <bundle>/Contents/MacOS/ and that folder exists; nothing otherwise.
    static std::optional<std::filesystem::path> resourceFolder(const std::filesystem::path& executable);

    // The resources of the bundle holding `executable`, only when allExist holds; nothing when
    // the bundle has no resource folder or any resource is missing.
    static std::optional<AppResources> bundled(const std::filesystem::path& executable);
    // The same for the running executable (/proc/self/exe).
    static std::optional<AppResources> bundled();

    // The same four resources in a source tree: root/reco/catalog.json, root/reco/report.css,
    // root/macos/scripts/memory-snapshot.sh and root/spec. No existence check.
    static AppResources repo(const std::filesystem::path& root);

    // True when the catalogue, the stylesheet, the capture script and each of the six spec files
    // (in SpecData::files() order) exist; stops at the first one missing.
    bool allExist() const;

    // SpecData(specDir); its SpecError passes through.
    SpecData loadSpec() const;
    // The catalogue built from the whole of `catalog`, carrying SpecData(specDir). Throws
    // ResourceError when the file cannot be read, CatalogError when it has the wrong shape, and
    // SpecError when the spec files cannot be loaded.
    Catalog loadCatalog() const;
    // The stylesheet's text. Throws ResourceError when it cannot be read.
    std::string loadCSS() const;

    bool operator==(const AppResources&) const = default;
};

}  // namespace hvl
