/*
 * Filesystem and locale helpers for the test programs. TempDir and UnwritableFolder set things up
 * in the constructor and undo them in the destructor, so a test builds the value, runs, and lets
 * the scope end. An UnwritableFolder inside a TempDir has to go first, so that its folder can be
 * written again when the TempDir removes it. UnwritableFolder probes after each step to learn
 * whether the refusal really holds.
 */
#include "support/TestSupport.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace hvltest {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "hvl-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // The error-code overloads keep the destructor from throwing; if a step fails, the folder is
    // left behind.
    std::error_code ec;
    // Give write access back to anything a test made read-only, so removal succeeds.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Only folders need their bits back, since deleting an entry depends on its parent's write
        // and search bits; links are skipped so that no target outside the tree is changed.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    // The iterator never visits the root itself, and a root without read access cannot be listed
    // at all.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

UnwritableFolder::UnwritableFolder(std::filesystem::path dir) : dir_(std::move(dir)) {
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    reason = refusal();
    // Reached only when the bits do not bind; reason stays empty if the flag cannot be set or
    // still does not refuse.
    if (!reason && setImmutable(true)) reason = refusal();
}

UnwritableFolder::~UnwritableFolder() {
    // The flag is cleared first because an immutable folder also refuses permission changes.
    setImmutable(false);
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
}

std::optional<std::string> UnwritableFolder::refusal() const {
    const std::filesystem::path probe = dir_ / ".probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // errno is read straight after the failed open, e.g. "Permission denied" when the bits refuse.
    if (fd < 0) return std::generic_category().message(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return std::nullopt;
}

bool UnwritableFolder::setImmutable(bool on) const {
    const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // The flags are read, one bit is changed and they are written back, so other attribute flags
    // survive; the write is skipped when the read failed.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

std::vector<std::string> namesIn(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

void writeFile(const std::filesystem::path& p, const std::string& text) {
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    // Checked after writing, so a failed open and a failed write both throw.
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    // A missing file gives a stream that yields nothing, so the result is empty.
    ss << in.rdbuf();
    return ss.str();
}

bool hasNonFiniteWord(const std::string& text) {
    for (const char* word : {"inf", "nan"})
        for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
            // A hit counts only with no letter on either side: "-inf" and "nan," count, "info" and
            // "banana" do not; digits and signs are not letters.
            const bool before = at > 0 && std::isalpha(static_cast<unsigned char>(text[at - 1]));
            const bool after = at + 3 < text.size() && std::isalpha(static_cast<unsigned char>(text[at + 3]));
            if (!before && !after) return true;
        }
    return false;
}

std::filesystem::path sourceDir() { return HVL_SOURCE_DIR; }
std::filesystem::path fixturesDir() { return HVL_FIXTURES_DIR; }

bool useDecimalCommaLocale() {
    // setlocale returns null for a locale that is not installed, so the first one the system has
    // wins; both codeset spellings are tried because systems name them differently.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_ALL, name)) return true;
    }
    return false;
}

void restoreCLocale() { std::setlocale(LC_ALL, "C"); }

}  // namespace hvltest
