#pragma once
// One named extra load the user expects to run.
#include <optional>
#include <string>

namespace hvl {

struct Peak {
    std::string key;
    std::string label;
    double gb = 0;
    std::optional<double> gpuGB;
    std::string kind;
    std::string note;
    std::string cls;
    std::string size;
    std::optional<double> floorGB;
};

}  // namespace hvl
