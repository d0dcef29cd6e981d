/*
 * Tests the desktop autostart entry that SMLoginItem keeps in the config folder. Registering
 * writes a fixed desktop file, and status reads it back. An added Hidden=true line makes status
 * requiresApproval, and a file without the ownership line counts as notFound and is never removed.
 * LoginItem::reconcile is checked on top of these states, and execValue's quoting of the program
 * path is checked one case at a time.
 */
#include <gtest/gtest.h>

#include "core/lifecycle/LoginItem.hpp"
#include "platform/PlatformEnv.hpp"
#include "platform/SMLoginItem.hpp"

using namespace hvl;
using hvltest::PlatformEnv;
using hvltest::readFile;
using hvltest::writeFile;

TEST(SMLoginItem, RegisterStatusUnregister) {
    PlatformEnv env;
    // The program path contains a space, so the Exec line has to quote it.
    SMLoginItem item("/opt/My Apps/Harrowvellin.app/Contents/MacOS/Harrowvellin");
    const auto entry = env.config() / "autostart/com.harrowvellin.app.desktop";
    EXPECT_EQ(SMLoginItem::entryPath(), entry);
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    item.registerItem();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    EXPECT_EQ(readFile(entry),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Harrowvellin\n"
              "Comment=Opens Harrowvellin in the menu bar when you log in\n"
              "Exec=\"/opt/My Apps/Harrowvellin.app/Contents/MacOS/Harrowvellin\"\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n"
              "X-Harrowvellin-Owned=true\n");
    item.unregisterItem();
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    // Unregistering when no entry exists must not throw.
    item.unregisterItem();  // nothing there: nothing to do
}

TEST(SMLoginItem, SwitchedOffByTheDesktopNeedsApprovalAndAForeignEntryIsLeftAlone) {
    PlatformEnv env;
    SMLoginItem item("/x/Harrowvellin.app/Contents/MacOS/Harrowvellin");
    const auto entry = SMLoginItem::entryPath();
    item.registerItem();
    // Hidden=true is how the desktop marks an autostart entry as switched off, and status reports
    // that as needing approval.
    writeFile(entry, readFile(entry) + "Hidden=true\n");
    EXPECT_EQ(item.status(), LoginItemStatus::requiresApproval);
    // With the entry switched off, asking for login at start gives needsApproval; asking for no
    // login removes the entry.
    EXPECT_EQ(LoginItem::reconcile(true, AppLocation::Kind::applications, item), LoginItem::Outcome::needsApproval());
    EXPECT_EQ(LoginItem::reconcile(false, AppLocation::Kind::applications, item), LoginItem::Outcome::unregistered());
    EXPECT_FALSE(std::filesystem::exists(entry));

    // This entry has no X-Harrowvellin-Owned line, so it belongs to another program: reconcile
    // fails or leaves it unchanged, and unregistering throws.
    const std::string foreign = "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other\n";
    writeFile(entry, foreign);
    EXPECT_EQ(item.status(), LoginItemStatus::notFound);
    auto out = LoginItem::reconcile(true, AppLocation::Kind::applications, item);
    EXPECT_EQ(out.kind, LoginItem::Outcome::Kind::failed);
    EXPECT_NE(out.text.find("Another program's autostart entry"), std::string::npos);
    EXPECT_EQ(LoginItem::reconcile(false, AppLocation::Kind::applications, item), LoginItem::Outcome::unchanged());
    EXPECT_THROW(item.unregisterItem(), LoginItemError);
    EXPECT_EQ(readFile(entry), foreign);
}

TEST(SMLoginItem, ExecValueQuoting) {
    struct Case { const char* program; const char* want; };
    const Case cases[] = {
        {"/a b/H", "\"/a b/H\""},
        {"/a$b/H", "\"/a\\\\$b/H\""},
        {"/a%b/H", "\"/a%%b/H\""},
        {"/a\"b/H", "\"/a\\\\\"b/H\""},
        {"/a\\b/H", "\"/a\\\\\\\\b/H\""},
        {"/a`b/H", "\"/a\\\\`b/H\""},
    };
    for (const auto& c : cases) EXPECT_EQ(SMLoginItem::execValue(c.program), c.want) << c.program;
}
