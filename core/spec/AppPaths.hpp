/*
 * Derives every path from home and label only; days is carried but no path uses it. The snapshot
 * folder under home holds the report folder and the started, done, marker and share files. The
 * plist paths sit under home's Library/LaunchAgents, named from label or from the old label
 * constant.
 */
#pragma once
// Every file and folder the measuring job and the app share, derived from three fields.
// Nothing here touches the file system.
#include <cstdint>
#include <filesystem>
#include <string>

namespace hvl {

struct AppPaths {
    std::filesystem::path home;
    std::string label;
    std::int64_t days = 0;

    static constexpr const char* realLabel = "com.harrowvellin.capture";
    static constexpr const char* oldLabel = "com.workload-quorrel.snapshot";
    static constexpr const char* ownedMarker = ".hvl-owned";

    AppPaths(std::filesystem::path home, std::string label, std::int64_t days)
        : home(std::move(home)), label(std::move(label)), days(days) {}

    std::filesystem::path snapshotDir() const { return home / "MacBook-Quorrel"; }
    // This is the snapshot folder itself, not a subfolder, so whatever works through it also
    // reaches the report, the marker and share.json.
    std::filesystem::path purgeDir() const { return snapshotDir(); }
    std::filesystem::path reportDir() const { return snapshotDir() / "report"; }
    std::filesystem::path startedFile() const { return snapshotDir() / ".started"; }
    std::filesystem::path doneFile() const { return snapshotDir() / "DONE"; }
    std::filesystem::path marker() const { return snapshotDir() / ownedMarker; }
    std::filesystem::path shareFile() const { return snapshotDir() / "share.json"; }
    std::filesystem::path launchAgents() const { return home / "Library" / "LaunchAgents"; }
    std::filesystem::path plist() const { return launchAgents() / (label + ".plist"); }
    std::filesystem::path oldPlist() const { return launchAgents() / (std::string(oldLabel) + ".plist"); }
};

}  // namespace hvl
