#include "core/readings/Rx.hpp"

#include <stdexcept>
#include <utility>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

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
    impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(impl_->source.data()), impl_->source.size(),
                                options, &error, &offset, cc.ctx);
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
        // Match data per call: a compiled pattern is shared, match data never is.
        pcre2_match_data* md = pcre2_match_data_create_from_pattern(p.code, nullptr);
        if (!md) return false;
        // An empty string_view may carry a null pointer; PCRE2 wants a valid one.
        const char* subject = text.data() ? text.data() : "";
        const auto* s = reinterpret_cast<PCRE2_SPTR>(subject);
        // The JIT entry skips the checks of the general one, the UTF-8 check among them, so it
        // serves only text known to be valid.
        const int rc = (p.jit && (options & PCRE2_NO_UTF_CHECK))
                           ? pcre2_jit_match(p.code, s, text.size(), start, options, md, nullptr)
                           : pcre2_match(p.code, s, text.size(), start, options, md, nullptr);
        // Any negative code is no match: no match proper, invalid UTF-8, or an engine limit.
        if (rc > 0) take(pcre2_get_ovector_pointer(md), static_cast<std::size_t>(rc));
        pcre2_match_data_free(md);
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
