#pragma once
// The ground every plan-ahead question is weighed against, for one plan-ahead window: the run's
// readings, the machine, the user's standing intent (without question answers), the detector
// results and where the questions are shown. It also remembers the verdict of every answer set it
// was asked about (see Questions::verdictFor).
//
// Shared by reference (std::shared_ptr) between the configurator, the planner and the view
// builders; one thread at a time. Everything but the cache is fixed at creation, and the cache only
// grows, so a verdict reference taken from it stays valid as long as the context lives.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/engine/Intent.hpp"
#include "core/plan/Detection.hpp"
#include "core/readings/Capture.hpp"
#include "core/readings/Machine.hpp"
#include "core/spec/Verdict.hpp"

namespace hvl {

class QContext {
public:
    QContext(std::vector<Capture> captures, Machine machine, Intent intent, std::vector<Detection> detections,
             std::string surface);

    const std::vector<Capture> captures;
    const Machine machine;
    const Intent intent;
    const std::vector<Detection> detections;
    const std::string surface;  // the app passes "app"
    // Answer key (Questions::answerKey) -> verdict. Starts empty; one entry per answer set evaluated.
    std::map<std::string, Verdict> cache;

    // How the cache served Questions::verdictFor: answered from the cache, and engine runs.
    struct CacheStats {
        std::int64_t hits = 0;
        std::int64_t evaluations = 0;
        bool operator==(const CacheStats&) const = default;
    };
    CacheStats cacheStats;

    // The first detection with that id, or nullptr.
    const Detection* detection(const std::string& id) const;
};

}  // namespace hvl
