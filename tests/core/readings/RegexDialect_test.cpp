// The reading-file patterns mean in our engine what they mean in the dialect they are written in,
// ICU's: every stored pattern runs through our matcher and through ICU's own regular expressions on
// generated text rich in the characters where the two engines' defaults differ (combining marks,
// format characters, superscripts, circled letters, every kind of white space and line end), and
// both must find the same first match with the same groups.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unicode/uregex.h>
#include <unicode/utext.h>

#include "core/base/Text.hpp"
#include "core/readings/Parse.hpp"
#include "core/readings/Rx.hpp"
#include "core/report/Matcher.hpp"
#include "support/TestSupport.hpp"

namespace {

struct Found {
    std::size_t begin = 0, end = 0;
    std::vector<std::string> groups;
    bool operator==(const Found&) const = default;
};

std::string show(const std::optional<Found>& f) {
    if (!f) return "no match";
    std::string s = "[" + std::to_string(f->begin) + "," + std::to_string(f->end) + ")";
    for (const auto& g : f->groups) s += " <" + g + ">";
    return s;
}

// The same search through ICU: UTF-8 text, so indexes are byte offsets.
class IcuPattern {
public:
    IcuPattern(const std::string& source, bool multiline) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError pe;
        UText* pattern = utext_openUTF8(nullptr, source.data(), static_cast<int64_t>(source.size()), &status);
        re_ = uregex_openUText(pattern, multiline ? UREGEX_MULTILINE : 0, &pe, &status);
        utext_close(pattern);
        ok_ = U_SUCCESS(status);
    }
    ~IcuPattern() {
        if (re_) uregex_close(re_);
    }
    bool ok() const { return ok_; }

    std::optional<Found> search(const std::string& text) const {
        UErrorCode status = U_ZERO_ERROR;
        UText* t = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
        uregex_setUText(re_, t, &status);
        std::optional<Found> out;
        if (U_SUCCESS(status) && uregex_find64(re_, 0, &status) && U_SUCCESS(status)) {
            Found f;
            f.begin = static_cast<std::size_t>(uregex_start64(re_, 0, &status));
            f.end = static_cast<std::size_t>(uregex_end64(re_, 0, &status));
            const int32_t n = uregex_groupCount(re_, &status);
            for (int32_t g = 1; g <= n; ++g) {
                const int64_t b = uregex_start64(re_, g, &status), e = uregex_end64(re_, g, &status);
                f.groups.push_back(b < 0 ? "" : text.substr(static_cast<std::size_t>(b), static_cast<std::size_t>(e - b)));
            }
            out = f;
        }
        // Detach the text before it goes away.
        uregex_setText(re_, u"", 0, &status);
        utext_close(t);
        return out;
    }

private:
    URegularExpression* re_ = nullptr;
    bool ok_ = false;
};

std::optional<Found> ours(const hvl::Rx::Pattern& p, const std::string& text) {
    const auto m = hvl::Rx::search(p, text);
    if (!m) return std::nullopt;
    return Found{m->begin, m->end, m->groups};
}

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Characters where the dialects could part: marks (nonspacing, spacing, enclosing), format
// characters, joiners, superscripts and other non-decimal numbers, circled letters, connector
// punctuation, every white space and line end (and U+180E), non-ASCII digits and letters.
const std::vector<char32_t> kSpecial = {
    0x0301, 0x0300, 0x0903, 0x093F, 0x20DD, 0x200B, 0x200C, 0x200D, 0x00AD, 0xFEFF, 0x2060, 0x061C, 0x00B2,
    0x00B3, 0x00B9, 0x2070, 0x2075, 0x00BD, 0x2160, 0x24B6, 0x24D0, 0x1F150, 0x203F, 0x2040, 0xFE4F, 0x180E,
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2005, 0x200A, 0x2028,
    0x2029, 0x202F, 0x205F, 0x3000, 0x0663, 0x0967, 0xFF13, 0x00E9, 0x4E2D, 0x1F600, 0xE000, 0x005F, 0x002D,
    0x0E31, 0x1160, 0xFE0F, 0x1F3FB, 0x0345, 0x05BF, 0x3099,
};

// Pieces of the lines the patterns read.
const std::vector<std::string> kPieces = {
    "PhysMem:", " used (", "M wired, ", " compressor), ", " unused", "Swap used:", "Pressure level:",
    "Device Utilization:", "CPU usage:", "% user,", "% sys,", "% idle", "Page size:", "Swapins:",
    "Free memory level:", "GPU wired limit:", "GPU memory in use:", "MB", "Memory (installed):", "GB",
    "Model Identifier:", "Chip:", "GPU Cores:", "Apple", "m", "M", "G", "K", "B", "X", "1", "15", "1.5", "2,481",
    "0", "9", ".", ",", "%", "(", ")", " ", " ", "\t", "\n", "\r\n", ":", "-", "2024", "03", "3", "05", " 5",
    "14", "30", "a", "mb",
};

std::string randomText(std::mt19937& rng, std::size_t pieces) {
    std::string s;
    std::uniform_int_distribution<int> kind(0, 2);
    for (std::size_t i = 0; i < pieces; ++i) {
        if (kind(rng) == 0)
            s += utf8(kSpecial[std::uniform_int_distribution<std::size_t>(0, kSpecial.size() - 1)(rng)]);
        else
            s += kPieces[std::uniform_int_distribution<std::size_t>(0, kPieces.size() - 1)(rng)];
    }
    return s;
}

// A line the pattern accepts, with special characters put in at random character boundaries.
std::string mutated(std::mt19937& rng, const std::string& line) {
    std::string s = line;
    const int n = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int k = 0; k < n; ++k) {
        std::size_t at = std::uniform_int_distribution<std::size_t>(0, s.size())(rng);
        while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
        s.insert(at, utf8(kSpecial[std::uniform_int_distribution<std::size_t>(0, kSpecial.size() - 1)(rng)]));
    }
    return s;
}

const std::vector<std::string> kLines = {
    "PhysMem: 15G used (2481M wired, 1024M compressor), 123M unused.",
    "Pressure level: 2",
    "Swap used: 1.00M",
    "Swap used: 1.5GB ",
    "Device Utilization: 45%",
    "CPU usage: 5.12% user, 3.45% sys, 91.42% idle",
    "Page size: 16384",
    "Anonymous pages: 65536",
    "Purgeable pages: 12",
    "File-backed pages: 4096 ",
    "Compressor stored pages: 100",
    "Compressor occupied pages: 50",
    "Swapins: 7",
    "Swapouts: 8",
    "Pageins: 9000",
    "Decompressions: 11",
    "Free memory level: 80",
    "GPU memory in use: 512 MB",
    "GPU wired limit: 12288 MB",
    "Memory (installed): 16 GB",
    "Model Identifier: Mac15,6",
    "Chip: Apple M3 Pro  ",
    "GPU Cores: 18",
    "2024-03-05 14:30",
    "2024-3- 5 7:5",
    "apple m2",
    "m3 max",
};

}  // namespace

TEST(RegexDialect, EveryStoredPatternMatchesAsInIcu) {
    std::vector<hvl::Parse::PatternSource> sources = hvl::Parse::patternSources();
    sources.push_back({hvl::Matcher::baseChipPattern, false});
    ASSERT_EQ(sources.size(), 24u);

    std::mt19937 rng(20240305);
    for (const auto& src : sources) {
        SCOPED_TRACE(src.source);
        const hvl::Rx::Pattern mine(src.source, src.multiline);
        const IcuPattern icu(src.source, src.multiline);
        ASSERT_TRUE(icu.ok());
        std::vector<std::string> texts;
        for (const std::string& line : kLines) {
            texts.push_back(line);
            texts.push_back("x\n" + line + "\n");
            for (int k = 0; k < 60; ++k) texts.push_back(mutated(rng, line));
        }
        for (int k = 0; k < 600; ++k) texts.push_back(randomText(rng, 1 + k % 40));
        int matches = 0, failures = 0;
        for (const std::string& text : texts) {
            const auto a = ours(mine, text), b = icu.search(text);
            if (a) ++matches;
            if (a != b && ++failures <= 5)
                ADD_FAILURE() << "text <" << hvl::text::oneLine(text) << ">: ours " << hvl::text::oneLine(show(a))
                              << ", ICU " << hvl::text::oneLine(show(b));
        }
        EXPECT_GT(matches, 0);
    }
}

TEST(RegexDialect, BoundaryAndSpaceCasesThatDifferedBefore) {
    const std::string acute = "\xCC\x81", zwsp = "\xE2\x80\x8B", mvs = "\xE1\xA0\x8E", circled = "\xE2\x93\x90";
    const hvl::Rx::Pattern swap(R"(^Swap used:\s*([\d.,]+)\s*([GMK])B?\b)", true);
    // A combining mark or a format character after the unit letter joins it to a word: no figure.
    EXPECT_FALSE(hvl::Rx::search(swap, "Swap used: 1.00M" + acute));
    EXPECT_FALSE(hvl::Rx::search(swap, "Swap used: 1.00M" + zwsp + "x"));
    // A superscript is no word character: the figure stands.
    EXPECT_TRUE(hvl::Rx::search(swap, "Swap used: 1.00M\xC2\xB2"));
    // U+180E is no white space.
    const hvl::Rx::Pattern level(R"(^Pressure level:\s*(\d+)\s*$)", true);
    EXPECT_FALSE(hvl::Rx::search(level, "Pressure level:" + mvs + "2"));
    EXPECT_TRUE(hvl::Rx::search(level, "Pressure level:\xE3\x80\x80" "2"));

    // The same through the parser and the chip tier.
    hvltest::TempDir dir;
    hvltest::writeFile(dir / "2024-03-05" / "10-00-report.txt",
                       "PhysMem: 15G used (1G wired, 0G compressor), 1G unused.\nSwap used: 1.00M" + acute + "\n");
    const hvl::ParseResult r = hvl::Parse::parseMacOS(dir.path().string());
    ASSERT_EQ(r.captures.size(), 1u);
    EXPECT_FALSE(r.captures[0].swapUsedGB);
    EXPECT_EQ(hvl::Matcher::chipClass("Apple M2"), "base");
    EXPECT_EQ(hvl::Matcher::chipClass("Apple x" + acute + "m2"), std::nullopt);
    EXPECT_EQ(hvl::Matcher::chipClass("Apple " + circled + "m2"), std::nullopt);
    EXPECT_EQ(hvl::Matcher::chipClass("Apple " + zwsp + "m2"), "base");
}
