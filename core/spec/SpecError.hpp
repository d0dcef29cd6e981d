#pragma once
// The one error of loading the spec folder: a complete phrase naming the file and what went wrong.
#include <stdexcept>
#include <string>

namespace hvl {

class SpecError : public std::runtime_error {
public:
    explicit SpecError(const std::string& reason) : std::runtime_error(reason) {}
    // The reason text, unchanged (the same as what()).
    std::string reason() const { return what(); }
};

}  // namespace hvl
