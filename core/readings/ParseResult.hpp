#pragma once
// The result of reading one readings folder.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/readings/Capture.hpp"
#include "core/readings/Machine.hpp"

namespace hvl {

struct DroppedFile {
    std::string name;
    std::string reason;
};

struct ParseResult {
    std::vector<Capture> captures;
    std::optional<Machine> machine;
    std::int64_t filesSeen = 0;
    std::map<std::string, std::int64_t> dropped;
    std::vector<DroppedFile> droppedFiles;

    // Counts one dropped file under its reason.
    void drop(const std::string& name, const std::string& reason) {
        ++dropped[reason];
        droppedFiles.push_back({name, reason});
    }
    std::int64_t droppedTotal() const {
        std::int64_t total = 0;
        for (const auto& [reason, n] : dropped) total += n;
        return total;
    }
    double droppedShare() const {
        return filesSeen > 0 ? double(droppedTotal()) / double(filesSeen) : 0.0;
    }
};

}  // namespace hvl
