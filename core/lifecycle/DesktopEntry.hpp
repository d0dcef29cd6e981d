#pragma once
// Desktop entries (the freedesktop .desktop format) that start the app: the login item's
// autostart entry and the application-menu entry of a copy moved into Applications.
#include <filesystem>
#include <string>

namespace hvl::DesktopEntry {

// The key that marks an entry this app wrote; only such entries are ever replaced or deleted.
inline constexpr const char* ownedKey = "X-Harrowvellin-Owned";
// The file name of both entries.
inline constexpr const char* fileName = "com.harrowvellin.app.desktop";

// $XDG_CONFIG_HOME when absolute, else $HOME/.config.
std::filesystem::path configHome();
// $XDG_DATA_HOME when absolute, else $HOME/.local/share.
std::filesystem::path dataHome();

// The Exec= value for a program path: quoted, with '"', '`', '$' and '\' escaped inside the
// quotes, then every backslash doubled again (the value's own escaping) and "%" written "%%".
std::string execValue(const std::string& program);

// True when the text's [Desktop Entry] group carries ownedKey=true.
bool isOwned(const std::string& text);

// The application-menu entry for the app's executable.
std::string applicationText(const std::filesystem::path& executable);
// $XDG_DATA_HOME/applications/com.harrowvellin.app.desktop
std::filesystem::path applicationPath();
// Writes the application-menu entry atomically unless another program's file is there; false
// (with a reason) when it was not written.
bool writeApplication(const std::filesystem::path& executable, std::string* error = nullptr);

}  // namespace hvl::DesktopEntry
