#pragma once
// One row of the plan-ahead summary: a question and what the user chose for it.
#include <string>

namespace hvl {

struct SummaryRow {
    std::string id;       // the question id
    std::string topic;    // the question's topic
    std::string answer;   // the chosen option's label, or the skipped text
    bool skipped = false; // the question was passed
    bool operator==(const SummaryRow&) const = default;
};

}  // namespace hvl
