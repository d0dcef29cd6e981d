#pragma once
// Geometry of the ladder of sold sizes on a 360-unit-wide canvas, y growing downwards. The app
// draws it natively and Charts::ladderChart draws it as SVG, so both drawings agree.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hvl {

struct LadderLayout {
    // One size on the track.
    struct Tick {
        std::int64_t size = 0;
        double x = 0;
        // The size's digits; for the largest size the digits followed by " GB".
        std::string label;
        bool operator==(const Tick&) const = default;
    };

    // One labelled what-if mark.
    struct Mark {
        // The what-if size on the track.
        double x = 0;
        // Where the label text is anchored, and the y of its text line.
        double labelX = 0;
        double labelY = 0;
        std::string text;
        // True: the label lies left of the mark, anchored at its end; false: right, at its start.
        bool end = false;
        bool operator==(const Mark&) const = default;
    };

    // The recommended band behind the track.
    struct Band {
        double x0 = 0;
        double width = 0;
        bool operator==(const Band&) const = default;
    };

    std::int64_t width = 360;
    std::int64_t height = 0;
    // y of the horizontal track carrying the sizes.
    std::int64_t trackY = 0;
    // x of the smallest and of the largest size.
    double left = 24;
    double right = 316;
    // One per size on the track, ascending.
    std::vector<Tick> ticks;
    std::optional<Band> band;
    // In stacking order: the first is nearest the track.
    std::vector<Mark> marks;
    // x of the installed size.
    double haveX = 0;
    // x of the recommended size; absent without a recommendation or when it is not on the track.
    std::optional<double> baseX;
    // y of the legend row's text line.
    std::int64_t keyY = 0;
    // Legend text of the recommendation; absent without one.
    std::optional<std::string> baseText;
    // x of the installed-size glyph in the legend row.
    double haveGlyphX = 0;
    // Legend text of the installed size.
    std::string haveText;
    // Sentence naming the what-ifs the recommendation already covers; empty when none.
    std::string also;
    // The whole ladder in sentences.
    std::string description;

    bool operator==(const LadderLayout&) const = default;
};

}  // namespace hvl
