#pragma once
// Helpers shared by the drawing tests: the shipped spec data and golden files.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "core/spec/SpecData.hpp"
#include "support/TestSupport.hpp"

namespace drawtest {

inline const hvl::SpecData& shippedSpec() {
    static const hvl::SpecData spec(hvltest::sourceDir() / "spec");
    return spec;
}

// Compares text with tests/fixtures/golden/<name>. With HVL_UPDATE_GOLDEN=1 in the environment
// the file is rewritten instead (review the diff before committing it).
inline void expectGolden(const std::string& name, const std::string& actual) {
    const auto file = hvltest::fixturesDir() / "golden" / name;
    const char* update = std::getenv("HVL_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        hvltest::writeFile(file, actual);
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(file)) << "missing golden file " << file;
    EXPECT_EQ(hvltest::readFile(file), actual) << "differs from golden file " << file;
}

}  // namespace drawtest
