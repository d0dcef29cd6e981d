#pragma once
// A small typed key-value store per suite, kept as one JSON file under $XDG_CONFIG_HOME.
//
// File: <config>/harrowvellin/<suite>.json, where <config> is $XDG_CONFIG_HOME when it names an
// absolute folder, else $HOME/.config. The file is one JSON object; each member is a key:
//   boolean  -> true / false        integer -> an integer literal      text -> a JSON string
//   bytes    -> {"data": "<base64>"}        date -> {"date": <seconds since 1970>}
// A member of any other shape is ignored. The whole file is read once when the store is made;
// every change writes the whole file again, atomically (owner-only). A file that cannot be read
// or is not a JSON object reads as empty and stays as it is until the next change writes it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/lifecycle/FlagStore.hpp"

namespace hvl {

class UserDefaults {
public:
    using Bytes = std::vector<std::uint8_t>;
    struct Date {
        double secondsSince1970 = 0;
        friend bool operator==(const Date&, const Date&) = default;
    };
    using Value = std::variant<bool, std::int64_t, std::string, Bytes, Date>;

    // The suite the app uses when none is given: its bundle identifier.
    static constexpr const char* standardSuite = "com.harrowvellin.app";

    // The standard store.
    UserDefaults();
    // The store of `suite`; nothing when the name is not accepted (see acceptsSuite).
    static std::optional<UserDefaults> suite(const std::string& name);
    // Accepted: 1 to 200 bytes of letters, digits, ".", "-" and "_", not starting with "." and
    // not the standard suite's own name.
    static bool acceptsSuite(const std::string& name);
    // The folder that holds the suites' files, from the environment.
    static std::filesystem::path folder();

    UserDefaults(const UserDefaults& other);
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& suiteName() const { return suite_; }
    std::filesystem::path file() const;

    std::optional<Value> object(const std::string& key) const;
    // Typed reads; a value of another type gives nothing, except `boolean`, which reads any value
    // as a yes or no the way the platform does (an integer is true when not 0; a text is true when
    // it begins with "Y", "y", "T", "t" or a digit 1 to 9 after optional white space and zeros).
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<std::int64_t> integer(const std::string& key) const;
    std::optional<std::string> text(const std::string& key) const;
    std::optional<Bytes> bytes(const std::string& key) const;
    std::optional<Date> date(const std::string& key) const;

    // Each change writes the file; false (and a one-line reason) when it could not be written.
    // The value stays set in memory either way.
    bool set(const std::string& key, Value value, std::string* error = nullptr);
    bool remove(const std::string& key, std::string* error = nullptr);

private:
    explicit UserDefaults(std::string suite);
    void load();
    bool save(std::string* error);

    std::string suite_;
    mutable std::mutex mutex_;
    std::map<std::string, Value> values_;
};

// The flag store over the user defaults.
class UserDefaultsFlags final : public FlagStore {
public:
    // The suite's store when a name is given and accepted; otherwise the standard store.
    explicit UserDefaultsFlags(const std::optional<std::string>& suite = std::nullopt);

    std::optional<bool> flag(const std::string& key) const override;
    void setFlag(bool value, const std::string& key) override;

    UserDefaults& defaults() { return d; }
    const UserDefaults& defaults() const { return d; }

private:
    UserDefaults d;
};

}  // namespace hvl
