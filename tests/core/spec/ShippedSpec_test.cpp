// Checks the spec folder the app ships against what the code relies on: the constants, the
// price file, the workloads and the scenarios. (The detector settings and the question bank have
// their own checks.)
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "core/spec/SpecData.hpp"
#include "support/TestSupport.hpp"

using namespace hvl;

namespace {

std::filesystem::path specDir() { return hvltest::sourceDir() / "spec"; }

json::Value document(const std::string& name) {
    auto v = json::readDocument((specDir() / name).string());
    EXPECT_TRUE(v && v->is_object()) << name << " is not a readable JSON object";
    return v.value_or(json::Value::object());
}

// The four files checked here, without the detector settings and the question bank.
SpecData shipped() {
    SpecData::Documents d;
    d.constants = document("constants.v1.json");
    d.ladder = document("ladder.v1.json");
    d.workloads = document("workloads.v2.json");
    d.scenarios = document("scenarios.v1.json");
    return SpecData::fromDocuments(d);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(ShippedSpec, FolderLoads) {
    try {
        const SpecData s(specDir());
        EXPECT_FALSE(s.installedSizes().empty());
    } catch (const SpecError& e) {
        FAIL() << e.what();
    }
}

TEST(ShippedSpec, Constants) {
    const SpecData s = shipped();
    const auto installed = s.installedSizes();
    ASSERT_FALSE(installed.empty());
    EXPECT_TRUE(std::is_sorted(installed.begin(), installed.end()));
    EXPECT_EQ(std::set<std::int64_t>(installed.begin(), installed.end()).size(), installed.size());
    EXPECT_GT(installed.front(), 0);
    // A laptop bought with any size on sale must be recognised with that size.
    for (std::int64_t gb : s.ladderSizes())
        EXPECT_NE(std::find(installed.begin(), installed.end(), gb), installed.end()) << gb << " GB";
    EXPECT_GT(s.questionBudgetApp(), 0);
}

TEST(ShippedSpec, PricesOfTheSizesOnSale) {
    const SpecData s = shipped();
    // The cheapest price of each size worth buying (36 GB comes only with the top chip and costs
    // more than 48 GB with the middle one, so it is not worth buying for memory alone).
    EXPECT_EQ(s.priced(),
              (SpecData::PriceList{{16, 1219}, {24, 1449}, {32, 1679}, {48, 2959}, {64, 4929}, {128, 5849}}));
    EXPECT_EQ(s.ladderSizes(), (std::vector<std::int64_t>{16, 24, 32, 36, 48, 64, 128}));

    // Every size of every family is priced, and prices rise with size within a family.
    const json::Value& ladder = s.ladderJSON();
    const json::Value* families = json::member(ladder, "families");
    ASSERT_TRUE(families && families->is_object() && !families->empty());
    for (auto it = families->begin(); it != families->end(); ++it) {
        SCOPED_TRACE(it.key());
        EXPECT_EQ(it.key().find('|'), std::string::npos);
        SpecData::Documents one;
        one.ladder = ladder;
        one.ladder["families"] = json::Value::object({{it.key(), it.value()}});
        const SpecData family = SpecData::fromDocuments(one);
        const auto priced = family.priced();
        const auto sizes = family.ladderSizes();
        ASSERT_EQ(priced.size(), sizes.size()) << "a size on sale has no price, or a larger one is not dearer";
        for (std::size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(priced[i].first, sizes[i]);
        // The family lists its sizes ascending, as the step chain expects.
        const json::Value* list = json::member(it.value(), "sizes");
        ASSERT_TRUE(list && list->is_array());
        std::vector<std::int64_t> own;
        for (const auto& e : *list) own.push_back(e.value("gb", std::int64_t{0}));
        EXPECT_EQ(own, sizes);
    }
    // Every SKU and step carries its prices, so none is priced at 0 by accident.
    for (const auto& sku : ladder.at("skus")) EXPECT_GT(sku.value("eur_min", 0.0), 0.0) << sku.dump();
    for (const auto& step : ladder.at("steps")) {
        EXPECT_GT(step.value("eur_low", 0.0), 0.0) << step.dump();
        EXPECT_GE(step.value("eur_typical", 0.0), step.value("eur_low", 0.0)) << step.dump();
        EXPECT_GT(step.value("to_gb", 0), step.value("from_gb", 0)) << step.dump();
    }

    EXPECT_FALSE(s.ladderFetched().empty());
    EXPECT_GT(s.worldwideStores(), 0);
    EXPECT_FALSE(s.worldwideRatesDate().empty());
    ASSERT_TRUE(s.stepPricePerGB().has_value());
    EXPECT_GT(*s.stepPricePerGB(), 0.0);
}

TEST(ShippedSpec, Workloads) {
    const SpecData s = shipped();
    EXPECT_GT(s.osBaseline(), 0.0);
    EXPECT_GT(s.gpuFraction(), 0.0);
    EXPECT_LE(s.gpuFraction(), 1.0);
    EXPECT_GT(s.runtimeGB(), 0.0);
    double previous = 0;
    for (const std::string& size : SpecData::llmSizes()) {
        SCOPED_TRACE(size);
        EXPECT_GT(s.weightsGB(size), previous);
        previous = s.weightsGB(size);
        EXPECT_GT(s.kvGB(size, 8192), 0.0);
        EXPECT_NE(s.llmKind(size), "");
    }
    for (const auto& [name, ids] : SpecData::planWorkloads()) {
        SCOPED_TRACE(name);
        for (const std::string& id : ids) {
            EXPECT_TRUE(s.workloads().count(id)) << id;
            EXPECT_GT(s.plan(id).value("gb", 0.0), 0.0) << id;
        }
        EXPECT_FALSE(s.planClass(name).empty());
        EXPECT_TRUE(contains(s.planNote(name), " GB resident while it runs"));
    }
    EXPECT_TRUE(contains(s.planNote("docker"), "A container engine's memory is a setting"));
    // Every row has a basis the report can name.
    for (const auto& [id, row] : s.workloads()) EXPECT_NE(s.kindOf(id), "") << id;
}

TEST(ShippedSpec, Scenarios) {
    const SpecData s = shipped();
    // "grows" is present and promoted within the years a laptop is kept (3 to 7).
    EXPECT_GT(s.growsOverlay().value("rate_per_year", 0.0), 0.0);
    EXPECT_GE(s.promotedYears(), 3);
    EXPECT_LE(s.promotedYears(), 7);
    EXPECT_GT(s.growth(5).gb, 0.0);

    std::set<std::string> ids;
    for (const json::Value& sc : s.scenarioList()) {
        const std::string id = sc.value("id", "");
        SCOPED_TRACE(id);
        EXPECT_TRUE(ids.insert(id).second) << "duplicate scenario id";
        for (const char* key : {"label", "short", "covers", "rung"}) {
            const json::Value* t = json::member(sc, key);
            EXPECT_TRUE(t && t->is_string() && !t->get<std::string>().empty()) << key;
        }
    }
    EXPECT_TRUE(ids.count("base"));
    EXPECT_TRUE(ids.count("grows"));

    const auto tokens = SpecData::contextTokens();
    const auto sizes = SpecData::llmSizes();
    const auto scenarios = s.workloadScenarios();
    ASSERT_FALSE(scenarios.empty());
    for (const auto& w : scenarios) {
        SCOPED_TRACE(w.id);
        EXPECT_FALSE(w.label.empty());
        ASSERT_FALSE(w.sizes.empty());
        ASSERT_FALSE(w.tokens.empty());
        for (const auto& m : w.sizes) EXPECT_NE(std::find(sizes.begin(), sizes.end(), m), sizes.end()) << m;
        for (std::int64_t t : w.tokens)
            EXPECT_TRUE(std::any_of(tokens.begin(), tokens.end(), [&](const auto& c) { return c.second == t; })) << t;
    }
    // Every workload id a scenario names is a row.
    for (const json::Value& sc : s.scenarioList()) {
        const json::Value* overlay = json::member(sc, "overlay");
        const json::Value* list = overlay ? json::member(*overlay, "workloads") : nullptr;
        if (!list) continue;
        for (const auto& id : *list) EXPECT_TRUE(s.workloads().count(id.get<std::string>())) << id.dump();
    }
}

TEST(ShippedSpec, LadderCopy) {
    const SpecData s = shipped();
    const json::Value copy = s.ladderCopy();
    struct Text { const char* key; std::vector<const char*> placeholders; };
    const Text texts[] = {
        {"heading", {}}, {"from_data", {}}, {"data_intro", {"{gb}"}}, {"from_plans", {}}, {"no_plans", {}},
        {"assumptions", {}}, {"mine", {"{gb}"}}, {"have", {"{gb}"}}, {"also", {"{list}"}}, {"rung_have", {}},
        {"rung_less", {}}, {"rung_more", {}}, {"rung_mine", {}}, {"rung_same", {}}, {"rungs_label", {}},
        {"rung_cost_world", {"{n}", "{price}"}},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.key);
        const json::Value* v = json::member(copy, t.key);
        ASSERT_TRUE(v && v->is_string() && !v->get<std::string>().empty());
        for (const char* p : t.placeholders) EXPECT_TRUE(contains(v->get<std::string>(), p)) << p;
    }
    auto names = [&](const char* table, const std::vector<std::string>& keys) {
        const json::Value* t = json::member(copy, table);
        ASSERT_TRUE(t && t->is_object()) << table;
        for (const std::string& k : keys) {
            const json::Value* v = json::member(*t, k);
            EXPECT_TRUE(v && v->is_string() && !v->get<std::string>().empty()) << table << " " << k;
        }
    };
    names("data_names", {"apps_and_system", "graphics", "compressed_and_swap", "file_cache"});
    names("tag_words", {"measured", "vendor", "argued"});
    // The classes a named load can have, each also as a floor.
    std::vector<std::string> classes = {"local-llm", "growth"};
    for (const auto& [id, row] : s.workloads()) {
        if (!row.contains("plan") || id.rfind("llm.", 0) == 0) continue;
        const std::string cls = row.value("class", "");
        ASSERT_FALSE(cls.empty()) << id;
        classes.push_back(cls);
        classes.push_back(cls + "-floor");
    }
    classes.push_back("local-llm-floor");
    names("plan_names", classes);
}
