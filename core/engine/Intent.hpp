#pragma once
// The user's plan-ahead answers as the engine reads them.
#include <cstdint>
#include <string>
#include <vector>

#include "core/engine/Peak.hpp"

namespace hvl {

// An answer that was not used, and why.
struct IgnoredNote {
    std::string field;
    std::string why;
    friend bool operator==(const IgnoredNote&, const IgnoredNote&) = default;
};

struct Intent {
    std::int64_t years = 5;
    std::string typical = "typical";
    std::vector<Peak> peaks;
    std::vector<IgnoredNote> ignored;
};

}  // namespace hvl
