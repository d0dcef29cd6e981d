/*
 * Writes files so readers see either the old content or all of the new. Data goes to a hidden
 * temporary file beside the target, is flushed, and is renamed over the target; the folder is then
 * flushed so the rename persists. writeAtomicAll repeats this per file and flushes each folder
 * once at the end. readRegularFile reads a regular file whole, within an optional size limit.
 */
#include "core/base/AtomicFile.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace hvl::files {

namespace {

std::string reason(const std::string& what, const std::filesystem::path& p, int err) {
    return what + " " + p.string() + ": " + std::generic_category().message(err);
}

std::string randomSuffix() {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::string s(6, 'x');
    // Each of the six characters comes from the 62 in the table; the size minus 1 leaves out the
    // terminating null.
    for (char& c : s) c = kChars[rd() % (sizeof(kChars) - 1)];
    return s;
}

bool writeAll(int fd, std::string_view data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

void syncFolder(const std::filesystem::path& dir) {
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    ::fsync(dfd);  // best effort: some file systems cannot sync a folder
    ::close(dfd);
}

// writeAtomic, with the flush of the folder left to the caller when syncDir is false. dirOut is
// set to the folder once the file has been renamed into it.
bool writeOne(const std::filesystem::path& path, std::string_view data, mode_t mode, std::string* error, bool syncDir,
              std::filesystem::path* dirOut) {
    auto fail = [&](const std::string& msg) {
        if (error) *error = msg;
        return false;
    };
    if (path.empty() || !path.has_filename()) return fail("cannot write an empty file name");

    // The temporary file sits in the target's folder so the rename stays on one file system; a
    // bare name means the current folder.
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::string name = path.filename().string();

    std::filesystem::path tmp;
    int fd = -1;
    // O_EXCL refuses an existing name, so a clash draws a new suffix, up to 100 tries; any other
    // error ends the call.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = dir / ("." + name + ".tmp-" + randomSuffix());
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return fail(reason("cannot create a temporary file for", path, errno));
    }
    if (fd < 0) return fail(reason("cannot create a temporary file for", path, EEXIST));

    // errno is saved before close and unlink can change it, and the temporary file is removed.
    auto abandon = [&](const std::string& what) {
        int err = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return fail(reason(what, path, err));
    };

    // The mode is set again because open reduces it by the umask.
    if (::fchmod(fd, mode) != 0) return abandon("cannot set permissions of");
    if (!writeAll(fd, data)) return abandon("cannot write");
    // The data must reach the disk before the rename points the name at it.
    if (::fsync(fd) != 0) return abandon("cannot flush");
    int closed = ::close(fd);
    fd = -1;
    // fd is already -1 here, so abandon only unlinks.
    if (closed != 0) return abandon("cannot write");
    if (::rename(tmp.c_str(), path.c_str()) != 0) return abandon("cannot replace");
    if (syncDir) syncFolder(dir);
    if (dirOut) *dirOut = dir;
    return true;
}

}  // namespace

bool writeAtomic(const std::filesystem::path& path, std::string_view data, mode_t mode, std::string* error) {
    return writeOne(path, data, mode, error, true, nullptr);
}

// Files are renamed into place one by one. The first failure stops the walk, keeps earlier
// replacements and leaves that file's message in error. Folders used so far are flushed in either
// case, each once.
bool writeAtomicAll(const std::vector<std::pair<std::filesystem::path, std::string_view>>& files, mode_t mode,
                    std::string* error) {
    std::vector<std::filesystem::path> dirs;
    bool ok = true;
    for (const auto& [path, data] : files) {
        std::filesystem::path dir;
        if (!writeOne(path, data, mode, error, false, &dir)) {
            ok = false;
            break;
        }
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    }
    for (const auto& dir : dirs) syncFolder(dir);
    return ok;
}

std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::optional<std::size_t> maxBytes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // O_NONBLOCK: should the name be swapped for a FIFO after the check, opening must not hang.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    // A second check on the open descriptor catches a name swapped between stat and open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // A reported size of 0 skips this check; the read loop still enforces the limit.
    if (maxBytes && st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > *maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        // A file that grows past the limit while it is read is refused as well.
        std::size_t want = sizeof buf;
        // Each read asks for at most one byte past the limit. With maxBytes 10 and 10 bytes read,
        // want is 1; one more byte makes the size 11 and refuses the file.
        if (maxBytes) want = std::min(want, *maxBytes + 1 - std::min(out.size(), *maxBytes));
        ssize_t n = ::read(fd, buf, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        if (maxBytes && out.size() > *maxBytes) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return out;
}

}  // namespace hvl::files
