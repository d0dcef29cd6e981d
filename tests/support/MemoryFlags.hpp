#pragma once
// A flag store in memory, for the tests of the first-run rules and the mover.
#include <map>
#include <optional>
#include <string>

#include "core/lifecycle/FlagStore.hpp"

namespace hvltest {

class MemoryFlags : public hvl::FlagStore {
public:
    std::optional<bool> flag(const std::string& key) const override {
        auto it = m.find(key);
        return it == m.end() ? std::nullopt : std::optional<bool>(it->second);
    }
    void setFlag(bool value, const std::string& key) override { m[key] = value; }
    std::map<std::string, bool> m;
};

}  // namespace hvltest
