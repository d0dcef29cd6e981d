#pragma once
// The report's drawings as SVG text: the three day charts and the ladder of sold sizes (its
// geometry, drawing, list of rungs and note). Pure functions; safe from any thread.
//
// Numbers other than fixed integer coordinates are written with one decimal, "-0.0" as "0.0".
// Every text that comes from data is escaped with Fmt::esc.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Json.hpp"
#include "core/report/DayRow.hpp"
#include "core/report/LadderLayout.hpp"
#include "core/report/LadderScenario.hpp"

namespace hvl::Charts {

// A drawing coordinate with one decimal; a negative zero is written "0.0".
std::string d1(double x);

// ---- Day charts (view box 0 0 640 240, plot from x 96 to 624 and y 16 to 200) -------------

// Stacked bars of each day's pressure shares. The report passes uid "c1".
std::string pressureChart(const std::vector<DayRow>& rows, const std::string& uid);
// A line of each day's swap at busy hours with a threshold at `limit` GB ("c2", 4).
std::string swapChart(const std::vector<DayRow>& rows, const std::string& uid, double limit);
// Bars of the memory in use at busy hours against the installed `ramGB` ("c3").
std::string memoryChart(const std::vector<DayRow>& rows, double ramGB, const std::string& uid);

// The opening svg element (left open) with its title and description; uid prefixes their ids.
std::string open(const std::string& uid, const std::string& title, const std::string& description);
// Grid lines at each y, each followed by its right-aligned label unless the label is empty.
std::string grid(const std::vector<std::pair<double, std::string>>& lines);
// The day labels for n rows of band width bw: "Day 1" and "Day n" at the plot's ends, or one
// centred "Day 1" for a single row; nothing for no rows.
std::string xlabels(std::int64_t n, double bw);
// The data of an SVG path through the points; an absent point breaks the line.
std::string path(const std::vector<std::optional<std::pair<double, double>>>& points);

// ---- Ladder of sold sizes -------------------------------------------------------------------

// One label entry for place: the mark's x and its full and short label texts.
struct PlaceItem {
    double x = 0;
    std::string full;
    std::string shortText;
};

// One placed label, in stacking order (the first nearest the track): the mark's x, the label
// text, the x where it is anchored, and whether it lies left of the mark (anchored at its end).
struct Placed {
    double x = 0;
    std::string text;
    double tx = 0;
    bool end = false;
    bool operator==(const Placed&) const = default;
};

// The geometry of the ladder. `copy` is the spec's ladder copy object.
LadderLayout ladderLayout(const std::vector<std::int64_t>& sizes, std::int64_t have,
                          std::optional<std::int64_t> rec, std::optional<std::int64_t> hi,
                          const std::vector<LadderScenario>& scen, const json::Value& copy);
// The SVG drawing of that geometry; uid prefixes the ids of its title and description.
std::string ladderChart(const std::vector<std::int64_t>& sizes, std::int64_t have,
                        std::optional<std::int64_t> rec, std::optional<std::int64_t> hi,
                        const std::vector<LadderScenario>& scen, const json::Value& copy,
                        const std::string& uid);
// The HTML ordered list of rungs the report page embeds. stepPerGB: worldwide USD per GB.
std::string ladderRungs(std::int64_t have, std::optional<std::int64_t> rec,
                        std::optional<std::int64_t> hi, const std::vector<LadderScenario>& scen,
                        const json::Value& copy, std::optional<double> stepPerGB);
// "What-ifs. A: 24 to 32 GB. ..." (no-break spaces) for the what-ifs above the
// recommendation; empty when there are none.
std::string ladderNote(std::optional<std::int64_t> rec, const std::vector<LadderScenario>& scen);
// One what-if sentence without final full stop: "A: 32 GB, between 24 and 48 GB".
std::string whatIf(const LadderScenario& s);
// "a", "a and b", "a, b and c". Not for an empty list (gives "").
std::string joinList(const std::vector<std::string>& items);
// The exhaustive label placement search: nothing when no candidate survives; an empty list for
// no items.
std::optional<std::vector<Placed>> place(const std::vector<PlaceItem>& items);
// The placement the layout uses when place finds none: each label takes the first position of
// the search's order where it fits (right full, right short, left full, left short; the short
// label on the right when it fits nowhere), stacked in the search's way, and where no label can
// be stacked clear of the others the leftmost remaining one comes next.
std::vector<Placed> placeFallback(const std::vector<PlaceItem>& items);
// An SVG triangle pointing down at (x, y).
std::string tri(double x, double y, const std::string& cls);

}  // namespace hvl::Charts
