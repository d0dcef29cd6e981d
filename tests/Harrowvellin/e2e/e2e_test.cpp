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
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Harrowvellin/HarrowvellinApp.hpp"
#include "Harrowvellin/QtTestApp.hpp"
#include "Harrowvellin/views/ContributeView.hpp"
#include "Harrowvellin/views/ShareView.hpp"
#include "core/app/AppModel.hpp"
#include "core/report/SiteSettings.hpp"
#include "support/AppProcess.hpp"
#include "support/ShareServer.hpp"
#include "tools/fixtures/FixtureGen.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Every child run ends by its own "--quit-after"; this only stops a run that hangs.
constexpr auto kRunLimit = 300s;

// The share server's default behaviour: a share is created (201), statistics are counted (204) only
// with the consent and content-type headers, and a share is deleted (204) only with its token.
constexpr const char* kScenario = "e2e";

// A picture the app wrote: a PNG that decodes, of a plausible size, not one flat colour.
::testing::AssertionResult isPicture(const fs::path& png, int minWidth = 100, int minHeight = 60) {
  hvl::test::qtApp();
  const std::string head = hvltest::readFile(png).substr(0, 8);
  if (head != std::string("\x89PNG\r\n\x1a\n", 8)) return ::testing::AssertionFailure() << png << " is no PNG file";
  const QImage img(QString::fromStdString(png.string()), "PNG");
  if (img.isNull()) return ::testing::AssertionFailure() << png << " does not decode";
  if (img.width() < minWidth || img.height() < minHeight || img.width() > 4000 || img.height() > 4000)
    return ::testing::AssertionFailure() << png << " has an implausible size " << img.width() << "x" << img.height();
  const int differing = hvl::test::otherPixels(img, 3);
  if (differing < 50) return ::testing::AssertionFailure() << png << " is blank (" << differing << " other pixels)";
  return ::testing::AssertionSuccess();
}

// Two pictures with the same pixels.
bool samePicture(const fs::path& a, const fs::path& b) {
  const QImage x(QString::fromStdString(a.string()), "PNG");
  const QImage y(QString::fromStdString(b.string()), "PNG");
  return !x.isNull() && x.size() == y.size() &&
         x.convertToFormat(QImage::Format_ARGB32) == y.convertToFormat(QImage::Format_ARGB32);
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

// One run of the bundle in sandbox mode, with its own folders, readings and share server. The
// runs of the suite start together in the background, each ending by its own "--quit-after", and
// each test then checks one of them. The limits leave room for a loaded machine: the plan tour
// plans again after every pick and select, each most of a second under the sanitizers and several
// seconds while the rest of the suite runs beside it.
struct AppRun {
  hvltest::AppFolders folders;
  hvltest::ShareServer server;
  std::future<hvltest::ProcessResult> future;
  std::optional<hvltest::ProcessResult> finished;

  fs::path out(const std::string& name) const { return folders.root / "out" / name; }
  const hvltest::ProcessResult& result() {
    if (!finished) finished = future.get();
    return *finished;
  }
};

class AppRuns : public ::testing::Test {
 protected:
  using Options = std::function<std::vector<std::string>(const AppRun&)>;

  static void SetUpTestSuite() {
    start("menu", [](const AppRun& r) {
      return std::vector<std::string>{"--update-url", writeVersionFile(r.folders.root), "--build", "7",
                                      "--open-menu-after", "2", "--snapshot-menu", r.out("menu.png").string(),
                                      "--show-welcome", "--snapshot-welcome", r.out("welcome.png").string(),
                                      "--quit-after", "12"};
    });
    start("share+welcome", [](const AppRun& r) {
      return std::vector<std::string>{"--open-menu-after", "1", "--show-share", "--snapshot-share",
                                      r.out("share.png").string(), "--tour-welcome", r.out("tour").string(),
                                      "--quit-after", "90"};
    });
    start("stats", [](const AppRun& r) {
      return std::vector<std::string>{"--open-menu-after", "1", "--show-contribute", "--snapshot-contribute",
                                      r.out("stats.png").string(), "--quit-after", "12"};
    });
    start("plan", [](const AppRun& r) {
      return std::vector<std::string>{"--open-menu-after", "1", "--snapshot-plan", r.out("plan").string(),
                                      "--plan-pick", "first", "--quit-after", "150"};
    });
  }
  static void TearDownTestSuite() { runs().clear(); }  // waits for runs no test collected

  // The finished run of that name; fails the test when it did not end by itself with status 0.
  static AppRun& finished(const std::string& name) {
    AppRun& r = *runs().at(name);
    const auto& p = r.result();
    EXPECT_FALSE(p.timedOut) << name << " was stopped after " << kRunLimit.count() << " s\n" << p.output;
    EXPECT_EQ(p.status, 0) << name << "\n" << p.output;
    return r;
  }

 private:
  static std::map<std::string, std::unique_ptr<AppRun>>& runs() {
    static std::map<std::string, std::unique_ptr<AppRun>> all;
    return all;
  }
  static void start(const std::string& name, const Options& options) {
    auto run = std::make_unique<AppRun>();
    writeReadings(run->folders.dataFolder());
    fs::create_directories(run->out(""));
    std::vector<std::string> args = {"--sandbox-home", run->folders.sandbox.string(), "--no-open",
                                     "--share-base", run->server.base(kScenario)};
    const auto more = options(*run);
    args.insert(args.end(), more.begin(), more.end());
    run->future = std::async(std::launch::async, [args, env = run->folders.environment()] {
      return hvltest::runProcess(hvltest::AppFolders::appExecutable(), args, env, kRunLimit);
    });
    runs()[name] = std::move(run);
  }
};

}  // namespace

// The menu for the state "Report ready", with the update offered by a file: address, and the
// welcome window opened by the first-run steps.
TEST_F(AppRuns, MenuWelcomeAndUpdateCheck) {
  AppRun& run = finished("menu");
  const std::string& out = run.result().output;
  EXPECT_EQ(hvltest::linesStartingWith(out, "hvl: update check: "),
            std::vector<std::string>{"hvl: update check: offer 1.2.42 (42)"})
      << out;
  EXPECT_EQ(hvltest::linesStartingWith(out, "hvl: menu items: "),
            std::vector<std::string>{
                "hvl: menu items: Report ready [disabled] | 672 readings. Your report is ready. [disabled] | --- | "
                "Open Report | Plan Ahead… | Share… | Contribute to Statistics… | Start a New 14-Day Run | --- | "
                "Update Available: Version 1.2.42… | Open at Login [on] | How This Works… | Privacy Policy | "
                "About Harrowvellin | --- | Uninstall Harrowvellin… | --- | Quit Harrowvellin"})
      << out;
  EXPECT_EQ(hvltest::linesStartingWith(out, "hvl: menu windows: [\"QMenu ").size(), 1u) << out;
  EXPECT_EQ(countOf(out, "hvl: snapshot of "), 2u) << out;
  EXPECT_EQ(out.find("not found"), std::string::npos) << out;
  EXPECT_TRUE(isPicture(run.out("menu.png"), 150, 200));
  EXPECT_TRUE(isPicture(run.out("welcome.png"), 300, 200));
  // The run stayed local: nothing reached the share server, and the job was only looked at.
  EXPECT_EQ(run.server.requestCount(), 0u);
  EXPECT_EQ(hvltest::readFile(run.folders.systemctlState / "calls"), "");
  for (const auto& line : hvltest::linesStartingWith(hvltest::readFile(run.folders.launchctlState / "calls"), ""))
    EXPECT_EQ(line.rfind("print\t", 0), 0u) << line;
}

// The share window as the launch options open it, photographed while it shows what a share would
// send (nothing is sent), and the welcome tour's 20 pictures, page by page.
TEST_F(AppRuns, ShareWindowAndWelcomeTour) {
  AppRun& run = finished("share+welcome");
  const std::string& out = run.result().output;
  EXPECT_EQ(out.find("not found"), std::string::npos) << out;
  EXPECT_EQ(countOf(out, "hvl: snapshot of "), 21u) << out;
  EXPECT_TRUE(isPicture(run.out("share.png"), 300, 200));
  EXPECT_EQ(run.server.requestCount(), 0u);  // the window shows the payload; only "Share" sends it

  const fs::path tour = run.out("tour");
  std::vector<std::string> expected;
  for (int page = 1; page <= 4; ++page)
    for (const char* frame : {"a", "b", "c", "d", "e"})
      expected.push_back("page-" + std::to_string(page) + "-" + frame + ".png");
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(tour)) written.push_back(e.path().filename().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, expected) << out;
  // Taken in that order, each a picture of the welcome window.
  fs::file_time_type last = fs::file_time_type::min();
  for (const std::string& name : expected) {
    const fs::path png = tour / name;
    if (!fs::exists(png)) continue;
    EXPECT_GE(fs::last_write_time(png), last) << name;
    last = fs::last_write_time(png);
    EXPECT_TRUE(isPicture(png, 300, 200));
  }
  // Each page shows something else.
  for (int page = 1; page < 4; ++page)
    EXPECT_FALSE(samePicture(tour / ("page-" + std::to_string(page) + "-e.png"),
                             tour / ("page-" + std::to_string(page + 1) + "-e.png")))
        << "pages " << page << " and " << page + 1;
}

// The statistics window, prepared at launch and opened by the launch options, photographed before
// anything is sent.
TEST_F(AppRuns, StatisticsWindow) {
  AppRun& run = finished("stats");
  const std::string& out = run.result().output;
  EXPECT_EQ(out.find("not found"), std::string::npos) << out;
  EXPECT_EQ(countOf(out, "hvl: snapshot of "), 1u) << out;
  EXPECT_TRUE(isPicture(run.out("stats.png"), 300, 200));
  EXPECT_EQ(run.server.requestCount(), 0u);
}

// The plan-ahead tour: every question before and after its pick, then the summary.
TEST_F(AppRuns, PlanTour) {
  AppRun& run = finished("plan");
  const std::string& out = run.result().output;
  const fs::path tour = run.out("plan");
  const auto done = hvltest::linesStartingWith(out, "hvl: plan tour: ");
  ASSERT_EQ(done.size(), 1u) << out;
  int screens = 0;
  ASSERT_EQ(std::sscanf(done[0].c_str(), "hvl: plan tour: %d screens", &screens), 1) << done[0];
  ASSERT_GE(screens, 2) << out;  // at least one question and the summary
  ASSERT_LE(screens, 12) << out;
  auto name = [](int n, const char* tail) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "plan-%02d-%s.png", n, tail);
    return std::string(buf);
  };
  // Each question before and after its pick; the last screen is the summary (only its "-a"
  // picture), unless the tour stopped at its twelfth question.
  std::vector<std::string> expected;
  for (int n = 1; n <= screens; ++n) {
    expected.push_back(name(n, "a"));
    if (n < screens || (n == 12 && fs::exists(tour / name(n, "b-tapped")))) expected.push_back(name(n, "b-tapped"));
  }
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(tour)) written.push_back(e.path().filename().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, expected) << out;
  EXPECT_EQ(countOf(out, "hvl: snapshot of "), expected.size()) << out;
  for (const std::string& png : written) EXPECT_TRUE(isPicture(tour / png, 300, 200));
  // The pick shows on the screen, and every question is another screen.
  for (int n = 1; n < screens; ++n) {
    EXPECT_FALSE(samePicture(tour / name(n, "a"), tour / name(n, "b-tapped"))) << "screen " << n;
    EXPECT_FALSE(samePicture(tour / name(n, "a"), tour / name(n + 1, "a"))) << "screens " << n << ", " << n + 1;
  }
  EXPECT_EQ(run.server.requestCount(), 0u);
}

// The app inside this process needs a share server and readings of its own.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { writeReadings(folders.dataFolder()); }
  hvltest::AppFolders folders;
  hvltest::ShareServer server;
};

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

  hvl::HarrowvellinApp* operator->() const { return app_.get(); }

  // Spins the event loop until `done` holds or the seconds pass.
  static bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = 90s) {
    return QTest::qWaitFor(done, static_cast<int>(std::chrono::milliseconds(limit).count()));
  }

  // The content of the visible window with this title, when it is a T.
  template <class T>
  static T* content(const char* title) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == QString::fromUtf8(title)) {
        if (auto* t = qobject_cast<T*>(w)) return t;
        if (auto* t = w->findChild<T*>()) return t;
      }
    return nullptr;
  }

  // The content of the visible window with this title, once it is a T whose screen has left its
  // preparing state; null when that does not happen in time.
  template <class T>
  static T* prepared(const char* title) {
    T* view = nullptr;
    const bool done = waitFor([&] {
      view = content<T>(title);
      return view && view->screen().screen != decltype(view->screen().screen)::Preparing;
    });
    return done ? view : nullptr;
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
                    server.base(kScenario), "--uninstall-answer", "delete", "--finish-answer", "quit",
                    "--snapshot-alerts", alerts.string(), "--quit-after", "600"});
  ASSERT_TRUE(InProcessApp::waitFor([&] { return app->model() != nullptr; }));
  Model& model = *app->model();
  ASSERT_TRUE(model.resources().has_value()) << "the test program's bundle has no resources";
  EXPECT_EQ(model.state().kind, hvl::MeasureState::Kind::reportReady);

  // Share from the menu: the window shows exactly what is sent; its "Share" button sends it, and
  // the links come back and are remembered in share.json.
  QAction* share = app.entry(QStringLiteral("Share…"));
  ASSERT_NE(share, nullptr);
  share->trigger();
  hvl::ShareView* shareView = InProcessApp::prepared<hvl::ShareView>("Share your report");
  ASSERT_NE(shareView, nullptr);
  ASSERT_EQ(shareView->screen().screen, hvl::ShareScreen::Screen::Ready) << model.sharePhase().message;
  const std::string payloadShown = shareView->screen().payloadText;
  ASSERT_TRUE(shareView->shareButton()->isEnabled());
  shareView->shareButton()->click();
  ASSERT_TRUE(InProcessApp::waitFor([&] {
    const auto k = shareView->screen().screen;
    return k != hvl::ShareScreen::Screen::Ready && k != hvl::ShareScreen::Screen::Preparing;
  }));
  ASSERT_EQ(shareView->screen().screen, hvl::ShareScreen::Screen::Done) << model.sharePhase().message;
  bool linkShown = false;
  for (const auto& link : shareView->screen().links)
    linkShown |= link.value == server.origin() + "/r/" + hvltest::ShareServer::shareID();
  EXPECT_TRUE(linkShown);
  EXPECT_TRUE(fs::exists(folders.dataFolder() / "share.json"));
  shareView->closeButton()->click();
  EXPECT_EQ(model.sharePhase().kind, Model::SharePhase::Kind::idle);
  EXPECT_TRUE(contains(app.entryTitles(), "Delete Shared Link"));

  // Contribute from the menu: the server receives the statistics message the window shows.
  QAction* stats = app.entry(QStringLiteral("Contribute to Statistics…"));
  ASSERT_NE(stats, nullptr);
  stats->trigger();
  hvl::ContributeView* statsView = InProcessApp::prepared<hvl::ContributeView>("Contribute to statistics");
  ASSERT_NE(statsView, nullptr);
  ASSERT_EQ(statsView->screen().screen, hvl::ContributeScreen::Screen::Ready) << model.contributePhase().message;
  ASSERT_TRUE(model.statsMessage().has_value());
  const std::string statsText = model.statsMessage()->text;
  const std::string statsShown = statsView->screen().messageText;
  statsView->sendButton()->click();
  ASSERT_TRUE(InProcessApp::waitFor(
      [&] { return statsView->screen().screen == hvl::ContributeScreen::Screen::Done; }));
  EXPECT_EQ(model.contributePhase().outcome.kind, hvl::StatsOutcome::Kind::counted)
      << model.contributePhase().outcome.message;
  statsView->closeButton()->click();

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
    EXPECT_EQ(requests[0].body, payloadShown);
    EXPECT_EQ(requests[1].body, statsText);
    EXPECT_NE(statsText.find(statsShown.substr(0, statsShown.find_last_not_of('\n') + 1)), std::string::npos)
        << statsShown;
    EXPECT_EQ(requests[2].header("authorization"), "Bearer " + hvltest::ShareServer::token());
  }
}
