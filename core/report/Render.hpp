#pragma once
// The plain-language texts of a verdict: the short answer, the plain summary, the evidence tiles
// and the content of verdict.txt, plus the maker's site settings the report files show.
//
// Functions whose names end in "Raw" return ordinary spaces; the caller applies Fmt::nb where the
// text is shown. A share above 0 that would be written as "0%" is written "under 1%" everywhere.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/readings/Machine.hpp"
#include "core/report/Catalog.hpp"
#include "core/spec/Verdict.hpp"

namespace hvl::Render {

// The maker's site name as shown (SiteSettings::site), e.g. "harrowvellin.com".
std::string site();
// site() + "/method": the method page as shown.
std::string methodURL();
// "https://" + site() + "/method": the link target of the method page.
std::string methodHref();

// Evidence key -> plain label (six rows: "red_share" -> "Struggled for memory", ...).
const std::map<std::string, std::string>& plainLabel();

// The short answer, e.g. "Upgrade to 32 GB".
std::string shortAnswerRaw(const Verdict& v);
std::string shortAnswer(const Verdict& v);  // Fmt::nb(shortAnswerRaw(v))

// The one-paragraph plain summary.
std::string plainSummaryRaw(const Verdict& v);
std::string plainSummary(const Verdict& v);  // Fmt::nb(plainSummaryRaw(v))

// The clause saying how memory was strained. red and nongreen are shares (0..1), swap in GB
// (absent when swap was not measured).
std::string strainNote(double red, double nongreen, std::optional<double> swap);

// For the first n evidence items: (value as shown, plain label). "12%" or "6.4 GB".
std::vector<std::pair<std::string, std::string>> evidenceTiles(const Verdict& v, std::int64_t n);
// For the first n evidence items: the item's own label (the technical term).
std::vector<std::string> evidenceTerms(const Verdict& v, std::int64_t n);

// True for a right-sized verdict whose recommended size differs from the installed one.
bool keepsThenBuys(const Verdict& v);

// The whole content of verdict.txt: six lines, each ended by "\n", UTF-8. Only line 1 carries
// no-break spaces. The report service writes it to <report folder>/verdict.txt atomically.
std::string renderTxt(const Verdict& v, const Machine& m, const Catalog& c, bool sample);

// A share written as a whole percentage: pct is 0..100. "under 1%" when pct > 0 but would be
// written "0"; otherwise Fmt::f(pct, 0) + "%".
std::string percent(double pct);

}  // namespace hvl::Render
