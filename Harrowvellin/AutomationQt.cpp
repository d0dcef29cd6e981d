/*
 * Bridges the toolkit-free automation to Qt widgets. It lists top-level windows as WindowInfo,
 * grabs windows and menus into PNG files, and turns each schedule Step into a closure on the
 * scheduler. The arm functions move the hooks into one shared copy used by all closures of a
 * schedule. They capture the scheduler and diagnostics by address, so both must outlive every
 * armed step. Indices returned by the core functions are applied back to the widget list, because
 * both lists come from the same appWindows call in the same order.
 */
#include "Harrowvellin/AutomationQt.hpp"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QWidget>
#include <filesystem>

namespace hvl::automation {

namespace {

// Converts with an explicit length, so the whole byte string is read as UTF-8 rather than stopping
// at a null.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The window colour's lightness, 0 to 255, counts as dark below 128; the dark palette's (40, 40,
// 42) window colour is dark.
bool dark(const QPalette& p) { return p.color(QPalette::Window).lightness() < 128; }

std::string className(const QWidget* w) { return w->metaObject()->className(); }

}  // namespace

std::vector<QWidget*> appWindows() {
    std::vector<QWidget*> out;
    // Keeps only widgets that are windows, in the order Qt returns them.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isWindow()) out.push_back(w);
    return out;
}

WindowInfo describe(const QWidget* w) {
    // Sizes come from the frame geometry, which includes the window frame, while the picture
    // written later is of the content only.
    const QRect frame = w->frameGeometry();
    return WindowInfo{className(w), w->windowTitle().toStdString(), static_cast<double>(frame.width()),
                      static_cast<double>(frame.height()), w->isVisible()};
}

std::string appearanceName(const QWidget* window) { return dark(window->palette()) ? "dark" : "light"; }

std::string appAppearanceName() { return dark(QApplication::palette()) ? "dark" : "light"; }

void writeWindow(QWidget* window, const std::string& path, ports::Diagnostics& diag) {
    diag.line(snapshotLine(className(window), appearanceName(window), appAppearanceName()));
    // Posted layout requests are delivered first, so a window shown or resized moments ago is laid
    // out before it is rendered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPixmap picture = window->grab();
    // A null picture or image ends silently after the snapshot line was already printed, so the
    // log can show a snapshot with no file.
    if (picture.isNull()) return;
    const QImage image = picture.toImage();
    if (image.isNull()) return;
    const QString file = qs(path);
    // Any existing file is removed first; if saving then fails, no file remains at path.
    QFile::remove(file);
    (void)image.save(file, "PNG");
}

void snapshotWindow(const std::string& title, const std::string& path, ports::Diagnostics& diag) {
    const auto windows = appWindows();
    for (QWidget* w : windows)
        if (w->windowTitle().toStdString() == title) {
            writeWindow(w, path, diag);
            return;
        }
    std::vector<WindowInfo> infos;
    // With no match, every window is listed, visible or not, to show which titles existed.
    for (QWidget* w : windows) infos.push_back(describe(w));
    diag.line(windowNotFoundLine(title, infos));
}

std::vector<MenuEntry> menuEntries(const QMenu* menu) {
    std::vector<MenuEntry> out;
    if (!menu) return out;
    for (const QAction* a : menu->actions()) {
        // Hidden actions are left out of the listing; separators are kept as entries.
        if (!a->isVisible()) continue;
        MenuEntry e;
        e.separator = a->isSeparator();
        QString t = a->text();
        // "&&" shows one "&"; a single "&" marks a mnemonic and is not shown.
        QString shown;
        // For example, "Save && &Quit" becomes "Save & Quit", and a trailing lone "&" is dropped.
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t[i] == u'&') {
                if (i + 1 < t.size() && t[i + 1] == u'&') {
                    shown += u'&';
                    ++i;
                }
                continue;
            }
            shown += t[i];
        }
        e.title = shown.toStdString();
        // An entry is on only when its action is both checkable and checked.
        e.on = a->isCheckable() && a->isChecked();
        e.enabled = a->isEnabled();
        out.push_back(std::move(e));
    }
    return out;
}

void snapshotMenu(QMenu* menu, const std::string& path, ports::Diagnostics& diag) {
    diag.line(menuItemsLine(menuEntries(menu)));
    const auto windows = appWindows();
    std::vector<WindowInfo> infos;
    for (QWidget* w : windows) infos.push_back(describe(w));
    const auto which = menuWindows(infos);
    diag.line(menuWindowsLine(infos, which));
    // Several menu windows may be visible at once, for example with a submenu; the tallest is the
    // one photographed.
    const auto best = tallest(infos, which);
    if (!best) {
        diag.line("menu window not found");
        return;
    }
    // best indexes infos, which was built from windows in the same order, so it names the same
    // widget.
    writeWindow(windows[*best], path, diag);
}

namespace {

void createFolder(const std::string& folder) {
    std::error_code ec;
    // Errors are swallowed into ec; a folder that cannot be made shows up only later, as failed
    // picture writes.
    std::filesystem::create_directories(folder, ec);
}

}  // namespace

void armLaunch(const LaunchOptions& options, AutomationHooks hooks, ports::Scheduler& scheduler,
               ports::Diagnostics& diag) {
    // One shared copy of the hooks lets every closure of this schedule call them after armLaunch
    // returns.
    auto h = std::make_shared<AutomationHooks>(std::move(hooks));
    ports::Scheduler* sched = &scheduler;
    ports::Diagnostics* d = &diag;
    const std::string planPick = options.planPick;
    for (const Step& step : launchSchedule(options)) {
        const std::string arg = step.argument;
        switch (step.kind) {
            case Step::Kind::clickStatusItem:
                // An empty hook is reported the same way as a click that found no status item.
                scheduler.after(step.delay, [h, d] {
                    if (!h->clickStatusItem || !h->clickStatusItem()) d->line("status item not found");
                });
                break;
            case Step::Kind::snapshotMenu:
                scheduler.after(step.delay, [h, d, arg] {
                    QMenu* menu = h->trackedMenu ? h->trackedMenu() : nullptr;
                    snapshotMenu(menu, arg, *d);
                    // The process arguments are parsed again.
                    std::vector<std::string> args = h->arguments;
                    // Without stored arguments the live process arguments are used; the fresh
                    // LaunchOptions is read only for keepMenuOpen.
                    if (args.empty())
                        for (const QString& a : QCoreApplication::arguments()) args.push_back(a.toStdString());
                    const LaunchOptions again(args);
                    // Unless the reparsed options ask to keep the menu open, the menu is hidden
                    // after its picture is taken.
                    if (!again.keepMenuOpen && menu) menu->hide();
                });
                break;
            case Step::Kind::openWindow:
                scheduler.after(step.delay, [h, arg] {
                    if (QMenu* menu = h->trackedMenu ? h->trackedMenu() : nullptr) menu->hide();
                    if (h->openWindow) h->openWindow(arg);
                });
                break;
            case Step::Kind::snapshotContribute:
                scheduler.after(step.delay, [d, arg] { snapshotWindow(kContributeTitle, arg, *d); });
                break;
            case Step::Kind::snapshotShare:
                scheduler.after(step.delay, [d, arg] { snapshotWindow(kShareTitle, arg, *d); });
                break;
            case Step::Kind::tourPlan:
                scheduler.after(step.delay, [h, sched, d, arg, planPick] {
                    // The tour folder is created when the step fires, just before the tour starts
                    // writing into it.
                    createFolder(arg);
                    runPlanTour(h->planTour ? h->planTour() : nullptr, arg, planPick, *sched, *d);
                });
                break;
            // First-run kinds never come out of launchSchedule, so they are ignored here.
            default:
                break;
        }
    }
}

void armFirstRun(const LaunchOptions& options, AutomationHooks hooks, ports::Scheduler& scheduler,
                 ports::Diagnostics& diag) {
    auto h = std::make_shared<AutomationHooks>(std::move(hooks));
    ports::Scheduler* sched = &scheduler;
    ports::Diagnostics* d = &diag;
    for (const Step& step : firstRunSchedule(options)) {
        const std::string arg = step.argument;
        switch (step.kind) {
            case Step::Kind::startWelcome:
                scheduler.after(step.delay, [h] {
                    if (h->startWelcome) h->startWelcome();
                });
                break;
            case Step::Kind::tourWelcome:
                scheduler.after(step.delay, [h, sched, arg] {
                    createFolder(arg);
                    runWelcomeTour(h->welcomeTour ? h->welcomeTour() : nullptr, arg, *sched);
                });
                break;
            case Step::Kind::snapshotWelcome:
                scheduler.after(step.delay, [d, arg] { snapshotWindow(kWelcomeTitle, arg, *d); });
                break;
            // Launch kinds never come out of firstRunSchedule, so they are ignored here.
            default:
                break;
        }
    }
}

}  // namespace hvl::automation
