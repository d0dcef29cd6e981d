#pragma once
// What one pattern detector found in the readings of a run.
#include <cstdint>
#include <optional>
#include <string>

namespace hvl {

struct Detection {
    std::string id;                 // "window", "bursts", "vm_block" or "gpu_heavy"
    bool detected = false;          // the pattern was seen
    bool claimed = false;           // seen and strong enough to be stated as seen
    double confidence = 0;          // from the settings; 0 when they give none
    std::int64_t days = 0;          // days on which the pattern was seen (window: 1 when detected)
    std::int64_t ofDays = 0;        // days the detector looked at
    std::optional<double> gb;       // the pattern's size (vm_block and gpu_heavy only)
    std::string sizeClass;          // gpu_heavy only: the local-model size matched, or ""
    std::string says;               // one plain sentence telling the finding

    bool operator==(const Detection&) const = default;
};

}  // namespace hvl
