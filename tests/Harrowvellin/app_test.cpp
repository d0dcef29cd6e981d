// The real executable started without a display, in sandbox mode, each run with its own home and
// configuration folders.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "QtTestApp.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;

namespace {

struct Ran {
  int status = -1;  // exit status; -1 when killed after the time limit
  std::string output;
};

Ran spawn(const fs::path& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
          int limitSeconds) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  std::vector<std::string> all{program.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envCopy = env;
  for (auto& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  Ran r;
  if (rc != 0) {
    ::close(fds[0]);
    return r;
  }
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<std::size_t>(n));
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  int status = 0;
  bool killed = false;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      killed = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  reader.join();
  ::close(fds[0]);
  r.status = killed ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return r;
}

class AppRun : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::path(tmp.path());
    home = root / "home";
    sandbox = root / "sandbox";
    fs::create_directories(home);
    fs::create_directories(sandbox);
    fs::create_directories(root / "config");
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);
  }
  std::vector<std::string> env() const {
    std::vector<std::string> e = {"HOME=" + home.string(),
                                  "XDG_CONFIG_HOME=" + (root / "config").string(),
                                  "XDG_DATA_HOME=" + (root / "data").string(),
                                  "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
                                  "QT_QPA_PLATFORM=offscreen",
                                  "LC_ALL=C.UTF-8",
                                  "PATH=/usr/bin:/bin"};
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* v = std::getenv(keep)) e.push_back(std::string(keep) + "=" + v);
    return e;
  }
  void readings(const fs::path& dataFolder) {
    const Ran r = spawn(fs::path(HVL_BUILD_DIR) / "tools" / "hvl-fixtures",
                        {dataFolder.string(), "--days", "14", "--profile", "busy", "--ram", "16", "--done"}, env(), 120);
    ASSERT_EQ(r.status, 0) << r.output;
  }
  hvltest::TempDir tmp;
  fs::path root, home, sandbox;
  const fs::path app = fs::path(HVL_BUILD_DIR) / "Harrowvellin.app" / "Contents" / "MacOS" / "Harrowvellin";
};

}  // namespace

TEST_F(AppRun, SandboxRunMakesTheReportAndPhotographsTheMenu) {
  readings(sandbox / "MacBook-Quorrel");
  const fs::path report = sandbox / "MacBook-Quorrel" / "report";
  const fs::path menuPng = root / "menu.png";
  const Ran r = spawn(app,
                      {"--sandbox-home", sandbox.string(), "--report-on-launch", "--no-open", "--open-menu-after", "1",
                       "--snapshot-menu", menuPng.string(), "--quit-after", "4"},
                      env(), 90);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::exists(report / "verdict.txt")) << r.output;
  EXPECT_NE(r.output.find("hvl: menu items: Report ready [disabled] | "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" | --- | Open Report | Plan Ahead… | "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" | Quit Harrowvellin\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("hvl: menu windows: [\"QMenu "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("hvl: snapshot of QMenu appearance=light app=light"), std::string::npos) << r.output;
  hvl::test::qtApp();
  const QImage img(QString::fromStdString(menuPng.string()));
  ASSERT_FALSE(img.isNull()) << r.output;
  EXPECT_GT(img.height(), 200);
  const QRgb first = img.pixel(0, 0);
  int differing = 0;
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); x += 2) differing += img.pixel(x, y) != first;
  EXPECT_GT(differing, 100);  // text was drawn
}

TEST_F(AppRun, QuitAfterEndsTheAppWhileAModalAlertIsOpen) {
  // A copy in Downloads is asked to move at once; without an answer the question stays open.
  const fs::path bundle = home / "Downloads" / "Harrowvellin.app";
  fs::create_directories(bundle.parent_path());
  fs::copy(fs::path(HVL_BUILD_DIR) / "Harrowvellin.app", bundle, fs::copy_options::recursive);
  const auto started = std::chrono::steady_clock::now();
  const Ran r = spawn(bundle / "Contents" / "MacOS" / "Harrowvellin",
                      {"--sandbox-home", sandbox.string(), "--no-open", "--quit-after", "3"}, env(), 60);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(45));
  EXPECT_TRUE(fs::exists(bundle));  // nothing was moved without an answer
}
