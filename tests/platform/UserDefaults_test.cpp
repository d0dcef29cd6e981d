/*
 * Tests the JSON defaults store. Typed values (boolean, integer, bytes, date and text) are
 * written, read back by a fresh instance and removed, and the file must be owner-only in the XDG
 * config folder. A corrupt file reads as empty but stays on disk until the next write. Flags read
 * other types as yes or no. A suite gets its own file, while a rejected suite name falls back to
 * the standard store. UserDefaultsSettings shares the same store.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/PlatformEnv.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/UserDefaultsSettings.hpp"

using namespace hvl;
using hvltest::PlatformEnv;
using hvltest::readFile;
using hvltest::writeFile;

TEST(UserDefaults, TypedValuesSurviveAReload) {
    PlatformEnv env;
    UserDefaults d;
    const UserDefaults::Bytes blob{0, 1, 2, 0xfe, 0xff, 'a'};
    ASSERT_TRUE(d.set("agentMigrated", true));
    ASSERT_TRUE(d.set("reportRunObserved", std::int64_t{1700000000}));
    ASSERT_TRUE(d.set("updateInfo", blob));
    ASSERT_TRUE(d.set("updateCheckedAt", UserDefaults::Date{1700000000.25}));
    ASSERT_TRUE(d.set("name", std::string("a \"quoted\" text")));
    for (std::size_t n = 0; n < 4; ++n) {  // every padding length of the byte encoding
        UserDefaults::Bytes b(blob.begin(), blob.begin() + static_cast<long>(n));
        ASSERT_TRUE(d.set("b" + std::to_string(n), b));
    }

    const auto file = env.config() / "harrowvellin" / "com.harrowvellin.app.json";
    EXPECT_EQ(d.file(), file);
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The file must be readable and writable only by its owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second instance reads from disk, so these checks show the values reached the file.
    UserDefaults again;
    EXPECT_EQ(again.boolean("agentMigrated"), true);
    EXPECT_EQ(again.integer("reportRunObserved"), 1700000000);
    EXPECT_EQ(again.bytes("updateInfo"), blob);
    EXPECT_EQ(again.date("updateCheckedAt"), (UserDefaults::Date{1700000000.25}));
    EXPECT_EQ(again.text("name"), "a \"quoted\" text");
    for (std::size_t n = 0; n < 4; ++n)
        EXPECT_EQ(again.bytes("b" + std::to_string(n)),
                  UserDefaults::Bytes(blob.begin(), blob.begin() + static_cast<long>(n)));
    // A value of another type reads as nothing.
    EXPECT_FALSE(again.integer("updateInfo"));
    EXPECT_FALSE(again.bytes("reportRunObserved"));
    EXPECT_FALSE(again.object("missing"));

    ASSERT_TRUE(again.remove("agentMigrated"));
    // A fresh instance confirms that the removal reached the file.
    EXPECT_FALSE(UserDefaults().object("agentMigrated"));
}

TEST(UserDefaults, CorruptFileReadsEmptyAndStaysUntilTheNextWrite) {
    PlatformEnv env;
    const auto file = env.config() / "harrowvellin" / "com.harrowvellin.app.json";
    // The bad contents are cut-off JSON, an array, a bare string, an empty file and a trailing
    // comma.
    for (const std::string bad : {"{\"autoStarted\": tru", "[1,2]", "\"text\"", "", "{\"a\":1,}"}) {
        writeFile(file, bad);
        UserDefaultsFlags flags;
        EXPECT_FALSE(flags.flag("autoStarted")) << bad;
        EXPECT_EQ(readFile(file), bad);  // reading leaves it as it was
        // The next write replaces the corrupt file, and a new instance then finds the flag.
        flags.setFlag(true, "welcomeShown");
        EXPECT_EQ(UserDefaultsFlags().flag("welcomeShown"), true) << bad;
    }
    // Members of an unknown shape are ignored, the rest is read.
    writeFile(file, R"({"a": true, "b": 1.5, "c": {"data": "!!"}, "d": null, "e": {"date": 12}, "f": [1]})");
    UserDefaults d;
    EXPECT_EQ(d.boolean("a"), true);
    EXPECT_FALSE(d.object("b"));
    EXPECT_FALSE(d.object("c"));
    EXPECT_FALSE(d.object("d"));
    EXPECT_EQ(d.date("e"), (UserDefaults::Date{12}));
    EXPECT_FALSE(d.object("f"));
}

TEST(UserDefaults, FlagsAbsentUntilSetAndReadAsBooleans) {
    PlatformEnv env;
    UserDefaultsFlags flags;
    EXPECT_EQ(flags.flag("openAtLogin"), std::nullopt);
    flags.setFlag(false, "openAtLogin");
    EXPECT_EQ(flags.flag("openAtLogin"), false);
    // Other value types read as a yes or no.
    UserDefaults& d = flags.defaults();
    struct Case { UserDefaults::Value v; bool want; };
    // Integers go by whether they are zero. Texts are read as a yes-or-no word or as a number, so
    // " 007" is true and "0" or an empty text is false.
    const Case cases[] = {
        {std::int64_t{0}, false}, {std::int64_t{2}, true}, {std::string("YES"), true}, {std::string("true"), true},
        {std::string("no"), false}, {std::string(" 007"), true}, {std::string("0"), false}, {std::string(""), false},
        {UserDefaults::Bytes{1}, false},
    };
    for (const auto& c : cases) {
        d.set("k", c.v);
        EXPECT_EQ(flags.flag("k"), c.want);
    }
}

TEST(UserDefaults, SuitesHaveTheirOwnFileAndRejectedNamesUseTheStandardStore) {
    PlatformEnv env;
    // The suite writes to its own file, so a flag set there is not seen by the standard store.
    UserDefaultsFlags sandbox(std::string("com.harrowvellin.capture.sandbox"));
    sandbox.setFlag(true, "autoStarted");
    EXPECT_TRUE(std::filesystem::exists(env.config() / "harrowvellin/com.harrowvellin.capture.sandbox.json"));
    EXPECT_EQ(UserDefaultsFlags().flag("autoStarted"), std::nullopt);

    UserDefaultsFlags standard;
    standard.setFlag(true, "welcomeShown");
    // Empty, path-like, hidden, the app's own name, a name with a space and a 201-character name
    // are all refused. Each one falls back to the standard store and so sees welcomeShown set
    // above.
    for (const std::string& bad : std::vector<std::string>{"", "../x", "a/b", ".hidden", "com.harrowvellin.app", "sp ace", std::string(201, 'a')}) {
        EXPECT_FALSE(UserDefaults::acceptsSuite(bad)) << bad;
        UserDefaultsFlags f{bad};
        EXPECT_EQ(f.defaults().suiteName(), "com.harrowvellin.app");
        EXPECT_EQ(f.flag("welcomeShown"), true);
    }
    // No suite at all also means the standard store.
    UserDefaultsFlags none{std::nullopt};
    EXPECT_EQ(none.flag("welcomeShown"), true);
}

TEST(UserDefaults, FolderFollowsTheEnvironment) {
    PlatformEnv env;
    EXPECT_EQ(UserDefaults::folder(), env.config() / "harrowvellin");
    // A relative XDG_CONFIG_HOME is ignored and HOME/.config is used, the same as when the
    // variable is unset.
    env.set("XDG_CONFIG_HOME", "relative/path");
    EXPECT_EQ(UserDefaults::folder(), env.home() / ".config" / "harrowvellin");
    env.set("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(UserDefaults::folder(), env.home() / ".config" / "harrowvellin");
}

TEST(UserDefaultsSettings, TheModelsSettingsPortShareTheStoreWithTheFlags) {
    PlatformEnv env;
    auto settings = UserDefaultsSettings::open(std::nullopt);
    ASSERT_TRUE(settings);
    settings->setInt("reportNotifiedFor", 1700000000);
    // The length 13 keeps the embedded NUL and the final x, which shows the bytes are stored whole
    // and not cut at the NUL.
    settings->setBytes("updateInfo", std::string("{\"v\":\"1.2\"}\0x", 13));
    settings->setTime("updateCheckedAt", 1700000123.5);
    settings->setBool("agentMigrated", true);
    // Settings and flags use the same file, so a value written through one is seen by the other.
    UserDefaultsFlags flags;
    EXPECT_EQ(flags.flag("agentMigrated"), true);
    flags.setFlag(false, "openAtLogin");
    auto again = UserDefaultsSettings::open(std::nullopt);
    EXPECT_EQ(again->getInt("reportNotifiedFor"), 1700000000);
    EXPECT_EQ(again->getBytes("updateInfo"), std::string("{\"v\":\"1.2\"}\0x", 13));
    EXPECT_EQ(again->getTime("updateCheckedAt"), 1700000123.5);
    EXPECT_EQ(again->getBool("openAtLogin"), false);
    again->remove("updateInfo");
    EXPECT_FALSE(UserDefaultsSettings::open(std::nullopt)->getBytes("updateInfo"));

    auto sandbox = UserDefaultsSettings::open(std::string("com.harrowvellin.capture.sandbox"));
    ASSERT_TRUE(sandbox);
    EXPECT_FALSE(sandbox->getInt("reportNotifiedFor"));
    // open returns nothing for a rejected suite name, where UserDefaultsFlags falls back to the
    // standard store.
    EXPECT_FALSE(UserDefaultsSettings::open(std::string("../escape")));
}
