/*
 * Tests the file helpers. writeAtomic writes a whole file with the requested mode, or it returns
 * false with a reason that names the file and leaves any previous file in place with no temporary
 * file behind. writeAtomicAll writes several files in order and stops at the first failure.
 * readRegularFile returns the contents of regular files only, follows symlinks and can take an
 * optional size limit. The tests force failures with a missing parent folder, a folder where the
 * target should be, a file-size limit and a folder that refuses new files.
 */
#include "core/base/AtomicFile.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TestSupport.hpp"

using namespace hvl;
namespace fs = std::filesystem;
using hvltest::namesIn;

namespace {

// Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
// bits, so the result compares directly with a plain mode such as 0644.
mode_t permissionsOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

}  // namespace

TEST(AtomicFile, WritesAndReplacesWithTheGivenModeLeavingNoTemporaryFile) {
    hvltest::TempDir dir;
    const fs::path target = dir / "share.json";
    // A umask of 077 would strip the group and other bits from a plain create, so reading back
    // 0644 shows that writeAtomic sets the mode explicitly.
    const mode_t oldMask = ::umask(077);
    std::string error;
    EXPECT_TRUE(files::writeAtomic(target, "first", 0644, &error)) << error;
    EXPECT_EQ(permissionsOf(target), 0644u);  // the umask does not narrow the requested mode
    ::umask(oldMask);

    // The length 12 keeps the embedded NUL, which the C-string constructor would cut at. The
    // content must come back byte for byte, and writing with 0600 narrows the mode of the file
    // that already exists.
    EXPECT_TRUE(files::writeAtomic(target, std::string("second\0bytes", 12), 0600, &error)) << error;
    EXPECT_EQ(hvltest::readFile(target), std::string("second\0bytes", 12));
    EXPECT_EQ(permissionsOf(target), 0600u);

    // An empty write leaves an empty file rather than no file, and the folder listing shows that
    // none of the three writes left a temporary file.
    EXPECT_TRUE(files::writeAtomic(target, "", 0600));
    EXPECT_EQ(files::readRegularFile(target), "");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"share.json"});
}

TEST(AtomicFile, FailureReportsAReasonAndLeavesTheFolderAsItWas) {
    hvltest::TempDir dir;
    std::string error;
    // The parent folder does not exist, so the write fails and the reason must contain the file's
    // name.
    EXPECT_FALSE(files::writeAtomic(dir / "missing" / "f.txt", "x", 0644, &error));
    EXPECT_NE(error.find("f.txt"), std::string::npos) << error;

    // A folder in the way of the target: the rename fails after the data were written.
    fs::create_directory(dir / "report.html");
    hvltest::writeFile(dir / "report.html" / "inner", "keep");
    error.clear();
    // A file cannot be renamed over a non-empty folder, so the write fails at its last step. The
    // listing and the inner file show that the temporary file was removed and the folder was not
    // touched.
    EXPECT_FALSE(files::writeAtomic(dir / "report.html", "data", 0644, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"report.html"});
    EXPECT_EQ(hvltest::readFile(dir / "report.html" / "inner"), "keep");
}

TEST(AtomicFile, FailedWriteKeepsThePreviousFile) {
    hvltest::TempDir dir;
    const fs::path target = dir / "verdict.txt";
    ASSERT_TRUE(files::writeAtomic(target, "old verdict", 0644));

    // Limit the size of any file this process writes, so the write itself fails midway.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored, so going over the limit makes the write return an error instead of
    // ending the process. The limit and the handler are restored right after the call.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // A limit of 4096 bytes is below the 100000-byte payload, so the temporary file fails partway
    // through its write.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool ok = files::writeAtomic(target, std::string(100000, 'x'), 0644, &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(hvltest::readFile(target), "old verdict");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"verdict.txt"});
}

TEST(AtomicFile, ReadOnlyFolderFailsAndKeepsThePreviousFile) {
    hvltest::TempDir dir;
    const fs::path sub = dir / "ro";
    fs::create_directory(sub);
    const fs::path target = sub / "intent.json";
    ASSERT_TRUE(files::writeAtomic(target, "{\"old\": true}", 0644));
    std::string error;
    {
        hvltest::UnwritableFolder locked(sub);
        // When UnwritableFolder cannot make the folder refuse writes, its reason stays empty and
        // the test is skipped. The block scope unlocks the folder before the checks below.
        if (!locked.reason) GTEST_SKIP() << "nothing makes a folder refuse new files here";
        EXPECT_FALSE(files::writeAtomic(target, "{\"new\": true}", 0644, &error));
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(hvltest::readFile(target), "{\"old\": true}");
    EXPECT_EQ(namesIn(sub), std::vector<std::string>{"intent.json"});
}

// Several files in order: all written on success; on a failure the ones before it stay written,
// the ones after it are not attempted, and the reason names the file that failed.
TEST(AtomicFile, WriteAllStopsAtTheFirstFailure) {
    hvltest::TempDir dir;
    std::string error;
    EXPECT_TRUE(files::writeAtomicAll({{dir / "a.html", "page"}, {dir / "b.txt", "text"}}, 0644, &error)) << error;
    EXPECT_EQ(hvltest::readFile(dir / "a.html"), "page");
    EXPECT_EQ(hvltest::readFile(dir / "b.txt"), "text");

    fs::create_directory(dir / "c.svg");  // in the way of the second file
    // a.html is rewritten first, then c.svg fails. b.txt is never tried, so it keeps "text".
    EXPECT_FALSE(files::writeAtomicAll({{dir / "a.html", "page 2"}, {dir / "c.svg", "card"}, {dir / "b.txt", "text 2"}},
                                       0644, &error));
    EXPECT_NE(error.find("c.svg"), std::string::npos) << error;
    EXPECT_EQ(hvltest::readFile(dir / "a.html"), "page 2");
    EXPECT_EQ(hvltest::readFile(dir / "b.txt"), "text");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.html", "b.txt", "c.svg"}));
}

// A symlink to a regular file is followed. A folder, a link to a folder, a dangling link, a FIFO
// and a missing path all give nullopt. For the FIFO, nullopt comes back without blocking, even
// though no writer is present.
TEST(AtomicFile, ReadRegularFileOnlyReadsRegularFiles) {
    hvltest::TempDir dir;
    hvltest::writeFile(dir / "a.txt", "alpha\n");
    hvltest::writeFile(dir / "empty.txt", "");
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "a.txt", dir / "link");
    fs::create_symlink(dir / "gone.txt", dir / "dangling");
    fs::create_symlink(dir / "folder", dir / "folderlink");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    EXPECT_EQ(files::readRegularFile(dir / "a.txt"), "alpha\n");
    EXPECT_EQ(files::readRegularFile(dir / "empty.txt"), "");
    EXPECT_EQ(files::readRegularFile(dir / "link"), "alpha\n");
    EXPECT_EQ(files::readRegularFile(dir / "folder"), std::nullopt);
    EXPECT_EQ(files::readRegularFile(dir / "folderlink"), std::nullopt);
    EXPECT_EQ(files::readRegularFile(dir / "dangling"), std::nullopt);
    EXPECT_EQ(files::readRegularFile(dir / "fifo"), std::nullopt);
    EXPECT_EQ(files::readRegularFile(dir / "missing"), std::nullopt);

    // A limit refuses a larger file and keeps one of exactly its size.
    EXPECT_EQ(files::readRegularFile(dir / "a.txt", 6), "alpha\n");
    EXPECT_EQ(files::readRegularFile(dir / "a.txt", 5), std::nullopt);
    EXPECT_EQ(files::readRegularFile(dir / "empty.txt", 0), "");
}
