#pragma once
// Moving the app into an Applications folder: when to offer it, where to put it, and the move
// itself: stage a copy (or a move) next to the destination, check it, strip the download
// quarantine, swap it into place, and roll back on failure without ever losing the only copy.
//
// On Linux the Applications folder is /Applications when it exists and is writable, else
// ~/Applications; the quarantine attribute is the extended attribute "user.com.apple.quarantine".
// A successful install also writes the application-menu entry
// $XDG_DATA_HOME/applications/com.harrowvellin.app.desktop for the new copy.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/lifecycle/AppLocation.hpp"
#include "core/lifecycle/FlagStore.hpp"

namespace hvl {

enum class MoveMethod { move, copy };

struct InstallResult {
    MoveMethod method = MoveMethod::copy;   // the method really used (a failed move falls back to a copy)
    int quarantineRemoved = 0;              // files and folders whose quarantine attribute was removed
    std::vector<std::string> quarantineFailures;  // path + ": " + the system's error text
};

// The file operations the mover uses; tests put failures in through a subclass.
class FileOps {
public:
    virtual ~FileOps() = default;
    // Something (even a dangling link) is at the path.
    virtual bool exists(const std::filesystem::path& p);
    virtual bool isWritableFolder(const std::filesystem::path& p);
    virtual bool isExecutableFile(const std::filesystem::path& p);
    // These throw std::filesystem::filesystem_error on failure.
    virtual void createDirectories(const std::filesystem::path& p);
    virtual void move(const std::filesystem::path& from, const std::filesystem::path& to);
    // Copies a tree: links stay links, permission bits are kept.
    virtual void copyTree(const std::filesystem::path& from, const std::filesystem::path& to);
    // Puts `with` in the place of `dest` (an atomic exchange where the file system allows it),
    // then deletes the old item.
    virtual void replace(const std::filesystem::path& dest, const std::filesystem::path& with);
    // Deletes a tree without following links; false when something stayed.
    virtual bool removeTree(const std::filesystem::path& p);
    // Every item below the folder, at all depths; linked folders are not entered.
    virtual std::vector<std::filesystem::path> walk(const std::filesystem::path& root);
    // Removes an extended attribute without following a link: 0, or the error number.
    virtual int removeAttribute(const std::filesystem::path& p, const std::string& name);
};

namespace AppMover {

inline constexpr const char* moveAttemptedKey = "moveAttempted";
inline constexpr const char* quarantineAttribute = "user.com.apple.quarantine";

// move for a copy in Downloads, copy for every other location.
MoveMethod method(AppLocation location);

// Offer the move by itself only for a copy that needs one, and only until a move was attempted.
bool shouldAutoPrompt(AppLocation location, const FlagStore& flags);

// A launch from Applications clears "moveAttempted", so a later copy in a bad place is offered
// the move again.
void noteLaunch(AppLocation location, FlagStore& flags);

// system / appName when the system folder is writable, else user / appName.
std::filesystem::path destination(const std::string& appName, const std::filesystem::path& system,
                                  const std::filesystem::path& user, FileOps& fm);
// The same with /Applications and ~/Applications.
std::filesystem::path destination(const std::string& appName, FileOps& fm);

// Installs the bundle at `from` as `to`. Throws the file system's error, or LifecycleError when
// the staged copy has no program. A failure after staging rolls back first: a moved bundle goes
// back to `from` (when that place is still free), and the staging folder is deleted only when
// the bundle is safe at `from`; otherwise the staging folder is kept and the error names it.
InstallResult install(const std::filesystem::path& from, const std::filesystem::path& to, FileOps& fm,
                      MoveMethod method);

// Removes the quarantine attribute from `from` and everything below it. An item without the
// attribute, on a file system without extended attributes, or a link (which cannot carry one) is
// skipped silently; other errors are listed. Nothing is thrown.
std::pair<int, std::vector<std::string>> stripQuarantine(const std::filesystem::path& from, FileOps& fm);

}  // namespace AppMover

}  // namespace hvl
