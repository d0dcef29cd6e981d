/*
 * Tests Catalog::fromData, which turns catalogue JSON text into a Catalog or throws a CatalogError
 * whose kind separates unparsable text from JSON of the wrong shape. Optional keys fall back to
 * empty values, and a model map holding any entry that is not an object is dropped whole. The last
 * test loads the shipped reco/catalog.json and cross-checks it against the families and memory
 * sizes of the spec ladder from SpecData. It also checks that each buy link starts at the store
 * root StoreLink builds and is accepted by StoreLink::localize.
 */
#include "core/report/Catalog.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/report/StoreLink.hpp"
#include "core/spec/SpecData.hpp"
#include "tests/support/TestSupport.hpp"

using namespace hvl;

TEST(Catalog, RefusesTextThatIsNotACatalogue) {
    struct Case {
        const char* text;
        CatalogError::Kind kind;
    };
    // The notJSON cases are text the JSON reader itself rejects; the test expects that to include
    // a bare number or string and trailing text. The corrupt cases parse but are not an object
    // whose "macos" is an array of objects.
    const std::vector<Case> cases = {
        {"", CatalogError::Kind::notJSON},
        {"{\"macos\": [}", CatalogError::Kind::notJSON},
        {"{\"macos\": []} trailing", CatalogError::Kind::notJSON},
        {"5", CatalogError::Kind::notJSON},
        {"\"macos\"", CatalogError::Kind::notJSON},
        {"[]", CatalogError::Kind::corrupt},
        {"[{\"macos\": []}]", CatalogError::Kind::corrupt},
        {"{}", CatalogError::Kind::corrupt},
        {"{\"macos\": {}}", CatalogError::Kind::corrupt},
        {"{\"macos\": [{}, 3]}", CatalogError::Kind::corrupt},
        {"{\"macos\": null}", CatalogError::Kind::corrupt},
    };
    for (const Case& c : cases) {
        try {
            Catalog::fromData(c.text);
            // Reached only if fromData returned; an exception of another type escapes and fails
            // the test.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const CatalogError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.text;
            EXPECT_STRNE(e.what(), "");
            // Text that is not JSON carries the JSON reader's own message, unchanged.
            if (c.kind == CatalogError::Kind::notJSON) {
                std::string readerError;
                // Re-parses the same text to get the reader's error for comparison.
                EXPECT_FALSE(hvl::json::parseDocument(c.text, &readerError));
                EXPECT_EQ(e.what(), readerError) << c.text;
            }
        }
    }
}

TEST(Catalog, ReadsTopLevelKeysWithDefaults) {
    // Only "macos" is required. A missing "checked" reads as "", and a missing spec stays unset.
    const Catalog bare = Catalog::fromData(R"({"macos": []})");
    EXPECT_TRUE(bare.macos.empty());
    EXPECT_TRUE(bare.modelIdentifiers.empty());
    EXPECT_EQ(bare.checked, "");
    EXPECT_FALSE(bare.spec.has_value());

    const Catalog full = Catalog::fromData(R"({"macos": [{"id": "b"}, {"id": "a"}], "checked": "2025-03-12",
        "model_identifiers": {"Mac15,6": {"family": "MacBook Pro", "size_in": 14}, "Mac14,2": {}}})");
    ASSERT_EQ(full.macos.size(), 2u);
    EXPECT_EQ(full.macos[0].at("id"), "b");  // file order
    EXPECT_EQ(full.checked, "2025-03-12");
    EXPECT_EQ(full.modelIdentifiers.size(), 2u);
    EXPECT_EQ(full.modelIdentifiers.at("Mac15,6").at("size_in"), 14);

    // One ill-typed entry voids the whole map; a non-text "checked" reads as "".
    const Catalog odd = Catalog::fromData(R"({"macos": [], "checked": 20250312,
        "model_identifiers": {"Mac15,6": {"family": "MacBook Pro"}, "Mac14,2": "MacBook Air"}})");
    EXPECT_TRUE(odd.modelIdentifiers.empty());
    EXPECT_EQ(odd.checked, "");
    // A "model_identifiers" that is an array rather than an object also reads as empty.
    EXPECT_TRUE(Catalog::fromData(R"({"macos": [], "model_identifiers": []})").modelIdentifiers.empty());
}

// The shipped catalogue: well-typed, links into the vendor's store, and consistent with the sizes
// and families of the price file.
TEST(Catalog, ShippedCatalogueIsConsistentWithTheLadder) {
    // Reads the catalogue from the source tree, so the test checks the file as shipped.
    const Catalog cat = Catalog::fromData(hvltest::readFile(hvltest::sourceDir() / "reco" / "catalog.json"));
    EXPECT_FALSE(cat.checked.empty());
    EXPECT_GE(cat.macos.size(), 7u);
    const SpecData spec(hvltest::sourceDir() / "spec");
    // The ladder's "families" object is keyed by names like the one built below, and each family
    // lists the memory sizes sold.
    const json::Value* families = json::member(spec.ladderJSON(), "families");
    ASSERT_NE(families, nullptr);

    // ids catches duplicates. familiesSeen allows the reverse check that every ladder family is
    // covered.
    std::set<std::string> ids;
    std::set<std::string> familiesSeen;
    const std::string storeRoot = StoreLink::base() + "nl/shop/buy-mac/";
    for (const json::Value& c : cat.macos) {
        // A missing id reads as ""; SCOPED_TRACE tags every failure below with the entry's id.
        const std::string id = json::getString(c, "id").value_or("");
        SCOPED_TRACE(id);
        EXPECT_TRUE(ids.insert(id).second) << "duplicate id";
        for (const char* key : {"family", "chip", "buy_url"}) EXPECT_TRUE(json::getString(c, key)) << key;
        for (const char* key : {"size_in", "cpu_cores", "gpu_cores"}) EXPECT_TRUE(json::getInt(c, key)) << key;
        const std::string cls = json::getString(c, "chip_class").value_or("");
        EXPECT_TRUE(cls == "base" || cls == "pro" || cls == "max") << cls;

        // "MacBook Pro 14-inch (M4 Pro)" names the family in the price file.
        const std::string family = json::getString(c, "family").value_or("") + " " +
                                   std::to_string(json::getInt(c, "size_in").value_or(0)) + "-inch (" +
                                   json::getString(c, "chip").value_or("") + ")";
        familiesSeen.insert(family);
        // ASSERT ends the whole test here, because the checks below dereference the family.
        const json::Value* fam = json::member(*families, family);
        ASSERT_NE(fam, nullptr) << family;
        std::set<std::int64_t> sold;
        // A size entry without "gb" adds 0, which no option can match.
        for (const json::Value& s : fam->at("sizes")) sold.insert(json::getInt(s, "gb").value_or(0));

        const json::Value& options = c.at("ram_options_gb");
        ASSERT_TRUE(options.is_array());
        ASSERT_FALSE(options.empty());
        const json::Value& start = c.at("starting_price");
        // The starting price must belong to the first option; the default −1 can never match it.
        const std::int64_t startRAM = json::getInt(start, "applies_to_ram_gb").value_or(-1);
        EXPECT_EQ(startRAM, json::asInt(options.front()));
        // Starting from 0 requires every step price to be positive and each following option to
        // cost strictly more in both currencies, e.g. 16 → 24 → 32 GB must rise each time.
        double lastEUR = 0;
        double lastUSD = 0;
        for (const json::Value& o : options) {
            const std::optional<std::int64_t> gb = json::asInt(o);
            ASSERT_TRUE(gb.has_value());
            EXPECT_TRUE(sold.count(*gb)) << *gb << " GB is not sold in " << family;
            const json::Value* step = json::member(c.at("ram_step_prices"), std::to_string(*gb));
            ASSERT_NE(step, nullptr) << *gb;
            const double eur = json::getDouble(*step, "eur").value_or(0);
            const double usd = json::getDouble(*step, "usd").value_or(0);
            EXPECT_GT(eur, lastEUR);
            EXPECT_GT(usd, lastUSD);
            if (*gb == startRAM) {
                // The optional returned by getDouble compares equal to the step price only when
                // present and equal.
                EXPECT_EQ(eur, json::getDouble(start, "eur"));
                EXPECT_EQ(usd, json::getDouble(start, "usd"));
            }
            lastEUR = eur;
            lastUSD = usd;
        }
        const std::string url = json::getString(c, "buy_url").value_or("");
        // rfind with start 0 tests that the link begins with storeRoot.
        EXPECT_EQ(url.rfind(storeRoot, 0), 0u) << url;
        // Localizing with "GB" and no third value must produce a real link rather than StoreLink's
        // fallback.
        EXPECT_NE(StoreLink::localize(url, "GB", std::nullopt), StoreLink::fallback());
    }
    // Every family of the price file has a configuration.
    for (const auto& [name, value] : families->items()) EXPECT_TRUE(familiesSeen.count(name)) << name;

    EXPECT_GE(cat.modelIdentifiers.size(), 10u);
    for (const auto& [model, entry] : cat.modelIdentifiers) {
        EXPECT_TRUE(json::getString(entry, "family")) << model;
        const std::int64_t inch = json::getInt(entry, "size_in").value_or(0);
        // A missing size_in reads as 0 and fails the 13 to 16 range.
        EXPECT_TRUE(inch >= 13 && inch <= 16) << model;
    }
    EXPECT_TRUE(cat.modelIdentifiers.count("Mac15,6"));
}
