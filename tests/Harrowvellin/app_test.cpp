// The real executable started without a display, in sandbox mode, each run with its own home and
// configuration folders.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "QtTestApp.hpp"
#include "support/AppProcess.hpp"

namespace fs = std::filesystem;

namespace {

struct Ran {
  int status = -1;  // exit status; -1 when killed after the time limit
  std::string output;
};

// Runs the program with the folders' environment. A run still going after limitSeconds is killed
// and reports -1.
Ran spawn(const fs::path& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
          int limitSeconds) {
  const hvltest::ProcessResult r = hvltest::runProcess(program, args, env, std::chrono::seconds(limitSeconds));
  return {r.status, r.output};
}

class AppRun : public ::testing::Test {
 protected:
  std::vector<std::string> env() const { return folders.environment(); }
  // Fills dataFolder using the fixtures tool. A fatal assertion here ends only this helper, not
  // the test that called it.
  void readings(const fs::path& dataFolder) {
    const Ran r = spawn(fs::path(HVL_BUILD_DIR) / "tools" / "hvl-fixtures",
                        {dataFolder.string(), "--days", "14", "--profile", "busy", "--ram", "16", "--done"}, env(), 120);
    ASSERT_EQ(r.status, 0) << r.output;
  }
  // Declared before the references below, because members are initialised in declaration order and
  // root, home and sandbox bind to the members of folders.
  hvltest::AppFolders folders;
  const fs::path& root = folders.root;
  const fs::path& home = folders.home;
  const fs::path& sandbox = folders.sandbox;
  const fs::path app = hvltest::AppFolders::appExecutable();
};

}  // namespace

TEST_F(AppRun, SandboxRunMakesTheReportAndPhotographsTheMenu) {
  readings(sandbox / "MacBook-Quorrel");
  const fs::path report = sandbox / "MacBook-Quorrel" / "report";
  const fs::path menuPng = root / "menu.png";
  // The app makes the report at launch, opens its menu after 1 second, saves a picture of it to
  // menuPng and quits after 4 seconds, well inside the 90-second limit.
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
  // Sets up this process's own QApplication and test folders before it reads the picture.
  hvl::test::qtApp();
  const QImage img(QString::fromStdString(menuPng.string()));
  ASSERT_FALSE(img.isNull()) << r.output;
  EXPECT_GT(img.height(), 200);
  // Samples every second row and column; more than 100 samples that differ from the corner pixel
  // rules out a blank, flat picture.
  EXPECT_GT(hvl::test::otherPixels(img, 2), 100);  // text was drawn
}

// A copy started from Downloads opens a modal question at once, and --quit-after 3 must still end
// the app while that question is open.
TEST_F(AppRun, QuitAfterEndsTheAppWhileAModalAlertIsOpen) {
  // A copy in Downloads is asked to move at once; without an answer the question stays open.
  const fs::path bundle = home / "Downloads" / "Harrowvellin.app";
  fs::create_directories(bundle.parent_path());
  fs::copy(fs::path(HVL_BUILD_DIR) / "Harrowvellin.app", bundle, fs::copy_options::recursive);
  const auto started = std::chrono::steady_clock::now();
  const Ran r = spawn(bundle / "Contents" / "MacOS" / "Harrowvellin",
                      {"--sandbox-home", sandbox.string(), "--no-open", "--quit-after", "3"}, env(), 60);
  EXPECT_EQ(r.status, 0) << r.output;
  // Staying under 45 seconds, with status 0, shows the app ended through --quit-after and not
  // through the 60-second kill.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(45));
  EXPECT_TRUE(fs::exists(bundle));  // nothing was moved without an answer
}
