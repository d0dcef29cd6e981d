/*
 * Reads unit-file values back into plain strings for the tests. undouble collapses doubled % or $.
 * words splits a value into quoted or bare words, handling C escapes. The public functions
 * undouble % over the whole value before splitting, and undouble $ only in the words after the
 * program. unitValues matches lines by their key prefix and ignores sections.
 */
#include "platform/UnitSyntax.hpp"

#include <sstream>

namespace hvltest {

namespace {

// Scans left to right and turns each pair cc into one c: "%%%" gives "%%", and "%%%%" also gives
// "%%".
std::string undouble(const std::string& s, char c) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == c && i + 1 < s.size() && s[i + 1] == c) ++i;
    }
    return out;
}

std::optional<std::vector<std::string>> words(const std::string& v) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < v.size()) {
        if (v[i] == ' ') { ++i; continue; }
        std::string w;
        if (v[i] == '"') {
            ++i;
            bool closed = false;
            while (i < v.size()) {
                char c = v[i++];
                if (c == '"') { closed = true; break; }
                if (c != '\\') { w += c; continue; }
                // A backslash at the very end of the value is broken quoting.
                if (i >= v.size()) return std::nullopt;
                char e = v[i++];
                switch (e) {
                    case '\\': w += '\\'; break;
                    case '"': w += '"'; break;
                    case 'n': w += '\n'; break;
                    case 't': w += '\t'; break;
                    case 'r': w += '\r'; break;
                    case 'x': {
                        // \x must be followed by two more characters, which are read as
                        // hexadecimal.
                        if (i + 2 > v.size()) return std::nullopt;
                        w += static_cast<char>(std::stoi(v.substr(i, 2), nullptr, 16));
                        i += 2;
                        break;
                    }
                    default: return std::nullopt;
                }
            }
            if (!closed) return std::nullopt;
            // A closing quote must be followed by a space or the end of the value, so "a"b is
            // rejected.
            if (i < v.size() && v[i] != ' ') return std::nullopt;
        } else {
            while (i < v.size() && v[i] != ' ') {
                // Outside quotes a backslash keeps the next character as it is, which is how \;
                // gives ;.
                if (v[i] == '\\' && i + 1 < v.size()) ++i;
                w += v[i++];
            }
        }
        out.push_back(w);
    }
    return out;
}

}  // namespace

std::optional<std::vector<std::string>> execWords(const std::string& value) {
    auto ws = words(undouble(value, '%'));
    if (!ws) return ws;
    // Word 0, the program, keeps $ as written, which matches programWord leaving $ single.
    for (std::size_t i = 1; i < ws->size(); ++i) (*ws)[i] = undouble((*ws)[i], '$');
    return ws;
}

std::optional<std::string> environmentAssignment(const std::string& value) {
    auto ws = words(undouble(value, '%'));
    // Anything other than exactly one quoted word is not an assignment.
    if (!ws || ws->size() != 1) return std::nullopt;
    return ws->front();
}

std::string pathFromValue(const std::string& value) { return undouble(value, '%'); }

std::vector<std::string> unitValues(const std::string& text, const std::string& key) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0) out.push_back(line.substr(key.size() + 1));
    return out;
}

std::optional<std::string> unitValue(const std::string& text, const std::string& key) {
    auto all = unitValues(text, key);
    if (all.empty()) return std::nullopt;
    return all.front();
}

}  // namespace hvltest
