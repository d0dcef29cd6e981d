/*
 * Checks how the capture job file is rendered, escaped, recognised and run. Lifecycle::plistXML
 * renders an AppPaths and a script path to XML, writeJobFile stores that text, and Plist parses it
 * back. isOwnJobFile decides whether a file on disk is one of these. The local helpers split text
 * into lines so a test can state which lines a change touched. The last test runs the stored
 * program arguments through bash, with launchctl redirected to a fake.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/base/Text.hpp"
#include "core/lifecycle/Lifecycle.hpp"
#include "core/lifecycle/Plist.hpp"
#include "core/lifecycle/SystemLaunchControl.hpp"
#include "support/FakeLaunchctl.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;
using hvl::AppPaths;
namespace Lifecycle = hvl::Lifecycle;

namespace {

const fs::path kScript = "/Applications/Harrowvellin.app/Contents/Resources/memory-snapshot.sh";

// Splits on '\n'. A final newline yields no trailing empty entry, so lines(x)[i] is the (i+1)th
// line of x.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t b = 0;
    while (b < text.size()) {
        std::size_t nl = text.find('\n', b);
        out.push_back(text.substr(b, nl - b));
        b = nl + 1;
    }
    return out;
}

// Line numbers (from 1) where the two texts differ; both must have the same number of lines.
std::vector<int> differingLines(const std::string& a, const std::string& b) {
    auto la = lines(a), lb = lines(b);
    EXPECT_EQ(la.size(), lb.size());
    std::vector<int> out;
    for (std::size_t i = 0; i < std::min(la.size(), lb.size()); ++i)
        if (la[i] != lb[i]) out.push_back(static_cast<int>(i + 1));
    return out;
}

// The two sentinels separate a job without an EnvironmentVariables dictionary from one whose key
// is absent or not a string, so a failed comparison shows which case occurred.
std::string envValue(const hvl::PlistValue& doc, const char* key) {
    const hvl::PlistValue* env = doc.find("EnvironmentVariables");
    if (!env) return "<no env>";
    const hvl::PlistValue* v = env->find(key);
    return v && v->isString() ? v->text : "<missing>";
}

}  // namespace

TEST(JobFile, MatchesTheGoldenFileByteForByte) {
    const AppPaths paths("/Users/ada", AppPaths::realLabel, 14);
    const std::string xml = Lifecycle::plistXML(paths, kScript);
    EXPECT_EQ(xml, hvltest::readFile(hvltest::fixturesDir() / "golden" / "job.plist"));
    // A trailing slash on the home folder changes nothing.
    EXPECT_EQ(Lifecycle::plistXML(AppPaths("/Users/ada/", AppPaths::realLabel, 14), kScript), xml);
    // The shell line is inserted as it is: quotes and the redirection stay unescaped.
    EXPECT_EQ(lines(xml)[14], "        <string>" + std::string(Lifecycle::shellSnippet) + "</string>");
    EXPECT_EQ(Lifecycle::shellSnippet.size(), 150u);
    EXPECT_NE(xml.find("2>/dev/null"), std::string::npos);
}

TEST(JobFile, EscapesInsertedPathsAndReadsBackUnescaped) {
    // The home holds all five XML-special characters. The expected line shows that only &, < and >
    // are escaped, while both quote marks stay literal.
    const std::string home = "/home/a&b <c> \"q\" 'x'";
    const AppPaths paths(home, AppPaths::realLabel, 14);
    const std::string xml = Lifecycle::plistXML(paths, kScript);
    const std::string plain = Lifecycle::plistXML(AppPaths("/home/plain", AppPaths::realLabel, 14), kScript);
    EXPECT_EQ(differingLines(plain, xml), (std::vector<int>{18, 29, 32, 37, 43, 45}));
    EXPECT_EQ(lines(xml)[36], "        <string>/home/a&amp;b &lt;c&gt; \"q\" 'x'</string>");

    std::string why;
    // Parsing the escaped text must restore the original home exactly, in the arguments, the
    // environment and the log path.
    auto doc = hvl::Plist::parse(xml, &why);
    ASSERT_TRUE(doc) << why;
    ASSERT_TRUE(doc->isDict());
    auto args = hvl::Plist::programArguments(*doc);
    ASSERT_TRUE(args);
    // The program is bash -c with the snippet. The word after the snippet becomes the shell's $0,
    // and the script path, job file path and label follow as positional arguments.
    EXPECT_EQ(*args, (std::vector<std::string>{"/bin/bash", "-c", std::string(Lifecycle::shellSnippet), "harrowvellin",
                                               kScript.string(), home + "/Library/LaunchAgents/com.harrowvellin.capture.plist",
                                               "com.harrowvellin.capture"}));
    EXPECT_EQ(envValue(*doc, "HOME"), home);
    EXPECT_EQ(envValue(*doc, "SNAPSHOT_DIR"), home + "/MacBook-Quorrel");
    EXPECT_EQ(envValue(*doc, "HVL_PLIST"), home + "/Library/LaunchAgents/com.harrowvellin.capture.plist");
    EXPECT_EQ(doc->find("StandardOutPath")->text, home + "/MacBook-Quorrel/snapshot-launchd.log");
    EXPECT_EQ(doc->find("StartInterval")->integer, 1800);
    EXPECT_TRUE(doc->find("RunAtLoad")->boolean);
    EXPECT_EQ(doc->find("AssociatedBundleIdentifiers")->strings(), std::vector<std::string>{"com.harrowvellin.app"});
}

TEST(JobFile, SandboxLabelChangesOnlyItsLines) {
    const std::string real = Lifecycle::plistXML(AppPaths("/Users/ada", AppPaths::realLabel, 14), kScript);
    const std::string sandbox =
        Lifecycle::plistXML(AppPaths("/Users/ada", std::string(AppPaths::realLabel) + ".sandbox", 14), kScript);
    // Changing only the label suffix alters exactly these lines, so no other line depends on the
    // label.
    EXPECT_EQ(differingLines(real, sandbox), (std::vector<int>{9, 18, 19, 45, 47}));
}

TEST(JobFile, CaptureEnvironmentHasExactlySixVariables) {
    // The trailing slash on the home is dropped. HVL_PLIST comes out empty here, while the written
    // job file carries the plist path, so this call alone does not fill it. Comparing whole maps
    // also proves no seventh variable is added.
    const auto env = Lifecycle::captureEnvironment("/home/u/", "com.harrowvellin.capture.sandbox");
    const std::map<std::string, std::string> want = {
        {"DAILY_CAP", "200"},
        {"HOME", "/home/u"},
        {"HVL_LABEL", "com.harrowvellin.capture.sandbox"},
        {"HVL_PLIST", ""},
        {"PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin"},
        {"SNAPSHOT_DIR", "/home/u/MacBook-Quorrel"},
    };
    EXPECT_EQ(env, want);
}

TEST(JobFile, WrittenAtomicallyAndRecognisedAsOwn) {
    hvltest::TempDir tmp;
    const AppPaths paths(tmp.path(), AppPaths::realLabel, 14);
    // writeJobFile does not create LaunchAgents itself; the last check shows it throws when the
    // folder is missing.
    fs::create_directories(paths.launchAgents());
    Lifecycle::writeJobFile(paths, kScript);
    EXPECT_EQ(hvltest::readFile(paths.plist()), Lifecycle::plistXML(paths, kScript));
    // Ownership is judged from the file's content. Each foreign case below is written to the same
    // path and must be rejected, as must a missing path or a folder.
    EXPECT_TRUE(Lifecycle::isOwnJobFile(paths.plist()));

    struct Case {
        const char* what;
        std::string content;
    };
    const Case foreign[] = {
        {"another program's job", hvltest::readFile(paths.plist()).replace(
                                      hvltest::readFile(paths.plist()).find(kScript.string()), kScript.string().size(),
                                      "/usr/local/quorrel/memory-snapshot.sh")},
        {"not a property list", "#!/bin/sh\n"},
        {"arguments not all strings",
         "<plist><dict><key>ProgramArguments</key><array><string>" + kScript.string() +
             "</string><integer>1</integer></array></dict></plist>"},
        {"top level is an array", "<plist><array><string>" + kScript.string() + "</string></array></plist>"},
    };
    for (const Case& c : foreign) {
        hvltest::writeFile(paths.plist(), c.content);
        EXPECT_FALSE(Lifecycle::isOwnJobFile(paths.plist())) << c.what;
    }
    EXPECT_FALSE(Lifecycle::isOwnJobFile(tmp / "missing.plist"));
    EXPECT_FALSE(Lifecycle::isOwnJobFile(tmp.path()));  // a folder

    // Writing into a folder that does not exist fails with a reason.
    const AppPaths nowhere(tmp / "no" / "home", AppPaths::realLabel, 14);
    EXPECT_THROW(Lifecycle::writeJobFile(nowhere, kScript), std::runtime_error);
}

// The job file's program run by bash as the job manager would: the script runs while it exists;
// once it is gone, the job file is deleted and the job booted out.
TEST(JobFile, ShellLineRunsTheScriptOrRemovesTheJob) {
    hvltest::TempDir tmp;
    hvltest::FakeLaunchctl fake;
    const fs::path script = tmp / "Harrowvellin.app" / "Contents" / "Resources" / "memory-snapshot.sh";
    // The script prints its argument count and an inherited variable, showing what the job's shell
    // passes on.
    hvltest::writeFile(script, "echo \"script ran with $# arguments from $HVL_TEST_MARK\"\n");
    const AppPaths paths(tmp / "home", AppPaths::realLabel, 14);
    fs::create_directories(paths.launchAgents());
    Lifecycle::writeJobFile(paths, script);

    auto doc = hvl::Plist::readFile(paths.plist());
    ASSERT_TRUE(doc);
    auto args = hvl::Plist::programArguments(*doc);
    ASSERT_TRUE(args);
    ASSERT_EQ(args->size(), 7u);
    ASSERT_EQ((*args)[0], "/bin/bash");
    // The line names /bin/launchctl; here it is pointed at the fake.
    std::vector<std::string> argv(args->begin() + 1, args->end());
    ASSERT_NE(argv[1].find("/bin/launchctl bootout"), std::string::npos);
    argv[1] = hvl::text::replaceAll(argv[1], "/bin/launchctl", fake.program().string());

    ::setenv("HVL_TEST_MARK", "the job", 1);
    hvl::SystemLaunchControl bash("/bin/bash");
    auto ran = bash.run(argv);
    ::unsetenv("HVL_TEST_MARK");
    EXPECT_EQ(ran.status, 0);
    // Zero arguments: the snippet runs the script without forwarding its own positional arguments.
    // launchctl is not called while the script exists.
    EXPECT_EQ(ran.output, "script ran with 0 arguments from the job\n");
    EXPECT_TRUE(fs::exists(paths.plist()));
    EXPECT_TRUE(fake.calls().empty());

    fake.setLoaded(paths.label, "gui/0/x = {\n}\n");
    fs::remove(script);
    auto gone = bash.run(argv);
    EXPECT_EQ(gone.status, 0);
    EXPECT_EQ(gone.output, "");  // launchctl's complaints are silenced
    // Once the script is gone, the line deletes the job file named in its arguments and boots the
    // label out of SystemLaunchControl::domain(), still exiting 0.
    EXPECT_FALSE(fs::exists(paths.plist()));
    EXPECT_EQ(fake.calls(), (std::vector<std::vector<std::string>>{
                                {"bootout", hvl::SystemLaunchControl::domain() + "/" + paths.label}}));
    EXPECT_FALSE(fake.isLoaded(paths.label));
}
