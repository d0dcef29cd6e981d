/*
 * Deletes trees through descriptors of opened folders rather than full paths. deleteTree opens the
 * parent and hands the last name to removeAt. deleteEntries opens the folder itself and calls
 * removeContents with a set of names to keep. removeAt and removeContents call each other: a
 * folder is emptied through its own descriptor, then removed by name from its parent. Every
 * failure goes through fail into one shared DeleteReport, which keeps the first error text and the
 * relative path of each item left.
 */
#include "core/lifecycle/DeleteTree.hpp"

#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace hvl::files {

namespace fs = std::filesystem;

namespace {

void fail(DeleteReport& report, const std::string& rel, int err) {
    // firstError is set only while left is still empty, so it keeps the text of the first failure
    // and later ones only add paths.
    if (report.left.empty()) report.firstError = std::generic_category().message(err);
    report.left.push_back(rel);
}

// join("", "a") gives "a" and join("a", "b") gives "a/b", so the top entries of deleteEntries
// carry no leading slash.
std::string join(const std::string& rel, const std::string& name) { return rel.empty() ? name : rel + "/" + name; }

// The names in the opened folder (without "." and ".."); false when it cannot be listed.
bool listNames(int dirfd, std::vector<std::string>& names) {
    // fdopendir takes over its descriptor and closedir closes it, so it gets a duplicate; dirfd
    // stays open for the caller's later fstatat and unlinkat calls.
    int fd = ::dup(dirfd);
    if (fd < 0) return false;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    ::rewinddir(d);
    // readdir returns null both at the end and on error; errno is cleared before each call so that
    // only a real error leaves it nonzero.
    errno = 0;
    while (struct dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(std::move(n));
        errno = 0;
    }
    bool ok = errno == 0;
    ::closedir(d);
    return ok;
}

void removeAt(int dirfd, const std::string& name, const std::string& rel, DeleteReport& report);

// Removes everything in the opened folder; `rel` is the folder's relative path for the report.
void removeContents(int dirfd, const std::string& rel, DeleteReport& report, const std::set<std::string>* keep) {
    // All names are read first and the listing is closed before any entry is removed.
    std::vector<std::string> names;
    if (!listNames(dirfd, names)) {
        // EIO stands in when the failed listing left no error number.
        fail(report, rel, errno ? errno : EIO);
        return;
    }
    // keep applies only at this level: nested calls pass nullptr, so a kept name deeper down is
    // still deleted.
    for (const std::string& n : names)
        if (!keep || keep->count(n) == 0) removeAt(dirfd, n, join(rel, n), report);
}

void removeAt(int dirfd, const std::string& name, const std::string& rel, DeleteReport& report) {
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW reports a link as a link, never as its target. An entry that has already
    // vanished is not a failure.
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) fail(report, rel, errno);
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        // Files and links alike are unlinked; ENOENT means something else already removed the
        // entry.
        if (::unlinkat(dirfd, name.c_str(), 0) != 0 && errno != ENOENT) fail(report, rel, errno);
        return;
    }
    int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Swapped for a link (ELOOP/ENOTDIR) since the check: remove whatever is there now.
        if ((errno == ELOOP || errno == ENOTDIR) && ::unlinkat(dirfd, name.c_str(), 0) == 0) return;
        fail(report, rel, errno);
        return;
    }
    // Remembers the report size so that a folder left only because something inside it stayed is
    // not listed again. Example: "a/b" fails with EACCES, so removing "a" then fails with
    // ENOTEMPTY, but the report has grown and "a" is not added.
    const std::size_t before = report.left.size();
    removeContents(fd, rel, report, nullptr);
    ::close(fd);
    if (::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        if (report.left.size() == before) fail(report, rel, errno);
    }
}

int openParent(const fs::path& path) {
    // A bare name such as "cache" has no parent part, so it is opened relative to the working
    // folder.
    const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    return ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

std::string DeleteReport::describe() const {
    if (left.empty()) return {};
    std::string s = "\u201C" + left.front() + "\u201D";
    if (left.size() > 1) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, left.size() - 1);
        // With three items left the text reads "“x” and 2 more items (…)"; with two items left it
        // reads "and 1 more item".
        s += " and " + std::string(buf, r.ptr) + (left.size() == 2 ? " more item" : " more items");
    }
    return s + " could not be removed (" + firstError + ")";
}

DeleteReport deleteTree(const fs::path& path) {
    DeleteReport report;
    const std::string name = path.filename().string();
    // A path ending in a slash, or "." or "..", gives no usable last name; it is refused with
    // EINVAL and reported under the whole path.
    if (name.empty() || name == "." || name == "..") {
        fail(report, path.string(), EINVAL);
        return report;
    }
    int parent = openParent(path);
    if (parent < 0) {
        // A missing parent means nothing is there, which counts as deleted.
        if (errno != ENOENT) fail(report, name, errno);
        return report;
    }
    // The name is passed as the relative path, so "x/a/b" is later shortened to "a/b". A failure
    // on "x" itself keeps "x", because that text is not longer than the name.
    removeAt(parent, name, name, report);
    ::close(parent);
    // Entries inside are reported relative to the folder itself, not with its name in front.
    for (std::string& l : report.left)
        if (l.size() > name.size() && l.compare(0, name.size() + 1, name + "/") == 0) l = l.substr(name.size() + 1);
    return report;
}

DeleteReport deleteEntries(const fs::path& folder, const std::set<std::string>& keep) {
    DeleteReport report;
    const std::string name = folder.filename().string();
    // O_NOFOLLOW makes a link at `folder` fail to open (ELOOP), and the failure is reported under
    // the folder's name.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        fail(report, name, errno);
        return report;
    }
    // The empty relative path makes the top entries bare names. A listing failure records "",
    // which the loop below turns into the folder's name.
    removeContents(fd, "", report, &keep);
    ::close(fd);
    for (std::string& l : report.left)
        if (l.empty()) l = name;
    return report;
}

}  // namespace hvl::files
