#include "core/report/AppResources.hpp"

#include <sys/stat.h>
#include <system_error>

#include "core/base/AtomicFile.hpp"
#include "core/base/Utf8.hpp"

namespace hvl {

namespace fs = std::filesystem;

namespace {

// A plain existence test on the path (a link is followed, as the platform's test does).
bool pathExists(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

bool isFolder(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string readWhole(const fs::path& p) {
    auto bytes = files::readRegularFile(p);
    if (!bytes) {
        const char* why = pathExists(p) ? "it is not a readable file" : "no such file";
        throw ResourceError("cannot read " + p.string() + ": " + why);
    }
    return std::move(*bytes);
}

}  // namespace

AppResources AppResources::in(const fs::path& folder) {
    return AppResources{folder / "catalog.json", folder / "report.css", folder / "memory-snapshot.sh",
                        folder / "spec"};
}

std::optional<fs::path> AppResources::resourceFolder(const fs::path& executable) {
    const fs::path macos = executable.parent_path();
    if (macos.filename() != "MacOS") return std::nullopt;
    const fs::path contents = macos.parent_path();
    if (contents.filename() != "Contents") return std::nullopt;
    fs::path resources = contents / "Resources";
    if (!isFolder(resources)) return std::nullopt;
    return resources;
}

std::optional<AppResources> AppResources::bundled(const fs::path& executable) {
    auto folder = resourceFolder(executable);
    if (!folder) return std::nullopt;
    AppResources r = in(*folder);
    if (!r.allExist()) return std::nullopt;
    return r;
}

std::optional<AppResources> AppResources::bundled() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return std::nullopt;
    return bundled(self);
}

AppResources AppResources::repo(const fs::path& root) {
    return AppResources{root / "reco" / "catalog.json", root / "reco" / "report.css",
                        root / "macos" / "scripts" / "memory-snapshot.sh", root / "spec"};
}

bool AppResources::allExist() const {
    if (!pathExists(catalog) || !pathExists(css) || !pathExists(captureScript)) return false;
    for (const std::string& name : SpecData::files())
        if (!pathExists(specDir / name)) return false;
    return true;
}

SpecData AppResources::loadSpec() const { return SpecData(specDir); }

Catalog AppResources::loadCatalog() const {
    Catalog c = Catalog::fromData(readWhole(catalog));
    c.spec = SpecData(specDir);
    return c;
}

std::string AppResources::loadCSS() const {
    std::string text = readWhole(css);
    if (!utf8::isValid(text)) throw ResourceError("cannot read " + css.string() + ": it is not UTF-8 text");
    return text;
}

}  // namespace hvl
