// The running app bundle as seen from the executable.
#pragma once

#include <filesystem>
#include <optional>

namespace hvl::Bundle {

// Harrowvellin.app/Contents/Resources of the bundle holding the running executable, when the
// executable sits in a bundle and the folder exists.
std::optional<std::filesystem::path> resourceFolder();

}  // namespace hvl::Bundle
