#include "core/report/LadderData.hpp"

#include <cmath>

#include "core/report/Charts.hpp"

namespace hvl {

namespace {

// x rounded to a whole number, halves to even; 0 for a value that is not finite or lies outside
// the range of a 64-bit integer.
std::int64_t wholeEven(double x) {
    const double r = std::nearbyint(x);
    if (!std::isfinite(r) || r < -9.2e18 || r > 9.2e18) return 0;
    return static_cast<std::int64_t>(r);
}

}  // namespace

LadderData LadderData::of(const Verdict& v, const SpecData& spec) {
    LadderData d;
    d.sizes = spec.ladderSizes();
    d.have = wholeEven(v.ramInstalledGB);
    d.rec = v.ramRecommendedGB;
    if (v.ramRangeGB)
        d.hi = v.ramRangeGB->second;
    else if (v.horizonYears && d.rec && *d.rec < v.stats.spreadHi)
        d.hi = v.stats.spreadHi;
    for (const Scenario& s : v.scenarios)
        d.scenarios.push_back({spec.scenarioShort(s.id), s.gb, s.lo, s.hi, spec.scenarioCovers(s.id)});
    return d;
}

LadderLayout LadderData::layout(const SpecData& spec) const {
    return Charts::ladderLayout(sizes, have, rec, hi, scenarios, spec.ladderCopy());
}

std::string LadderData::note() const { return Charts::ladderNote(rec, scenarios); }

std::string LadderData::svg(const SpecData& spec) const {
    return Charts::ladderChart(sizes, have, rec, hi, scenarios, spec.ladderCopy(), "c4");
}

}  // namespace hvl
