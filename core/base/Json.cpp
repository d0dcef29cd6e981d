#include "core/base/Json.hpp"

#include <limits>

#include "core/base/AtomicFile.hpp"

namespace hvl::json {

namespace {

// Arrays and objects nested deeper than this are refused. Copying, comparing and writing a value
// recurse once per level, so a hostile file of a few hundred kilobytes of "[" would otherwise
// exhaust the stack; real documents stay far below it.
constexpr std::size_t kMaxDepth = 512;

// True when the text (taken as JSON) opens more than kMaxDepth arrays or objects at once.
// Brackets inside strings do not count; for text that is not JSON the answer does not matter.
bool nestedTooDeep(std::string_view text) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

}  // namespace

std::optional<Value> parse(std::string_view text, std::string* error) {
    auto fail = [error](std::string message) -> std::optional<Value> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    // The reader would take a NUL byte for the end of the input and ignore what follows it;
    // raw NUL can never appear in JSON text, so such text is not JSON.
    if (const std::size_t at = text.find('\0'); at != std::string_view::npos)
        return fail("a NUL byte at offset " + std::to_string(at) + " is not JSON");
    if (nestedTooDeep(text))
        return fail("arrays and objects are nested more than " + std::to_string(kMaxDepth) + " deep");
    if (!error) {
        Value v = Value::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                               /*ignore_comments=*/false);
        if (v.is_discarded()) return std::nullopt;
        return v;
    }
    // The same reading, with the reader's own message on failure.
    try {
        return Value::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/true,
                            /*ignore_comments=*/false);
    } catch (const nlohmann::json::exception& e) {
        return fail(e.what());
    }
}

std::optional<Value> parseDocument(std::string_view text, std::string* error) {
    auto v = parse(text, error);
    if (!v) return std::nullopt;
    if (!(v->is_object() || v->is_array())) {
        if (error) *error = "the document is not a JSON object or array";
        return std::nullopt;
    }
    return v;
}

std::optional<Value> readDocument(const std::string& path, std::optional<std::size_t> maxBytes) {
    auto bytes = files::readRegularFile(path, maxBytes);
    if (!bytes) return std::nullopt;
    return parseDocument(*bytes);
}

const Value* member(const Value& v, std::string_view key) {
    if (!v.is_object()) return nullptr;
    auto it = v.find(key);
    if (it == v.end()) return nullptr;
    return &*it;
}

bool isInteger(const Value& v) {
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return v.is_number_integer();
}

bool isNumber(const Value& v) { return v.is_number(); }

std::optional<std::int64_t> asInt(const Value& v) {
    if (!isInteger(v)) return std::nullopt;
    if (v.is_number_unsigned()) return static_cast<std::int64_t>(v.get<std::uint64_t>());
    return v.get<std::int64_t>();
}

std::optional<double> asDouble(const Value& v) {
    if (!v.is_number()) return std::nullopt;
    return v.get<double>();
}

std::optional<std::string> asString(const Value& v) {
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

std::optional<bool> asBool(const Value& v) {
    if (!v.is_boolean()) return std::nullopt;
    return v.get<bool>();
}

std::optional<std::int64_t> getInt(const Value& obj, std::string_view key) {
    const Value* m = member(obj, key);
    return m ? asInt(*m) : std::nullopt;
}

std::optional<double> getDouble(const Value& obj, std::string_view key) {
    const Value* m = member(obj, key);
    return m ? asDouble(*m) : std::nullopt;
}

std::optional<std::string> getString(const Value& obj, std::string_view key) {
    const Value* m = member(obj, key);
    return m ? asString(*m) : std::nullopt;
}

std::optional<bool> getBool(const Value& obj, std::string_view key) {
    const Value* m = member(obj, key);
    return m ? asBool(*m) : std::nullopt;
}

std::string prettySorted(const Value& v) {
    return v.dump(2, ' ', false, Value::error_handler_t::replace) + "\n";
}

}  // namespace hvl::json
