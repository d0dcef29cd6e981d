#pragma once
// The one error of the verdict engine: it cannot judge, for the given reason.
#include <stdexcept>
#include <string>

namespace hvl {

class InsufficientData : public std::runtime_error {
public:
    explicit InsufficientData(const std::string& reason) : std::runtime_error(reason), reason(reason) {}
    std::string reason;
};

}  // namespace hvl
