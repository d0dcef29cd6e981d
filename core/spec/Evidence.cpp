/*
 * A percent value shows as a whole number with no space; any other unit shows as GB with one
 * decimal.
 */
#include "core/spec/Evidence.hpp"

#include "core/spec/Fmt.hpp"

namespace hvl {

std::string Evidence::display() const {
    if (unit == "%") return Fmt::f(value, 0) + "%";
    return Fmt::f(value, 1) + " GB";
}

}  // namespace hvl
