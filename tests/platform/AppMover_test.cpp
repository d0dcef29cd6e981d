/*
 * Tests AppMover: when to offer a move, where to put the app, installing by copy or move through a
 * hidden ".moving-" staging folder next to the destination, rolling back on failure, and stripping
 * the quarantine attribute. FaultyOps wraps FileOps, logs every call and throws chosen failures.
 * It sorts each move by its paths into the move back to the source, the final move out of staging,
 * or any other move. makeApp builds a bundle with a program, a script and a relative symlink.
 * stagingLeft counts staging folders left behind after each scenario.
 */
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include "core/lifecycle/AppMover.hpp"
#include "core/lifecycle/DesktopEntry.hpp"
#include "core/lifecycle/LaunchControl.hpp"
#include "platform/PlatformEnv.hpp"
#include "support/MemoryFlags.hpp"

using namespace hvl;
namespace fs = std::filesystem;
using hvltest::PlatformEnv;
using hvltest::readFile;
using hvltest::writeFile;
using K = AppLocation::Kind;
using hvltest::MemoryFlags;

namespace {

// withProgram false leaves out the program, which triggers the install's missing-program error.
fs::path makeApp(const fs::path& at, const std::string& marker, bool withProgram = true) {
    if (withProgram) {
        writeFile(at / "Contents/MacOS/Harrowvellin", "#!/bin/sh\n# " + marker + "\n");
        fs::permissions(at / "Contents/MacOS/Harrowvellin", fs::perms::owner_all);
    }
    writeFile(at / "Contents/Resources/memory-snapshot.sh", marker);
    // A relative symlink, so the tests can check that a copy keeps the link itself rather than the
    // file it points to.
    fs::create_symlink("memory-snapshot.sh", at / "Contents/Resources/link.sh");
    return at;
}

// Leftover staging folders next to the destination.
int stagingLeft(const fs::path& parent) {
    // Any entry whose name contains ".moving-" counts, such as ".Harrowvellin.app.moving-"
    // followed by a suffix.
    int n = 0;
    for (const auto& e : fs::directory_iterator(parent))
        if (e.path().filename().string().find(".moving-") != std::string::npos) ++n;
    return n;
}

// File operations with failures put in, recording every call.
class FaultyOps : public FileOps {
public:
    std::vector<std::string> log;
    // Each flag fails one kind of move, or the replace step. All are off by default, so the ops
    // behave as plain FileOps.
    bool failMove = false, failReplace = false, failFinalMove = false, failMoveBack = false;
    // The source path. A move whose destination equals it is the move back; while it is left
    // empty, no move counts as one.
    fs::path from;

    void move(const fs::path& a, const fs::path& b) override {
        log.push_back("move");
        const bool back = b == from;
        // For example, src to dest/.X.moving-1 is neither back nor final, so only failMove affects
        // it. Staging to dest is final, and staging to src is back.
        const bool final = a.filename().string().find(".moving-") != std::string::npos && !back;
        if ((failMove && !back && !final) || (failFinalMove && final) || (failMoveBack && back))
            throw fs::filesystem_error("cannot move", a, b, std::make_error_code(std::errc::cross_device_link));
        FileOps::move(a, b);
    }
    void copyTree(const fs::path& a, const fs::path& b) override {
        log.push_back("copy");
        FileOps::copyTree(a, b);
    }
    void replace(const fs::path& a, const fs::path& b) override {
        log.push_back("replace");
        if (failReplace) throw fs::filesystem_error("cannot replace", a, b, std::make_error_code(std::errc::permission_denied));
        FileOps::replace(a, b);
    }
    void createDirectories(const fs::path& p) override {
        log.push_back("mkdir");
        FileOps::createDirectories(p);
    }
};

}  // namespace

// Only downloads installs by moving; every other location copies. The moveAttempted flag
// suppresses the automatic prompt. A launch from elsewhere sets the flag, and a launch from
// applications clears it.
TEST(AppMover, PromptAndLaunchRules) {
    MemoryFlags flags;
    EXPECT_EQ(AppMover::method(K::downloads), MoveMethod::move);
    for (K k : {K::applications, K::translocated, K::diskImage, K::elsewhere}) EXPECT_EQ(AppMover::method(k), MoveMethod::copy);
    EXPECT_TRUE(AppMover::shouldAutoPrompt(K::downloads, flags));
    EXPECT_FALSE(AppMover::shouldAutoPrompt(K::elsewhere, flags));
    // The key set here is the one read back as "moveAttempted" below.
    flags.setFlag(true, AppMover::moveAttemptedKey);
    EXPECT_FALSE(AppMover::shouldAutoPrompt(K::diskImage, flags));
    AppMover::noteLaunch(K::elsewhere, flags);
    EXPECT_EQ(flags.flag("moveAttempted"), true);
    AppMover::noteLaunch(K::applications, flags);
    EXPECT_EQ(flags.flag("moveAttempted"), false);
    EXPECT_TRUE(AppMover::shouldAutoPrompt(K::translocated, flags));
    MemoryFlags fresh;
    AppMover::noteLaunch(K::applications, fresh);
    // A flag that was never set stays absent; clearing does not write false.
    EXPECT_EQ(fresh.flag("moveAttempted"), std::nullopt);  // never set: nothing written
}

// A writable system folder wins. One that is read-only or missing gives the home Applications
// folder.
TEST(AppMover, DestinationPrefersAWritableSystemFolder) {
    PlatformEnv env;
    FileOps fm;
    fs::create_directories(env.root() / "sys");
    EXPECT_EQ(AppMover::destination("Harrowvellin.app", env.root() / "sys", env.home() / "Applications", fm),
              env.root() / "sys/Harrowvellin.app");
    fs::permissions(env.root() / "sys", fs::perms::owner_read | fs::perms::owner_exec);
    // The read-only case is only checked when the folder really refuses writing.
    if (::access((env.root() / "sys").c_str(), W_OK) != 0) {  // root may write anywhere
        EXPECT_EQ(AppMover::destination("Harrowvellin.app", env.root() / "sys", env.home() / "Applications", fm),
                  env.home() / "Applications/Harrowvellin.app");
    }
    EXPECT_EQ(AppMover::destination("Harrowvellin.app", env.root() / "missing", env.home() / "Applications", fm),
              env.home() / "Applications/Harrowvellin.app");
}

// A copy keeps the source, the symlink and the executable program, and leaves no staging. A move
// over an existing copy logs exactly mkdir, move, replace with no copy. The same place written
// differently does nothing.
TEST(AppMover, CopyMoveAndReplace) {
    PlatformEnv env;
    const auto src = makeApp(env.home() / "Downloads/Harrowvellin.app", "new");
    const auto dest = env.home() / "Applications/Harrowvellin.app";
    FaultyOps fm;

    auto r = AppMover::install(src, dest, fm, MoveMethod::copy);
    EXPECT_EQ(r.method, MoveMethod::copy);
    EXPECT_EQ(readFile(dest / "Contents/Resources/memory-snapshot.sh"), "new");
    EXPECT_TRUE(fs::is_symlink(dest / "Contents/Resources/link.sh"));
    EXPECT_TRUE(fm.isExecutableFile(dest / "Contents/MacOS/Harrowvellin"));
    EXPECT_TRUE(fs::exists(src));
    EXPECT_EQ(stagingLeft(dest.parent_path()), 0);
    // The moved copy starts from the desktop's application menu.
    const std::string entry = readFile(DesktopEntry::applicationPath());
    // The Exec value quotes the program path, so a path with spaces stays one word.
    EXPECT_NE(entry.find("Exec=\"" + (dest / "Contents/MacOS/Harrowvellin").string() + "\"\n"), std::string::npos);
    EXPECT_TRUE(DesktopEntry::isOwned(entry));

    // Over an existing copy, with a move: the old copy is replaced, and nothing is copied after
    // the move succeeded.
    writeFile(dest / "Contents/Resources/old-only", "x");
    fm.log.clear();
    r = AppMover::install(src, dest, fm, MoveMethod::move);
    EXPECT_EQ(r.method, MoveMethod::move);
    EXPECT_EQ(fm.log, (std::vector<std::string>{"mkdir", "move", "replace"}));
    EXPECT_FALSE(fs::exists(src));
    // A file only the old copy had is gone, so replace swaps the whole tree rather than merging
    // into it.
    EXPECT_FALSE(fs::exists(dest / "Contents/Resources/old-only"));
    EXPECT_EQ(readFile(dest / "Contents/Resources/memory-snapshot.sh"), "new");
    EXPECT_EQ(stagingLeft(dest.parent_path()), 0);

    // The same place after standardisation: nothing is done at all.
    fm.log.clear();
    r = AppMover::install(dest.string() + "/", dest.parent_path() / "." / "Harrowvellin.app", fm, MoveMethod::move);
    // A trailing slash and a "." component still count as the same place. No work is done, and the
    // method reports copy even though move was asked.
    EXPECT_EQ(r.method, MoveMethod::copy);
    EXPECT_TRUE(fm.log.empty());
}

TEST(AppMover, MoveThatIsNotAllowedCopiesInstead) {
    PlatformEnv env;
    const auto src = makeApp(env.home() / "Downloads/Harrowvellin.app", "new");
    const auto dest = env.home() / "Applications/Harrowvellin.app";
    FaultyOps fm;
    fm.failMove = true;
    // The first move into staging fails with a cross-device error; install answers by copying and
    // keeps the source.
    auto r = AppMover::install(src, dest, fm, MoveMethod::move);
    EXPECT_EQ(r.method, MoveMethod::copy);
    EXPECT_TRUE(fs::exists(src));
    EXPECT_EQ(readFile(dest / "Contents/Resources/memory-snapshot.sh"), "new");

    // Across file systems for real, when a second one is at hand.
    const fs::path shm = "/dev/shm";
    if (::access(shm.c_str(), W_OK) == 0) {
        hvltest::TempDir elsewhere;  // under the temporary folder
        char tmpl[] = "/dev/shm/hvl-test-XXXXXX";
        // mkdtemp replaces the XXXXXX in tmpl in place, so tmpl then names the new folder.
        if (::mkdtemp(tmpl)) {
            const fs::path other = tmpl;
            const auto far = makeApp(other / "Harrowvellin.app", "far");
            FileOps plain;
            auto r2 = AppMover::install(far, elsewhere.path() / "Applications/Harrowvellin.app", plain, MoveMethod::move);
            if (fs::exists(far)) {  // the rename crossed file systems
                EXPECT_EQ(r2.method, MoveMethod::copy);
            }
            EXPECT_EQ(readFile(elsewhere.path() / "Applications/Harrowvellin.app/Contents/Resources/memory-snapshot.sh"), "far");
            fs::remove_all(other);
        }
    }
}

TEST(AppMover, FailuresRollBackAndNeverLoseTheOnlyCopy) {
    PlatformEnv env;
    const auto dest = env.home() / "Applications/Harrowvellin.app";

    // No program in the copy: the exact sentence, no staging left, the source untouched.
    {
        // A bundle with no program, so the copy fails its check before anything reaches the
        // destination.
        const auto src = makeApp(env.root() / "a/Harrowvellin.app", "a", false);
        FaultyOps fm;
        try {
            AppMover::install(src, dest, fm, MoveMethod::copy);
            ADD_FAILURE();
        } catch (const LifecycleError& e) {
            EXPECT_EQ(std::string(e.what()), "The copy is missing its program (Contents/MacOS/Harrowvellin).");
        }
        EXPECT_TRUE(fs::exists(src / "Contents/Resources/memory-snapshot.sh"));
        EXPECT_EQ(stagingLeft(dest.parent_path()), 0);
        // After a move, the bundle goes back where it was.
        fm.from = src;
        EXPECT_THROW(AppMover::install(src, dest, fm, MoveMethod::move), LifecycleError);
        EXPECT_EQ(readFile(src / "Contents/Resources/memory-snapshot.sh"), "a");
        EXPECT_EQ(stagingLeft(dest.parent_path()), 0);
        EXPECT_FALSE(fs::exists(dest));
        fs::remove_all(src.parent_path());
    }
    // The swap fails after a move: moved back, staging removed, the old destination intact.
    makeApp(dest, "old");
    {
        const auto src = makeApp(env.root() / "b/Harrowvellin.app", "b");
        FaultyOps fm;
        fm.from = src;
        fm.failReplace = true;
        // The bundle moves into staging, replace throws, and it moves back. The filesystem_error
        // itself propagates rather than a LifecycleError.
        EXPECT_THROW(AppMover::install(src, dest, fm, MoveMethod::move), fs::filesystem_error);
        EXPECT_EQ(readFile(src / "Contents/Resources/memory-snapshot.sh"), "b");
        EXPECT_EQ(readFile(dest / "Contents/Resources/memory-snapshot.sh"), "old");
        EXPECT_EQ(stagingLeft(dest.parent_path()), 0);
    }
    // The swap fails and the way back fails too: the staging folder holds the only copy, so it
    // stays, and the error names it.
    {
        const auto src = makeApp(env.root() / "c/Harrowvellin.app", "c");
        FaultyOps fm;
        fm.from = src;
        fm.failReplace = true;
        // With the move back failing too, staging holds the only copy. Install keeps it and throws
        // a LifecycleError naming the staging path.
        fm.failMoveBack = true;
        try {
            AppMover::install(src, dest, fm, MoveMethod::move);
            ADD_FAILURE();
        } catch (const LifecycleError& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("Harrowvellin could not be put back; it is kept at " + dest.parent_path().string() +
                             "/.Harrowvellin.app.moving-"),
                      std::string::npos)
                << m;
        }
        // The source is gone because its contents now live only in the kept staging folder.
        EXPECT_FALSE(fs::exists(src));
        ASSERT_EQ(stagingLeft(dest.parent_path()), 1);
        for (const auto& e : fs::directory_iterator(dest.parent_path())) {
            if (e.path().filename().string().find(".moving-") != std::string::npos) {
                EXPECT_EQ(readFile(e.path() / "Contents/Resources/memory-snapshot.sh"), "c");
            }
        }
    }
    // A copy whose final move fails: staging removed, the source untouched.
    {
        // Removing the destination's parent makes the next install start from an empty place.
        fs::remove_all(dest.parent_path());
        const auto src = makeApp(env.root() / "d/Harrowvellin.app", "d");
        FaultyOps fm;
        // The copy into staging succeeds and only the final move fails. Staging must be removed
        // and the source left intact.
        fm.failFinalMove = true;
        EXPECT_THROW(AppMover::install(src, dest, fm, MoveMethod::copy), fs::filesystem_error);
        EXPECT_TRUE(fs::exists(src / "Contents/MacOS/Harrowvellin"));
        EXPECT_EQ(stagingLeft(dest.parent_path()), 0);
    }
}

TEST(AppMover, StripQuarantine) {
    PlatformEnv env;
    const auto app = makeApp(env.root() / "Harrowvellin.app", "q");
    FileOps fm;
    // stripQuarantine returns the number of attributes removed and a list of failures; an untagged
    // bundle gives 0 and none.
    auto [none, noFailures] = AppMover::stripQuarantine(app, fm);
    EXPECT_EQ(none, 0);
    EXPECT_TRUE(noFailures.empty());

    // The value is only written and then removed; its content is never read back.
    const std::string value = "0081;00000000;Browser;";
    // The test is skipped where the file system refuses user extended attributes, since nothing
    // could be stripped.
    if (::setxattr(app.c_str(), AppMover::quarantineAttribute, value.data(), value.size(), 0) != 0) {
        GTEST_SKIP() << "this file system has no user extended attributes";
    }
    ::setxattr((app / "Contents/MacOS/Harrowvellin").c_str(), AppMover::quarantineAttribute, value.data(), value.size(), 0);
    auto [removed, failures] = AppMover::stripQuarantine(app, fm);
    // Two items were tagged, the bundle root and its program, so both are counted.
    EXPECT_EQ(removed, 2);
    EXPECT_TRUE(failures.empty());
    // A negative getxattr result means the attribute is gone.
    EXPECT_LT(::getxattr(app.c_str(), AppMover::quarantineAttribute, nullptr, 0), 0);

    // An install strips the staged copy and counts it.
    ::setxattr((app / "Contents").c_str(), AppMover::quarantineAttribute, value.data(), value.size(), 0);
    auto r = AppMover::install(app, env.home() / "Applications/Harrowvellin.app", fm, MoveMethod::copy);
    EXPECT_EQ(r.quarantineRemoved, 0);  // a copy does not carry user attributes over
    EXPECT_TRUE(r.quarantineFailures.empty());
    r = AppMover::install(app, env.home() / "Applications2/Harrowvellin.app", fm, MoveMethod::move);
    EXPECT_EQ(r.method, MoveMethod::move);
    // A move keeps the tag placed on Contents, so the staged copy has exactly one attribute to
    // strip.
    EXPECT_EQ(r.quarantineRemoved, 1);
}
