// Uninstall of the measuring job and the purge of the data folder.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/lifecycle/DeleteTree.hpp"
#include "core/lifecycle/Lifecycle.hpp"

namespace hvl {

namespace fs = std::filesystem;

namespace {

bool existsFollowing(const fs::path& p) {
    // stat follows links: a link to an existing target counts as existing, and a dangling link
    // does not.
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

bool isLink(const fs::path& p) {
    struct stat st {};
    // lstat examines the link itself. Together with existsFollowing, this lets uninstall tell a
    // dangling link from no entry at all.
    return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Seconds as the limit is used: not finite or negative counts as 0; at most about 31 years, so
// the deadline fits the clock.
double usableSeconds(double seconds) {
    // Examples: 25.5 stays 25.5; -3, NaN and infinity become 0; 5e12 is cut to 1e9.
    if (!std::isfinite(seconds) || seconds < 0) return 0;
    return std::min(seconds, 1e9);
}

std::string timeoutText(double seconds) {
    char buf[24];
    // Whole seconds, truncated: a limit of 25.9 is reported as 25 and a negative one as 0.
    // Twenty-four characters hold any 64-bit integer in decimal.
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(std::trunc(usableSeconds(seconds))));
    return "Not deleted: the server did not answer within " + std::string(buf, r.ptr) + " seconds (timed out).";
}

// Names listed in a notice: the first three, then how many more.
std::string listed(const std::vector<std::string>& names) {
    std::string s;
    // For ["a", "b", "c", "d", "e"] this yields "a, b, c and 2 more". Four or fewer names appear
    // without a count.
    for (std::size_t i = 0; i < names.size() && i < 3; ++i) {
        if (i > 0) s += ", ";
        s += names[i];
    }
    if (names.size() > 3) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, names.size() - 3);
        s += " and " + std::string(buf, r.ptr) + " more";
    }
    return s;
}

}  // namespace

bool Lifecycle::safeToPurge(const AppPaths& paths) {
    struct stat st {};
    // lstat, not stat: a link to a folder fails S_ISDIR and is refused even when its target holds
    // the markers. The markers themselves are tested with stat, so a marker that is a link to an
    // existing file still counts.
    if (::lstat(paths.purgeDir().c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return false;
    if (existsFollowing(paths.marker())) return true;
    return existsFollowing(paths.startedFile());
}

std::optional<std::string> Lifecycle::withTimeout(double seconds, const Unshare& operation) {
    // Shared lives on this frame and the worker holds it by reference. Both return paths join the
    // worker before leaving, so the references never outlive it.
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::optional<std::string> result;
    };
    Shared shared;
    // std::jthread passes its own stop_token as the first argument, and request_stop below signals
    // that token.
    std::jthread worker([&shared, &operation](std::stop_token token) {
        std::optional<std::string> r;
        try {
            // Any exception becomes the sentence shown to the user, so the share counts as still
            // online rather than the uninstall failing.
            r = operation(token);
        } catch (const std::exception& e) {
            r = std::string(e.what());
        } catch (...) {
            r = std::string("The shared report could not be deleted.");
        }
        {
            std::lock_guard lock(shared.m);
            shared.result = std::move(r);
            shared.done = true;
        }
        // Notifying after the lock is released lets the waiter wake without blocking on the mutex
        // again.
        shared.cv.notify_all();
    });

    // A limit of 25.0 becomes the same span in steady_clock ticks. The 1e9-second cap keeps this
    // conversion and the deadline inside the clock's range.
    const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(usableSeconds(seconds)));
    std::unique_lock lock(shared.m);
    // The predicate covers a worker that finished before the wait began and any spurious wakeup.
    if (shared.cv.wait_for(lock, limit, [&] { return shared.done; })) {
        std::optional<std::string> r = std::move(shared.result);
        lock.unlock();
        worker.join();
        return r;
    }
    lock.unlock();
    // The limit passed first: cancel the operation and wait for it to wind down.
    worker.request_stop();
    // join waits for the operation to return. A result it stores after the limit is discarded: the
    // timeout sentence is returned even if the share was deleted late.
    worker.join();
    return timeoutText(seconds);
}

Lifecycle::UninstallResult Lifecycle::uninstall(const AppPaths& paths, LaunchControl& launch, bool purge, double unshareTimeout,
                                     const Unshare& unshare) {
    // The job is unloaded before its file is touched.
    launch.unload(paths.plist(), paths.label);
    // Its result is ignored: having no old job is not an error here.
    removeOldAgent(paths, launch);
    // Only this app's own job file: the command-line edition's job file at the same path stays.
    if (isOwnJobFile(paths.plist())) ::unlink(paths.plist().c_str());
    if (!purge) return Lifecycle::UninstallResult::jobOnly();

    const fs::path dir = paths.purgeDir();
    const std::string dirText = pathText(dir);
    // A dangling link counts as present, so it reaches safeToPurge and is refused instead of being
    // reported as nothing to purge.
    if (!existsFollowing(dir) && !isLink(dir)) return Lifecycle::UninstallResult::nothing();
    if (!safeToPurge(paths))
        return Lifecycle::UninstallResult::refusal("Refusing to delete '" + dirText +
                                        "': it is not a folder Harrowvellin created (no " + AppPaths::ownedMarker +
                                        " marker inside, or it is a link). Nothing was deleted.");

    // The unshare runs only when share.json exists. Without it, the folder goes straight to the
    // full delete below.
    if (existsFollowing(paths.shareFile())) {
        std::optional<std::string> stillOnline = withTimeout(unshareTimeout, unshare);
        if (stillOnline) {
            // Keep the share's record and the ownership marker, so the share can still be deleted
            // and a later purge is still allowed (also when the folder had only a start marker).
            int fd = ::open(paths.marker().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
            // Only share.json and the ownership marker are spared; whatever else could not be
            // deleted is passed on in `left`.
            files::DeleteReport report = files::deleteEntries(dir, {"share.json", AppPaths::ownedMarker});
            return Lifecycle::UninstallResult::shareOnline(*stillOnline, std::move(report.left));
        }
    }

    files::DeleteReport report = files::deleteTree(dir);
    // On partial failure the refusal names what remained, as worded by report.describe().
    if (report.complete()) return Lifecycle::UninstallResult::purgedAll();
    return Lifecycle::UninstallResult::refusal("Could not delete " + dirText + ": " + report.describe() + ".");
}

std::string Lifecycle::uninstallNotice(const Lifecycle::UninstallResult& result, bool loginItemSwitchedOff) {
    std::string s;
    // The switch has no default case, so a new Kind left unhandled here yields an empty sentence.
    switch (result.kind) {
    case Lifecycle::UninstallResult::Kind::purgedButShareOnline:
        if (result.left.empty())
            s = "Your readings are deleted, but your shared report is STILL ONLINE. ";
        else
            s = "Not everything could be deleted (left: " + listed(result.left) +
                "), and your shared report is STILL ONLINE. ";
        s += result.message + " Choose Delete shared link to try again.";
        break;
    case Lifecycle::UninstallResult::Kind::refused:
        s = result.message + " Measuring was still stopped and removed.";
        break;
    case Lifecycle::UninstallResult::Kind::removedJobOnly:
        s = "Measuring stopped and removed. Your readings are kept.";
        break;
    case Lifecycle::UninstallResult::Kind::purged:
        s = "Removed. All readings and reports are deleted.";
        break;
    case Lifecycle::UninstallResult::Kind::nothingToPurge:
        s = "Nothing to remove.";
        break;
    }
    // This sentence is appended whatever the kind, refusals included.
    if (loginItemSwitchedOff) s += " Open at login is switched off.";
    return s;
}

}  // namespace hvl
