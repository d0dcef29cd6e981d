// The whole app headless: the built bundle in sandbox mode under the offscreen platform, each run
// with its own home and configuration folders, the fake job managers, a generated 14-day readings
// folder and the local share server. The launch options drive the menu and the windows and write
// their pictures; the uninstall, which no launch option reaches, is driven inside this process
// through the menu's own entry.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Harrowvellin/HarrowvellinApp.hpp"
#include "Harrowvellin/QtTestApp.hpp"
#include "core/app/AppModel.hpp"
#include "core/report/SiteSettings.hpp"
#include "support/AppProcess.hpp"
#include "support/ShareServer.hpp"
#include "tools/fixtures/FixtureGen.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Every child run ends by its own "--quit-after"; this only stops a run that hangs.
constexpr auto kRunLimit = 180s;

// A picture the app wrote: a PNG that decodes, of a plausible size, not one flat colour.
::testing::AssertionResult isPicture(const fs::path& png, int minWidth = 100, int minHeight = 60) {
  hvl::test::qtApp();
  const std::string head = hvltest::readFile(png).substr(0, 8);
  if (head != std::string("\x89PNG\r\n\x1a\n", 8)) return ::testing::AssertionFailure() << png << " is no PNG file";
  const QImage img(QString::fromStdString(png.string()), "PNG");
  if (img.isNull()) return ::testing::AssertionFailure() << png << " does not decode";
  if (img.width() < minWidth || img.height() < minHeight || img.width() > 4000 || img.height() > 4000)
    return ::testing::AssertionFailure() << png << " has an implausible size " << img.width() << "x" << img.height();
  const QRgb first = img.pixel(0, 0);
  int differing = 0;
  for (int y = 0; y < img.height(); y += 3)
    for (int x = 0; x < img.width(); x += 3) differing += img.pixel(x, y) != first;
  if (differing < 50) return ::testing::AssertionFailure() << png << " is blank (" << differing << " other pixels)";
  return ::testing::AssertionSuccess();
}

// 14 days of a busy 16 GB laptop, finished.
void writeReadings(const fs::path& dataFolder) {
  hvl::fixtures::Options o;
  o.days = 14;
  o.profile = hvl::fixtures::Profile::busy;
  o.ramGB = 16;
  o.done = true;
  hvl::fixtures::write(dataFolder, o);
}

// A valid version.json offering build 42; returns its file: address.
std::string writeVersionFile(const fs::path& folder) {
  const fs::path file = folder / "version.json";
  hvltest::writeFile(file, "{\"schema\":1,\"version\":\"1.2.42\",\"build\":42,\"url\":\"https://" +
                               std::string(hvl::siteSettings.site) +
                               "/download/Harrowvellin.zip\",\"sha256\":\"" + std::string(64, 'a') + "\"}\n");
  return "file://" + file.string();
}

std::size_t countOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { writeReadings(folders.dataFolder()); }

  // Runs the bundle in sandbox mode with these options after the common ones.
  hvltest::ProcessResult runApp(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"--sandbox-home", folders.sandbox.string(), "--no-open",
                                     "--share-base", server.base("created201")};
    args.insert(args.end(), options.begin(), options.end());
    return hvltest::runProcess(hvltest::AppFolders::appExecutable(), args, folders.environment(), kRunLimit);
  }

  hvltest::AppFolders folders;
  hvltest::ShareServer server;
};

}  // namespace

// The menu for the state "Report ready", with the update offered by a file: address, and the
// welcome window opened by the first-run steps.
TEST_F(EndToEnd, MenuWelcomeAndUpdateCheck) {
  const fs::path menuPng = folders.root / "menu.png";
  const fs::path welcomePng = folders.root / "welcome.png";
  const std::string versionURL = writeVersionFile(folders.root);
  const auto r = runApp({"--update-url", versionURL, "--build", "7", "--open-menu-after", "2", "--snapshot-menu",
                         menuPng.string(), "--show-welcome", "--snapshot-welcome", welcomePng.string(),
                         "--quit-after", "8"});
  ASSERT_FALSE(r.timedOut) << r.output;
  ASSERT_EQ(r.status, 0) << r.output;

  EXPECT_EQ(hvltest::linesStartingWith(r.output, "hvl: update check: "),
            std::vector<std::string>{"hvl: update check: offer 1.2.42 (42)"})
      << r.output;
  EXPECT_EQ(hvltest::linesStartingWith(r.output, "hvl: menu items: "),
            std::vector<std::string>{
                "hvl: menu items: Report ready [disabled] | 672 readings. Your report is ready. [disabled] | --- | "
                "Open Report | Plan Ahead… | Share… | Contribute to Statistics… | Start a New 14-Day Run | --- | "
                "Update Available: Version 1.2.42… | Open at Login [on] | How This Works… | Privacy Policy | "
                "About Harrowvellin | --- | Uninstall Harrowvellin… | --- | Quit Harrowvellin"})
      << r.output;
  EXPECT_EQ(hvltest::linesStartingWith(r.output, "hvl: menu windows: [\"QMenu ").size(), 1u) << r.output;
  EXPECT_EQ(countOf(r.output, "hvl: snapshot of "), 2u) << r.output;
  EXPECT_EQ(r.output.find("not found"), std::string::npos) << r.output;
  EXPECT_TRUE(isPicture(menuPng, 150, 200));
  EXPECT_TRUE(isPicture(welcomePng, 300, 200));
  // The run stayed local: nothing reached the share server, and the job was only looked at.
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_EQ(hvltest::readFile(folders.systemctlState / "calls"), "");
  for (const auto& line : hvltest::linesStartingWith(hvltest::readFile(folders.launchctlState / "calls"), ""))
    EXPECT_EQ(line.rfind("print\t", 0), 0u) << line;
}

namespace {

// The app inside this process, made as the process entry makes it: the same arguments, the
// application's name, no quitting on the last window, start() once the event loop runs.
// The test program sits in a bundle of its own whose resources are the app's (see
// tests/CMakeLists.txt), so the app finds its report files as it does in its own bundle.
class InProcessApp {
 public:
  explicit InProcessApp(std::vector<std::string> arguments) {
    hvl::test::qtApp();
    QApplication::setApplicationName(QStringLiteral("Harrowvellin"));
    QApplication::setQuitOnLastWindowClosed(false);
    app_ = std::make_unique<hvl::HarrowvellinApp>(std::move(arguments));
    QTimer::singleShot(0, app_.get(), [a = app_.get()] { a->start(); });
  }
  ~InProcessApp() {
    app_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  hvl::HarrowvellinApp& operator*() const { return *app_; }
  hvl::HarrowvellinApp* operator->() const { return app_.get(); }

  // Spins the event loop until `done` holds or the seconds pass.
  static bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = 90s) {
    return QTest::qWaitFor(done, static_cast<int>(std::chrono::milliseconds(limit).count()));
  }

  // The menu's entry with this title, or null.
  QAction* entry(const QString& title) const {
    app_->refreshMenu();
    for (QAction* a : app_->menu()->actions())
      if (a->isVisible() && a->text() == title) return a;
    return nullptr;
  }
  std::vector<std::string> entryTitles() const {
    std::vector<std::string> out;
    app_->refreshMenu();
    for (QAction* a : app_->menu()->actions())
      if (a->isVisible() && !a->isSeparator()) out.push_back(a->text().toStdString());
    return out;
  }

  // Runs the event loop until the app quits by itself; false when `limit` passed first.
  static bool runUntilQuit(std::chrono::seconds limit) {
    QTimer watchdog;
    watchdog.setSingleShot(true);
    bool expired = false;
    QObject::connect(&watchdog, &QTimer::timeout, [&expired] {
      expired = true;
      QCoreApplication::exit(1);
    });
    watchdog.start(std::chrono::milliseconds(limit));
    QApplication::exec();
    return !expired;
  }

 private:
  std::unique_ptr<hvl::HarrowvellinApp> app_;
};

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// Share and contribute, then "Uninstall Harrowvellin…" from the menu with "Uninstall and Delete
// Data" and "Quit" as the test answers: the online share is deleted, the data folder is gone, the
// two alerts are photographed and the app quits by itself.
TEST_F(EndToEnd, UninstallWithPurgeFromTheMenu) {
  using Model = hvl::AppModel;
  const fs::path alerts = folders.root / "alerts";
  hvl::test::qtApp();
  folders.exportEnvironment();
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  InProcessApp app({exe, "--sandbox-home", folders.sandbox.string(), "--no-open", "--share-base",
                    server.base("created201"), "--uninstall-answer", "delete", "--finish-answer", "quit",
                    "--snapshot-alerts", alerts.string(), "--quit-after", "600"});
  ASSERT_TRUE(InProcessApp::waitFor([&] { return app->model() != nullptr; }));
  Model& model = *app->model();
  ASSERT_TRUE(model.resources().has_value()) << "the test program's bundle has no resources";
  EXPECT_EQ(model.state().kind, hvl::MeasureState::Kind::reportReady);

  // Share from the menu: the share is created on the server and remembered in share.json.
  QAction* share = app.entry(QStringLiteral("Share…"));
  ASSERT_NE(share, nullptr);
  share->trigger();
  ASSERT_TRUE(InProcessApp::waitFor([&] {
    const auto k = model.sharePhase().kind;
    return k != Model::SharePhase::Kind::idle && k != Model::SharePhase::Kind::preparing;
  }));
  ASSERT_EQ(model.sharePhase().kind, Model::SharePhase::Kind::ready) << model.sharePhase().message;
  model.confirmShare();
  ASSERT_TRUE(InProcessApp::waitFor([&] { return model.sharePhase().kind != Model::SharePhase::Kind::sending; }));
  ASSERT_EQ(model.sharePhase().kind, Model::SharePhase::Kind::done) << model.sharePhase().message;
  EXPECT_TRUE(fs::exists(folders.dataFolder() / "share.json"));
  EXPECT_TRUE(contains(app.entryTitles(), "Delete Shared Link"));

  // Contribute from the menu: the server receives the statistics message as shown.
  QAction* stats = app.entry(QStringLiteral("Contribute to Statistics…"));
  ASSERT_NE(stats, nullptr);
  stats->trigger();
  ASSERT_TRUE(InProcessApp::waitFor([&] {
    const auto k = model.contributePhase().kind;
    return k != Model::ContributePhase::Kind::idle && k != Model::ContributePhase::Kind::preparing;
  }));
  ASSERT_EQ(model.contributePhase().kind, Model::ContributePhase::Kind::ready) << model.contributePhase().message;
  ASSERT_TRUE(model.statsMessage().has_value());
  const std::string statsText = model.statsMessage()->text;
  model.confirmContribute();
  ASSERT_TRUE(InProcessApp::waitFor(
      [&] { return model.contributePhase().kind == Model::ContributePhase::Kind::done; }));

  // Uninstall with purge; the app ends its own event loop.
  QAction* uninstall = app.entry(QStringLiteral("Uninstall Harrowvellin…"));
  ASSERT_NE(uninstall, nullptr);
  ::testing::internal::CaptureStderr();
  uninstall->trigger();
  const bool quit = InProcessApp::runUntilQuit(120s);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(quit) << "the app did not quit after the uninstall\n" << err;

  EXPECT_EQ(hvltest::linesStartingWith(err, "hvl: alert "),
            (std::vector<std::string>{"hvl: alert 'Uninstall Harrowvellin?' answered: Uninstall and Delete Data",
                                      "hvl: alert 'Harrowvellin is uninstalled' answered: Quit"}))
      << err;
  EXPECT_FALSE(fs::exists(folders.dataFolder()));
  EXPECT_TRUE(fs::exists(folders.sandbox));
  EXPECT_TRUE(fs::exists(exe));  // "Quit", not "Move to Trash and Quit"
  EXPECT_TRUE(isPicture(alerts / "alert-uninstall.png", 200, 80));
  EXPECT_TRUE(isPicture(alerts / "alert-uninstalled.png", 200, 80));
  EXPECT_EQ(model.notice().value_or(""), "Removed. All readings and reports are deleted.");

  // On the server: the share made, the statistics received, then the share deleted with its token.
  const auto requests = server.requests();
  std::vector<std::string> seen;
  for (const auto& q : requests) seen.push_back(q.method + " " + q.route);
  EXPECT_EQ(seen, (std::vector<std::string>{"POST /api/report", "POST /api/stats",
                                            "DELETE /api/report/" + hvltest::ShareServer::shareID()}));
  if (requests.size() == 3) {
    EXPECT_EQ(requests[1].body, statsText);
    EXPECT_EQ(requests[2].header("authorization"), "Bearer " + hvltest::ShareServer::token());
  }
}
