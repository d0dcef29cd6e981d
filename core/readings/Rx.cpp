#include "core/readings/Rx.hpp"

#include <stdexcept>
#include <utility>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <unicode/uchar.h>

namespace hvl::Rx {

struct Pattern::Impl {
    std::string source;
    pcre2_code* code = nullptr;
    std::size_t groupCount = 0;
    bool jit = false;

    ~Impl() {
        if (code) pcre2_code_free(code);
    }
};

namespace {

struct CompileContext {
    pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
    ~CompileContext() {
        if (ctx) pcre2_compile_context_free(ctx);
    }
};

// ---- Word boundaries and white space, as the patterns' dialect defines them ---------------------
//
// The patterns are written in the dialect of ICU's regular expressions. Two of its escapes mean
// something else in PCRE2, so the source is rewritten before it is compiled:
// - "\s" is the White_Space property (PCRE2's own also takes U+180E); "\S" is its complement.
// - "$" never matches between the CR and the LF of a CR LF line end.
// - "\b" and "\B" test ICU's word boundary, which PCRE2 cannot express: word characters are
//   Alphabetic, marks, decimal digits, connector punctuation, U+200C and U+200D, and combining
//   marks (Grapheme_Extend) and format characters (Cf) are transparent: there is never a boundary
//   just before one, and looking back skips them. They become callouts into isWordBoundary.

constexpr uint32_t kCalloutBoundary = 1;     // \b
constexpr uint32_t kCalloutNoBoundary = 2;   // \B

bool isWordChar(UChar32 c) {
    if (c == 0x200C || c == 0x200D) return true;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    switch (u_charType(c)) {
        case U_NON_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_COMBINING_SPACING_MARK:
        case U_DECIMAL_DIGIT_NUMBER:
        case U_CONNECTOR_PUNCTUATION:
            return true;
        default:
            return false;
    }
}

bool isTransparent(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || u_charType(c) == U_FORMAT_CHAR;
}

// The character at byte i of valid UTF-8 text.
UChar32 decodeAt(const unsigned char* s, std::size_t i) {
    const unsigned char b = s[i];
    if (b < 0x80) return b;
    if (b < 0xE0) return ((b & 0x1F) << 6) | (s[i + 1] & 0x3F);
    if (b < 0xF0) return ((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
    return ((b & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
}

// True when byte position pos (a character boundary) of valid UTF-8 text is a word boundary.
bool isWordBoundary(const unsigned char* s, std::size_t length, std::size_t pos) {
    bool here = false;
    if (pos < length) {
        const UChar32 c = decodeAt(s, pos);
        if (isTransparent(c)) return false;
        here = isWordChar(c);
    }
    bool before = false;
    for (std::size_t i = pos; i > 0;) {
        --i;
        while (i > 0 && (s[i] & 0xC0) == 0x80) --i;
        const UChar32 c = decodeAt(s, i);
        if (!isTransparent(c)) {
            before = isWordChar(c);
            break;
        }
    }
    return here != before;
}

int boundaryCallout(pcre2_callout_block* block, void*) {
    const bool boundary = isWordBoundary(block->subject, block->subject_length, block->current_position);
    const bool wanted = block->callout_number == kCalloutBoundary;
    return boundary == wanted ? 0 : 1;  // 1: no match here, backtrack
}

// The source with "\s", "\S", "$", "\b" and "\B" rewritten as above (\b inside a class is a backspace
// in both dialects and stays). Quoted text (\Q...\E) is copied as it is.
std::string translate(std::string_view source) {
    std::string out;
    out.reserve(source.size() + 32);
    bool inClass = false;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\\' && i + 1 < source.size()) {
            const char e = source[++i];
            if (e == 'Q') {
                const std::size_t end = source.find("\\E", i + 1);
                const std::size_t stop = end == std::string_view::npos ? source.size() : end + 2;
                out.append(source.substr(i - 1, stop - (i - 1)));
                i = stop - 1;
            } else if (e == 's') {
                out += "\\p{White_Space}";
            } else if (e == 'S') {
                out += "\\P{White_Space}";
            } else if (e == 'b' && !inClass) {
                out += "(?C" + std::to_string(kCalloutBoundary) + ")";
            } else if (e == 'B' && !inClass) {
                out += "(?C" + std::to_string(kCalloutNoBoundary) + ")";
            } else {
                out += c;
                out += e;
            }
            continue;
        }
        if (!inClass && c == '[') {
            inClass = true;
            out += c;
            // A "]" first in the class (after an optional "^") is a literal.
            if (i + 1 < source.size() && source[i + 1] == '^') out += source[++i];
            if (i + 1 < source.size() && source[i + 1] == ']') out += source[++i];
            continue;
        }
        if (inClass && c == '[' && i + 1 < source.size() && source[i + 1] == ':') {
            const std::size_t end = source.find(":]", i + 2);
            if (end != std::string_view::npos) {
                out.append(source.substr(i, end + 2 - i));
                i = end + 1;
                continue;
            }
        }
        if (inClass && c == ']') inClass = false;
        if (!inClass && c == '$') {
            // A line ends before its terminator; CR LF is one terminator, so not between the two.
            out += "(?<!\\r(?=\\n))$";
            continue;
        }
        out += c;
    }
    return out;
}

// Per-thread matching state: a match context that knows the boundary callout and match data large
// enough for every pattern of the system, made once and reused for every match on the thread.
constexpr uint32_t kSharedPairs = 32;

struct ThreadState {
    pcre2_match_context* context = nullptr;
    pcre2_match_data* data = nullptr;
    ThreadState() {
        context = pcre2_match_context_create(nullptr);
        if (context) pcre2_set_callout(context, boundaryCallout, nullptr);
        data = pcre2_match_data_create(kSharedPairs, nullptr);
    }
    ~ThreadState() {
        if (data) pcre2_match_data_free(data);
        if (context) pcre2_match_context_free(context);
    }
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;
};

ThreadState& threadState() {
    thread_local ThreadState state;
    return state;
}

}  // namespace

Pattern::Pattern(std::string_view source, bool multiline) : impl_(std::make_unique<Impl>()) {
    impl_->source = std::string(source);
    CompileContext cc;
    if (!cc.ctx) throw std::invalid_argument("cannot compile a pattern: out of memory");
    // Every Unicode line terminator ends a line (the library's built-in default may be LF alone).
    pcre2_set_newline(cc.ctx, PCRE2_NEWLINE_ANY);
    const uint32_t options = PCRE2_UTF | PCRE2_UCP | (multiline ? PCRE2_MULTILINE : 0u);
    int error = 0;
    PCRE2_SIZE offset = 0;
    const std::string compiled = translate(impl_->source);
    impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(compiled.data()), compiled.size(), options, &error,
                                &offset, cc.ctx);
    if (!impl_->code) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(error, buf, sizeof buf);
        throw std::invalid_argument("cannot compile the pattern " + impl_->source + ": " +
                                    reinterpret_cast<const char*>(buf));
    }
    // JIT is an optimisation only: without it matching falls back to the interpreter.
    impl_->jit = pcre2_jit_compile(impl_->code, PCRE2_JIT_COMPLETE) == 0;
    uint32_t count = 0;
    pcre2_pattern_info(impl_->code, PCRE2_INFO_CAPTURECOUNT, &count);
    impl_->groupCount = count;
}

Pattern::~Pattern() = default;
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;

const std::string& Pattern::source() const { return impl_->source; }
std::size_t Pattern::groupCount() const { return impl_->groupCount; }

struct Matcher {
    // Runs one match; on success calls take(ovector, pairs set) and gives true.
    template <class Take>
    static bool run(const Pattern& pattern, std::string_view text, std::size_t start, uint32_t options, Take&& take) {
        const Pattern::Impl& p = *pattern.impl_;
        if (start > text.size()) return false;
        ThreadState& state = threadState();
        if (!state.context) return false;
        // Match data of this thread when it is large enough (always, for the patterns here);
        // otherwise match data for this call alone. A compiled pattern is shared, match data never is.
        pcre2_match_data* own = nullptr;
        pcre2_match_data* md = state.data;
        if (!md || p.groupCount + 1 > kSharedPairs) {
            own = pcre2_match_data_create_from_pattern(p.code, nullptr);
            md = own;
        }
        if (!md) return false;
        // An empty string_view may carry a null pointer; PCRE2 wants a valid one.
        const char* subject = text.data() ? text.data() : "";
        const auto* s = reinterpret_cast<PCRE2_SPTR>(subject);
        // The JIT entry skips the checks of the general one, the UTF-8 check among them, so it
        // serves only text known to be valid.
        const int rc = (p.jit && (options & PCRE2_NO_UTF_CHECK))
                           ? pcre2_jit_match(p.code, s, text.size(), start, options, md, state.context)
                           : pcre2_match(p.code, s, text.size(), start, options, md, state.context);
        // Any negative code is no match: no match proper, invalid UTF-8, or an engine limit.
        if (rc > 0) take(pcre2_get_ovector_pointer(md), static_cast<std::size_t>(rc));
        if (own) pcre2_match_data_free(own);
        return rc > 0;
    }

    static std::size_t groupCount(const Pattern& pattern) { return pattern.impl_->groupCount; }
};

namespace {

// Group g (1-based) of a match as [begin, end) in the subject; nothing when it took no part.
std::optional<std::pair<std::size_t, std::size_t>> groupRange(const PCRE2_SIZE* ov, std::size_t pairs, std::size_t g) {
    if (g >= pairs) return std::nullopt;
    const PCRE2_SIZE b = ov[2 * g], e = ov[2 * g + 1];
    if (b == PCRE2_UNSET || e == PCRE2_UNSET || e < b) return std::nullopt;
    return std::make_pair(static_cast<std::size_t>(b), static_cast<std::size_t>(e));
}

}  // namespace

std::optional<Match> search(const Pattern& pattern, std::string_view text) {
    std::optional<Match> result;
    const std::size_t n = Matcher::groupCount(pattern);
    Matcher::run(pattern, text, 0, 0, [&](const PCRE2_SIZE* ov, std::size_t pairs) {
        Match m;
        m.begin = ov[0];
        m.end = ov[1];
        m.groups.reserve(n);
        for (std::size_t g = 1; g <= n; ++g) {
            const auto r = groupRange(ov, pairs, g);
            m.groups.emplace_back(r ? text.substr(r->first, r->second - r->first) : std::string_view());
        }
        result = std::move(m);
    });
    return result;
}

bool searchValid(const Pattern& pattern, std::string_view text, std::size_t start, std::span<std::string_view> groups) {
    return Matcher::run(pattern, text, start, PCRE2_NO_UTF_CHECK, [&](const PCRE2_SIZE* ov, std::size_t pairs) {
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const auto r = groupRange(ov, pairs, i + 1);
            groups[i] = r ? text.substr(r->first, r->second - r->first) : std::string_view();
        }
    });
}

std::optional<std::vector<std::string>> groups(const Pattern& pattern, std::string_view text) {
    auto m = search(pattern, text);
    if (!m) return std::nullopt;
    return std::move(m->groups);
}

}  // namespace hvl::Rx
