#pragma once
// Rewrites a buy link into the laptop vendor's online store for the user's region and language,
// and reads the region and language codes from a POSIX locale environment. Never fails.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace hvl::StoreLink {

// The store base (SiteSettings::storeBase): the https root of the vendor's site, ending in "/".
std::string base();
// The vendor's generic store page (SiteSettings::storeFallback).
std::string fallback();

// Upper-case two-letter region code -> store code (26 rows; "US" -> "", "GB" -> "uk").
const std::map<std::string, std::string>& stores();

// The store code for a region (any letter case) and optional language (any case): "be-fr" / "be-nl"
// for BE, "ch-fr" / "ch-de" for CH, else the table's code ("" for US), or nothing when the region
// has no store.
std::optional<std::string> store(std::string_view region, const std::optional<std::string>& language);

// The link rewritten for the region and language: unchanged when the region is absent or empty,
// when the link is not under base() or has no "shop/buy-mac/", or when it already points at the
// region's store; fallback() when the region has no store or the link has no product segment;
// otherwise base() + [code + "/"] + "shop/buy-mac/" + product segment (the rest is dropped).
std::string localize(std::string_view link, const std::optional<std::string>& region,
                     const std::optional<std::string>& language);

// The user's region (upper case, "NL") and language (lower case, "nl"), each may be absent.
struct LocaleCodes {
    std::optional<std::string> region;
    std::optional<std::string> language;
    bool operator==(const LocaleCodes&) const = default;
};

// The codes of one POSIX locale name "ll[_RR][.codeset][@modifier]" (also "ll-RR"): language ll
// (2 or 3 letters), region RR (2 letters or 3 digits). "C", "POSIX", "C.UTF-8", empty or
// unreadable names give neither.
LocaleCodes parseLocaleName(std::string_view name);

// The codes from the locale variables as the process got them (nullptr or "" = unset). The region
// follows LC_ALL, then LC_MONETARY, then LANG; the language LC_ALL, then LC_MESSAGES, then LANG:
// the first one set decides, so a "C" or "POSIX" there gives nothing.
LocaleCodes localeCodes(const char* lcAll, const char* lcMonetary, const char* lcMessages, const char* lang);

// localeCodes over the process environment (std::getenv). For the outer edge of the program only.
LocaleCodes localeCodesFromEnvironment();

}  // namespace hvl::StoreLink
