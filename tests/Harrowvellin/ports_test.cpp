#include <gtest/gtest.h>

#include <QEventLoop>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <fstream>

#include "Harrowvellin/QtPorts.hpp"
#include "Harrowvellin/WindowRegistry.hpp"
#include "QtTestApp.hpp"

using namespace hvl;
namespace fs = std::filesystem;

namespace {

// Runs the event loop until done() holds or the time runs out.
bool spinUntil(const std::function<bool()>& done, int ms = 5000) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(5);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

}  // namespace

TEST(QtPorts, ExecutorHandsResultsBackOnTheGuiThread) {
  hvl::test::qtApp();
  qtports::Executor ex;
  QThread* gui = QThread::currentThread();
  QThread* workedOn = nullptr;
  QThread* doneOn = nullptr;
  int value = 0;
  ex.detach<int>(
      [&] {
        workedOn = QThread::currentThread();
        return 42;
      },
      [&](int v) {
        doneOn = QThread::currentThread();
        value = v;
      });
  EXPECT_EQ(value, 0);  // never inside the call
  ASSERT_TRUE(spinUntil([&] { return value == 42; }));
  EXPECT_NE(workedOn, gui);
  EXPECT_EQ(doneOn, gui);
}

TEST(QtPorts, SchedulerFiresInsideAMenusLoop) {
  hvl::test::qtApp();
  qtports::Scheduler s;
  bool early = false, fired = false;
  s.after(0, [&] { early = true; });
  EXPECT_FALSE(early);  // a zero delay runs at the next turn, not inside the call
  QMenu menu;
  menu.addAction("Item");
  s.after(0.05, [&] {
    fired = true;
    menu.close();
  });
  QTimer::singleShot(2000, &menu, &QMenu::close);
  menu.exec(QPoint(10, 10));  // a nested loop, like an open menu
  EXPECT_TRUE(early);
  EXPECT_TRUE(fired);
  // The repeating timer lives as long as the process, so it counts into a shared counter.
  auto ticks = std::make_shared<int>(0);
  s.every(0.01, [ticks] { ++*ticks; });
  EXPECT_TRUE(spinUntil([&] { return *ticks >= 3; }));
}

TEST(QtPorts, AlertsAnswerByButtonAndDrawWithoutShowing) {
  hvl::test::qtApp();
  const ports::Alert alert{"Uninstall Harrowvellin?", "This stops measuring.",
                           {"Uninstall and Delete Data", "Uninstall, Keep Data", "Cancel"}};
  EXPECT_EQ(qtports::AlertPresenter::answerFor(0, 3), 1000);
  EXPECT_EQ(qtports::AlertPresenter::answerFor(1, 3), 1001);
  EXPECT_EQ(qtports::AlertPresenter::answerFor(-1, 3), 1002);  // closed without a button
  // A modal run answered by clicking its second button.
  qtports::AlertPresenter p;
  QTimer::singleShot(50, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
        for (QAbstractButton* b : box->buttons())
          if (b->text() == "Uninstall, Keep Data") b->click();
  });
  EXPECT_EQ(p.runModal(alert), 1001);
  const fs::path png = hvl::test::testHome() / "alert.png";
  ASSERT_TRUE(p.savePicture(alert, png));
  QImage img(QString::fromStdString(png.string()));
  ASSERT_FALSE(img.isNull());
  EXPECT_GT(img.width(), 100);
  // Not blank: more than one colour.
  EXPECT_GT(hvl::test::otherPixels(img, 3), 0);
}

TEST(QtPorts, ShellTrashAndRunningCopies) {
  const fs::path home = hvl::test::testHome();
  qtports::Shell shell;
  const fs::path f = home / "old-report.txt";
  std::ofstream(f) << "x";
  bool moved = false, answered = false;
  shell.moveToTrash(f, [&](bool ok) {
    moved = ok;
    answered = true;
  });
  EXPECT_FALSE(answered);  // answered on the GUI thread's next turn
  ASSERT_TRUE(spinUntil([&] { return answered; }));
  EXPECT_TRUE(moved);
  EXPECT_FALSE(fs::exists(f));
  EXPECT_TRUE(fs::exists(fs::path(std::getenv("XDG_DATA_HOME")) / "Trash" / "files" / "old-report.txt"));
  // Our own process never counts as another running copy.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  for (int pid : shell.runningCopies(self)) EXPECT_NE(pid, static_cast<int>(::getpid()));
}

TEST(WindowRegistry, OneWindowPerIdWithItsTitle) {
  hvl::test::qtApp();
  WindowRegistry reg;
  int made = 0;
  reg.setFactory("share", [&] {
    ++made;
    auto* w = new QWidget;
    w->setFixedSize(300, 200);
    return w;
  });
  QWidget* a = reg.open("share");
  QWidget* b = reg.open("share");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(a->windowTitle(), "Share your report");
  EXPECT_EQ(reg.open("plan"), nullptr);   // no factory
  EXPECT_EQ(reg.open("other"), nullptr);  // no such window
  EXPECT_EQ(WindowRegistry::titleFor("welcome"), "Welcome to Harrowvellin");
  EXPECT_EQ(WindowRegistry::titleFor("stats"), "Contribute to statistics");
  EXPECT_EQ(WindowRegistry::titleFor("plan"), "Plan ahead");
  // Closing deletes the window; the next opening makes a fresh one.
  qtports::Shell(&reg).closeWindowsTitled("Share your report");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(reg.window("share"), nullptr);
  EXPECT_NE(reg.open("share"), nullptr);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(topRightPlacement(QRect(0, 25, 1440, 875), QSize(520, 560)), QPoint(1440 - 520 - 12, 33));
}
