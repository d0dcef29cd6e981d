#include "core/spec/Money.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

#include "core/spec/Fmt.hpp"

namespace hvl::Money {

namespace {

// Groups a run of decimal digits by three from the right.
std::string groupDigits(std::string_view digits, bool negative) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (negative) out.push_back('-');
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

// Groups the integer part of a fixed-point text ("-1299" -> "-1,299").
std::string groupText(std::string_view t) {
    const bool negative = !t.empty() && t.front() == '-';
    if (negative) t.remove_prefix(1);
    return groupDigits(t, negative);
}

}  // namespace

std::string group(std::int64_t n) {
    // The magnitude as unsigned, so the most negative value has one too.
    const std::uint64_t mag = n < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, mag);
    return groupDigits(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)), n < 0);
}

std::string split(double amount) {
    if (!std::isfinite(amount)) return Fmt::f(amount, 2);
    const std::string cents = Fmt::f(amount, 2);
    double a = 0;
    std::from_chars(cents.data(), cents.data() + cents.size(), a);
    if (a == std::trunc(a)) {
        if (a == 0) return "0";
        return groupText(Fmt::f(a, 0));
    }
    const std::string t = Fmt::f(a, 2);
    const std::size_t dot = t.find('.');
    return groupText(std::string_view(t).substr(0, dot)) + t.substr(dot);
}

}  // namespace hvl::Money
