#pragma once
// The readings folder parser: turns the day folders of reading files that the measuring job
// writes into captures, the measured machine, and the files it had to drop with their reasons.
//
// The folder holds day folders ("2024-03-05") of reading files ("14-30-report.txt"). The time of a
// reading comes from these names only; the figures come from the lines of the file. Parsing never
// fails as a whole: every problem becomes a drop reason, an absent figure or an absent machine.
// It keeps no state between calls and may run on several threads at once.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/readings/CaptureTime.hpp"
#include "core/readings/ParseResult.hpp"
#include "core/spec/SpecData.hpp"

namespace hvl {

// The largest dropped share (ParseResult::droppedShare) at which a folder is still judged;
// above it the report service gives no verdict. Exactly one half is still judged.
inline constexpr double maxDroppedShare = 0.5;

namespace Parse {

// The drop reasons, exactly as stored in ParseResult.
inline constexpr const char* kBadName = "file name is not a YYYY-MM-DD/HH-MM timestamp";
inline constexpr const char* kUnreadable = "unreadable file";
inline constexpr const char* kNoPhysMem = "no PhysMem line";
inline constexpr const char* kBadSize = "a size figure is not a number we can read";

// Parses the readings folder `dir`.
// - minTs: the lower time bound as "<day folder>_<HH>-<MM>" (for example "2024-03-05_14-30");
//   readings before it are skipped without being counted. "" or a malformed bound means none.
// - spec: when given, its installedSizes() are the sizes the installed memory snaps to.
// Reads the file system only; never throws.
ParseResult parseMacOS(const std::string& dir, const std::string& minTs = "",
                       const std::optional<SpecData>& spec = std::nullopt);

// ---- The steps of parsing (exposed for tests; nothing else calls them) ---------------------

// A reading file's place: its day folder's name and its own name (raw bytes, as listed).
struct FileRef {
    std::string dir;
    std::string file;
};

// Every reading file of the used day folders of `dir`, sorted by the bytes of the (UTF-8) text
// dir/day/file. An unlistable folder gives an empty list; an unlistable day folder is skipped.
std::vector<FileRef> captureFiles(const std::string& dir);

// The time named by a day folder and a file name "<HH>-<MM><suffix>"; nothing when the names
// do not give a valid time.
std::optional<CaptureTime> fileTime(std::string_view dir, std::string_view file, std::string_view suffix);
// The time "<day> <hh>:<mm>" when it is a valid calendar time (year above 0, day within its month).
std::optional<CaptureTime> parseTime(std::string_view day, std::string_view hh, std::string_view mm);
// The lower time bound "<day>_<hh>-<mm>"; nothing for "" or a malformed bound.
std::optional<CaptureTime> minTime(std::string_view bound);

// Every pattern of the reading-file format, as stored: its source and whether "^" and "$" work per
// line. In the order of the format's table: PhysMem, pressure, swap, graphics use, processor use,
// the counters, the megabyte figures, installed memory, model, chip, graphics cores, name time.
struct PatternSource {
    std::string source;
    bool multiline = false;
};
std::vector<PatternSource> patternSources();

// Thrown by num and toGB for a text they cannot read; never leaves parseMacOS.
struct NotANumber : std::exception {
    const char* what() const noexcept override { return "not a number"; }
};

// A size figure: ASCII digits with "." and "," as decimal or thousands separators, read by the
// separator rules ("1,234" is 1234, "1,5" is 1.5, "1.234.567,89" is 1234567.89).
double num(std::string_view text);
// A size figure with its unit letter (G, M or K, any case) in GB (2^30 bytes).
double toGB(std::string_view number, std::string_view unit);

}  // namespace Parse
}  // namespace hvl
