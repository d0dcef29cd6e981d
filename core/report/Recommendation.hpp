#pragma once
// One laptop configuration on sale now, matched to a verdict, with its price and why it fits.
#include <cstdint>
#include <optional>
#include <string>

namespace hvl {

struct Recommendation {
    std::string configID;                        // the configuration's "id"
    std::string title;                           // "<family> <size>-inch, <chip> (<n>-core CPU, <n>-core GPU)"
    std::int64_t ramGB = 0;                      // the memory size recommended for this configuration
    std::optional<double> priceEUR;              // euro price of that memory size (step price)
    std::optional<double> priceUSD;              // dollar price of that memory size (step price)
    std::optional<double> startsAtEUR;           // the model's starting price in euros
    std::optional<double> startsAtUSD;           // the model's starting price in dollars
    std::optional<std::int64_t> startsAtRAMGB;   // the memory size the starting price applies to
    std::string priceText;                       // the price line shown to the user
    std::string why;                             // why this configuration fits
    std::optional<std::string> buyURL;           // "buy_url"; rewrite with StoreLink::localize
    std::optional<std::string> referral;         // "referral"
    std::optional<std::int64_t> ladderRAMGB;     // the ladder rung it stands for (at-limit verdicts only)
};

}  // namespace hvl
