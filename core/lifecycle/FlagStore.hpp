#pragma once
// Yes-or-no flags that outlive a launch (first start, welcome shown, move attempted, open at login).
#include <optional>
#include <string>

namespace hvl {

class FlagStore {
public:
    virtual ~FlagStore() = default;
    // The stored value; nothing when the key was never set.
    virtual std::optional<bool> flag(const std::string& key) const = 0;
    virtual void setFlag(bool value, const std::string& key) = 0;
};

}  // namespace hvl
