#pragma once
// report.html: one self-contained page that states the verdict, explains it, shows the day
// charts and a table of the daily figures, lists current configurations with store links,
// previews what sharing would send and offers the share card for download. The stylesheet is
// inlined, drawings are inline SVG or data URLs, and a content-security policy forbids every
// other load; the one inline script is allowed by its SHA-256 hash. Plus the short page that says
// why there is no verdict. Pure functions; nothing here fails.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/Engine.hpp"
#include "core/readings/Capture.hpp"
#include "core/readings/Machine.hpp"
#include "core/report/Catalog.hpp"
#include "core/report/DayRow.hpp"
#include "core/report/MatchResult.hpp"
#include "core/spec/Evidence.hpp"
#include "core/spec/SpecData.hpp"
#include "core/spec/Verdict.hpp"

namespace hvl::ReportHTML {

// Who asked for the page: a command-line caller or the menu-bar app (wording and dropped count).
enum class ShareHint { terminal, app };

// The verdict page: Fmt::nb over renderRaw (a space between a number and "GB" becomes a no-break
// space everywhere). `dayDemand`, when given, is the busy-day demand per day that Engine::evaluate
// handed out with this verdict for these readings; without it the page works it out again.
std::string render(const Verdict& verdict, const Machine& machine, const MatchResult& match, const Catalog& catalog,
                   const std::vector<Capture>& captures, const std::string& css, bool sample, ShareHint hint,
                   const std::optional<std::string>& storeRegion, const std::optional<std::string>& storeLanguage,
                   std::int64_t dropped, const Engine::DayDemand* dayDemand = nullptr);
// The verdict page before that pass.
std::string renderRaw(const Verdict& verdict, const Machine& machine, const MatchResult& match,
                      const Catalog& catalog, const std::vector<Capture>& captures, const std::string& css,
                      bool sample, ShareHint hint, const std::optional<std::string>& storeRegion,
                      const std::optional<std::string>& storeLanguage, std::int64_t dropped,
                      const Engine::DayDemand* dayDemand = nullptr);
// The page without a verdict: the reason, the sample chip, the method link. No script.
std::string renderUnavailable(const std::string& reason, const std::string& css, bool sample);

// The inline script the verdict page carries, exactly as embedded: it shows the PNG download
// button and turns the share card into a 1200 x 630 PNG on a click.
const std::string& script();
// The verdict page's content-security policy, with the SHA-256 of script() in standard Base64.
std::string csp();

// The plan-ahead ladder section; empty without a horizon or without what-ifs.
std::string ladderSection(const Verdict& verdict, const SpecData& spec, const std::string& hintText);
// The recommendations section; empty without recommendations.
std::string recsSection(const Verdict& verdict, const MatchResult& match,
                        const std::optional<std::string>& storeRegion,
                        const std::optional<std::string>& storeLanguage);
// The list items of the evidence tiles (at most four).
std::string tiles(const Verdict& verdict);
// "limit 10%" or "limit 4.0 GB"; empty without a threshold.
std::string limit(const Evidence& e);
// The three chart figures (the swap chart only when swap was measured on some day).
std::string figs(const Verdict& verdict, const std::vector<DayRow>& rows);
// The table of daily figures.
std::string daysTable(const std::vector<DayRow>& rows);

}  // namespace hvl::ReportHTML
