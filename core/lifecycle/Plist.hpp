#pragma once
// A strict reader of XML property lists, the format of launchd job files. It reads the value
// elements dict, array, string, key, integer, real, true, false, date and data; entity and
// character references and CDATA sections in text; comments, processing instructions and the
// document type declaration (skipped, never fetched; an internal subset is refused, so no entity
// can be defined). Anything malformed or hostile (bad UTF-8, unknown elements, a duplicate key,
// an integer out of range, nesting deeper than 512 levels, a file over 1 MiB, a binary plist) is
// an error with a reason, never a crash. Reading never throws.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hvl {

struct PlistValue {
    enum class Kind { string, integer, real, boolean, date, data, array, dict };

    Kind kind = Kind::string;
    std::string text;          // string: the text; date and data: the element's text as written
    std::int64_t integer = 0;  // integer
    double real = 0;           // real
    bool boolean = false;      // boolean
    std::vector<PlistValue> items;                             // array, in order
    std::vector<std::pair<std::string, PlistValue>> entries;  // dict, in file order, keys unique

    bool isString() const { return kind == Kind::string; }
    bool isArray() const { return kind == Kind::array; }
    bool isDict() const { return kind == Kind::dict; }

    // The dict's value for the key; nullptr when this is no dict or the key is missing.
    const PlistValue* find(std::string_view key) const;
    // The array's elements when this is an array of strings only; absent otherwise.
    std::optional<std::vector<std::string>> strings() const;
};

namespace Plist {

// Largest file readFile accepts.
inline constexpr std::size_t maxBytes = 1u << 20;

// The document's one top-level value; absent (with a one-line reason when `error` is given) when
// the text is not a well-formed XML property list.
std::optional<PlistValue> parse(std::string_view xml, std::string* error = nullptr);

// Reads and parses a regular file (a link to one is followed; anything else is unreadable).
std::optional<PlistValue> readFile(const std::filesystem::path& path, std::string* error = nullptr);

// The "ProgramArguments" of a job file: present only when the document is a dict whose
// "ProgramArguments" is an array of strings.
std::optional<std::vector<std::string>> programArguments(const PlistValue& document);

}  // namespace Plist

}  // namespace hvl
