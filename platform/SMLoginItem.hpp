#pragma once
// The app's login item as an XDG autostart entry: $XDG_CONFIG_HOME/autostart/com.harrowvellin.app.desktop
// (or ~/.config/autostart/...), which starts the app's executable when the user logs in.
//
// Status: no file -> notRegistered; our entry, switched on -> enabled; our entry switched off by
// the desktop's settings (Hidden=true or X-GNOME-Autostart-enabled=false) -> requiresApproval;
// a file that another program wrote (no X-Harrowvellin-Owned=true) -> notFound. Only our own
// entry is ever replaced or deleted.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/lifecycle/LoginItem.hpp"

namespace hvl {

struct LoginItemError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class SMLoginItem final : public LoginItemControl {
public:
    // `executable`: the app's program (Contents/MacOS/Harrowvellin of the running bundle).
    explicit SMLoginItem(std::filesystem::path executable);

    static std::filesystem::path entryPath();
    static constexpr const char* ownedKey = "X-Harrowvellin-Owned";

    LoginItemStatus status() const override;
    void registerItem() override;    // writes the entry atomically; refuses another program's file
    void unregisterItem() override;  // deletes our entry; leaves another program's file alone

    // The entry's text for an executable.
    static std::string entryText(const std::filesystem::path& executable);
    // The Exec= value for a program path: quoted as the desktop entry format asks.
    static std::string execValue(const std::string& program);

private:
    std::filesystem::path executable_;
};

}  // namespace hvl
