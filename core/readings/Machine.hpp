#pragma once
// The machine that was measured.
#include <cstdint>
#include <optional>
#include <string>

namespace hvl {

struct Machine {
    std::optional<double> ramGB;
    std::string ramSource = "reported";
    std::optional<std::string> modelID;
    std::optional<std::string> chip;
    std::optional<std::int64_t> gpuCores;
};

}  // namespace hvl
