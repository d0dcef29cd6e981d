/*
 * Finds the bundled resource folder by reading the /proc/self/exe link; an unreadable link gives
 * none.
 */
#include "Harrowvellin/Bundle.hpp"

#include <system_error>

#include "core/report/AppResources.hpp"

namespace hvl::Bundle {

std::optional<std::filesystem::path> resourceFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return AppResources::resourceFolder(exe);
}

}  // namespace hvl::Bundle
