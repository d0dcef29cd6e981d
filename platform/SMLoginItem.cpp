#include "platform/SMLoginItem.hpp"

#include <cstdlib>
#include <map>

#include "core/base/AtomicFile.hpp"
#include "core/lifecycle/DesktopEntry.hpp"

namespace hvl {

namespace {

// The keys of the [Desktop Entry] group (later duplicates win).
std::map<std::string, std::string> entryKeys(const std::string& text) {
    std::map<std::string, std::string> keys;
    bool inGroup = false;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup) continue;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string k = line.substr(0, eq), v = line.substr(eq + 1);
        while (!k.empty() && (k.back() == ' ' || k.back() == '\t')) k.pop_back();
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.erase(0, 1);
        keys[k] = v;
    }
    return keys;
}

bool isOurs(const std::map<std::string, std::string>& keys) {
    auto it = keys.find(SMLoginItem::ownedKey);
    return it != keys.end() && it->second == "true";
}

bool isRegularNoFollow(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::symlink_status(p, ec).type() == std::filesystem::file_type::regular;
}

bool existsNoFollow(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found;
}

}  // namespace

SMLoginItem::SMLoginItem(std::filesystem::path executable) : executable_(std::move(executable)) {}

std::filesystem::path SMLoginItem::entryPath() {
    return DesktopEntry::configHome() / "autostart" / DesktopEntry::fileName;
}

std::string SMLoginItem::execValue(const std::string& program) { return DesktopEntry::execValue(program); }

std::string SMLoginItem::entryText(const std::filesystem::path& executable) {
    std::string t;
    t += "[Desktop Entry]\n";
    t += "Type=Application\n";
    t += "Name=Harrowvellin\n";
    t += "Comment=Opens Harrowvellin in the menu bar when you log in\n";
    t += "Exec=" + execValue(executable.string()) + "\n";
    t += "Terminal=false\n";
    t += "X-GNOME-Autostart-enabled=true\n";
    t += std::string(ownedKey) + "=true\n";
    return t;
}

LoginItemStatus SMLoginItem::status() const {
    const auto p = entryPath();
    if (!existsNoFollow(p)) return LoginItemStatus::notRegistered;
    if (!isRegularNoFollow(p)) return LoginItemStatus::notFound;
    auto text = files::readRegularFile(p);
    if (!text) return LoginItemStatus::notFound;
    auto keys = entryKeys(*text);
    if (!isOurs(keys)) return LoginItemStatus::notFound;
    auto hidden = keys.find("Hidden");
    auto gnome = keys.find("X-GNOME-Autostart-enabled");
    if ((hidden != keys.end() && hidden->second == "true") || (gnome != keys.end() && gnome->second == "false"))
        return LoginItemStatus::requiresApproval;
    return LoginItemStatus::enabled;
}

void SMLoginItem::registerItem() {
    const auto p = entryPath();
    if (existsNoFollow(p) && status() == LoginItemStatus::notFound)
        throw LoginItemError("Another program's autostart entry is at " + p.string() + "; it was left as it is.");
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    std::string error;
    if (!files::writeAtomic(p, entryText(executable_), 0644, &error))
        throw LoginItemError("The login item could not be written: " + error + ".");
}

void SMLoginItem::unregisterItem() {
    const auto p = entryPath();
    if (!existsNoFollow(p)) return;
    if (status() == LoginItemStatus::notFound)
        throw LoginItemError("Another program's autostart entry is at " + p.string() + "; it was left as it is.");
    std::error_code ec;
    if (!std::filesystem::remove(p, ec) && ec)
        throw LoginItemError("The login item could not be removed: " + ec.message() + ".");
}

}  // namespace hvl
