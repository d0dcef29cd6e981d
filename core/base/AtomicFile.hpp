#pragma once
// The one atomic whole-file write of the system: a hidden temporary file in the target's folder,
// written, flushed to disk, then renamed over the target. On any failure the temporary file is
// removed and the previous file (if any) is left untouched.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace hvl::files {

// Writes data to path atomically with the given permission bits (applied before any byte is
// written). Returns true on success; on failure returns false and, when error is given, a
// one-line reason.
bool writeAtomic(const std::filesystem::path& path, std::string_view data, mode_t mode = 0644,
                 std::string* error = nullptr);

// Several files, each written as writeAtomic writes it and in the order given, with each folder
// flushed once after the last rename into it rather than after every file. Stops at the first
// failure (the files before it stay written, their folders flushed) and returns false with its
// reason, as writeAtomic gives it.
bool writeAtomicAll(const std::vector<std::pair<std::filesystem::path, std::string_view>>& files,
                    mode_t mode = 0644, std::string* error = nullptr);

// Reads a whole regular file (a folder, FIFO, socket or dangling link is unreadable; a link to a
// regular file is followed). Gives nothing when the file cannot be read, or when it holds more
// than maxBytes bytes (nothing beyond maxBytes + 1 is ever loaded).
std::optional<std::string> readRegularFile(const std::filesystem::path& path,
                                           std::optional<std::size_t> maxBytes = std::nullopt);

}  // namespace hvl::files
