/*
 * Holds one what-if size as plain data: text ids, three whole-number figures, a delta, an optional
 * floor and a flag.
 */
#pragma once
// One what-if size.
#include <cstdint>
#include <optional>
#include <string>

namespace hvl {

struct Scenario {
    std::string id;
    std::string label;
    std::int64_t gb = 0;
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    double deltaGB = 0;
    std::optional<double> gpuFloorGB;
    bool chosen = false;
};

}  // namespace hvl
