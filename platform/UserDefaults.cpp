/*
 * Keeps one suite's typed values in an in-memory map, filled once from the suite's JSON file when
 * the store is made and written back whole after every change. Each value passes through fromJson
 * on the way in and toJson on the way out, with byte values carried as base64 text. The mutex
 * guards the map and is held across each change and the file write that follows it. Typed reads
 * copy the value out under the lock first, then convert it.
 */
#include "platform/UserDefaults.hpp"

#include <cstdlib>

#include "core/base/AtomicFile.hpp"
#include "core/base/Json.hpp"

namespace hvl {

namespace {

// The 64 digit characters, indexed by a 6-bit value.
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Encodes three bytes at a time into four digits and pads the tail with "=". For example, two
// bytes 0x4D 0x61 give v = 0x4D6100, digits 19, 22, 4 and then "=", so "TWE="; a single byte 0x4D
// gives "TQ==".
std::string base64(const UserDefaults::Bytes& in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // The test is `i + 2 < in.size()` rather than `i + 3 <= in.size()` written another way, so
    // only whole triples enter the loop, and the one or two bytes left over fall to the padded
    // tail below.
    for (; i + 2 < in.size(); i += 3) {
        std::uint32_t v = (std::uint32_t(in[i]) << 16) | (std::uint32_t(in[i + 1]) << 8) | in[i + 2];
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += kB64[v & 63];
    }
    if (i < in.size()) {
        std::uint32_t v = std::uint32_t(in[i]) << 16;
        if (i + 1 < in.size()) v |= std::uint32_t(in[i + 1]) << 8;
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += i + 1 < in.size() ? kB64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

int b64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict: a multiple of four characters, padding only at the end.
std::optional<UserDefaults::Bytes> unbase64(const std::string& s) {
    if (s.size() % 4 != 0) return std::nullopt;
    UserDefaults::Bytes out;
    for (std::size_t i = 0; i < s.size(); i += 4) {
        int d[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s[i + k];
            // "=" counts as padding only in the last group and only in its third or fourth place,
            // so "TQ==" decodes to one byte, while "T=Q=" fails because b64Digit('=') is -1.
            if (c == '=' && i + 4 == s.size() && k >= 2) {
                d[k] = 0;
                ++pad;
            } else {
                // A digit after padding has started, as in "TQ=A", rejects the whole string.
                if (pad) return std::nullopt;
                d[k] = b64Digit(c);
                if (d[k] < 0) return std::nullopt;
            }
        }
        std::uint32_t v = (std::uint32_t(d[0]) << 18) | (std::uint32_t(d[1]) << 12) | (std::uint32_t(d[2]) << 6) | d[3];
        out.push_back(std::uint8_t(v >> 16));
        // Each "=" drops one trailing byte: two pads keep one byte, one pad keeps two.
        if (pad < 2) out.push_back(std::uint8_t(v >> 8));
        if (pad < 1) out.push_back(std::uint8_t(v));
    }
    return out;
}

// The shapes are tried in order, and the first match decides. A one-member object whose "data"
// string is not strict base64 gives nothing and is never tried as a date.
std::optional<UserDefaults::Value> fromJson(const json::Value& v) {
    if (v.is_boolean()) return UserDefaults::Value(v.get<bool>());
    if (auto i = json::asInt(v)) return UserDefaults::Value(*i);
    if (v.is_string()) return UserDefaults::Value(v.get<std::string>());
    if (v.is_object() && v.size() == 1) {
        if (auto s = json::getString(v, "data")) {
            if (auto b = unbase64(*s)) return UserDefaults::Value(*b);
            return std::nullopt;
        }
        if (const json::Value* d = json::member(v, "date")) {
            if (auto x = json::asDouble(*d)) return UserDefaults::Value(UserDefaults::Date{*x});
        }
    }
    return std::nullopt;
}

json::Value toJson(const UserDefaults::Value& v) {
    struct V {
        json::Value operator()(bool b) const { return b; }
        json::Value operator()(std::int64_t i) const { return i; }
        json::Value operator()(const std::string& s) const { return s; }
        json::Value operator()(const UserDefaults::Bytes& b) const { return json::Value{{"data", base64(b)}}; }
        json::Value operator()(const UserDefaults::Date& d) const { return json::Value{{"date", d.secondsSince1970}}; }
    };
    return std::visit(V{}, v);
}

// The text is true when, after white space, one optional sign and any zeros, the next character is
// Y, y, T, t or 1 to 9. So "  -007" is true, "000" is false (nothing is left), and "no" is false.
bool textAsBool(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] == '0') ++i;
    if (i >= s.size()) return false;
    char c = s[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

std::filesystem::path UserDefaults::folder() {
    std::filesystem::path base;
    const std::string xdg = env("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, and the $HOME/.config fallback is used instead.
    if (!xdg.empty() && xdg.front() == '/') base = xdg;
    else base = std::filesystem::path(env("HOME")) / ".config";
    return base / "harrowvellin";
}

bool UserDefaults::acceptsSuite(const std::string& name) {
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    // The standard suite's own name is refused, so a store of that suite comes only from the
    // default constructor.
    if (name == standardSuite) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

UserDefaults::UserDefaults() : suite_(standardSuite) { load(); }

UserDefaults::UserDefaults(std::string suite) : suite_(std::move(suite)) { load(); }

// std::mutex cannot be copied, so the copy gets a mutex of its own and takes the values under the
// other store's lock, without reading the file again.
UserDefaults::UserDefaults(const UserDefaults& other) : suite_(other.suite_) {
    std::lock_guard lock(other.mutex_);
    values_ = other.values_;
}

std::optional<UserDefaults> UserDefaults::suite(const std::string& name) {
    if (!acceptsSuite(name)) return std::nullopt;
    return UserDefaults(name);
}

std::filesystem::path UserDefaults::file() const { return folder() / (suite_ + ".json"); }

void UserDefaults::load() {
    // Members that fromJson rejects are left out of the map. They are therefore missing from the
    // next save, which drops them from the file.
    values_.clear();
    auto doc = json::readDocument(file().string());
    if (!doc || !doc->is_object()) return;
    for (const auto& [key, v] : doc->items()) {
        if (auto value = fromJson(v)) values_.emplace(key, std::move(*value));
    }
}

// Callers hold mutex_. An error from create_directories is not checked here, because a folder that
// is still missing makes writeAtomic fail and report it.
bool UserDefaults::save(std::string* error) {
    json::Value doc = json::Value::object();
    for (const auto& [key, v] : values_) doc[key] = toJson(v);
    std::error_code ec;
    std::filesystem::create_directories(folder(), ec);
    return files::writeAtomic(file(), json::prettySorted(doc), 0600, error);
}

std::optional<UserDefaults::Value> UserDefaults::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::optional<bool> UserDefaults::boolean(const std::string& key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    if (auto* b = std::get_if<bool>(&*v)) return *b;
    // Bytes and Date values fall through to false rather than nothing; only a missing key gives
    // nothing.
    if (auto* i = std::get_if<std::int64_t>(&*v)) return *i != 0;
    if (auto* s = std::get_if<std::string>(&*v)) return textAsBool(*s);
    return false;
}

std::optional<std::int64_t> UserDefaults::integer(const std::string& key) const {
    auto v = object(key);
    if (auto* i = v ? std::get_if<std::int64_t>(&*v) : nullptr) return *i;
    return std::nullopt;
}

std::optional<std::string> UserDefaults::text(const std::string& key) const {
    auto v = object(key);
    if (auto* s = v ? std::get_if<std::string>(&*v) : nullptr) return *s;
    return std::nullopt;
}

std::optional<UserDefaults::Bytes> UserDefaults::bytes(const std::string& key) const {
    auto v = object(key);
    if (auto* b = v ? std::get_if<Bytes>(&*v) : nullptr) return *b;
    return std::nullopt;
}

std::optional<UserDefaults::Date> UserDefaults::date(const std::string& key) const {
    auto v = object(key);
    if (auto* d = v ? std::get_if<Date>(&*v) : nullptr) return *d;
    return std::nullopt;
}

bool UserDefaults::set(const std::string& key, Value value, std::string* error) {
    std::lock_guard lock(mutex_);
    // The lock is held across the save so that two changes cannot interleave their file writes.
    // The map keeps the new value even when the save fails.
    values_[key] = std::move(value);
    return save(error);
}

bool UserDefaults::remove(const std::string& key, std::string* error) {
    std::lock_guard lock(mutex_);
    values_.erase(key);
    return save(error);
}

// A name that acceptsSuite refuses, including the standard suite's own name, falls back to the
// standard store rather than failing.
UserDefaultsFlags::UserDefaultsFlags(const std::optional<std::string>& suite)
    : d(suite ? UserDefaults::suite(*suite).value_or(UserDefaults()) : UserDefaults()) {}

std::optional<bool> UserDefaultsFlags::flag(const std::string& key) const { return d.boolean(key); }

// The result of the write is not passed on.
void UserDefaultsFlags::setFlag(bool value, const std::string& key) { d.set(key, value); }

}  // namespace hvl
