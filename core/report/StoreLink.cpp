/*
 * Maps a region and language to a store code and rewrites buy links under the configured store
 * base for that code. It also derives region and language codes from POSIX locale names. localize
 * relies on store, which reads the stores table except for two bilingual regions. localeCodes
 * picks the first set variable for each code and runs it through parseLocaleName. Case folding and
 * character tests are ASCII-only, so results do not depend on the process locale.
 */
#include "core/report/StoreLink.hpp"

#include <cstdlib>
#include <vector>

#include "core/report/SiteSettings.hpp"

namespace hvl::StoreLink {

namespace {

constexpr std::string_view kBuyMac = "shop/buy-mac/";

std::string upperASCII(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string lowerASCII(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allOf(std::string_view s, bool (*pred)(char)) {
    for (char c : s)
        if (!pred(c)) return false;
    return true;
}

// Strips surrounding slashes, so "uk/" compares equal to the store code "uk"; a link with no
// segment before the buy path yields "".
std::string_view trimSlashes(std::string_view s) {
    while (!s.empty() && s.front() == '/') s.remove_prefix(1);
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return s;
}

// nullptr and "" both count as unset; the result is nullptr when every value is unset.
const char* firstSet(std::initializer_list<const char*> values) {
    for (const char* v : values)
        if (v != nullptr && *v != '\0') return v;
    return nullptr;
}

}  // namespace

std::string base() { return std::string(siteSettings.storeBase); }

std::string fallback() { return std::string(siteSettings.storeFallback); }

// US maps to an empty code: no store segment before "shop/buy-mac/".
const std::map<std::string, std::string>& stores() {
    static const std::map<std::string, std::string> table = {
        {"US", ""},   {"GB", "uk"}, {"IE", "ie"}, {"NL", "nl"}, {"DE", "de"}, {"AT", "at"}, {"FR", "fr"},
        {"ES", "es"}, {"IT", "it"}, {"PT", "pt"}, {"SE", "se"}, {"DK", "dk"}, {"NO", "no"}, {"FI", "fi"},
        {"PL", "pl"}, {"LU", "lu"}, {"CA", "ca"}, {"AU", "au"}, {"NZ", "nz"}, {"JP", "jp"}, {"SG", "sg"},
        {"IN", "in"}, {"KR", "kr"}, {"MX", "mx"}, {"BR", "br"}, {"AE", "ae"},
    };
    return table;
}

std::optional<std::string> store(std::string_view region, const std::optional<std::string>& language) {
    const std::string r = upperASCII(region);
    const std::optional<std::string> l = language ? std::optional<std::string>(lowerASCII(*language)) : std::nullopt;
    // Language "fr" picks French; any other or absent language gives "be-nl" for BE and "ch-de"
    // for CH.
    if (r == "BE") return l == "fr" ? "be-fr" : "be-nl";
    if (r == "CH") return l == "fr" ? "ch-fr" : "ch-de";
    const auto& table = stores();
    auto it = table.find(r);
    // A region outside the table gives nothing, and localize then returns fallback().
    if (it == table.end()) return std::nullopt;
    return it->second;
}

std::string localize(std::string_view link, const std::optional<std::string>& region,
                     const std::optional<std::string>& language) {
    if (!region || region->empty()) return std::string(link);
    const std::string b = base();
    // The link must start with base() exactly, byte for byte.
    if (link.substr(0, b.size()) != b) return std::string(link);
    const std::size_t at = link.find(kBuyMac, b.size());
    if (at == std::string_view::npos) return std::string(link);
    // Example: for base() + "uk/shop/buy-mac/p" the current code is "uk"; for base() +
    // "shop/buy-mac/p" it is "".
    const std::string_view current = trimSlashes(link.substr(b.size(), at - b.size()));

    const std::optional<std::string> target = store(*region, language);
    if (!target) return fallback();
    // A link already in the right store is returned unchanged, trailing path included.
    if (*target == current) return std::string(link);

    std::string_view rest = link.substr(at + kBuyMac.size());
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    // Example: base() + "shop/buy-mac/p/extra" gives product "p"; the rest is dropped.
    const std::string_view product = rest.substr(0, rest.find('/'));
    if (product.empty()) return fallback();

    std::string out = b;
    // Example: region GB turns base() + "shop/buy-mac/p" into base() + "uk/shop/buy-mac/p".
    if (!target->empty()) out += *target + "/";
    out += kBuyMac;
    out += product;
    return out;
}

LocaleCodes parseLocaleName(std::string_view name) {
    LocaleCodes codes;
    // Drop the modifier and the codeset.
    name = name.substr(0, name.find('@'));
    name = name.substr(0, name.find('.'));
    // "C.UTF-8" reduces to "C" here once the codeset has been dropped.
    if (name.empty() || name == "C" || name == "POSIX") return codes;

    // Example: "en_GB" gives language "en" and region "GB"; "es-419" gives region "419".
    const std::size_t sep = name.find_first_of("_-");
    const std::string_view lang = name.substr(0, sep);
    // An invalid language yields neither code, even when the region part is valid.
    if (lang.size() < 2 || lang.size() > 3 || !allOf(lang, isAlpha)) return codes;
    codes.language = lowerASCII(lang);
    if (sep != std::string_view::npos) {
        const std::string_view reg = name.substr(sep + 1);
        // An unusable region part, such as "en_G", leaves the language alone.
        if ((reg.size() == 2 && allOf(reg, isAlpha)) || (reg.size() == 3 && allOf(reg, isDigit)))
            codes.region = upperASCII(reg);
    }
    return codes;
}

LocaleCodes localeCodes(const char* lcAll, const char* lcMonetary, const char* lcMessages, const char* lang) {
    LocaleCodes codes;
    // Region and language may come from different variables: LC_MONETARY "de_CH" with LC_MESSAGES
    // "fr_FR" gives CH and fr. The first set variable decides even when it yields no code.
    if (const char* r = firstSet({lcAll, lcMonetary, lang})) codes.region = parseLocaleName(r).region;
    if (const char* l = firstSet({lcAll, lcMessages, lang})) codes.language = parseLocaleName(l).language;
    return codes;
}

LocaleCodes localeCodesFromEnvironment() {
    return localeCodes(std::getenv("LC_ALL"), std::getenv("LC_MONETARY"), std::getenv("LC_MESSAGES"),
                       std::getenv("LANG"));
}

}  // namespace hvl::StoreLink
