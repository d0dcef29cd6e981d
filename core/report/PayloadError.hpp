#pragma once
// The error that prevents a share payload: a reason shown to the user unchanged.
#include <stdexcept>
#include <string>

namespace hvl {

class PayloadError : public std::runtime_error {
public:
    explicit PayloadError(const std::string& reason) : std::runtime_error(reason), reason(reason) {}
    std::string reason;
};

}  // namespace hvl
