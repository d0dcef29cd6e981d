#pragma once
// A bank question as the plan-ahead window shows it: one OptionView per answer, each telling what
// choosing it would do to the recommendation.
#include <string>
#include <vector>

#include "core/plan/Sig.hpp"

namespace hvl {

struct OptionView {
    std::string id;           // the option id ("" when missing)
    std::string label;        // the option's label ("" when missing)
    std::string consequence;  // what choosing it does to the recommendation (Questions::consequence)
    bool changes = false;     // its signature differs from the base signature
    Sig sig;                  // the signature of the verdict with this option chosen
    bool operator==(const OptionView&) const = default;
};

struct QuestionView {
    std::string id;
    std::string kind;                 // "plan", "confirm" or another; "" when missing
    std::string title;                // with "{days}" filled in
    std::string topic;
    std::vector<OptionView> options;  // in bank order
    double valueEUR = 0;              // expected largest price jump its answer would cause
    bool planAhead = false;           // kind is "plan"
    bool operator==(const QuestionView&) const = default;
};

}  // namespace hvl
