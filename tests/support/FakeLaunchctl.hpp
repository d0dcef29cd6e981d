#pragma once
// Test helpers for the job manager, header-only so any test folder can use them.
//
// FakeLaunchctl drives tests/fakes/fake-launchctl: it makes a private state folder, exports it
// as FAKE_LAUNCHCTL_DIR (and HVL_LAUNCHCTL, for child processes that build their own
// SystemLaunchControl) while it lives, and reads back the recorded calls:
//
//   hvltest::FakeLaunchctl fake;
//   hvl::SystemLaunchControl lc(fake.program());
//   ... lc.load(plist, label) ...
//   EXPECT_TRUE(fake.isLoaded(label));
//   EXPECT_EQ(fake.calls().back(), (std::vector<std::string>{"bootstrap", hvl::SystemLaunchControl::domain(), plist}));
//
// RecordingLaunchControl is an in-process LaunchControl and LaunchInspecting that keeps loaded
// labels in memory, records every call as one line ("load <label>", "unload <label>",
// "isLoaded <label>", "printed <label>") and can be told to throw from load.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/lifecycle/LaunchControl.hpp"
#include "support/TestSupport.hpp"

namespace hvltest {

class FakeLaunchctl {
public:
    FakeLaunchctl() {
        ::setenv("FAKE_LAUNCHCTL_DIR", dir_.path().c_str(), 1);
        ::setenv("HVL_LAUNCHCTL", program().c_str(), 1);
    }
    ~FakeLaunchctl() {
        ::unsetenv("FAKE_LAUNCHCTL_DIR");
        ::unsetenv("HVL_LAUNCHCTL");
    }
    FakeLaunchctl(const FakeLaunchctl&) = delete;
    FakeLaunchctl& operator=(const FakeLaunchctl&) = delete;

    static std::filesystem::path program() { return sourceDir() / "tests" / "fakes" / "fake-launchctl"; }
    const std::filesystem::path& dir() const { return dir_.path(); }

    // Every call so far, each as its argument list.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> out;
        std::string text = readFile(dir() / "calls");
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t nl = text.find('\n', start);
            if (nl == std::string::npos) nl = text.size();
            std::string line = text.substr(start, nl - start);
            std::vector<std::string> args;
            std::size_t b = 0;
            for (;;) {
                std::size_t t = line.find('\t', b);
                args.push_back(line.substr(b, t == std::string::npos ? std::string::npos : t - b));
                if (t == std::string::npos) break;
                b = t + 1;
            }
            out.push_back(std::move(args));
            start = nl + 1;
        }
        return out;
    }
    // The subcommands called so far, in order ("print", "bootout", "bootstrap", ...).
    std::vector<std::string> verbs() const {
        std::vector<std::string> out;
        for (const auto& c : calls()) out.push_back(c.empty() ? "" : c[0]);
        return out;
    }
    void clearCalls() const { std::filesystem::remove(dir() / "calls"); }

    bool isLoaded(const std::string& label) const { return std::filesystem::exists(dir() / "loaded" / label); }
    // What "print" answers for a loaded job.
    std::string description(const std::string& label) const { return readFile(dir() / "loaded" / label); }
    // Makes a job loaded with exactly this description.
    void setLoaded(const std::string& label, const std::string& description) const {
        writeFile(dir() / "loaded" / label, description);
    }
    // Makes bootstrap fail with this status and message (on standard error).
    void failBootstrap(int status, const std::string& message) const {
        writeFile(dir() / "fail-bootstrap", std::to_string(status) + "\n" + message);
    }
    void printStderr(const std::string& text) const { writeFile(dir() / "print-stderr", text); }

private:
    TempDir dir_;
};

class RecordingLaunchControl : public hvl::InspectingLaunchControl {
public:
    explicit RecordingLaunchControl(bool writes = true) : writes_(writes) {}

    bool isLoaded(const std::string& label) override {
        log.push_back("isLoaded " + label);
        return loaded.count(label) > 0;
    }
    void load(const std::filesystem::path& plist, const std::string& label) override {
        log.push_back("load " + label);
        loadedFrom[label] = plist;
        if (loadError) throw hvl::LifecycleError(*loadError);
        loaded.insert(label);
    }
    void unload(const std::filesystem::path&, const std::string& label) override {
        log.push_back("unload " + label);
        loaded.erase(label);
    }
    bool writesPlist() const override { return writes_; }
    std::optional<std::string> printed(const std::string& label) override {
        log.push_back("printed " + label);
        auto it = descriptions.find(label);
        if (it != descriptions.end()) return it->second;
        if (loaded.count(label)) return std::string("gui/0/" + label + " = {\n}\n");
        return std::nullopt;
    }

    std::vector<std::string> log;
    std::set<std::string> loaded;
    std::map<std::string, std::filesystem::path> loadedFrom;
    std::map<std::string, std::string> descriptions;  // what printed answers, when set
    std::optional<std::string> loadError;              // load throws LifecycleError(this) when set

private:
    bool writes_;
};

}  // namespace hvltest
