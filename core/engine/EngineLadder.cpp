// The steps above the installed size, shown when memory was pinned at its limit.
#include <charconv>

#include "core/engine/Engine.hpp"
#include "core/spec/Fmt.hpp"
#include "core/spec/T.hpp"

namespace hvl::Engine {

namespace {

// Tolerance for comparing a size with a limit: a size must exceed the limit by more than this to
// count as above it, so a size equal to the installed memory within rounding is not a step.
constexpr double kSizeSlack = 0.000000001;
constexpr std::size_t kMaxSteps = 3;


// Returns a pointer into sizes to the first entry in list order that is above x, or null when none
// is.
const std::int64_t* firstAbove(const std::vector<std::int64_t>& sizes, double x) {
    for (const std::int64_t& s : sizes)
        if (static_cast<double>(s) > x + kSizeSlack) return &s;
    return nullptr;
}

}  // namespace

// Each step is the first size above the previous step, up to three. Example: installed 16 and
// sizes {8, 16, 24, 32, 48, 64} give 24, 32 and 48.
std::vector<LadderStep> makeLadder(double installed, double demand, const std::vector<std::int64_t>& sizes) {
    std::vector<LadderStep> steps;
    const std::int64_t* next = firstAbove(sizes, installed);
    const std::string free = Fmt::f(T::headroomFraction * 100, 0) + "%";
    while (next && steps.size() < kMaxSteps) {
        const std::int64_t c = *next;
        const double size = static_cast<double>(c);
        const double usable = (1.0 - T::headroomFraction) * size;
        const double gain = size - installed;
        const double headroom = size - demand;
        const std::string head = Fmt::i(c) + " GB adds " + Fmt::f(gain, 0) +
                                 " GB. Your measured lower bound on demand is " + Fmt::f(demand, 1) + " GB";
        std::string buys;
        if (demand <= usable)
            buys = head + ", so this step keeps at least " + free +
                   " free at that level. The true demand may be higher; the readings cannot show it.";
        else if (demand <= size)
            buys = head + ": it fits, but leaves only " + Fmt::f(size - demand, 1) + " GB free, less than the " +
                   free + " we aim for, and the true demand may be higher.";
        else
            buys = head + ", which does not fit in " + Fmt::i(c) + " GB: this step alone is not enough.";
        // headroom goes negative when demand exceeds the size.
        steps.push_back(LadderStep{c, gain, headroom, demand <= usable, buys});
        next = firstAbove(sizes, size);
    }
    return steps;
}

}  // namespace hvl::Engine
