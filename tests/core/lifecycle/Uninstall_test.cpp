/*
 * Tests uninstall and its helpers. Lifecycle::uninstall stops the background job through a
 * SystemLaunchControl and removes its job files. With purge, it also asks a callback, under a time
 * limit, to delete the shared report before deleting the data folder, and uninstallNotice turns
 * the returned UninstallResult into a sentence. The fixture builds a home folder driven by a fake
 * launchctl, and makeDataFolder lays out the folder a run leaves. Purges are checked for refusals,
 * for links inside the folder and for files that cannot be removed, and withTimeout is checked for
 * cancelling and awaiting a callback that never answers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <linux/fs.h>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/lifecycle/Lifecycle.hpp"
#include "core/lifecycle/SystemLaunchControl.hpp"
#include "support/FakeLaunchctl.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;
using hvl::AppPaths;
namespace Lifecycle = hvl::Lifecycle;
using UR = hvl::Lifecycle::UninstallResult;

namespace {

const fs::path kScript = "/Applications/Harrowvellin.app/Contents/Resources/memory-snapshot.sh";

// Stands in for the shared-report deletion callback. Returning no message counts as success, so
// uninstall goes on as if the report were gone.
std::optional<std::string> answers(std::stop_token) { return std::nullopt; }

// Every entry below the folder, as sorted relative paths (links not followed).
std::vector<std::string> tree(const fs::path& dir) {
    // A recursive directory iterator does not follow links by default, so a link inside shows up
    // as one entry and its target's contents never appear.
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
        out.push_back(fs::relative(it->path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

// A file that this process cannot delete: immutable when running as root, else in a read-only
// folder. False when neither works here.
bool makeUndeletable(const fs::path& file) {
    // Without root, taking write permission away from the parent folder makes unlinking the file
    // fail with a permission error.
    if (::geteuid() != 0) {
        fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
        return true;
    }
    // Root ignores permission bits, so the file is marked immutable through the file-system flags
    // ioctl instead, which makes unlink fail with Operation not permitted. This fails on file
    // systems that lack the flag.
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags |= FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

void makeDeletable(const fs::path& file) {
    std::error_code ec;
    // Undoes both of makeUndeletable's methods, ignoring errors, so the temporary folder can be
    // cleaned up afterwards.
    fs::permissions(file.parent_path(), fs::perms::owner_all, fs::perm_options::add, ec);
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
}

class UninstallTest : public ::testing::Test {
protected:
    // Members are built in declaration order: tmp comes before paths, which lives under it, and
    // fake comes before lc, which runs the fake's program.
    UninstallTest() : paths(tmp / "home", AppPaths::realLabel, 14), lc(fake.program()) {}

    // A data folder as a run leaves it, with a report, answers and a link to a folder outside.
    void makeDataFolder(bool owned, bool started) {
        const fs::path d = paths.snapshotDir();
        hvltest::writeFile(d / "2024-03-04" / "10-00-report.txt", "reading\n");
        hvltest::writeFile(d / "report" / "report.html", "<html>");
        hvltest::writeFile(d / "intent.json", "{}");
        hvltest::writeFile(d / "snapshot-launchd.log", "log\n");
        if (owned) hvltest::writeFile(paths.marker(), "");
        if (started) hvltest::writeFile(paths.startedFile(), "1700000000\n");
        hvltest::writeFile(outside / "keep.txt", "keep");
        // A link from the data folder to a folder outside, whose file must survive every purge.
        fs::create_symlink(outside, d / "linked");
        hvltest::writeFile(paths.launchAgents() / "x", "");
        Lifecycle::writeJobFile(paths, kScript);
        // The fake reports the job as loaded, so uninstall has to boot it out.
        fake.setLoaded(paths.label, "x = {\n}\n");
    }

    // The exact text uninstall returns when it refuses to purge the data folder.
    std::string refusal() const {
        return "Refusing to delete '" + paths.snapshotDir().string() +
               "': it is not a folder Harrowvellin created (no .hvl-owned marker inside, or it is a link). "
               "Nothing was deleted.";
    }

    hvltest::TempDir tmp;
    hvltest::FakeLaunchctl fake;
    AppPaths paths;
    hvl::SystemLaunchControl lc;
    fs::path outside = tmp / "outside";
};

}  // namespace

TEST(UninstallNotice, SentenceForEveryResult) {
    struct Case {
        UR result;
        bool loginOff;
        std::string want;
    };
    // The left list names the first three paths and counts the rest, so five paths give "a, b/c, d
    // and 2 more". loginOff appends the login sentence to the job-only and purged sentences.
    const Case cases[] = {
        {UR::shareOnline("Not deleted: the server did not answer within 25 seconds (timed out)."), false,
         "Your readings are deleted, but your shared report is STILL ONLINE. Not deleted: the server did not answer "
         "within 25 seconds (timed out). Choose Delete shared link to try again."},
        {UR::shareOnline("The server refused.", {"a", "b/c", "d", "e", "f"}), false,
         "Not everything could be deleted (left: a, b/c, d and 2 more), and your shared report is STILL ONLINE. The "
         "server refused. Choose Delete shared link to try again."},
        {UR::refusal("Could not delete /h/MacBook-Quorrel: x."), false,
         "Could not delete /h/MacBook-Quorrel: x. Measuring was still stopped and removed."},
        {UR::jobOnly(), false, "Measuring stopped and removed. Your readings are kept."},
        {UR::jobOnly(), true, "Measuring stopped and removed. Your readings are kept. Open at login is switched off."},
        {UR::purgedAll(), false, "Removed. All readings and reports are deleted."},
        {UR::purgedAll(), true, "Removed. All readings and reports are deleted. Open at login is switched off."},
        {UR::nothing(), false, "Nothing to remove."},
    };
    for (const Case& c : cases) EXPECT_EQ(Lifecycle::uninstallNotice(c.result, c.loginOff), c.want);
}

TEST_F(UninstallTest, WithoutPurgeTheJobGoesAndTheReadingsStay) {
    makeDataFolder(true, true);
    hvltest::writeFile(paths.oldPlist(), "");
    const auto before = tree(paths.snapshotDir());
    // Without purge, both the current and the old job file go and the job is unloaded, while the
    // data tree stays exactly as it was.
    EXPECT_EQ(Lifecycle::uninstall(paths, lc, false, 1, answers), UR::jobOnly());
    EXPECT_FALSE(fake.isLoaded(paths.label));
    EXPECT_FALSE(fs::exists(paths.plist()));
    EXPECT_FALSE(fs::exists(paths.oldPlist()));
    EXPECT_EQ(tree(paths.snapshotDir()), before);
}

TEST_F(UninstallTest, AnotherProgramsJobFileStays) {
    fs::create_directories(paths.launchAgents());
    const std::string foreign =
        "<plist><dict><key>ProgramArguments</key><array><string>/opt/quorrel/memory-snapshot.sh</string></array></dict></plist>";
    hvltest::writeFile(paths.plist(), foreign);
    // A job file that runs another program's script is left untouched, and with nothing of this
    // app present the result is nothing, even with purge.
    EXPECT_EQ(Lifecycle::uninstall(paths, lc, true, 1, answers), UR::nothing());
    EXPECT_EQ(hvltest::readFile(paths.plist()), foreign);
}

TEST_F(UninstallTest, PurgeRefusals) {
    // A link to a real, owned folder: nothing behind the link is deleted.
    const fs::path real = tmp / "real-data";
    hvltest::writeFile(real / ".hvl-owned", "");
    hvltest::writeFile(real / ".started", "1\n");
    fs::create_directories(paths.home);
    fs::create_symlink(real, paths.snapshotDir());
    // A link to an owned folder is refused, nothing behind it is touched, and the link itself
    // stays.
    EXPECT_EQ(Lifecycle::uninstall(paths, lc, true, 1, answers), UR::refusal(refusal()));
    EXPECT_EQ(tree(real), (std::vector<std::string>{".hvl-owned", ".started"}));
    EXPECT_TRUE(fs::is_symlink(paths.snapshotDir()));

    // A dangling link.
    fs::remove(paths.snapshotDir());
    fs::create_symlink(tmp / "nowhere", paths.snapshotDir());
    EXPECT_EQ(Lifecycle::uninstall(paths, lc, true, 1, answers), UR::refusal(refusal()));
    EXPECT_TRUE(fs::is_symlink(paths.snapshotDir()));

    // A plain file in its place.
    fs::remove(paths.snapshotDir());
    hvltest::writeFile(paths.snapshotDir(), "x");
    EXPECT_EQ(Lifecycle::uninstall(paths, lc, true, 1, answers), UR::refusal(refusal()));
    EXPECT_TRUE(fs::is_regular_file(paths.snapshotDir()));

    // A folder without either marker.
    fs::remove(paths.snapshotDir());
    makeDataFolder(false, false);
    const auto before = tree(paths.snapshotDir());
    EXPECT_EQ(Lifecycle::uninstall(paths, lc, true, 1, answers), UR::refusal(refusal()));
    EXPECT_EQ(tree(paths.snapshotDir()), before);
    // Even when the purge is refused, the job is booted out and its file removed.
    EXPECT_FALSE(fake.isLoaded(paths.label));
    EXPECT_FALSE(fs::exists(paths.plist()));
}

TEST_F(UninstallTest, FullPurgeRemovesLinksButNotTheirTargets) {
    for (bool owned : {true, false}) {
        // Either the owner marker alone or the start marker alone allows the purge; the loop runs
        // once with each.
        makeDataFolder(owned, !owned);  // either marker is enough
        hvltest::writeFile(paths.shareFile(), "{}");
        int calls = 0;
        auto unshare = [&](std::stop_token) -> std::optional<std::string> {
            ++calls;
            return std::nullopt;
        };
        EXPECT_EQ(Lifecycle::uninstall(paths, lc, true, 5, unshare), UR::purgedAll());
        // The shared-report callback runs exactly once. Since it returned no message, the whole
        // folder goes, while the link's target outside and the home folder stay.
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(fs::exists(paths.snapshotDir()));
        EXPECT_FALSE(fs::is_symlink(paths.snapshotDir()));
        EXPECT_EQ(hvltest::readFile(outside / "keep.txt"), "keep");
        EXPECT_TRUE(fs::exists(paths.home));
        fs::remove(paths.launchAgents() / "x");
    }
}

TEST_F(UninstallTest, ShareStillOnlineKeepsItsRecordAndTheMarker) {
    makeDataFolder(false, true);  // allowed by the start marker alone
    hvltest::writeFile(paths.shareFile(), "{\"id\":\"x\"}");
    auto refused = [](std::stop_token) -> std::optional<std::string> { return "The server refused (HTTP 500)."; };
    const UR r = Lifecycle::uninstall(paths, lc, true, 5, refused);
    EXPECT_EQ(r, UR::shareOnline("The server refused (HTTP 500)."));
    // With the share still online, share.json and an owner marker are kept, the marker being
    // written even though only the start marker existed. Everything else, the link included, is
    // deleted.
    EXPECT_EQ(tree(paths.snapshotDir()), (std::vector<std::string>{".hvl-owned", "share.json"}));
    EXPECT_EQ(hvltest::readFile(paths.shareFile()), "{\"id\":\"x\"}");
    EXPECT_EQ(hvltest::readFile(outside / "keep.txt"), "keep");
    // The marker was made, so a later purge is still allowed.
    EXPECT_TRUE(Lifecycle::safeToPurge(paths));
    EXPECT_EQ(Lifecycle::uninstall(paths, lc, true, 5, answers), UR::purgedAll());
}

TEST_F(UninstallTest, WhatCannotBeDeletedIsReported) {
    makeDataFolder(true, true);
    const fs::path stuck = paths.snapshotDir() / "2024-03-04" / "10-00-report.txt";
    if (!makeUndeletable(stuck)) GTEST_SKIP() << "cannot make an undeletable file here";
    hvltest::writeFile(paths.shareFile(), "{}");
    auto refused = [](std::stop_token) -> std::optional<std::string> { return "The server refused."; };
    const UR partial = Lifecycle::uninstall(paths, lc, true, 5, refused);
    EXPECT_EQ(partial.kind, UR::Kind::purgedButShareOnline);
    // The stuck file is listed relative to the data folder, and the folder holding it stays as
    // well.
    EXPECT_EQ(partial.left, std::vector<std::string>{"2024-03-04/10-00-report.txt"});
    EXPECT_EQ(Lifecycle::uninstallNotice(partial, false).rfind("Not everything could be deleted (left: 2024-03-04/10-00-report.txt)", 0), 0u);
    EXPECT_EQ(tree(paths.snapshotDir()),
              (std::vector<std::string>{".hvl-owned", "2024-03-04", "2024-03-04/10-00-report.txt", "share.json"}));

    fs::remove(paths.shareFile());
    const UR full = Lifecycle::uninstall(paths, lc, true, 5, answers);
    // Restored at once, before any check, so the temporary folder can be removed whatever the
    // checks find.
    makeDeletable(stuck);
    EXPECT_EQ(full.kind, UR::Kind::refused);
    const std::string why = ::geteuid() == 0 ? "Operation not permitted" : "Permission denied";
    EXPECT_EQ(full.message, "Could not delete " + paths.snapshotDir().string() +
                                ": \u201C2024-03-04/10-00-report.txt\u201D could not be removed (" + why + ").");
    // After a refused full purge the marker is gone as well, so only the stuck file and its folder
    // remain.
    EXPECT_EQ(tree(paths.snapshotDir()), (std::vector<std::string>{"2024-03-04", "2024-03-04/10-00-report.txt"}));
}

TEST(WithTimeout, ADeletionThatNeverAnswersIsCancelledAndAwaited) {
    std::atomic<bool> sawStop{false}, finished{false};
    auto hangs = [&](std::stop_token token) -> std::optional<std::string> {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        cv.wait(lock, token, [] { return false; });  // until cancelled
        sawStop = token.stop_requested();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // winding down takes a moment
        finished = true;
        return "late answer";
    };
    const auto t0 = std::chrono::steady_clock::now();
    // The 0.2 s limit is shown in whole seconds rounded down, so 0. The call returns only after
    // the callback saw the stop and finished its 50 ms wind-down, hence at least 200 ms. The late
    // answer is dropped in favour of the timeout text.
    EXPECT_EQ(Lifecycle::withTimeout(0.2, hangs), "Not deleted: the server did not answer within 0 seconds (timed out).");
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(finished);  // awaited, not left running
    EXPECT_GE(took, std::chrono::milliseconds(200));
    EXPECT_LT(took, std::chrono::seconds(10));

    EXPECT_EQ(Lifecycle::withTimeout(1.9, hangs), "Not deleted: the server did not answer within 1 seconds (timed out).");
    // 1.9 shows as 1, and a negative limit as 0.
    EXPECT_EQ(Lifecycle::withTimeout(-1, hangs), "Not deleted: the server did not answer within 0 seconds (timed out).");

    auto quick = [](std::stop_token) -> std::optional<std::string> { return "The link was already gone."; };
    EXPECT_EQ(Lifecycle::withTimeout(25, quick), "The link was already gone.");
    EXPECT_EQ(Lifecycle::withTimeout(25, answers), std::nullopt);
    auto throws = [](std::stop_token) -> std::optional<std::string> { throw std::runtime_error("no network"); };
    // An exception from the callback becomes its what() text as the returned message.
    EXPECT_EQ(Lifecycle::withTimeout(25, throws), "no network");
}

TEST_F(UninstallTest, TheRaceAtTheLimitDuringUninstall) {
    makeDataFolder(true, true);
    hvltest::writeFile(paths.shareFile(), "{}");
    std::atomic<bool> finished{false};
    auto hangs = [&](std::stop_token token) -> std::optional<std::string> {
        while (!token.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        finished = true;
        return std::nullopt;  // a late success does not change the outcome
    };
    // The 0.3 s limit runs out while the callback polls. Uninstall still waits for it to stop,
    // then reports a share still online and keeps share.json and the marker.
    const UR r = Lifecycle::uninstall(paths, lc, true, 0.3, hangs);
    EXPECT_TRUE(finished);
    EXPECT_EQ(Lifecycle::uninstallNotice(r, false),
              "Your readings are deleted, but your shared report is STILL ONLINE. Not deleted: the server did not "
              "answer within 0 seconds (timed out). Choose Delete shared link to try again.");
    EXPECT_EQ(tree(paths.snapshotDir()), (std::vector<std::string>{".hvl-owned", "share.json"}));
}
