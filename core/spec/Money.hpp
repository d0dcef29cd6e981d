#pragma once
// Price amounts with thousands grouping ("," every three digits, "." before the cents).
// No currency sign; the locale plays no part.
#include <cstdint>
#include <string>

namespace hvl::Money {

// n with its digits grouped by three: 1234567 -> "1,234,567", -1234 -> "-1,234".
std::string group(std::int64_t n);

// The amount rounded to cents (ties to even), grouped, with the cents only when there are any:
// 1299.0 -> "1,299", 1299.5 -> "1,299.50", -0.5 -> "-0.50", -0.004 -> "0".
// A non-finite amount gives "nan", "inf" or "-inf".
std::string split(double amount);

}  // namespace hvl::Money
