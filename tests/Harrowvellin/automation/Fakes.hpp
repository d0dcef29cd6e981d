// Stand-ins for the automation's ports: a scheduler on a virtual clock and a diagnostics sink.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Harrowvellin/Automation.hpp"

namespace hvltest {

// A scheduler on a virtual clock: runAll() fires due steps in time order, then arming order.
struct VirtualScheduler : hvl::ports::Scheduler {
    double now = 0;
    std::multimap<double, std::function<void()>> queue;
    void after(double seconds, std::function<void()> fn) override { queue.emplace(now + seconds, std::move(fn)); }
    void every(double, std::function<void()>) override {}
    void runAll() {
        while (!queue.empty()) {
            auto it = queue.begin();
            now = it->first;
            auto fn = std::move(it->second);
            queue.erase(it);
            fn();
        }
    }
};

// The diagnostic lines written, in order.
struct Lines : hvl::ports::Diagnostics {
    std::vector<std::string> lines;
    void line(const std::string& text) override { lines.push_back(text); }
};

}  // namespace hvltest
