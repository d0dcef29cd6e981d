// The three day charts.
#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

#include "DrawTestSupport.hpp"
#include "core/report/Charts.hpp"

using hvl::DayRow;
namespace Charts = hvl::Charts;

namespace {

// Fields in order: day number, a fixed 48, red share, not-green share, optional swap p95, used
// p95.
DayRow row(std::int64_t day, double red, double nongreen, std::optional<double> swap, double used) {
    return DayRow{day, 48, red, nongreen, swap, used};
}

// n equal days numbered from 1: no red, 0.1 not green, 1 GB swap, 10 GB used.
std::vector<DayRow> days(std::size_t n) {
    std::vector<DayRow> rows;
    for (std::size_t i = 0; i < n; ++i)
        rows.push_back(row(static_cast<std::int64_t>(i + 1), 0.0, 0.1, 1.0, 10.0));
    return rows;
}

// Counts matches, overlapping included, to tally tags and classes in chart SVG.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// The plot runs from x 96 to 624 (528 wide) and from y 16 to 200 (184 high). A single day's bar is
// 0.7 × 528 = 369.6 wide and starts at 96 + 0.15 × 528 = 175.2. Its label is centred at 96 + 264 =
// 360.
TEST(DayCharts, OneDayBarIsCentredAndLabelledOnce) {
    const auto rows = std::vector<DayRow>{row(1, 0.0, 0.0, 2.0, 12.0)};
    const std::string p = Charts::pressureChart(rows, "c1");
    // A fully green day: one rounded path, 369.6 wide from x 175.2, corner radius 8.
    EXPECT_NE(p.find("<path class=\"ch-g\" d=\"M175.2 200.0 L175.2 24.0 A8.0 8.0 0 0 1 183.2 16.0 "
                     "L536.8 16.0 A8.0 8.0 0 0 1 544.8 24.0 L544.8 200.0 Z\"/>"),
              std::string::npos)
        << p;
    EXPECT_EQ(count(p, "<path"), 1u);
    EXPECT_EQ(count(p, "<rect"), 0u);
    EXPECT_NE(p.find("<text class=\"ch-t\" x=\"360.0\" y=\"220\" text-anchor=\"middle\">Day 1</text></svg>"),
              std::string::npos);
    // The memory chart places a lone day's bar with the same width and offset.
    const std::string m = Charts::memoryChart(rows, 16, "c3");
    EXPECT_NE(m.find("x=\"175.2\""), std::string::npos);
    EXPECT_NE(m.find("width=\"369.6\""), std::string::npos);
}

// With many days only the first and last get labels, anchored at the plot edges so they stay
// inside.
TEST(DayCharts, ManyDaysLabelOnlyTheEnds) {
    const std::string p = Charts::pressureChart(days(14), "c1");
    EXPECT_EQ(count(p, ">Day "), 2u);
    EXPECT_NE(p.find("<text class=\"ch-t\" x=\"96.0\" y=\"220\" text-anchor=\"start\">Day 1</text>"
                     "<text class=\"ch-t\" x=\"624.0\" y=\"220\" text-anchor=\"end\">Day 14</text></svg>"),
              std::string::npos);
}

TEST(DayCharts, PressureSegments) {
    // Fully red: one red rounded path, nothing else.
    const std::string red = Charts::pressureChart({row(1, 1.0, 1.0, std::nullopt, 1)}, "c1");
    EXPECT_EQ(count(red, "<path class=\"ch-r\""), 1u);
    EXPECT_EQ(count(red, "<path"), 1u);
    EXPECT_EQ(count(red, "<rect"), 0u);

    // A red sliver lower than the corner radius rounds with its own height (0.02 x 184 = 3.68);
    // the segments below it are plain rectangles starting where it ends.
    const std::string mixed = Charts::pressureChart({row(1, 0.02, 0.5, std::nullopt, 1)}, "c1");
    EXPECT_NE(mixed.find("<path class=\"ch-r\" d=\"M175.2 19.7 L175.2 19.7 A3.7 3.7 0 0 1 178.9 16.0 "
                         "L541.1 16.0 A3.7 3.7 0 0 1 544.8 19.7 L544.8 19.7 Z\"/>"),
              std::string::npos)
        << mixed;
    EXPECT_NE(mixed.find("<rect class=\"ch-y\" x=\"175.2\" y=\"19.7\" width=\"369.6\" height=\"88.3\"/>"
                         "<rect class=\"ch-g\" x=\"175.2\" y=\"108.0\" width=\"369.6\" height=\"92.0\"/>"),
              std::string::npos)
        << mixed;

    // Only strain and fine: the first drawn segment (yellow) is the rounded one.
    const std::string yellow = Charts::pressureChart({row(1, 0.0, 0.5, std::nullopt, 1)}, "c1");
    EXPECT_EQ(count(yellow, "<path class=\"ch-y\""), 1u);
    EXPECT_EQ(count(yellow, "<rect class=\"ch-g\""), 1u);
    EXPECT_EQ(count(yellow, "ch-r"), 0u);
}

// With a threshold of 4 and a largest swap of 4, the top reads 5.0 GB. The threshold line falls at
// 200 − 184 × 4 / 5 = 52.8. Axis labels sit 4 below their line, at x 90, anchored to the end.
TEST(DayCharts, SwapThresholdGapsAndNoData) {
    std::vector<DayRow> rows = {row(1, 0, 0, 1.0, 5), row(2, 0, 0, std::nullopt, 5),
                                row(3, 0, 0, 2.0, 5), row(4, 0, 0, 4.0, 5)};
    const std::string s = Charts::swapChart(rows, "c2", 4);
    EXPECT_NE(s.find("<text class=\"ch-t\" x=\"90\" y=\"20.0\" text-anchor=\"end\">5.0 GB</text>"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("<line class=\"ch-thr\" x1=\"96\" x2=\"624\" y1=\"52.8\" y2=\"52.8\"/>"
                     "<text class=\"ch-t ch-thr-t\" x=\"90\" y=\"56.8\" text-anchor=\"end\">4.0 GB</text>"),
              std::string::npos)
        << s;
    // bw 132: centres 162, 294 (gap), 426, 558; y = 200 - 184 x swap / 5.
    EXPECT_NE(s.find("<path class=\"ch-line\" d=\"M162.0 163.2 M426.0 126.4 L558.0 52.8\"/>"), std::string::npos)
        << s;
    // Dots are drawn only for days with swap, so the gap day at centre 294 has none.
    EXPECT_EQ(count(s, "<circle class=\"ch-dot\""), 3u);
    EXPECT_EQ(count(s, "cx=\"294.0\""), 0u);

    // A larger day sets the top at 1.1 x its swap.
    rows[3].swapP95 = 10.0;
    EXPECT_NE(Charts::swapChart(rows, "c2", 4).find(">11.0 GB</text>"), std::string::npos);

    // No swap on any day: no line and no dots, but frame, grid, threshold and labels.
    for (auto& r : rows) r.swapP95.reset();
    const std::string none = Charts::swapChart(rows, "c2", 4);
    EXPECT_EQ(count(none, "ch-line"), 0u);
    EXPECT_EQ(count(none, "ch-dot"), 0u);
    // The two grid lines remain when no day has data.
    EXPECT_EQ(count(none, "ch-grid"), 2u);
    EXPECT_EQ(count(none, "class=\"ch-thr\""), 1u);
    EXPECT_EQ(count(none, ">Day "), 2u);
}

// The top is 1.1 × the largest used value: 20 gives 22.0. The installed line lies at 200 − 184 ×
// 16 / 22 = 66.2. Its label sits 6 above the line at the right edge, unlike the swap threshold
// label.
TEST(DayCharts, MemoryAgainstInstalled) {
    std::vector<DayRow> rows = {row(1, 0, 0, 1.0, 20.0), row(2, 0, 0, 1.0, 0.0), row(3, 0, 0, 1.0, 11.0)};
    const std::string m = Charts::memoryChart(rows, 16, "c3");
    EXPECT_NE(m.find("<text class=\"ch-t\" x=\"90\" y=\"20.0\" text-anchor=\"end\">22.0 GB</text>"),
              std::string::npos);
    EXPECT_NE(m.find("<line class=\"ch-thr\" x1=\"96\" x2=\"624\" y1=\"66.2\" y2=\"66.2\"/>"
                     "<text class=\"ch-t ch-thr-t\" x=\"624\" y=\"60.2\" text-anchor=\"end\">installed 16.0 GB</text>"),
              std::string::npos)
        << m;
    // The empty day gets no bar; bw 176, bar 123.2 wide from 96 + i x 176 + 26.4.
    EXPECT_EQ(count(m, "<rect class=\"ch-bar\""), 2u);
    // Day 1: 20 GB gives a height of 184 × 20 / 22 = 167.3 starting at y 32.7. Day 3: 11 GB starts
    // at x 96 + 2 × 176 + 26.4 = 474.4 with height 92.0.
    EXPECT_NE(m.find("<rect class=\"ch-bar\" x=\"122.4\" y=\"32.7\" width=\"123.2\" height=\"167.3\"/>"),
              std::string::npos)
        << m;
    EXPECT_NE(m.find("<rect class=\"ch-bar\" x=\"474.4\" y=\"108.0\" width=\"123.2\" height=\"92.0\"/>"),
              std::string::npos)
        << m;
}

// No rows, a zero threshold or zero installed memory must not print nan or inf. Such charts still
// open with the chart svg tag and close it, but have no day labels.
TEST(DayCharts, NoRowsDrawAnEmptyChart) {
    const std::vector<DayRow> none;
    for (const std::string& chart : {Charts::pressureChart(none, "c1"), Charts::swapChart(none, "c2", 4),
                                     Charts::memoryChart(none, 16, "c3"), Charts::swapChart(none, "c2", 0),
                                     Charts::memoryChart(none, 0, "c3")}) {
        EXPECT_EQ(chart.find("nan"), std::string::npos) << chart;
        EXPECT_EQ(chart.find("inf"), std::string::npos) << chart;
        EXPECT_EQ(chart.find("Day"), std::string::npos) << chart;
        EXPECT_EQ(chart.rfind("<svg class=\"ch\"", 0), 0u);
        EXPECT_EQ(chart.substr(chart.size() - 6), "</svg>");
    }
    EXPECT_EQ(Charts::xlabels(0, 0), "");
}

TEST(DayCharts, PathsGridsAndEscaping) {
    // Points are optional: a missing one breaks the line, so the next present point starts with M.
    // Values print with one decimal; −0.0 and −0.04 both print as 0.0, and 1.25 prints as 1.2.
    EXPECT_EQ(Charts::path({}), "");
    EXPECT_EQ(Charts::path({std::nullopt, std::pair{-0.0, -0.04}, std::pair{1.25, 2.0}, std::nullopt,
                            std::pair{3.0, 4.0}}),
              "M0.0 0.0 L1.2 2.0 M3.0 4.0");
    // Each level draws a full-width grid line. A label is added only for non-empty text, 4 below
    // the line and escaped.
    EXPECT_EQ(Charts::grid({{200, ""}, {16, "a<b"}}),
              "<line class=\"ch-grid\" x1=\"96\" x2=\"624\" y1=\"200.0\" y2=\"200.0\"/>"
              "<line class=\"ch-grid\" x1=\"96\" x2=\"624\" y1=\"16.0\" y2=\"16.0\"/>"
              "<text class=\"ch-t\" x=\"90\" y=\"20.0\" text-anchor=\"end\">a&lt;b</text>");
    // The id prefix names the title and description elements that aria-labelledby points to; both
    // texts are escaped.
    EXPECT_EQ(Charts::open("c9", "T \"1\" & 'x'", "<d>"),
              "<svg class=\"ch\" viewBox=\"0 0 640 240\" role=\"img\" aria-labelledby=\"c9-t c9-d\" "
              "focusable=\"false\"><title id=\"c9-t\">T &quot;1&quot; &amp; &#x27;x&#x27;</title>"
              "<desc id=\"c9-d\">&lt;d&gt;</desc>");
}

// Covers a thin red sliver, a fully red day without swap and a nearly green day in one golden
// image.
TEST(DayCharts, GoldenPressureChart) {
    const std::vector<DayRow> rows = {row(1, 0.0, 0.0, 0.5, 9.4), row(2, 0.042, 0.5, 3.0, 14.2),
                                      row(3, 1.0, 1.0, std::nullopt, 17.9), row(4, 0.0, 0.021, 1.2, 11.0)};
    drawtest::expectGolden("day-chart-pressure.svg", Charts::pressureChart(rows, "c1"));
}

// Swap and used values at 0.9 of the largest double must still come out as finite printed numbers.
TEST(DayCharts, FiguresNearTheLargestNumberStayFinite) {
    const double huge = std::numeric_limits<double>::max() * 0.9;
    std::vector<DayRow> rows = days(3);
    for (DayRow& r : rows) {
        r.swapP95 = huge;
        r.usedP95 = huge;
    }
    for (const std::string& svg : {Charts::swapChart(rows, "c2", 4), Charts::memoryChart(rows, 16, "c3")}) {
        EXPECT_EQ(svg.find("inf"), std::string::npos) << svg;
        EXPECT_EQ(svg.find("nan"), std::string::npos) << svg;
    }
}
