#pragma once
// Fakes of the app model's ports (core/app/Ports.hpp) for tests. Header only, so every test
// program can use them. Everything runs on the calling thread: the executor keeps its jobs until
// the test completes them, in any order; the scheduler fires on a virtual clock.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/app/Ports.hpp"

namespace hvltest {

// A clock that moves only when told.
class FakeClock : public hvl::ports::Clock {
public:
    explicit FakeClock(double start = 1'800'000'000.0) : t(start) {}
    double now() const override { return t; }
    double t;
};

// Settings in memory. Values keep their kind: a getter of another kind gives none.
class FakeSettings : public hvl::ports::Settings {
public:
    struct Time {
        double seconds;
        bool operator==(const Time&) const = default;
    };
    using Value = std::variant<bool, std::int64_t, std::string, Time>;

    std::optional<bool> getBool(const std::string& key) const override { return get<bool>(key); }
    std::optional<std::int64_t> getInt(const std::string& key) const override { return get<std::int64_t>(key); }
    std::optional<std::string> getBytes(const std::string& key) const override { return get<std::string>(key); }
    std::optional<double> getTime(const std::string& key) const override {
        auto t = get<Time>(key);
        if (!t) return std::nullopt;
        return t->seconds;
    }
    void setBool(const std::string& key, bool v) override { set(key, v); }
    void setInt(const std::string& key, std::int64_t v) override { set(key, v); }
    void setBytes(const std::string& key, const std::string& v) override { set(key, v); }
    void setTime(const std::string& key, double v) override { set(key, Time{v}); }
    void remove(const std::string& key) override {
        values.erase(key);
        writes.push_back(key + "=(removed)");
    }

    bool has(const std::string& key) const { return values.count(key) > 0; }

    std::map<std::string, Value> values;
    std::vector<std::string> writes;  // keys in the order written

private:
    template <class T>
    std::optional<T> get(const std::string& key) const {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        if (auto p = std::get_if<T>(&it->second)) return *p;
        return std::nullopt;
    }
    void set(const std::string& key, Value v) {
        values[key] = std::move(v);
        writes.push_back(key);
    }
};

// Keeps every job until the test completes it. complete(i) runs job i's work and then its done
// part, so results can be delivered in any order; runAll() completes them first in, first out.
class FakeExecutor : public hvl::ports::Executor {
public:
    struct Job {
        std::function<void()> work;
        std::function<void()> done;
    };
    void run(std::function<void()> work, std::function<void()> done) override {
        jobs.push_back({std::move(work), std::move(done)});
        ++started;
    }
    std::size_t pending() const { return jobs.size(); }
    // Completes the job at `index` among the pending ones (0 = oldest).
    void complete(std::size_t index) {
        if (index >= jobs.size()) throw std::out_of_range("no such job");
        Job job = std::move(jobs[index]);
        jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(index));
        job.work();
        job.done();
    }
    void completeNewest() { complete(jobs.size() - 1); }
    // Completes pending jobs, also those started meanwhile, oldest first.
    void runAll() {
        while (!jobs.empty()) complete(0);
    }
    std::vector<Job> jobs;
    int started = 0;
};

// An executor that completes every job at once, inside run().
class InlineExecutor : public hvl::ports::Executor {
public:
    void run(std::function<void()> work, std::function<void()> done) override {
        work();
        done();
    }
};

// Timers on a virtual clock. advance() moves the clock and fires what falls due, in time order
// (ties in the order scheduled). A delay at or below 0 fires at the next advance, even by 0.
class FakeScheduler : public hvl::ports::Scheduler {
public:
    explicit FakeScheduler(FakeClock& clock) : clock_(clock) {}

    void after(double seconds, std::function<void()> fn) override {
        afterDelays.push_back(seconds);
        timers_.push_back({clock_.t + std::max(0.0, seconds), 0, seq_++, std::move(fn)});
    }
    void every(double seconds, std::function<void()> fn) override {
        everyIntervals.push_back(seconds);
        timers_.push_back({clock_.t + seconds, seconds, seq_++, std::move(fn)});
    }
    // Moves the virtual clock by `seconds`, firing every timer due on the way.
    void advance(double seconds) {
        const double end = clock_.t + seconds;
        for (;;) {
            auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
                return a.at < b.at || (a.at == b.at && a.seq < b.seq);
            });
            if (next == timers_.end() || next->at > end) break;
            Timer t = std::move(*next);
            timers_.erase(next);
            clock_.t = std::max(clock_.t, t.at);
            if (t.interval > 0) timers_.push_back({t.at + t.interval, t.interval, seq_++, t.fn});
            t.fn();
        }
        clock_.t = end;
    }
    std::size_t pendingOneShots() const {
        return static_cast<std::size_t>(std::count_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.interval <= 0; }));
    }

    std::vector<double> afterDelays;     // every delay given to after(), in order
    std::vector<double> everyIntervals;  // every interval given to every()

private:
    struct Timer {
        double at;
        double interval;  // 0 for one-shot
        std::uint64_t seq;
        std::function<void()> fn;
    };
    FakeClock& clock_;
    std::vector<Timer> timers_;
    std::uint64_t seq_ = 0;
};

class FakeNotifier : public hvl::ports::Notifier {
public:
    void requestAuthorization(std::function<void(bool)> answer) override {
        ++authorizationRequests;
        answer(grant);
    }
    void add(const hvl::ports::Notification& n) override { posted.push_back(n); }
    bool grant = true;
    int authorizationRequests = 0;
    std::vector<hvl::ports::Notification> posted;
};

class FakeStatusSink : public hvl::ports::StatusSink {
public:
    void label(const std::string& l, const std::string& h) override { labels.push_back({l, h}); }
    std::vector<std::pair<std::string, std::string>> labels;
};

// Records every call as a line ("open <target>", "activate", "terminate", ...).
class FakeShell : public hvl::ports::Shell {
public:
    void activate() override { calls.push_back("activate"); }
    void open(const std::string& target) override { calls.push_back("open " + target); }
    void closeWindowsTitled(const std::string& title) override { calls.push_back("close " + title); }
    void terminate() override {
        calls.push_back("terminate");
        ++terminations;
    }
    void moveToTrash(const std::filesystem::path& p, std::function<void(bool)> done) override {
        calls.push_back("trash " + p.string());
        done(trashSucceeds);
    }
    bool launchNewInstance(const std::filesystem::path& bundle, const std::vector<std::string>& args) override {
        calls.push_back("launch " + bundle.string());
        launches.push_back({bundle, args});
        return launchSucceeds;
    }
    std::vector<int> runningCopies(const std::filesystem::path& executable) override {
        calls.push_back("copies " + executable.string());
        auto it = copies.find(executable.string());
        return it == copies.end() ? std::vector<int>{} : it->second;
    }
    void terminateProcess(int pid) override { calls.push_back("kill " + std::to_string(pid)); }

    bool has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }

    std::vector<std::string> calls;
    std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> launches;
    std::map<std::string, std::vector<int>> copies;  // executable -> pids
    bool launchSucceeds = true;
    bool trashSucceeds = true;
    int terminations = 0;
};

// Answers modal alerts from a script (default: the first button); writes a small file as the
// picture unless told to fail.
class FakeAlertPresenter : public hvl::ports::AlertPresenter {
public:
    int runModal(const hvl::ports::Alert& a) override {
        shown.push_back(a);
        if (answers.empty()) return hvl::ports::firstButton;
        int r = answers.front();
        answers.erase(answers.begin());
        return r;
    }
    bool savePicture(const hvl::ports::Alert& a, const std::filesystem::path& png) override {
        pictured.push_back(a);
        if (!picturesSucceed) return false;
        std::ofstream out(png, std::ios::binary);
        out << "PNG " << a.message;
        return static_cast<bool>(out);
    }
    std::vector<int> answers;
    std::vector<hvl::ports::Alert> shown;
    std::vector<hvl::ports::Alert> pictured;
    bool picturesSucceed = true;
};

class FakeLocale : public hvl::ports::LocaleInfo {
public:
    std::optional<std::string> region() const override { return regionCode; }
    std::optional<std::string> language() const override { return languageCode; }
    std::optional<std::string> regionCode;
    std::optional<std::string> languageCode;
};

class FakeDiagnostics : public hvl::ports::Diagnostics {
public:
    void line(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;  // without the "hvl: " prefix
};

// Installation with a fixed place; installs are recorded and can fail or fall back to a copy.
class FakeInstaller : public hvl::ports::Installer {
public:
    hvl::ports::AppPlace classify(const std::filesystem::path&, const std::filesystem::path&) override { return place; }
    std::filesystem::path destination(const std::string& appName) override { return destinationFolder / appName; }
    bool install(const std::filesystem::path& from, const std::filesystem::path& to, bool move) override {
        installs.push_back({from, to, move});
        if (failure) throw std::runtime_error(*failure);
        return move && !copyInstead;
    }
    struct Install {
        std::filesystem::path from, to;
        bool move;
    };
    hvl::ports::AppPlace place = hvl::ports::AppPlace::applications;
    std::filesystem::path destinationFolder = "/Applications";
    std::optional<std::string> failure;  // install throws with this text
    bool copyInstead = false;            // a move falls back to a copy
    std::vector<Install> installs;
};

// A login item with a settable status; reconcile follows the login item's rule over it.
class FakeLoginItem : public hvl::ports::LoginItemSwitch {
public:
    using Status = hvl::ports::LoginItemStatus;
    using Outcome = hvl::ports::LoginOutcome;
    Status status() override { return current; }
    Outcome reconcile(bool wanted, hvl::ports::AppPlace place) override {
        reconciles.push_back(wanted);
        if (wanted && hvl::ports::needsMove(place)) return {Outcome::Kind::skipped, "not registered from a disk image or Downloads"};
        if (wanted) {
            if (current == Status::enabled) return {Outcome::Kind::unchanged, ""};
            if (current == Status::requiresApproval) return {Outcome::Kind::needsApproval, ""};
            if (failure) return {Outcome::Kind::failed, *failure};
            current = approvalAfterRegister ? Status::requiresApproval : Status::enabled;
            return {current == Status::requiresApproval ? Outcome::Kind::needsApproval : Outcome::Kind::registered, ""};
        }
        if (current == Status::notRegistered || current == Status::notFound) return {Outcome::Kind::unchanged, ""};
        if (failure) return {Outcome::Kind::failed, *failure};
        current = Status::notRegistered;
        return {Outcome::Kind::unregistered, ""};
    }
    Status current = Status::notRegistered;
    std::optional<std::string> failure;  // register/unregister fail with this text
    bool approvalAfterRegister = false;
    std::vector<bool> reconciles;
};

}  // namespace hvltest
