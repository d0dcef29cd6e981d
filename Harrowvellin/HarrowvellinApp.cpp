/*
 * Wires the menu-bar application together. The constructor builds the status menu, status button,
 * window registry, delegate and notifier, and registers the welcome window and the automation
 * hooks, but it makes no model. start() is queued by Main::run to run once the event loop runs; it
 * builds the model from environment(), observes it to keep the status icon and menu current, and
 * hands over to the delegate. Menu entries reach run() one event-loop turn after their signal, and
 * run() ends in refreshMenu(), which rebuilds the menu from a fresh snapshot taken by
 * menuInputs(). The action paths first check that the model exists, so a call before start() does
 * nothing.
 */
#include "Harrowvellin/HarrowvellinApp.hpp"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "Harrowvellin/Bundle.hpp"
#include "Harrowvellin/Delegate.hpp"
#include "Harrowvellin/PlatformPorts.hpp"
#include "Harrowvellin/QtPorts.hpp"
#include "Harrowvellin/StatusLabel.hpp"
#include "Harrowvellin/TourTargets.hpp"
#include "Harrowvellin/WindowRegistry.hpp"
#include "Harrowvellin/views/ModelWindows.hpp"
#include "Harrowvellin/views/Painter.hpp"
#include "Harrowvellin/views/Site.hpp"
#include "Harrowvellin/views/WelcomeView.hpp"
#include "core/app/AppModel.hpp"
#include "core/app/SystemPorts.hpp"
#include "core/report/SiteSettings.hpp"

namespace hvl {

namespace {

// The site host from the report settings, used by the welcome view, the menu's domain and the
// About box's privacy link.
std::string domain() { return std::string(siteSettings.site); }

// The tours' diagnostic lines; lives for the process, like the tours' timers.
ports::Diagnostics& tourDiagnostics() {
  static ports::StderrDiagnostics diagnostics;
  return diagnostics;
}

}  // namespace

HarrowvellinApp::HarrowvellinApp(std::vector<std::string> arguments, QObject* parent)
    : QObject(parent), arguments_(std::move(arguments)) {
  // The menu has no Qt parent; the destructor deletes it only after the windows and the model are
  // gone.
  menu_ = new QMenu;
  menu_->setObjectName("StatusMenu");
  menuView_ = std::make_unique<MenuView::QtMenu>(menu_, [this](MenuView::Action a, bool on) {
    // Run after the action's signal has returned, so a rebuild never touches a running action.
    QTimer::singleShot(0, this, [this, a, on] { run(a, on); });
  });
  status_ = std::make_unique<StatusButton>(menu_);
  windows_ = std::make_unique<WindowRegistry>();
  // The delegate gets its own copy of the arguments and a plain pointer to the status button.
  // status_ is declared before delegate_, so it is destroyed after it.
  delegate_ = std::make_unique<Delegate>(arguments_, status_.get());
  notifier_ = std::make_shared<qtports::Notifier>(status_.get());
  // The screenshot automation drives the status item, the menu it opened, and the model's
  // windows and tours.
  delegate_->automationHooks = [this] {
    automation::AutomationHooks h;
    h.arguments = arguments_;
    // Each hook holds a QPointer rather than a raw pointer. A hook called after the delegate or
    // the app is destroyed then returns false or null, or does nothing.
    QPointer<Delegate> d(delegate_.get());
    h.clickStatusItem = [d] { return d && d->clickStatusItem(); };
    h.trackedMenu = [d]() -> QMenu* { return d ? d->trackedMenu() : nullptr; };
    QPointer<HarrowvellinApp> app(this);
    h.openWindow = [app](const std::string& id) {
      if (app) app->openWindow(id);
    };
    // The welcome and tour hooks go through AppModel::shared() rather than model_, and yield
    // nothing while no shared model exists.
    h.startWelcome = [] {
      if (AppModel* m = AppModel::shared()) m->startWelcome();
    };
    h.planTour = []() -> std::shared_ptr<automation::PlanTourTarget> {
      AppModel* m = AppModel::shared();
      return m ? automation::planTourTarget(*m, tourDiagnostics()) : nullptr;
    };
    h.welcomeTour = []() -> std::shared_ptr<automation::WelcomeTourTarget> {
      AppModel* m = AppModel::shared();
      return m ? automation::welcomeTourTarget(*m, tourDiagnostics()) : nullptr;
    };
    return h;
  };
  // Each time the menu opens, the delegate records it as the tracked menu before the entries are
  // rebuilt. The menu then shows the model's state at the moment it opens.
  connect(menu_, &QMenu::aboutToShow, this, [this] {
    delegate_->menuBeganTracking(menu_);
    refreshMenu();
  });

  // The share, statistics and plan-ahead windows, bound to the model.
  ModelWindows::install(*windows_);
  // The welcome window: its content drawn from the model; placed at the top right once shown.
  windows_->setFactory("welcome", [this]() -> QWidget* {
    // Every binding reads AppModel::shared() when it is called. With no model it falls back to
    // page 0, start 0.0 and no provisional lines.
    WelcomeView::Binding b;
    b.page = [] { AppModel* m = AppModel::shared(); return m ? static_cast<int>(m->welcomePage()) : 0; };
    b.setPage = [](int p) { if (AppModel* m = AppModel::shared()) m->setWelcomePage(p); };
    b.start = [] { AppModel* m = AppModel::shared(); return m ? m->welcomeStart() : 0.0; };
    // The given value is ignored: the model restarts its own welcome clock instead.
    b.setStart = [](double) { if (AppModel* m = AppModel::shared()) m->restartWelcomeClock(); };
    b.provisionalLines = []() -> std::optional<std::vector<std::string>> {
      AppModel* m = AppModel::shared();
      if (!m || !m->provisional()) return std::nullopt;
      return m->provisional()->lines();
    };
    // The system clock shifted by ports::referenceDateOffset; motion is never reduced here.
    b.now = [] { return ports::SystemClock().now() - ports::referenceDateOffset; };
    b.reduceMotion = [] { return false; };
    b.host = domain();
    return new WelcomeView::Widget(std::move(b));
  });
  windows_->setPlacer("welcome", [](QWidget* window) {
    // Deferred one turn so the window has been shown and its frame size is known before it is
    // moved. The window is the timer's context, so deleting the window first cancels the move.
    // With no screen at all, the window stays where it is.
    QTimer::singleShot(0, window, [window] {
      window->setPalette(QPalette(QColor(251, 248, 241)));
      QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
      if (!screen) return;
      window->move(topRightPlacement(screen->availableGeometry(), window->frameGeometry().size()));
    });
  });
}

HarrowvellinApp::~HarrowvellinApp() {
  // The windows observe the model: they go first.
  windows_.reset();
  model_.reset();
  delete menu_;
}

// Assembles the model's ports from the Qt adapters. platformports::fill runs last because it reads
// the env.bundle set first.
AppEnvironment HarrowvellinApp::environment() {
  AppEnvironment env;
  env.bundle = qtports::bundleInfo(arguments_);
  env.clock = std::make_shared<ports::SystemClock>();
  env.executor = std::make_shared<qtports::Executor>();
  env.scheduler = std::make_shared<qtports::Scheduler>();
  env.notifier = notifier_;
  StatusButton* button = status_.get();
  // The sink asks for the button through this getter on each call, and the getter returns the
  // button captured here.
  env.status = std::make_shared<qtports::StatusSink>([button] { return button; });
  env.shell = std::make_shared<qtports::Shell>(windows_.get());
  env.alerts = std::make_shared<qtports::AlertPresenter>();
  env.locale = std::make_shared<qtports::LocaleInfo>();
  env.diagnostics = std::make_shared<ports::StderrDiagnostics>();
  platformports::fill(env);
  return env;
}

void HarrowvellinApp::start() {
  // The image folder and the font are set up before the model exists, so anything drawn at launch
  // finds them.
  if (auto folder = Bundle::resourceFolder()) draw::setImageFolder(folder->string());
  SiteFont::registered();
  const LaunchOptions options(arguments_);
  // Notification responses are wired only outside the sandbox or when notifications are explicitly
  // allowed. Otherwise onResponse stays unset and responses to notifications do nothing.
  if (!options.sandbox() || options.allowNotify) {
    Delegate* d = delegate_.get();
    notifier_->onResponse = [d](const std::string& id, bool def) { d->notificationResponse(id, def); };
  }
  model_ = std::make_unique<AppModel>(options, environment());
  // The status item installs the window-opening action.
  WindowRegistry* reg = windows_.get();
  // The model opens windows through the registry directly; openWindow() below runs the model's
  // begin action first and then calls this.
  model_->openWindowAction = [reg](const std::string& id) { reg->open(id); };
  // A state change updates the status icon at once, but the menu refresh is coalesced. However
  // many fields change in one event-loop turn, for example state, notice and captureCount
  // together, only the first queues a refresh, and the flag drops the rest until that refresh
  // runs.
  model_->observe([this](AppModel::Field f) {
    if (f == AppModel::Field::state) status_->setState(model_->state());
    if (!menuRefreshQueued_) {
      menuRefreshQueued_ = true;
      QTimer::singleShot(0, this, [this] {
        menuRefreshQueued_ = false;
        refreshMenu();
      });
    }
  });
  // Sets the status icon, the accessible label and the menu from the model as it stands, before
  // the delegate's launch sequence runs.
  status_->setState(model_->state());
  status_->label(StatusLabel::accessibleLabel(model_->menuTitle()), model_->menuTitle());
  refreshMenu();
  delegate_->applicationDidFinishLaunching();
}

// A value snapshot of everything the menu shows, so MenuView::build sees the model only through
// these fields. needsMove is derived from the app's location, and updateVersion stays unset when
// no update is known.
MenuView::Inputs HarrowvellinApp::menuInputs(const AppModel& m) {
  MenuView::Inputs in;
  in.menuTitle = m.menuTitle();
  in.state = m.state();
  in.captureCount = m.captureCount();
  in.provisional = m.provisional();
  in.startedAutomatically = m.startedAutomatically();
  in.notice = m.notice();
  in.loginNotice = m.loginNotice();
  in.provisionalMenuLines = m.provisionalMenuLines();
  in.needsMove = ports::needsMove(m.location());
  in.hasResources = m.resources().has_value();
  in.hasShareRecord = m.shareRecord().has_value();
  if (m.update()) in.updateVersion = m.update()->version;
  in.openAtLogin = m.openAtLogin();
  in.domain = domain();
  return in;
}

void HarrowvellinApp::refreshMenu() {
  // Also called from the menu's aboutToShow, which can come before start() makes the model;
  // without a model the menu keeps its current entries.
  if (!model_) return;
  menuView_->apply(MenuView::build(menuInputs(*model_)));
}

void HarrowvellinApp::openWindow(const std::string& id) {
  AppModel* m = model_.get();
  if (!m) return;
  // Only these three ids are handled. Any other id, such as "welcome", returns before activation
  // and opens nothing.
  if (id == "plan") m->beginPlan();
  else if (id == "share") m->beginShare();
  else if (id == "stats") m->beginContribute();
  else return;
  qtports::Shell(windows_.get()).activate();
  if (m->openWindowAction) m->openWindowAction(id);
}

void HarrowvellinApp::run(MenuView::Action action, bool checked) {
  AppModel* m = model_.get();
  if (!m) return;
  using A = MenuView::Action;
  // A short-lived shell over the registry, used by the URL and quit cases.
  qtports::Shell shell(windows_.get());
  switch (action) {
    case A::none: break;
    case A::moveToApplications: m->promptMoveIfNeeded(true); break;
    case A::startMeasuring: m->startMeasuring(false); break;
    case A::resumeMeasuring: m->startMeasuring(true); break;
    case A::stopMeasuring: stopMeasuring(); break;
    case A::openReport: m->openReport(); break;
    case A::plan: openWindow("plan"); break;
    case A::share: openWindow("share"); break;
    case A::stats: openWindow("stats"); break;
    case A::deleteSharedLink: m->deleteSharedLink(); break;
    case A::openUpdate:
      if (m->update()) shell.open(m->update()->url);
      break;
    case A::openAtLogin: m->setOpenAtLogin(checked); break;
    case A::howItWorks: m->startWelcome(); break;
    case A::privacyPolicy: shell.open(MenuView::privacyURL(domain())); break;
    case A::about: showAbout(); break;
    case A::uninstall: confirmUninstall(); break;
    // Shell::terminate queues the exit, so the refresh below still runs first.
    case A::quit: shell.terminate(); break;
  }
  // Every action is followed by a rebuild, so the entries and the check marks follow what the
  // action changed.
  refreshMenu();
}

void HarrowvellinApp::stopMeasuring() {
  AppModel* m = model_.get();
  if (!m) return;
  // Straight to the job manager, not through the job lifecycle: the job file stays.
  try {
    // Unloads the job by its plist path and label. The catch keeps a refusal from escaping into
    // the event loop.
    m->launch().unload(m->paths().plist(), m->paths().label);
  } catch (const std::exception&) {
    // The job manager refused; the refresh below shows the state as it is.
  }
  // The notice is cleared and the model refreshed whether or not the unload worked.
  m->clearNotice();
  m->refresh();
}

void HarrowvellinApp::confirmUninstall() {
  AppModel* m = model_.get();
  if (!m) return;
  qtports::Shell(windows_.get()).activate();
  const ports::Alert alert{"Uninstall Harrowvellin?",
                           "This stops measuring, removes the background job and Open at Login, and quits. You can "
                           "delete all your readings and reports too, or keep them.",
                           {"Uninstall and Delete Data", "Uninstall, Keep Data", "Cancel"}};
  std::optional<std::int64_t> testAnswer;
  // A scripted answer from the launch options replaces the click: "delete" is index 0, "keep" is
  // 1, and anything else is 2 (Cancel).
  if (const auto& a = m->options().uninstallAnswer) testAnswer = *a == "delete" ? 0 : *a == "keep" ? 1 : 2;
  const int response = m->ask(alert, testAnswer, "uninstall");
  // 1000 is taken as the first button and 1001 as the second. Cancel or any other answer leaves
  // everything as it was.
  if (response == 1000) m->uninstall(true);
  else if (response == 1001) m->uninstall(false);
}

void HarrowvellinApp::showAbout() {
  qtports::Shell(windows_.get()).activate();
  const QString text = QString::fromStdString(MenuView::aboutText(domain()));
  const QString link = QString::fromStdString(MenuView::privacyURL(domain()));
  const QString shown = QString::fromStdString(domain() + "/privacy");
  auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About Harrowvellin"),
                              QStringLiteral("<b>Harrowvellin</b>"), QMessageBox::Ok);
  // The box is not modal and deletes itself on close, so the menu action returns at once.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIconPixmap(StatusLabel::icon(StatusIcon::brandMark, draw::Color::rgb255(31, 75, 196)).pixmap(36, 36));
  // Each piece is HTML-escaped before it goes into rich text. The link's target is privacyURL,
  // while its visible text is the shorter domain/privacy form.
  box->setInformativeText(text.toHtmlEscaped() + "<br><br><a href=\"" + link.toHtmlEscaped() + "\">" +
                          shown.toHtmlEscaped() + "</a>");
  box->setTextFormat(Qt::RichText);
  box->show();
}

int Main::run(int argc, char** argv) {
  // The arguments as given, before the toolkit takes its own options out of them.
  std::vector<std::string> arguments(argv, argv + argc);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Harrowvellin"));
  // A menu-bar app has no main window, so closing its last window must not end the process.
  QApplication::setQuitOnLastWindowClosed(false);
  HarrowvellinApp harrowvellin(std::move(arguments));
  // Everything that can quit runs once the event loop runs.
  QTimer::singleShot(0, &harrowvellin, [&harrowvellin] { harrowvellin.start(); });
  return QApplication::exec();
}

}  // namespace hvl
