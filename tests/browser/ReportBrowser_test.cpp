// report.html in a real browser: a generated report is opened in headless Chromium with a fresh
// profile and no network. Any console message (a content-security-policy violation, a script
// error, a blocked load) fails the test; the page's one script must have run (it reveals the PNG
// download button). Screenshots of both pages are kept in <build>/browser/.
//
// Two control pages check that the browser really reports what this test looks for: one whose
// script no longer matches the policy's hash, and one whose allowed script throws.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/report/AppResources.hpp"
#include "core/report/ReportHTML.hpp"
#include "core/report/ReportService.hpp"
#include "core/spec/SHA256Hex.hpp"
#include "support/TestSupport.hpp"
#include "tools/fixtures/FixtureGen.hpp"

extern char** environ;

namespace hvl {
namespace {

namespace fs = std::filesystem;
using hvltest::readFile;
using hvltest::writeFile;

fs::path chromium() {
    const char* env = std::getenv("HVL_CHROMIUM");
    return env && *env ? fs::path(env) : fs::path("/usr/bin/chromium");
}

fs::path keepDir() { return fs::path(HVL_BUILD_DIR) / "browser"; }

struct BrowserRun {
    int status = -1;
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Runs headless Chromium on one local page with a new empty profile and no network, collecting
// its standard output and its log (which carries the page's console messages).
BrowserRun openInBrowser(const fs::path& page, const std::vector<std::string>& mode, const fs::path& work) {
    static int serial = 0;
    const fs::path dir = work / ("run-" + std::to_string(++serial));
    fs::create_directories(dir / "profile");
    fs::create_directories(dir / "home");
    const fs::path outFile = dir / "stdout.txt";
    const fs::path errFile = dir / "stderr.txt";

    std::vector<std::string> args = {
        chromium().string(),
        "--headless",
        "--no-sandbox",
        "--disable-gpu",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-extensions",
        "--disable-dev-shm-usage",
        "--user-data-dir=" + (dir / "profile").string(),
        "--host-resolver-rules=MAP * ~NOTFOUND",
        "--proxy-server=127.0.0.1:9",
        "--enable-logging=stderr",
        "--v=0",
    };
    args.insert(args.end(), mode.begin(), mode.end());
    args.push_back("file://" + page.string());

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        if (kv.rfind("HOME=", 0) == 0 || kv.rfind("XDG_CONFIG_HOME=", 0) == 0 || kv.rfind("XDG_CACHE_HOME=", 0) == 0)
            continue;
        env.push_back(kv);
    }
    env.push_back("HOME=" + (dir / "home").string());
    env.push_back("XDG_CONFIG_HOME=" + (dir / "home" / ".config").string());
    env.push_back("XDG_CACHE_HOME=" + (dir / "home" / ".cache").string());

    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);  // its own process group, so a hung browser can be ended whole

    BrowserRun run;
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        run.err = "cannot start " + args[0] + ": " + std::strerror(rc);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    for (;;) {
        const pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() > deadline) {
            run.timedOut = true;
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(-pid, SIGKILL);  // leftovers of the browser's own process group, if any
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(outFile);
    run.err = readFile(errFile);
    return run;
}

// The log lines that report something the page did: console messages of any level, and the
// policy and script-error texts themselves as a backstop.
std::vector<std::string> pageProblems(const std::string& log) {
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        if (line.find(":CONSOLE") != std::string::npos || line.find("Content Security Policy") != std::string::npos ||
            line.find("Uncaught") != std::string::npos)
            found.push_back(line);
        start = end + 1;
    }
    return found;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// The opening tag of the element with this id in a serialised DOM; empty when there is none.
std::string openingTag(const std::string& dom, const std::string& id) {
    const auto at = dom.find("id=\"" + id + "\"");
    if (at == std::string::npos) return "";
    const auto open = dom.rfind('<', at);
    const auto close = dom.find('>', at);
    if (open == std::string::npos || close == std::string::npos) return "";
    return dom.substr(open, close - open + 1);
}

bool isPNG(const fs::path& p) {
    const std::string bytes = readFile(p);
    return bytes.size() > 1000 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

class ReportBrowser : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        work_ = new hvltest::TempDir();
        fixtures::Options o;
        o.profile = fixtures::Profile::busy;
        o.malformed.badNumber = 2;  // the dropped-files note shows too
        fixtures::write(work_->path() / "data", o);
        const AppResources res = AppResources::repo(hvltest::sourceDir());
        outcome_ = new ReportOutcome(ReportService::generate((work_->path() / "data").string(),
                                                             (work_->path() / "report").string(), res, "",
                                                             ReportHTML::ShareHint::app, false, std::string("NL"),
                                                             std::string("nl")));
        writeFile(work_->path() / "none" / "report.html",
                  ReportHTML::renderUnavailable("11 of 20 files could not be read", res.loadCSS(), true));
        fs::create_directories(keepDir());
    }
    static void TearDownTestSuite() {
        delete outcome_;
        delete work_;
    }
    void SetUp() override {
        ASSERT_TRUE(access(chromium().c_str(), X_OK) == 0)
            << chromium() << " is missing; scripts/setup.sh installs Debian's chromium package";
        ASSERT_TRUE(outcome_->verdictWritten);
    }

    static fs::path work() { return work_->path(); }
    static fs::path report() { return outcome_->reportURL; }

    static hvltest::TempDir* work_;
    static ReportOutcome* outcome_;
};

hvltest::TempDir* ReportBrowser::work_ = nullptr;
ReportOutcome* ReportBrowser::outcome_ = nullptr;

TEST_F(ReportBrowser, ReportRunsItsScriptWithoutAnyPolicyViolationOrError) {
    const BrowserRun run = openInBrowser(report(), {"--dump-dom"}, work());
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(pageProblems(run.err).empty()) << joined(pageProblems(run.err));

    // The page was laid out from our file, and its script ran under the policy.
    EXPECT_NE(run.out.find("<h1 class=\"rp-answer\" id=\"verdict\">"), std::string::npos) << run.out.substr(0, 400);
    const std::string button = openingTag(run.out, "dl-card");
    ASSERT_FALSE(button.empty()) << "no PNG download button in the page";
    EXPECT_EQ(button.find(" hidden"), std::string::npos) << button.substr(0, 120);
}

TEST_F(ReportBrowser, ScreenshotsOfTheReportAndTheNoVerdictPage) {
    fs::copy_file(report(), keepDir() / "report.html", fs::copy_options::overwrite_existing);
    const fs::path shot = keepDir() / "report.png";
    fs::remove(shot);
    const BrowserRun run = openInBrowser(
        report(), {"--hide-scrollbars", "--window-size=1100,4800", "--screenshot=" + shot.string()}, work());
    ASSERT_FALSE(run.timedOut);
    EXPECT_TRUE(pageProblems(run.err).empty()) << joined(pageProblems(run.err));
    EXPECT_TRUE(isPNG(shot)) << run.err;

    const fs::path none = work() / "none" / "report.html";
    fs::copy_file(none, keepDir() / "report-no-verdict.html", fs::copy_options::overwrite_existing);
    const fs::path noneShot = keepDir() / "report-no-verdict.png";
    fs::remove(noneShot);
    const BrowserRun noneRun = openInBrowser(
        none, {"--hide-scrollbars", "--window-size=1100,700", "--screenshot=" + noneShot.string()}, work());
    ASSERT_FALSE(noneRun.timedOut);
    EXPECT_TRUE(pageProblems(noneRun.err).empty()) << joined(pageProblems(noneRun.err));
    EXPECT_TRUE(isPNG(noneShot)) << noneRun.err;
}

TEST_F(ReportBrowser, ControlPagesShowThatViolationsAndErrorsAreSeen) {
    const std::string html = readFile(report());
    const std::string script = ReportHTML::script();
    const auto at = html.find("<script>" + script + "</script>");
    ASSERT_NE(at, std::string::npos);

    // A script that no longer matches the hash in the policy is refused, and the button stays hidden.
    std::string tampered = html;
    tampered.replace(at + 8, script.size(), script + ";");
    const fs::path tamperedPage = work() / "control" / "tampered.html";
    writeFile(tamperedPage, tampered);
    const BrowserRun refused = openInBrowser(tamperedPage, {"--dump-dom"}, work());
    EXPECT_FALSE(pageProblems(refused.err).empty()) << "a refused script went unnoticed:\n" << refused.err;
    EXPECT_NE(openingTag(refused.out, "dl-card").find(" hidden"), std::string::npos);

    // An allowed script that throws is reported as an error.
    const std::string failing = "document.getElementById(\"dl-card\").noSuchMethod();";
    std::string throwing = html;
    throwing.replace(at + 8, script.size(), failing);
    const std::string oldHash = SHA256Hex::base64(SHA256Hex::digest(script));
    const std::string newHash = SHA256Hex::base64(SHA256Hex::digest(failing));
    const auto h = throwing.find(oldHash);
    ASSERT_NE(h, std::string::npos);
    throwing.replace(h, oldHash.size(), newHash);
    const fs::path throwingPage = work() / "control" / "throwing.html";
    writeFile(throwingPage, throwing);
    const BrowserRun threw = openInBrowser(throwingPage, {"--dump-dom"}, work());
    const auto problems = pageProblems(threw.err);
    EXPECT_FALSE(problems.empty()) << "a script error went unnoticed:\n" << threw.err;
    EXPECT_NE(joined(problems).find("noSuchMethod"), std::string::npos) << joined(problems);
}

}  // namespace
}  // namespace hvl
