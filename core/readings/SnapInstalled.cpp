#include <charconv>
#include <cmath>

#include "core/engine/Engine.hpp"
#include "core/spec/Fmt.hpp"

namespace hvl::Engine {

double snapInstalled(double x, const std::vector<std::int64_t>& sizes) {
    for (const std::int64_t s : sizes) {
        // Only a size above 0 can be near x: a negative one would make the ratio negative and
        // match every amount.
        if (s <= 0) continue;
        const double size = static_cast<double>(s);
        if (std::fabs(x - size) / size <= 0.08) return size;
    }
    const std::string text = Fmt::f(x, 1);
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return x;
    return v;
}

}  // namespace hvl::Engine
