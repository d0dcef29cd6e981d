#pragma once
// Deleting folders without ever following a symbolic link: the walk works relative to opened
// folders (openat/unlinkat with O_NOFOLLOW), so a link met anywhere, or a folder swapped for a
// link during the walk, is removed as a link (or left) and its target is never touched. The walk
// goes on past failures and reports what it could not delete.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace hvl::files {

struct DeleteReport {
    // What could not be deleted, as paths relative to the folder the call names (the folder's
    // own name when the folder itself could not be removed). Deepest failures only: a folder
    // left because something inside it stayed is not listed again.
    std::vector<std::string> left;
    // The system's text for the first failure ("Permission denied").
    std::string firstError;

    bool complete() const { return left.empty(); }
    // "“a/b” could not be removed (Permission denied)", with " and N more items" after the first
    // name when more were left; empty when complete.
    std::string describe() const;
};

// Deletes `path` itself and, when it is a real folder, everything in it. A link at `path` is
// removed, not followed. A path that does not exist counts as deleted.
DeleteReport deleteTree(const std::filesystem::path& path);

// Deletes every entry of the folder `folder` (which must be a real folder, not a link) whose
// name is not in `keep`. A folder that cannot be opened or listed leaves everything (reported
// under its own name).
DeleteReport deleteEntries(const std::filesystem::path& folder, const std::set<std::string>& keep);

}  // namespace hvl::files
