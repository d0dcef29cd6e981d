#pragma once
// The share card: a 1200 x 630 SVG picture of the verdict (verdict-card.svg).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/readings/Machine.hpp"
#include "core/report/Catalog.hpp"
#include "core/spec/Verdict.hpp"

namespace hvl::Card {

// The card's texts, unescaped.
struct Text {
    std::string brand;       // "Harrowvellin"
    std::string machine;     // Matcher::machineLabel of the machine
    std::string answer;      // the short answer with no-break spaces before "GB"
    std::string measured;    // "Measured over 14 days"
    std::string confidence;  // "Confidence: Medium"
    std::string site;        // Render::site()
    std::optional<std::string> sample;  // "SAMPLE" for a report from sample readings
    std::vector<std::pair<std::string, std::string>> tiles;  // (value as shown, plain label), <= 3

    bool operator==(const Text&) const = default;
};

// The texts of the card for a verdict.
Text text(const Verdict& v, const Machine& m, const Catalog& catalog, bool sample);

// The text split into words at white space (every Unicode White_Space character, the no-break
// space included) and filled greedily into lines of at most `width` user-perceived characters,
// words joined by one ordinary space. A longer word stands alone; no words give no lines.
std::vector<std::string> wrap(std::string_view text, std::int64_t width);

// The complete SVG document; no XML declaration, no final newline.
std::string svg(const Text& t);

}  // namespace hvl::Card
