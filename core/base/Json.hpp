#pragma once
// The one strict JSON reader of the system, over nlohmann-json.
//
// nlohmann::json keeps object members in a std::map, so walking an object visits its keys
// sorted by their UTF-8 bytes. A literal written without fraction or exponent is stored as an
// integer (number_integer / number_unsigned); every other number as number_float. Booleans are
// never numbers here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace hvl::json {

using Value = nlohmann::json;

// Parses text as strict JSON (RFC 8259: no comments, no trailing commas, nothing after the
// value). Gives nothing when the text is not JSON, or when it nests arrays and objects more
// than 512 deep; then, when `error` is given, the reader's one-line message is stored there.
// Never throws.
std::optional<Value> parse(std::string_view text, std::string* error = nullptr);

// Like parse, but a top-level scalar (string, number, boolean, null) also gives nothing:
// only an object or an array is a readable document.
std::optional<Value> parseDocument(std::string_view text, std::string* error = nullptr);

// Reads a whole file (regular files only) and parses it with parseDocument. A file of more than
// maxBytes bytes gives nothing without being loaded.
std::optional<Value> readDocument(const std::string& path, std::optional<std::size_t> maxBytes = std::nullopt);

// Member access that never throws and never inserts. `v` may be any value; a non-object gives nothing.
const Value* member(const Value& v, std::string_view key);

// True for a number literal written without fraction or exponent that fits a signed 64-bit integer.
bool isInteger(const Value& v);
// True for any number (integer or fractional); false for booleans.
bool isNumber(const Value& v);

// Typed readers of a value; wrong type gives nothing.
std::optional<std::int64_t> asInt(const Value& v);      // integer literal in the signed 64-bit range
std::optional<double> asDouble(const Value& v);         // any number, as a double; not booleans
std::optional<std::string> asString(const Value& v);
std::optional<bool> asBool(const Value& v);

// The same for an object's member.
std::optional<std::int64_t> getInt(const Value& obj, std::string_view key);
std::optional<double> getDouble(const Value& obj, std::string_view key);
std::optional<std::string> getString(const Value& obj, std::string_view key);
std::optional<bool> getBool(const Value& obj, std::string_view key);

// Pretty-printed text with keys sorted, two-space indent, and a final newline.
std::string prettySorted(const Value& v);

}  // namespace hvl::json
