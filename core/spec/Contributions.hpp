#pragma once
// What the busy-day need is made of.
#include <string>
#include <vector>

namespace hvl {

struct Contributions {
    struct Part {
        std::string name;
        double GB = 0;
    };
    struct Plan {
        std::string name;
        double GB = 0;
        std::string basis;  // "measured", "vendor" or "argued"
    };
    std::vector<Part> data;
    std::vector<Plan> plans;
};

}  // namespace hvl
