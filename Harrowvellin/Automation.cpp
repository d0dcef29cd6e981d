/*
 * Builds the timed step lists and diagnostic texts of the screenshot automation, and drives the
 * two tours as step machines that schedule themselves again. The schedule functions only return
 * Step values; the Qt side arms them on a scheduler. Each tour object is held by shared pointers
 * captured in its own scheduled callbacks, so it stays alive while a step of it is pending. The
 * plan tour polls for readiness, then alternates screen and tapped with 0.8 s and 0.6 s gaps. The
 * welcome tour walks fixed frame delays over four pages.
 */
#include "Harrowvellin/Automation.hpp"

#include "core/base/Text.hpp"
#include "core/spec/Fmt.hpp"

namespace hvl::automation {

std::optional<std::string> windowToOpen(const LaunchOptions& o) {
    if (!o.sandbox()) return std::nullopt;
    if (o.showShare) return "share";
    if (o.showContribute) return "stats";
    if (o.showPlan) return "plan";
    return std::nullopt;
}

std::vector<Step> launchSchedule(const LaunchOptions& o) {
    std::vector<Step> steps;
    if (!o.openMenuAfter) return steps;
    // Every delay is counted from T, the --open-menu-after value: with T = 2 the menu click fires
    // at 2, its snapshot at 3.5 and the window opens at 4.5.
    const double T = *o.openMenuAfter;
    steps.push_back({T, Step::Kind::clickStatusItem, ""});
    if (o.snapshotMenu) steps.push_back({T + 1.5, Step::Kind::snapshotMenu, *o.snapshotMenu});
    // windowToOpen is called twice, but both calls see the same options, so the dereference always
    // matches the test.
    if (windowToOpen(o)) steps.push_back({T + 2.5, Step::Kind::openWindow, *windowToOpen(o)});
    // Steps are pushed in arming order, not delay order: the contribute snapshot at T + 5 comes
    // before the plan tour at T + 4, so consumers must use each step's delay rather than its
    // position.
    if (o.snapshotContribute) steps.push_back({T + 5, Step::Kind::snapshotContribute, *o.snapshotContribute});
    if (o.snapshotPlan) steps.push_back({T + 4, Step::Kind::tourPlan, *o.snapshotPlan});
    if (o.snapshotShare) steps.push_back({T + 5, Step::Kind::snapshotShare, *o.snapshotShare});
    return steps;
}

std::vector<Step> firstRunSchedule(const LaunchOptions& o) {
    std::vector<Step> steps;
    // Welcome start and tour need sandbox mode, but the welcome snapshot is scheduled whenever its
    // path is given. These delays are fixed seconds, with no option offset.
    if (o.sandbox() && o.showWelcome) steps.push_back({1.5, Step::Kind::startWelcome, ""});
    if (o.sandbox() && o.tourWelcome) steps.push_back({3.0, Step::Kind::tourWelcome, *o.tourWelcome});
    if (o.snapshotWelcome) steps.push_back({4.5, Step::Kind::snapshotWelcome, *o.snapshotWelcome});
    return steps;
}

std::string menuItemsLine(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> texts;
    for (const auto& e : entries) {
        if (e.separator) {
            texts.push_back("---");
            continue;
        }
        // For example, an enabled checked "Pause" gives "Pause [on]" and a disabled unchecked
        // "Quit" gives "Quit [disabled]"; a separator ignores its title and shows as "---".
        std::string t = e.title;
        if (e.on) t += " [on]";
        if (!e.enabled) t += " [disabled]";
        texts.push_back(std::move(t));
    }
    return "menu items: " + text::join(texts, " | ");
}

namespace {

// Lower-cases ASCII letters only; other bytes, including UTF-8 sequences, pass through unchanged.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A size cut to a whole number.
std::string whole(double x) {
    // The negated test also catches NaN, which fails both comparisons. Values beyond about ±9e18
    // would overflow the int64 cast, so they print as "0". Fractions are truncated toward zero, so
    // 299.7 prints 299.
    if (!(x > -9.0e18 && x < 9.0e18)) return "0";
    return Fmt::i(static_cast<std::int64_t>(x));
}

}  // namespace

std::vector<std::size_t> menuWindows(const std::vector<WindowInfo>& windows) {
    std::vector<std::size_t> out;
    // Returns indices into windows, so callers can map them back to a widget list built in the
    // same order.
    for (std::size_t i = 0; i < windows.size(); ++i)
        if (windows[i].visible && lower(windows[i].className).find("menu") != std::string::npos) out.push_back(i);
    return out;
}

std::string menuWindowsLine(const std::vector<WindowInfo>& windows, const std::vector<std::size_t>& which) {
    std::vector<std::string> entries;
    for (std::size_t i : which) {
        const auto& w = windows[i];
        // Each entry is quoted as class name and size, e.g. "QMenu 220x310".
        entries.push_back("\"" + w.className + " " + whole(w.width) + "x" + whole(w.height) + "\"");
    }
    return "menu windows: [" + text::join(entries, ", ") + "]";
}

std::optional<std::size_t> tallest(const std::vector<WindowInfo>& windows, const std::vector<std::size_t>& which) {
    std::optional<std::size_t> best;
    for (std::size_t i : which)
        if (!best || windows[i].height > windows[*best].height) best = i;
    return best;
}

std::string snapshotLine(const std::string& className, const std::string& windowAppearance,
                         const std::string& appAppearance) {
    return "snapshot of " + className + " appearance=" + windowAppearance + " app=" + appAppearance;
}

std::string windowNotFoundLine(const std::string& title, const std::vector<WindowInfo>& windows) {
    std::vector<std::string> entries;
    for (const auto& w : windows) entries.push_back(w.className + "[" + w.title + "]");
    return "window '" + title + "' not found among: " + text::join(entries, ", ");
}

std::string planPicture(const std::string& folder, std::int64_t screen, bool tapped) {
    std::string n = Fmt::i(screen);
    // Non-negative single-digit screens are zero-padded: screen 3 gives "plan-03-a.png", or
    // "plan-03-b-tapped.png" when tapped, while 12 stays "plan-12".
    if (screen >= 0 && n.size() < 2) n = "0" + n;
    return folder + "/plan-" + n + (tapped ? "-b-tapped.png" : "-a.png");
}

std::string pagePicture(const std::string& folder, std::int64_t page, const std::string& frame) {
    return folder + "/page-" + Fmt::i(page) + "-" + frame + ".png";
}

const std::vector<Frame>& welcomeFrames() {
    // The function-local static is built once, so the returned reference stays valid for the
    // scheduled callbacks that index it. One page takes 1.2 + 4 × 0.8 = 4.4 s.
    static const std::vector<Frame> frames = {{"a", 1.2}, {"b", 0.8}, {"c", 0.8}, {"d", 0.8}, {"e", 0.8}};
    return frames;
}

std::optional<std::size_t> pick(const std::vector<PickInfo>& options, const std::string& planPick) {
    if (options.empty()) return std::nullopt;
    // With "first", a non-empty list returns index 0 without looking at any values.
    if (planPick == "first") return 0;
    std::size_t best = 0;
    // Pairs compare lexicographically: rec (missing counts as 0) first, then changes, with true
    // above false. For example, {3, false}, {none, true}, {3, true} picks index 2: 3 beats 0, and
    // true breaks the tie at 3.
    auto key = [](const PickInfo& p) { return std::make_pair(p.rec.value_or(0), p.changes); };
    for (std::size_t i = 1; i < options.size(); ++i)
        if (key(options[i]) > key(options[best])) best = i;
    return best;
}

// ---------------------------------------------------------------------------------------------

namespace {

// State of one plan tour. It must be created through make_shared, because each step calls
// shared_from_this to keep itself alive in the next scheduled callback.
struct PlanTour : std::enable_shared_from_this<PlanTour> {
    std::shared_ptr<PlanTourTarget> target;
    std::string folder;
    std::string planPick;
    ports::Scheduler* scheduler;
    ports::Diagnostics* diag;
    // Counts polls of the target's phase; 120 polls of 0.25 s bound the wait to 30 s.
    int sleeps = 0;

    void wait() {
        // Ready moves on to screen 1 after 0.8 s. A failed phase keeps polling like any other
        // phase that is not ready until the limit, and only then reports its message.
        if (target->phase() == PlanTourTarget::Phase::ready) {
            auto self = shared_from_this();
            scheduler->after(0.8, [self] { self->screen(1); });
            return;
        }
        if (sleeps >= 120) {
            diag->line("plan tour: " + (target->phase() == PlanTourTarget::Phase::failed
                                            ? target->failedMessage()
                                            : std::string("plan never became ready")));
            return;
        }
        ++sleeps;
        auto self = shared_from_this();
        scheduler->after(0.25, [self] { self->wait(); });
    }

    void screen(std::int64_t n) {
        target->photograph(planPicture(folder, n, false));
        const auto options = target->currentOptions();
        // No options means the summary. It is photographed once as its own "-a" picture, and the
        // count logged is the summary's own number, so "5 screens" follows four questions.
        if (!options) {
            diag->line("plan tour: " + Fmt::i(n) + " screens");
            return;
        }
        // A question without options has nothing to pick: it is passed over instead.
        const auto chosen = pick(*options, planPick);
        if (chosen) {
            target->select((*options)[*chosen].id);
            target->refresh();
        }
        auto self = shared_from_this();
        // Whether an option was chosen is captured now, because tapped picks next or skip from it
        // rather than asking the target again.
        scheduler->after(0.6, [self, n, picked = chosen.has_value()] { self->tapped(n, picked); });
    }

    void tapped(std::int64_t n, bool picked) {
        target->photograph(planPicture(folder, n, true));
        if (picked) target->next();
        else target->skip();
        target->refresh();
        // The tour stops after the 12th question's tapped picture even if more questions remain,
        // so in that case the summary is not photographed.
        if (n == 12) {
            diag->line("plan tour: 12 screens");
            return;
        }
        auto self = shared_from_this();
        scheduler->after(0.8, [self, n] { self->screen(n + 1); });
    }
};

struct WelcomeTour : std::enable_shared_from_this<WelcomeTour> {
    std::shared_ptr<WelcomeTourTarget> target;
    std::string folder;
    ports::Scheduler* scheduler;

    // After the frame's wait, photographs page + 1 (picture names count pages from 1). It then
    // chains to the next frame, or after frame e shows the next page. After index 3, the fourth
    // page, the chain ends and the last self reference is dropped.
    void frame(std::int64_t page, std::size_t f) {
        const auto& frames = welcomeFrames();
        auto self = shared_from_this();
        scheduler->after(frames[f].wait, [self, page, f] {
            const auto& frames = welcomeFrames();
            self->target->photograph(pagePicture(self->folder, page + 1, frames[f].name));
            if (f + 1 < frames.size()) {
                self->frame(page, f + 1);
            } else if (page < 3) {
                self->target->showPage(page + 1);
                self->frame(page + 1, 0);
            }
        });
    }
};

}  // namespace

void runPlanTour(std::shared_ptr<PlanTourTarget> target, std::string folder, std::string planPick,
                 ports::Scheduler& scheduler, ports::Diagnostics& diag) {
    if (!target) return;
    // The pointer made here is released when this function returns; afterwards only the copies
    // captured by scheduled callbacks keep the tour alive.
    auto tour = std::make_shared<PlanTour>();
    tour->target = std::move(target);
    tour->folder = std::move(folder);
    tour->planPick = std::move(planPick);
    tour->scheduler = &scheduler;
    tour->diag = &diag;
    tour->wait();
}

void runWelcomeTour(std::shared_ptr<WelcomeTourTarget> target, std::string folder, ports::Scheduler& scheduler) {
    if (!target) return;
    auto tour = std::make_shared<WelcomeTour>();
    tour->target = std::move(target);
    tour->folder = std::move(folder);
    tour->scheduler = &scheduler;
    // The first page is shown before the first frame's 1.2 s wait, so "page-1-a.png" is taken 1.2
    // s into the tour.
    tour->target->showPage(0);
    tour->frame(0, 0);
}

}  // namespace hvl::automation
