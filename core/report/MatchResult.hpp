#pragma once
// The configurations matched to a verdict, best first, with the notes shown under them.
#include <string>
#include <vector>

#include "core/report/Recommendation.hpp"

namespace hvl {

struct MatchResult {
    std::vector<Recommendation> recommendations;  // at most 3, best first
    std::vector<std::string> notes;               // shown under the recommendations, in order
    std::string catalogChecked;                   // the catalogue's "checked" text
};

}  // namespace hvl
