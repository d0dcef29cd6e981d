#pragma once
// The short form of a verdict that the planner compares: the recommended size and the range
// around it, each an optional whole number of GB. Equal when every component is equal (two absent
// components are equal; absent never equals present).
#include <cstdint>
#include <optional>

namespace hvl {

struct Sig {
    std::optional<std::int64_t> rec;
    std::optional<std::int64_t> lo;
    std::optional<std::int64_t> hi;
    bool operator==(const Sig&) const = default;
};

}  // namespace hvl
