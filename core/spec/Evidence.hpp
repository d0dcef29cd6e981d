#pragma once
// One figure shown as evidence for the outcome.
#include <cstdint>
#include <optional>
#include <string>

namespace hvl {

struct Evidence {
    std::string key;
    std::string label;
    double value = 0;
    std::string unit;
    std::optional<double> threshold;
    std::optional<std::string> thresholdName;
    std::optional<std::int64_t> n;

    // The value as shown beside the label: "12%" for the unit "%", otherwise "6.4 GB".
    std::string display() const;
};

}  // namespace hvl
