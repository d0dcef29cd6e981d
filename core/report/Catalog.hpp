#pragma once
// The laptop catalogue catalog.json in parsed form, carrying the loaded spec data.
//
// catalog.json is one JSON object:
//   "macos"              list of configuration objects (required)
//   "model_identifiers"  model identifier -> {"family": text, "size_in": number}
//   "checked"            text: when the catalogue was last checked against the store
// A configuration object has "id", "family", "size_in", "chip", "chip_class" ("base", "pro",
// "max"), "cpu_cores", "gpu_cores", "ram_options_gb", "starting_price" {"eur", "usd",
// "applies_to_ram_gb"}, "ram_step_prices" {"<GB>": {"eur", "usd"}}, "buy_url", "referral".
// Missing or ill-typed values are read with defaults by Matcher; only the shape of the top level
// is checked here.
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Json.hpp"
#include "core/spec/SpecData.hpp"

namespace hvl {

// The catalogue could not be read: its bytes are not JSON (the JSON reader's own message), or
// the JSON is not an object with a "macos" list of objects ("catalog.json is not in the expected
// format"). what() is one readable sentence.
class CatalogError : public std::runtime_error {
public:
    enum class Kind { notJSON, corrupt };
    CatalogError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

struct Catalog {
    std::vector<json::Value> macos;                      // the configurations, in file order
    std::map<std::string, json::Value> modelIdentifiers;  // "model_identifiers" (objects only)
    std::string checked;                                  // "checked"; "" when absent
    std::optional<SpecData> spec;                         // attached by the loader after parsing

    // Parses the bytes of catalog.json. Throws CatalogError (notJSON) when the bytes are not
    // strict JSON with an object or array at the top, and CatalogError (corrupt) when the top
    // level is not an object or its "macos" is not a list of objects. "model_identifiers" is taken
    // only when it is an object of objects (else empty); "checked" only when it is a text (else "").
    // The result carries no spec data.
    static Catalog fromData(std::string_view data);
};

}  // namespace hvl
