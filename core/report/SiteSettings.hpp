#pragma once
// Deployment settings of the report side: the maker's web site as shown to people and the laptop
// vendor's online store. Every use reads them from here (Render::site, StoreLink::base, ...).
#include <string_view>

namespace hvl {

struct SiteSettings {
    // The maker's site name as shown to people: a bare host name, no scheme, plain ASCII. The
    // method page is site + "/method"; its link is "https://" + site + "/method".
    std::string_view site = "harrowvellin.com";
    // The root of the laptop vendor's web site, ending in "/". Store links are
    // storeBase + [store code + "/"] + "shop/buy-mac/" + product.
    std::string_view storeBase = "https://www.apple.com/";
    // The vendor's generic online-store page, used when a link cannot be rewritten sensibly.
    std::string_view storeFallback = "https://www.apple.com/store";
};

// The settings in use.
inline constexpr SiteSettings siteSettings{};

}  // namespace hvl
