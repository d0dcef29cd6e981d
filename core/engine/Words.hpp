#pragma once
// The verdict's two sentences: a one-line headline and a summary paragraph, in English, built from
// fixed phrases. Numbers are written at fixed decimals; the caller puts the no-break space before "GB".
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/spec/Outcome.hpp"

namespace hvl {
struct Compute;
}
namespace hvl::Engine {
struct Rich;
}

namespace hvl::Words {

struct Sentences {
    std::string headline;
    std::string summary;
};

using Range = std::pair<std::int64_t, std::int64_t>;

// "About <lo> GB" when both ends are equal, else "Between <lo> and <hi> GB".
std::string rangePhrase(const Range& range);

// What called for more memory. Mind the argument order: red, nongreen, swap.
std::string triggerPhrase(double redShare, double nongreenShare, double swapP95);

// What kept memory from being clean. Mind the argument order: red, swap, nongreen, swapMeasured.
std::string memoryNote(double redShare, double swapP95, double nongreenShare, bool swapMeasured);

// The simple path's sentences.
Sentences words(Outcome outcome, double installed, std::optional<std::int64_t> rec, bool ramChange,
                double demand, const Compute& compute, double redShare, double nongreenShare, double swapP95,
                bool topTier, bool memoryClean, double usedP95, bool swapMeasured, double swapP50,
                const std::optional<Range>& rangeGB);

// The detailed path's sentences.
Sentences wordsRich(Outcome outcome, double installed, std::optional<std::int64_t> rec, bool ramChange,
                    const std::optional<Range>& range, const Engine::Rich& rich, const Compute& compute,
                    double redShare, double nongreenShare, double swapP95, bool memoryClean, bool topTier);

}  // namespace hvl::Words
