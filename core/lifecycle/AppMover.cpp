/*
 * Puts the app bundle into an Applications folder, by moving or copying it. FileOps wraps the file
 * calls that AppMover takes as a parameter. install builds the bundle under a hidden staging name
 * beside the destination, checks that its program is there, strips the quarantine attribute from
 * every item, then swaps it in or moves it into place. On failure it removes the staging copy or,
 * when the original was moved, moves it back. method, shouldAutoPrompt and noteLaunch share the
 * moveAttemptedKey flag to decide whether to offer the move and whether to move or copy.
 */
#include "core/lifecycle/AppMover.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>

#include "core/lifecycle/DesktopEntry.hpp"
#include "core/lifecycle/LaunchControl.hpp"

namespace hvl {

namespace fs = std::filesystem;

namespace {

// Wraps a POSIX errno as a filesystem_error naming both paths, so callers catch one exception type
// for every file failure.
[[noreturn]] void throwFs(const std::string& what, const fs::path& a, const fs::path& b, int err) {
    throw fs::filesystem_error(what, a, b, std::error_code(err, std::generic_category()));
}

// Lexical only: no link is followed, and a trailing slash is dropped so "/a/X.app/" and "/a/X.app"
// compare equal.
std::string standardized(const fs::path& p) {
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// A random UUID (version 4) in its standard upper-case text form.
std::string newUUID() {
    std::random_device rd;
    unsigned char b[16];
    for (int i = 0; i < 16; i += 4) {
        unsigned v = rd();
        for (int k = 0; k < 4; ++k) b[i + k] = static_cast<unsigned char>(v >> (8 * k));
    }
    // Sets the version nibble to 4 and the top two bits of byte 8 to binary 10, as a version 4
    // UUID requires; every other bit stays random.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping.
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += hex[b[i] >> 4];
        s += hex[b[i] & 15];
    }
    return s;
}

}  // namespace

bool FileOps::exists(const fs::path& p) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as existing; any error
    // counts as absent.
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

bool FileOps::isWritableFolder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec) && ::access(p.c_str(), W_OK) == 0;
}

bool FileOps::isExecutableFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

void FileOps::createDirectories(const fs::path& p) { fs::create_directories(p); }

void FileOps::move(const fs::path& from, const fs::path& to) {
    // rename fails across file systems, which is why install falls back to a copy when a move
    // throws.
    if (::rename(from.c_str(), to.c_str()) != 0) throwFs("cannot move", from, to, errno);
}

void FileOps::copyTree(const fs::path& from, const fs::path& to) {
    // copy_symlinks copies links inside the bundle as links rather than copying what they point
    // to.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

void FileOps::replace(const fs::path& dest, const fs::path& with) {
    // RENAME_EXCHANGE swaps both items in one step, so dest is never missing.
    if (::renameat2(AT_FDCWD, with.c_str(), AT_FDCWD, dest.c_str(), RENAME_EXCHANGE) == 0) {
        removeTree(with);  // the old item now sits where `with` was
        return;
    }
    const int err = errno;
    // Only "not supported" errors fall back; any other failure throws with both items untouched.
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) throwFs("cannot replace", dest, with, err);
    // No atomic exchange on this file system: set the old item aside, then move the new one in.
    const fs::path aside = dest.parent_path() / ("." + dest.filename().string() + ".replaced-" + newUUID());
    move(dest, aside);
    try {
        move(with, dest);
    } catch (...) {
        ::rename(aside.c_str(), dest.c_str());  // put the old item back
        throw;
    }
    removeTree(aside);
}

bool FileOps::removeTree(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
    // True only when no error occurred and nothing is left at p.
    return !ec && !exists(p);
}

std::vector<fs::path> FileOps::walk(const fs::path& root) {
    std::vector<fs::path> out;
    std::error_code ec;
    // Stops at the first error and returns the paths gathered up to then.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        out.push_back(it->path());
    return out;
}

int FileOps::removeAttribute(const fs::path& p, const std::string& name) {
    // Acts on a link itself, not its target; returns 0 or the errno.
    return ::lremovexattr(p.c_str(), name.c_str()) == 0 ? 0 : errno;
}

namespace AppMover {

MoveMethod method(AppLocation location) {
    // Only Downloads is moved; a translocated copy or a mounted volume is copied.
    return location == AppLocation::Kind::downloads ? MoveMethod::move : MoveMethod::copy;
}

bool shouldAutoPrompt(AppLocation location, const FlagStore& flags) {
    // An absent flag counts as not yet attempted.
    return location.needsMove() && !flags.flag(moveAttemptedKey).value_or(false);
}

void noteLaunch(AppLocation location, FlagStore& flags) {
    // Clearing the flag once the app runs from Applications lets a later launch from a place that
    // needs a move prompt again.
    if (location == AppLocation::Kind::applications && flags.flag(moveAttemptedKey).value_or(false))
        flags.setFlag(false, moveAttemptedKey);
}

fs::path destination(const std::string& appName, const fs::path& system, const fs::path& user, FileOps& fm) {
    // Example: with a writable "/Applications" and appName "X.app" this gives
    // "/Applications/X.app"; otherwise the user's own folder.
    return fm.isWritableFolder(system) ? system / appName : user / appName;
}

fs::path destination(const std::string& appName, FileOps& fm) {
    const char* home = std::getenv("HOME");
    // With HOME unset, the user folder is the relative path "Applications".
    return destination(appName, "/Applications", fs::path(home ? home : "") / "Applications", fm);
}

std::pair<int, std::vector<std::string>> stripQuarantine(const fs::path& from, FileOps& fm) {
    int removed = 0;
    std::vector<std::string> failures;
    // The root itself is included, because walk lists only what lies below it.
    std::vector<fs::path> items{from};
    for (auto& p : fm.walk(from)) items.push_back(std::move(p));
    for (const auto& item : items) {
        const int err = fm.removeAttribute(item, quarantineAttribute);
        if (err == 0) {
            ++removed;
            continue;
        }
        if (err == ENODATA || err == ENOTSUP) continue;  // absent, or no extended attributes here
        std::error_code ec;
        if (err == EPERM && fs::is_symlink(fs::symlink_status(item, ec))) continue;  // a link carries none
        // Each failure reads "path: message"; the walk goes on, so one bad item does not stop the
        // others.
        failures.push_back(item.string() + ": " + std::generic_category().message(err));
    }
    return {removed, failures};
}

InstallResult install(const fs::path& from, const fs::path& to, FileOps& fm, MoveMethod method) {
    // Same place after standardising: nothing is done and a copy with no removals is reported.
    if (standardized(from) == standardized(to)) return {MoveMethod::copy, 0, {}};

    const fs::path dest = standardized(to);
    const fs::path parent = dest.parent_path();
    fm.createDirectories(parent);
    // The program is expected under the bundle name without its extension: "X.app" needs
    // "Contents/MacOS/X".
    const std::string name = dest.stem().string();
    // The hidden staging name sits in the destination's own folder, so the final move or exchange
    // stays on one file system.
    const fs::path staging = parent / ("." + dest.filename().string() + ".moving-" + newUUID());

    MoveMethod used = MoveMethod::copy;
    bool moved = false;
    if (method == MoveMethod::move) {
        try {
            fm.move(from, staging);
            used = MoveMethod::move;
            moved = true;
        } catch (const std::exception&) {
            // Not allowed here (another file system, a read-only folder): copy instead.
        }
    }
    if (!moved) {
        try {
            fm.copyTree(from, staging);
        } catch (...) {
            // A partial copy is removed before the error goes on.
            fm.removeTree(staging);
            throw;
        }
    }

    InstallResult result{used, 0, {}};
    try {
        if (!fm.isExecutableFile(staging / "Contents/MacOS" / name))
            throw LifecycleError("The copy is missing its program (Contents/MacOS/" + name + ").");
        auto [removed, failures] = stripQuarantine(staging, fm);
        result.quarantineRemoved = removed;
        result.quarantineFailures = std::move(failures);
        if (fm.exists(dest)) fm.replace(dest, staging);
        else fm.move(staging, dest);
    } catch (const std::exception& e) {
        // A copy leaves the original in place, so dropping staging loses nothing; a moved original
        // is recoverable only if staging can go back to from.
        bool safe = !moved;
        if (moved && !fm.exists(from)) {
            try {
                fm.move(staging, from);
                safe = true;
            } catch (const std::exception&) {
            }
        }
        if (safe) {
            fm.removeTree(staging);
            throw;
        }
        // The staging folder holds the only copy of the app: keep it and say where it is.
        throw LifecycleError(std::string(e.what()) + " Harrowvellin could not be put back; it is kept at " +
                             staging.string() + ".");
    }
    // Runs only after the bundle is in place, with the installed program's path.
    DesktopEntry::writeApplication(dest / "Contents/MacOS" / name);
    return result;
}

}  // namespace AppMover

}  // namespace hvl
