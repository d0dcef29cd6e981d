/*
 * Builds and writes the app's application-menu entry. xdg resolves the XDG base folders, execValue
 * quotes the program path for the Exec key, and applicationText assembles the entry with the
 * ownership key. writeApplication writes it atomically at applicationPath, but only when nothing
 * is there or isOwned accepts the file already there.
 */
#include "core/lifecycle/DesktopEntry.hpp"

#include <cstdlib>

#include "core/base/AtomicFile.hpp"

namespace hvl::DesktopEntry {

namespace {

std::filesystem::path xdg(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    // A relative or empty value is ignored as though it were unset.
    if (v && v[0] == '/') return v;
    const char* home = std::getenv("HOME");
    // When HOME is unset, the result is the relative fallback alone, such as ".config".
    return std::filesystem::path(home ? home : "") / fallback;
}

}  // namespace

std::filesystem::path configHome() { return xdg("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path dataHome() { return xdg("XDG_DATA_HOME", ".local/share"); }

std::string execValue(const std::string& program) {
    // The first pass applies the quoting for a single argument, and the second applies the
    // escaping of the value itself. Example: /a b/$x becomes "/a b/\$x" after the first pass, then
    // "/a b/\\$x" once the backslash is doubled.
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) {
        if (c == '\\') out += "\\\\";
        else if (c == '%') out += "%%";
        else out += c;
    }
    return out;
}

bool isOwned(const std::string& text) {
    bool inGroup = false;
    std::size_t pos = 0;
    const std::string key = std::string(ownedKey) + "=true";
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Drops the carriage return of CRLF line ends, so files with Windows line ends still
        // match.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Each group header switches inGroup on or off, so the key counts only inside [Desktop
        // Entry] and only as an exact line, with no spaces around '='.
        if (!line.empty() && line.front() == '[') inGroup = line == "[Desktop Entry]";
        else if (inGroup && line == key) return true;
    }
    return false;
}

std::string applicationText(const std::filesystem::path& executable) {
    std::string t;
    t += "[Desktop Entry]\n";
    t += "Type=Application\n";
    t += "Name=Harrowvellin\n";
    t += "Comment=Tells you whether this laptop has the right amount of memory\n";
    t += "Exec=" + execValue(executable.string()) + "\n";
    t += "Terminal=false\n";
    t += "Categories=Utility;System;\n";
    t += std::string(ownedKey) + "=true\n";
    return t;
}

std::filesystem::path applicationPath() { return dataHome() / "applications" / fileName; }

bool writeApplication(const std::filesystem::path& executable, std::string* error) {
    const auto p = applicationPath();
    std::error_code ec;
    auto st = std::filesystem::symlink_status(p, ec);
    // symlink_status does not follow a link. A link, or anything else that is not a regular file,
    // gets no text and is treated as another program's entry.
    if (st.type() != std::filesystem::file_type::not_found) {
        auto text = st.type() == std::filesystem::file_type::regular ? files::readRegularFile(p) : std::nullopt;
        if (!text || !isOwned(*text)) {
            if (error) *error = "another program's entry is at " + p.string();
            return false;
        }
    }
    // Errors from creating the folder are not checked here; the result comes from writeAtomic
    // alone.
    std::filesystem::create_directories(p.parent_path(), ec);
    return files::writeAtomic(p, applicationText(executable), 0644, error);
}

}  // namespace hvl::DesktopEntry
