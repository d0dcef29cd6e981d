#pragma once
// The ladder of sold sizes in the plan-ahead window: the core's ladder geometry scaled to 420
// points and turned into a display list, plus the what-if note under it.
#include <string>
#include <string_view>

#include "Harrowvellin/views/DisplayList.hpp"
#include "Harrowvellin/views/Palette.hpp"
#include "core/report/LadderData.hpp"
#include "core/report/LadderLayout.hpp"
#include "core/spec/SpecData.hpp"

namespace hvl::Ladder {

// The drawing's width in points.
inline constexpr double kWidth = 420;

// The text with every " GB" made a no-break space followed by "GB".
std::string gbJoined(std::string_view text);

// The canvas for a layout: track, band, ticks, what-if marks (last mark first, so the first ends
// on top; only their labels are backed), installed ring, recommended dot and key line, every
// coordinate, stroke width and font size scaled by kWidth / layout.width.
draw::DisplayList drawing(const LadderLayout& layout, const Palette& palette);

// Everything the view shows for ladder data.
struct View {
    draw::DisplayList canvas;
    std::string accessibilityLabel;  // the layout's description
    std::string note;                // with " GB" joined; empty: no note
};
View view(const LadderData& data, const SpecData& spec, const Palette& palette);

}  // namespace hvl::Ladder
