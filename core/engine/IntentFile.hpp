#pragma once
// The plan-ahead answers file, intent.json in the data folder: read into an Intent (never failing:
// every value that cannot be used falls back to its default with a (field, why) note) and written
// back atomically.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Json.hpp"
#include "core/engine/Intent.hpp"
#include "core/engine/Peak.hpp"
#include "core/spec/SpecData.hpp"

namespace hvl::IntentFile {

// The answers in the flat form of the file (written by save, built by answers(from:)).
struct Answers {
    std::int64_t years = 5;
    std::string typical = "typical";
    std::optional<std::string> llmSize;
    std::string llmContext = "8k";
    bool docker = false;
    bool xcode = false;
    bool android = false;
    bool video = false;
    friend bool operator==(const Answers&, const Answers&) = default;
};

// The error of save when the answers would not read back cleanly: domain "Harrowvellin", code 1,
// and as description the notes, each "field: why", joined by "; ".
class SaveError : public std::runtime_error {
public:
    explicit SaveError(const std::string& description) : std::runtime_error(description) {}
    static constexpr std::string_view domain = "Harrowvellin";
    static constexpr int code = 1;
    std::string description() const { return what(); }
};

// The error of writeAnswers and save when the file cannot be serialised or written (a folder that
// cannot be created throws std::filesystem::filesystem_error).
class WriteError : public std::runtime_error {
public:
    explicit WriteError(const std::string& reason) : std::runtime_error(reason) {}
};

inline constexpr std::string_view fileName = "intent.json";
// The largest answers file that is read (a real one is well under a kilobyte); a larger file is
// not readable and is never loaded.
inline constexpr std::size_t maxFileBytes = std::size_t{4} << 20;
// The nine top-level keys the file may hold.
const std::set<std::string>& keys();
// "docker", "xcode", "android", "video", in this order.
const std::vector<std::string>& flags();
// "typical", "lighter", "heavier", in this order.
const std::vector<std::string>& typicalChoices();

// snapshotDir + "/intent.json" (snapshotDir has no trailing "/").
std::string path(const std::string& snapshotDir);

// The file read into an Intent with its notes. No file: the default intent. Unreadable or not
// JSON: ("intent.json", "could not be read as JSON"). Never throws.
Intent load(const std::string& snapshotDir, const SpecData& spec);

// As load, but with the file's "answers" left out: no answer peaks and no answer notes.
Intent loadBase(const std::string& snapshotDir, const SpecData& spec);

// One parsed JSON value of any kind read as version 1 of the file. Never throws.
Intent parse(const json::Value& value, const SpecData& spec);

// The peak of a local AI model from the file's "llm" "size" and "context" values (nullptr when
// absent); nothing unless both are texts naming a size of SpecData::llmSizes and a label of
// SpecData::contextTokens exactly.
std::optional<Peak> llmPeak(const json::Value* size, const json::Value* context, const SpecData& spec);

// True when the value is a number written without fraction or exponent (never a boolean).
bool isInt(const json::Value& value);

// The stored answers that the question bank accepts; empty when the file is missing, unreadable,
// not a JSON object or has no "answers". Never throws.
std::map<std::string, std::string> readAnswers(const std::string& snapshotDir, const SpecData& spec);

// Stores the answers: keeps the file's other members (a damaged file starts over from {"v": 1}),
// sets "v" to 1, sets "answers" (removed when the map is empty), creates the folder and writes
// the object pretty-printed with sorted keys, atomically. Throws on failure; the old file then
// stays as it was.
void writeAnswers(const std::string& snapshotDir, const std::map<std::string, std::string>& answers);

// The flat answers that would give this intent.
Answers answers(const Intent& intent);

// Writes the flat form (no "answers"). Throws SaveError, before touching the disk, when the text
// would not read back without notes; throws like writeAnswers when it cannot be written.
void save(const std::string& snapshotDir, const Answers& answers, const SpecData& spec);

// Deletes the file; every error is ignored.
void clear(const std::string& snapshotDir);

}  // namespace hvl::IntentFile
