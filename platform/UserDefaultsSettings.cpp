/*
 * Adapts a UserDefaults store to the settings port, carrying port byte strings as Bytes values and
 * port times as Date values.
 */
#include "platform/UserDefaultsSettings.hpp"

namespace hvl {

std::shared_ptr<ports::Settings> UserDefaultsSettings::open(const std::optional<std::string>& suite) {
    if (!suite) return std::make_shared<UserDefaultsSettings>();
    auto d = UserDefaults::suite(*suite);
    // Unlike UserDefaultsFlags, a refused suite name gives null here, not the standard store.
    if (!d) return nullptr;
    return std::make_shared<UserDefaultsSettings>(std::move(*d));
}

std::optional<std::string> UserDefaultsSettings::getBytes(const std::string& key) const {
    auto b = d_.bytes(key);
    if (!b) return std::nullopt;
    // Copied byte for byte into the string, so zero bytes survive.
    return std::string(b->begin(), b->end());
}

std::optional<double> UserDefaultsSettings::getTime(const std::string& key) const {
    auto t = d_.date(key);
    if (!t) return std::nullopt;
    return t->secondsSince1970;
}

void UserDefaultsSettings::setBytes(const std::string& key, const std::string& value) {
    // The setters drop the store's write result.
    d_.set(key, UserDefaults::Bytes(value.begin(), value.end()));
}

void UserDefaultsSettings::setTime(const std::string& key, double secondsSince1970) {
    d_.set(key, UserDefaults::Date{secondsSince1970});
}

}  // namespace hvl
