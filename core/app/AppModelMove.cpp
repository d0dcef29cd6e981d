// Moving the app into Applications, and the login item.
#include <filesystem>

#include "core/app/AppModel.hpp"
#include "core/app/ErrorText.hpp"

namespace hvl {

// Gives the place wording used in the move notices; applications and elsewhere fall through to an
// empty string.
std::string AppModel::placePhrase(ports::AppPlace place) {
    switch (place) {
        case ports::AppPlace::translocated: return "a temporary place";
        case ports::AppPlace::diskImage: return "the disk image";
        case ports::AppPlace::downloads: return "Downloads";
        case ports::AppPlace::applications:
        case ports::AppPlace::elsewhere: break;
    }
    return "";
}

// With force false, the user is asked at most once per model (movePrompted_), and after a recorded
// earlier attempt only a notice is set. With force true, both of these checks are skipped and the
// alert is always shown.
void AppModel::promptMoveIfNeeded(bool force) {
    if (!ports::needsMove(location_)) return;
    const std::string place = placePhrase(location_);
    if (!force) {
        if (movePrompted_) return;
        movePrompted_ = true;
        if (flag(Keys::moveAttempted)) {  // the mover offers a move by itself only before any attempt
            setNotice("Harrowvellin already tried to move itself and is still running from " + place +
                      ". Drag it to Applications yourself, or choose Move to Applications.");
            return;
        }
    }
    // Set on the forced path too, so a later unforced call does not ask again.
    movePrompted_ = true;
    bool move = false;
    // A sandbox moveAnswer replaces the alert; only the exact text "move" moves, and any other
    // answer counts as declining.
    if (sandbox() && options_.moveAnswer) {
        move = *options_.moveAnswer == "move";
    } else {
        env_.shell->activate();
        const ports::Alert alert{
            "Move Harrowvellin to Applications?",
            "Harrowvellin measures in the background for 14 days and opens again after a restart. That only works "
            "from your Applications folder. It will move itself there and reopen.",
            {"Move to Applications", "Not now"}};
        // Only the first button, "Move to Applications", moves; any other response ends with the
        // notice below.
        move = env_.alerts->runModal(alert) == ports::firstButton;
    }
    if (move) {
        moveToApplications();
        return;
    }
    setNotice("Harrowvellin is running from " + place + ". It starts measuring once it is in Applications.");
}

void AppModel::moveToApplications() {
    // Recorded before the install, so after a failed move the next unforced prompt falls back to
    // the already-tried notice instead of the alert.
    defaults_->setBool(Keys::moveAttempted, true);

    const std::filesystem::path source = env_.bundle.bundlePath;
    const std::string name = source.filename().string();
    // In sandbox mode with installDir set, the destination is installDir joined with the bundle's
    // file name (for example "Harrowvellin.app"); otherwise the installer chooses it from that
    // name.
    const std::filesystem::path destination = sandbox() && options_.installDir
                                                  ? std::filesystem::path(*options_.installDir) / name
                                                  : env_.installer->destination(name);
    // Passed to the installer and also decides whether a leftover copy is trashed below.
    const bool fromDownloads = location_ == ports::AppPlace::downloads;

    bool moved = false;
    try {
        moved = env_.installer->install(source, destination, fromDownloads);
    } catch (...) {
        // The notice names the destination's parent folder, and nothing after the install is
        // attempted.
        setNotice("Could not move Harrowvellin to " + destination.parent_path().string() + ": " +
                  ErrorText::sentence(std::current_exception()) + " Drag it there yourself.");
        return;
    }

    // A move from Downloads that had to copy leaves the old copy behind: it goes to the Trash, but
    // never when source and destination are the same place (then it is the only copy).
    if (fromDownloads && !moved) {
        // Both calls share ec; on failure weakly_canonical returns an empty path, so if both fail
        // the paths compare equal and nothing is trashed.
        std::error_code ec;
        const bool same = std::filesystem::weakly_canonical(source, ec) ==
                          std::filesystem::weakly_canonical(destination, ec);
        // The trash result is ignored.
        if (!same) env_.shell->moveToTrash(source, [](bool) {});
    }

    // Quit a copy still running from the place just replaced.
    const std::filesystem::path executable = destination / "Contents" / "MacOS" / env_.bundle.executableName;
    // Each process running the executable inside the destination bundle is terminated before the
    // relaunch.
    for (int pid : env_.shell->runningCopies(executable)) env_.shell->terminateProcess(pid);

    // Reopen from there with the same launch options.
    std::vector<std::string> args;
    // The first argument is the program path and is skipped; the rest are passed to the new
    // instance.
    if (env_.bundle.arguments.size() > 1) args.assign(env_.bundle.arguments.begin() + 1, env_.bundle.arguments.end());
    // This process quits only when the new one launched; otherwise it keeps running with the
    // notice below.
    if (env_.shell->launchNewInstance(destination, args)) {
        env_.shell->terminate();
        return;
    }
    setNotice("Moved to " + destination.string() + ", but it could not reopen by itself. Open it from there.");
}

// Any success-like outcome clears an earlier login notice; only failed and needsApproval leave
// one.
void AppModel::apply(const ports::LoginOutcome& outcome) {
    using Kind = ports::LoginOutcome::Kind;
    switch (outcome.kind) {
        case Kind::failed: setLoginNotice("Could not change Open at login: " + outcome.text); return;
        case Kind::needsApproval:
            setLoginNotice("Allow Harrowvellin in System Settings, General, Login Items, so it opens after a restart.");
            return;
        case Kind::skipped:
        case Kind::unchanged:
        case Kind::registered:
        case Kind::unregistered: setLoginNotice(std::nullopt); return;
    }
}

void AppModel::setOpenAtLogin(bool wanted) { switchLoginItem(wanted); }

// The wish is saved and published before reconcile, so openAtLogin shows the request even when
// reconcile fails; the failure appears only in loginNotice. The outcome is returned for callers
// that need it, as the uninstall does.
ports::LoginOutcome AppModel::switchLoginItem(bool wanted) {
    defaults_->setBool(Keys::openAtLogin, wanted);
    openAtLogin_ = wanted;
    publish(Field::openAtLogin);
    const ports::LoginOutcome outcome = loginItem_->reconcile(wanted, location_);
    apply(outcome);
    return outcome;
}

}  // namespace hvl
