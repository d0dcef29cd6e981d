#pragma once
// Regular expressions over PCRE2 (8-bit), in the dialect the reading-file patterns are written in
// (ICU's): Unicode-aware classes (\d is any decimal digit, \s the White_Space property), ICU's
// word boundary for \b and \B (combining marks and format characters are transparent to it),
// case-sensitive, and every Unicode line terminator (LF, VT, FF, CR, CRLF, NEL, LS, PS) ends a line.
//
// A compiled Pattern is immutable and may be shared by any number of threads; each thread matches
// with match data of its own, made once and reused.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hvl::Rx {

class Pattern {
public:
    // Compiles `source` (UTF-8). With `multiline`, "^" and "$" match at the start and end of every
    // line; otherwise only at the start and end of the text. The pattern is JIT-compiled where the
    // platform allows. Throws std::invalid_argument when the pattern does not compile.
    explicit Pattern(std::string_view source, bool multiline = false);
    ~Pattern();
    Pattern(Pattern&&) noexcept;
    Pattern& operator=(Pattern&&) noexcept;
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    const std::string& source() const;
    // Number of capture groups.
    std::size_t groupCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    friend struct Matcher;
};

// One match: the byte range of the whole match and the texts of groups 1 to n.
struct Match {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::vector<std::string> groups;
};

// The first match of the pattern in the text, or nothing. A group that took no part in the match
// gives "". Text that is not valid UTF-8, or a match that hits an engine limit, gives nothing.
std::optional<Match> search(const Pattern& pattern, std::string_view text);

// The same for text the caller has already made valid UTF-8 (utf8::sanitize), skipping the
// validity check, starting at byte `start` (a character boundary; anchors and word boundaries
// still see the text before it), and without copying: groups[i] becomes a view into `text` of
// group i + 1 ("" when that group took no part or the pattern has fewer groups). True on a match;
// on no match `groups` is left unchanged. Passing invalid UTF-8 is a programming error.
bool searchValid(const Pattern& pattern, std::string_view text, std::size_t start, std::span<std::string_view> groups);

// The texts of groups 1 to n of the first match (an empty list for a pattern without groups),
// or nothing when the pattern does not match.
std::optional<std::vector<std::string>> groups(const Pattern& pattern, std::string_view text);

}  // namespace hvl::Rx
