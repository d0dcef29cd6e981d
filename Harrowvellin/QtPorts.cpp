/*
 * Implements the model's desktop ports with Qt: background work, timers, notifications, the status
 * label, the shell (URLs, trash, windows, processes), modal alerts, locale codes and the bundle
 * description. Results that may arrive on another thread are handed back through onGuiThread, so
 * Executor's done, Notifier's posting and moveToTrash's done run on the GUI thread. Notifications
 * go over the session bus to the freedesktop notification service when it is registered, and to
 * the tray balloon otherwise. Responses from either path reach onResponse with the notification's
 * identifier.
 */
#include "Harrowvellin/QtPorts.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "Harrowvellin/StatusLabel.hpp"
#include "Harrowvellin/WindowRegistry.hpp"
#include "core/app/LaunchOptions.hpp"

namespace hvl::qtports {

namespace {

// Runs fn on the GUI thread at the next turn of its event loop.
void onGuiThread(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application instance the function is dropped and never runs.
  if (!app) return;
  // A queued call on the application object, so fn runs later on the application's thread, even
  // when called from that thread itself.
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

// ---- Executor ----------------------------------------------------------------------------------

void Executor::run(std::function<void()> work, std::function<void()> done) {
  QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)]() mutable {
    // work runs on a pool thread and done is then queued to the GUI thread. done therefore never
    // overlaps work and may touch widgets.
    work();
    onGuiThread(std::move(done));
  });
}

// ---- Scheduler ---------------------------------------------------------------------------------

void Scheduler::after(double seconds, std::function<void()> fn) {
  const std::optional<int> ms = timerMillis(seconds);
  // When timerMillis gives no value, nothing is scheduled and fn is dropped.
  if (!ms) return;
  QTimer::singleShot(*ms, QCoreApplication::instance(), std::move(fn));
}

void Scheduler::every(double seconds, std::function<void()> fn) {
  const std::optional<int> ms = timerMillis(seconds);
  if (!ms) return;
  // The repeating timer is parented to the application and kept by nothing else, so it fires until
  // the application object is destroyed.
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(*ms);
  QObject::connect(timer, &QTimer::timeout, timer, std::move(fn));
  timer->start();
}

// ---- Notifier ----------------------------------------------------------------------------------

Notifier::Notifier(StatusButton* tray, QObject* parent) : QObject(parent), tray_(tray) {
  // Without a tray, nothing listens for balloon clicks.
  if (tray_) {
    connect(tray_, &StatusButton::messageClicked, this, [this] {
      // A balloon click reports the last shown identifier as a default-action response.
      // lastBubble_ is not cleared, so each click reports the newest balloon.
      if (onResponse && !lastBubble_.empty()) onResponse(lastBubble_, true);
    });
  }
}

bool Notifier::serviceAvailable() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  // True only when the session bus is connected and a process owns the notification service name.
  return bus.interface()->isServiceRegistered(kService).value();
}

void Notifier::requestAuthorization(std::function<void(bool granted)> answer) {
  // The desktop asks no permission: notifications can be shown when the service or a tray exists.
  const bool granted = serviceAvailable() || (tray_ && tray_->tray());
  if (answer) answer(granted);
}

void Notifier::add(const ports::Notification& notification) {
  QPointer<Notifier> self(this);
  // May be called from any thread. The post happens on the GUI thread, and the QPointer drops it
  // if the notifier is gone by then.
  onGuiThread([self, notification] {
    if (self) self->post(notification);
  });
}

void Notifier::post(const ports::Notification& n) {
  if (serviceAvailable()) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The ActionInvoked and NotificationClosed signals are subscribed on the first post only, so
    // each server signal reaches this object once.
    if (!connected_) {
      bus.connect(kService, kPath, kInterface, "ActionInvoked", this, SLOT(actionInvoked(uint, QString)));
      bus.connect(kService, kPath, kInterface, "NotificationClosed", this, SLOT(notificationClosed(uint, uint)));
      connected_ = true;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    QVariantMap hints;
    if (n.defaultSound) hints.insert("sound-name", QStringLiteral("message-new-instant"));
    hints.insert("desktop-entry", QStringLiteral("harrowvellin"));
    // The Notify arguments follow the service's order. They are the app name, replaces-id 0 for a
    // new notification, no icon, the summary, the body, the actions as key/label pairs with
    // "default" as the click action, the hints, and timeout -1 for the server's default.
    call << QStringLiteral("Harrowvellin") << uint(0) << QString() << QString::fromStdString(n.title)
         << QString::fromStdString(n.body) << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints
         << int(-1);
    // Sent asynchronously; the server's notification id is known only from the reply, where it is
    // mapped to the identifier.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    const std::string identifier = n.identifier;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, identifier](QDBusPendingCallWatcher* w) {
      QDBusPendingReply<uint> reply = *w;
      // A failed Notify leaves no entry, so any later signal for it is ignored.
      if (!reply.isError()) posted_[reply.value()] = identifier;
      w->deleteLater();
    });
    return;
  }
  if (tray_ && tray_->tray()) {
    // The tray balloon carries no id, so only the latest identifier is kept for the click handler.
    lastBubble_ = n.identifier;
    tray_->tray()->showMessage(QString::fromStdString(n.title), QString::fromStdString(n.body));
  }
}

void Notifier::actionInvoked(uint id, const QString& action) {
  auto it = posted_.find(id);
  // Signals for ids not posted here, or already answered, are ignored. Erasing the entry keeps a
  // close that follows an action from reporting twice.
  if (it == posted_.end()) return;
  const std::string identifier = it->second;
  posted_.erase(it);
  if (onResponse) onResponse(identifier, action == QLatin1String("default"));
}

void Notifier::notificationClosed(uint id, uint) {
  auto it = posted_.find(id);
  if (it == posted_.end()) return;
  const std::string identifier = it->second;
  posted_.erase(it);
  // A close without an action reports the identifier with defaultAction false.
  if (onResponse) onResponse(identifier, false);
}

// ---- Status sink -------------------------------------------------------------------------------

void StatusSink::label(const std::string& label, const std::string& help) {
  // Does nothing when no getter was given or when it returns no button.
  if (StatusButton* b = button_ ? button_() : nullptr) b->label(label, help);
}

// ---- Shell -------------------------------------------------------------------------------------

void Shell::activate() {
  // Raises whichever window is already active; with none active, nothing happens.
  if (QWidget* w = QApplication::activeWindow()) {
    w->raise();
    w->activateWindow();
  }
}

void Shell::open(const std::string& urlOrPath) {
  const QString s = QString::fromStdString(urlOrPath);
  const QUrl url = s.startsWith('/') ? QUrl::fromLocalFile(s) : QUrl(s, QUrl::StrictMode);
  if (url.isValid()) QDesktopServices::openUrl(url);
}

void Shell::closeWindowsTitled(const std::string& title) {
  const QString t = QString::fromStdString(title);
  // Closes every top-level window whose title matches exactly.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isWindow() && w->windowTitle() == t) w->close();
}

void Shell::terminate() {
  // Queued, so that a call before the event loop runs still ends it at its start; exit() also
  // ends the nested loops of open menus and modal alerts.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void Shell::moveToTrash(const std::filesystem::path& path, std::function<void(bool moved)> done) {
  // The trash move runs synchronously here; only the callback goes to the next GUI-loop turn, so
  // done never runs before this returns.
  const bool moved = QFile::moveToTrash(QString::fromStdString(path.string()));
  onGuiThread([done = std::move(done), moved] {
    if (done) done(moved);
  });
}

bool Shell::launchNewInstance(const std::filesystem::path& bundle, const std::vector<std::string>& args) {
  // The executable name here is fixed rather than taken from the bundle info. The child is
  // detached, so it outlives this process.
  const std::filesystem::path exe = bundle / "Contents" / "MacOS" / "Harrowvellin";
  QStringList list;
  for (const auto& a : args) list << QString::fromStdString(a);
  return QProcess::startDetached(QString::fromStdString(exe.string()), list);
}

std::vector<int> Shell::runningCopies(const std::filesystem::path& executable) {
  std::vector<int> out;
  const std::string want = executable.string();
  const int self = static_cast<int>(::getpid());
  const uid_t uid = ::getuid();
  std::error_code ec;
  // Lists this user's other processes running the same executable. An unreadable /proc gives an
  // empty list, through ec.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Only all-digit entries are processes: "1234" parses to pid 1234, while "self" is skipped.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    int pid = 0;
    for (char c : name) pid = pid * 10 + (c - '0');
    if (pid == self) continue;
    struct stat st {};
    // The /proc/<pid> directory is owned by the process's user, so other users' processes are
    // skipped.
    if (::stat(entry.path().c_str(), &st) != 0 || st.st_uid != uid) continue;
    std::error_code e2;
    std::string target = std::filesystem::read_symlink(entry.path() / "exe", e2).string();
    if (e2) continue;
    const std::string deleted = " (deleted)";
    // The kernel appends " (deleted)" to the link when the binary was replaced or removed; the
    // suffix is cut so such a copy still matches.
    if (target.size() > deleted.size() && target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
      target.resize(target.size() - deleted.size());
    if (target == want) out.push_back(pid);
  }
  return out;
}

void Shell::terminateProcess(int pid) {
  // pid 0 or a negative pid would signal a whole process group or every permitted process, and the
  // own pid would end this app, so all of these are refused.
  if (pid > 0 && pid != static_cast<int>(::getpid())) ::kill(pid, SIGTERM);
}

// ---- Alerts ------------------------------------------------------------------------------------

std::unique_ptr<QMessageBox> AlertPresenter::make(const ports::Alert& alert) {
  auto box = std::make_unique<QMessageBox>();
  box->setWindowTitle(QStringLiteral("Harrowvellin"));
  box->setIcon(QMessageBox::Warning);
  box->setText(QString::fromStdString(alert.message));
  box->setInformativeText(QString::fromStdString(alert.informative));
  for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
    QPushButton* b = box->addButton(QString::fromStdString(alert.buttons[i]), QMessageBox::ActionRole);
    // The index is stored on the button, since every button has the same ActionRole; runModal
    // reads it back.
    b->setProperty("hvlIndex", static_cast<int>(i));
    if (i == 0) box->setDefaultButton(b);
  }
  return box;
}

int AlertPresenter::answerFor(int clickedIndex, int buttonCount) {
  // A valid click maps to firstButton plus its index. Anything else counts as the last button:
  // with three buttons, an index of -1 gives firstButton + 2, and with no buttons the result is
  // firstButton.
  if (clickedIndex >= 0 && clickedIndex < buttonCount) return ports::firstButton + clickedIndex;
  return ports::firstButton + std::max(0, buttonCount - 1);
}

int AlertPresenter::runModal(const ports::Alert& alert) {
  auto box = make(alert);
  // exec runs a nested event loop until the box is closed.
  box->exec();
  int index = -1;
  if (QAbstractButton* clicked = box->clickedButton()) {
    const QVariant v = clicked->property("hvlIndex");
    if (v.isValid()) index = v.toInt();
  }
  return answerFor(index, static_cast<int>(alert.buttons.size()));
}

bool AlertPresenter::savePicture(const ports::Alert& alert, const std::filesystem::path& png) {
  auto box = make(alert);
  box->setAttribute(Qt::WA_DontShowOnScreen);
  box->show();  // lays the box out; not shown on any screen
  // grab renders the laid-out box into a pixmap; a null pixmap or a failed save gives false.
  const QPixmap picture = box->grab();
  box->hide();
  return !picture.isNull() && picture.save(QString::fromStdString(png.string()), "PNG");
}

// ---- Locale ------------------------------------------------------------------------------------

std::optional<std::string> LocaleInfo::region() const {
  const QLocale l = QLocale::system();
  // The C locale, or a locale without a territory, gives no region; otherwise the result is the
  // two-letter code, such as US.
  if (l.language() == QLocale::C || l.territory() == QLocale::AnyTerritory) return std::nullopt;
  const QString code = QLocale::territoryToCode(l.territory());
  if (code.isEmpty()) return std::nullopt;
  return code.toStdString();
}

std::optional<std::string> LocaleInfo::language() const {
  const QLocale l = QLocale::system();
  // Likewise the language code, such as en, or nothing for the C locale.
  if (l.language() == QLocale::C || l.language() == QLocale::AnyLanguage) return std::nullopt;
  const QString code = QLocale::languageToCode(l.language());
  if (code.isEmpty()) return std::nullopt;
  return code.toStdString();
}

// ---- Bundle ------------------------------------------------------------------------------------

ports::BundleInfo bundleInfo(const std::vector<std::string>& arguments) {
  ports::BundleInfo b;
  std::error_code ec;
  // Without a readable /proc/self/exe, the executable name, the bundle path and the resources stay
  // unset.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // <bundle>/Contents/MacOS/<executable>
    b.executableName = exe.filename().string();
    const auto macos = exe.parent_path();
    // /opt/H/Contents/MacOS/Harrowvellin gives bundle /opt/H, while /usr/bin/harrowvellin gives
    // /usr/bin itself.
    if (macos.filename() == "MacOS" && macos.parent_path().filename() == "Contents")
      b.bundlePath = macos.parent_path().parent_path();
    else
      b.bundlePath = macos;
    b.resources = AppResources::bundled(exe);
  }
  b.identifier = "com.harrowvellin.app";
#ifdef HVL_BUILD_NUMBER
  b.version = HVL_BUILD_NUMBER;
#endif
  const char* home = std::getenv("HOME");
  // An unset or empty HOME falls back to Qt's home path.
  if (home && *home) b.userHome = home;
  else b.userHome = QDir::homePath().toStdString();
  b.arguments = arguments;
  return b;
}

}  // namespace hvl::qtports
