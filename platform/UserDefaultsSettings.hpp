#pragma once
// The app model's settings port over the user-defaults store.
#include <memory>
#include <optional>
#include <string>

#include "core/app/Ports.hpp"
#include "platform/UserDefaults.hpp"

namespace hvl {

class UserDefaultsSettings final : public ports::Settings {
public:
    explicit UserDefaultsSettings(UserDefaults defaults = UserDefaults()) : d_(std::move(defaults)) {}

    // Opens the standard store for no suite, else the suite's store; null when the suite's name
    // is not accepted (UserDefaults::acceptsSuite). Fits ports::SettingsOpener.
    static std::shared_ptr<ports::Settings> open(const std::optional<std::string>& suite);

    std::optional<bool> getBool(const std::string& key) const override { return d_.boolean(key); }
    std::optional<std::int64_t> getInt(const std::string& key) const override { return d_.integer(key); }
    std::optional<std::string> getBytes(const std::string& key) const override;
    std::optional<double> getTime(const std::string& key) const override;

    void setBool(const std::string& key, bool value) override { d_.set(key, value); }
    void setInt(const std::string& key, std::int64_t value) override { d_.set(key, value); }
    void setBytes(const std::string& key, const std::string& value) override;
    void setTime(const std::string& key, double secondsSince1970) override;
    void remove(const std::string& key) override { d_.remove(key); }

    UserDefaults& defaults() { return d_; }

private:
    UserDefaults d_;
};

}  // namespace hvl
