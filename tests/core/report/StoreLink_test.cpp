/*
 * Exercises StoreLink's pure functions with table-driven cases: the configured root and fallback
 * are https addresses, store() turns a region and optional language into a store path code,
 * localize() moves a buy link to another region's store or to the fallback, and localeCodes()
 * reads region and language from locale variables in priority order. Each row is tagged with its
 * region, name or locale, so a failing row is named and the others still run.
 */
#include "core/report/StoreLink.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace hvl;

namespace {
// An empty optional for the tables: as an expected store it means the region has no store, unlike
// an empty string, which is a store code with no path prefix.
const std::optional<std::string> none;
}

TEST(StoreLink, SettingsAreAnHttpsStoreRoot) {
    const std::string base = StoreLink::base();
    EXPECT_EQ(base.rfind("https://", 0), 0u);
    // The root must end in a slash because the other tests build links as root plus code plus
    // path, for example root + "nl/shop/...".
    EXPECT_EQ(base.back(), '/');
    EXPECT_EQ(StoreLink::fallback().rfind("https://", 0), 0u);
}

TEST(StoreLink, StoreCodeByRegionAndLanguage) {
    struct Case {
        std::string region;
        std::optional<std::string> language;
        std::optional<std::string> want;
    };
    // Region and language are matched in any case; GB maps to uk while UK itself has no store;
    // Belgium and Switzerland split by language, and any language other than French falls back to
    // be-nl or ch-de; digit regions such as 419 and the empty region have no store.
    const std::vector<Case> cases = {
        {"US", none, ""},          {"us", "en", ""},         {"GB", none, "uk"},       {"gb", "en", "uk"},
        {"NL", "nl", "nl"},        {"de", none, "de"},       {"AE", "ar", "ae"},       {"BE", "fr", "be-fr"},
        {"be", "FR", "be-fr"},     {"BE", "nl", "be-nl"},    {"BE", "de", "be-nl"},    {"BE", none, "be-nl"},
        {"CH", "FR", "ch-fr"},     {"CH", "it", "ch-de"},    {"CH", none, "ch-de"},    {"ZZ", none, none},
        {"UK", none, none},        {"419", "es", none},      {"", none, none},
    };
    for (const Case& c : cases) EXPECT_EQ(StoreLink::store(c.region, c.language), c.want) << c.region;

    const auto& table = StoreLink::stores();
    // The loop checks one rule over all 26 entries: the code is the lower-cased region, except US,
    // whose code is empty, and GB, whose code is uk.
    EXPECT_EQ(table.size(), 26u);
    for (const auto& [region, code] : table) {
        std::string lower = region;
        // Adding 'a' - 'A' lower-cases an uppercase ASCII letter, so "NL" becomes "nl".
        for (char& ch : lower) ch = static_cast<char>(ch - 'A' + 'a');
        const std::string want = region == "US" ? "" : region == "GB" ? "uk" : lower;
        EXPECT_EQ(code, want) << region;
    }
}

TEST(StoreLink, LocalizeRewritesVendorLinks) {
    const std::string b = StoreLink::base();
    // A Dutch-store link with a configuration segment after the product; localize keeps only the
    // segment right after buy-mac, so .../macbook-air/13-inch-m4-16gb becomes .../macbook-air on
    // the new store.
    const std::string dutch = b + "nl/shop/buy-mac/macbook-air/13-inch-m4-16gb";
    struct Case {
        const char* name;
        std::string link;
        std::optional<std::string> region, language;
        std::string want;
    };
    // Rows show the rules: the code after the root is replaced by the target's code, or dropped
    // for US; a link already on the target store is returned as given, even without a product; a
    // region with no store, or nothing but slashes after buy-mac, gives the fallback; a query
    // stays on the product; other sites, other paths, a differently cased segment, and a missing
    // or empty region leave the link unchanged.
    const std::vector<Case> cases = {
        {"to the UK store", dutch, "gb", none, b + "uk/shop/buy-mac/macbook-air"},
        {"to the US store", dutch, "US", "en", b + "shop/buy-mac/macbook-air"},
        {"from the US store", b + "shop/buy-mac/macbook-pro/14-inch", "DE", "de", b + "de/shop/buy-mac/macbook-pro"},
        {"already the region's store", dutch, "NL", "nl", dutch},
        {"already the region's store, any case", dutch, "nl", none, dutch},
        {"Belgium in French", dutch, "BE", "fr", b + "be-fr/shop/buy-mac/macbook-air"},
        {"Switzerland in German", dutch, "CH", "de", b + "ch-de/shop/buy-mac/macbook-air"},
        {"query stays with the product", b + "nl/shop/buy-mac/macbook-air?x=1", "FR", none,
         b + "fr/shop/buy-mac/macbook-air?x=1"},
        {"region without a store", dutch, "ZZ", none, StoreLink::fallback()},
        {"no product segment", b + "nl/shop/buy-mac/", "GB", none, StoreLink::fallback()},
        {"only slashes after the segment", b + "nl/shop/buy-mac//", "GB", none, StoreLink::fallback()},
        {"no product segment, same store", b + "nl/shop/buy-mac/", "NL", none, b + "nl/shop/buy-mac/"},
        {"no region", dutch, none, none, dutch},
        {"empty region", dutch, "", "nl", dutch},
        {"another web site", "https://example.com/nl/shop/buy-mac/macbook-air", "GB", none,
         "https://example.com/nl/shop/buy-mac/macbook-air"},
        {"not a buy-mac link", b + "nl/shop/accessories/all", "GB", none, b + "nl/shop/accessories/all"},
        {"segment match is case-sensitive", b + "nl/shop/Buy-Mac/macbook-air", "GB", none,
         b + "nl/shop/Buy-Mac/macbook-air"},
    };
    for (const Case& c : cases) EXPECT_EQ(StoreLink::localize(c.link, c.region, c.language), c.want) << c.name;
}

TEST(StoreLink, LocaleCodesFromTheEnvironmentVariables) {
    using Codes = StoreLink::LocaleCodes;
    struct Case {
        const char* lcAll;
        const char* lcMonetary;
        const char* lcMessages;
        const char* lang;
        Codes want;
    };
    // Region comes from the first non-empty of LC_ALL, LC_MONETARY and LANG, language from the
    // first non-empty of LC_ALL, LC_MESSAGES and LANG, so de_AT and fr_BE give AT and fr. The text
    // after '.' or '@' is ignored and '-' works like '_'. C, C.UTF-8 or POSIX in the chosen
    // variable gives nothing for its half rather than falling through, and an unreadable region
    // such as U$ still leaves the language.
    const std::vector<Case> cases = {
        {nullptr, nullptr, nullptr, "nl_NL.UTF-8", {"NL", "nl"}},
        {nullptr, nullptr, nullptr, "de_CH.utf8@euro", {"CH", "de"}},
        {nullptr, nullptr, nullptr, "fr-BE", {"BE", "fr"}},
        {nullptr, nullptr, nullptr, "es_419.UTF-8", {"419", "es"}},
        {nullptr, nullptr, nullptr, "en", {std::nullopt, "en"}},
        {"", "", "", "pt_BR", {"BR", "pt"}},
        {"sv_SE.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "en_US.UTF-8", {"SE", "sv"}},
        {nullptr, "de_AT.UTF-8", "fr_BE.UTF-8", "en_US.UTF-8", {"AT", "fr"}},
        {nullptr, nullptr, "fr_BE.UTF-8", "en_GB.UTF-8", {"GB", "fr"}},
        {"C", nullptr, nullptr, "en_US.UTF-8", {}},
        {"C.UTF-8", nullptr, nullptr, "en_US.UTF-8", {}},
        {nullptr, "POSIX", nullptr, "en_US.UTF-8", {std::nullopt, "en"}},
        {nullptr, nullptr, nullptr, nullptr, {}},
        {nullptr, nullptr, nullptr, "x", {}},
        {nullptr, nullptr, nullptr, "en_U$", {std::nullopt, "en"}},
    };
    for (const Case& c : cases) {
        const Codes got = StoreLink::localeCodes(c.lcAll, c.lcMonetary, c.lcMessages, c.lang);
        // Each half is compared on its own so a failure names which differs; a null LANG prints as
        // <unset> because streaming a null char pointer is undefined.
        EXPECT_EQ(got.region, c.want.region) << (c.lang ? c.lang : "<unset>");
        EXPECT_EQ(got.language, c.want.language) << (c.lang ? c.lang : "<unset>");
    }
}
