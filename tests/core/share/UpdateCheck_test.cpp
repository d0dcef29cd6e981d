// The update check: validation of version.json, the offer and due rules, and the fetch against the
// local server and a file address.
#include <gtest/gtest.h>

#include <thread>

#include "core/share/UpdateCheck.hpp"
#include "support/ShareServer.hpp"
#include "support/TestSupport.hpp"

namespace {

using namespace hvl;
using hvltest::ShareServer;

// A 64-character lower-case hex string, the form parse keeps for sha256; the upper-case variant
// below must come back equal to it.
const std::string kSha = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// Builds a version file from raw JSON fragments, so each argument carries its own quotes; passing
// an unquoted value is how the tests put a number, boolean or malformed text in a field.
std::string file(const std::string& schema, const std::string& version, const std::string& build, const std::string& url,
                 const std::string& sha) {
    return "{\"schema\":" + schema + ",\"version\":" + version + ",\"build\":" + build + ",\"url\":" + url +
           ",\"sha256\":" + sha + "}";
}

TEST(UpdateCheck, Addresses) {
    EXPECT_EQ(UpdateCheck::defaultURL(), "https://" + UpdateCheck::allowedHosts()[0] + "/version.json");
    ASSERT_EQ(UpdateCheck::allowedHosts().size(), 2u);
    EXPECT_EQ(UpdateCheck::allowedHosts()[1], "www." + UpdateCheck::allowedHosts()[0]);
    EXPECT_EQ(UpdateCheck::interval, std::chrono::seconds(86400));
}

TEST(UpdateCheck, Validation) {
    const std::string host = UpdateCheck::allowedHosts()[0];
    const std::string url = "\"https://" + host + "/dl/Harrowvellin-1.2.3.zip\"";
    const std::string sha = "\"" + kSha + "\"";
    const std::string ver = "\"1.2.3\"";

    const auto ok = UpdateCheck::parse(file("1", ver, "42", url, sha));
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, (UpdateInfo{"1.2.3", 42, "https://" + host + "/dl/Harrowvellin-1.2.3.zip", kSha}));

    std::string upper = kSha;
    for (char& c : upper)
        if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
    EXPECT_EQ(UpdateCheck::parse(file("1", ver, "42", url, "\"" + upper + "\""))->sha256, kSha);
    EXPECT_EQ(UpdateCheck::parse(file("1.0", ver, "42.0", url, sha))->build, 42);  // whole numbers written as reals
    EXPECT_EQ(UpdateCheck::parse(file("1", ver, "42", "\"https://www." + host + "/x\"", sha))->url, "https://www." + host + "/x");
    // Keys that parse does not know are ignored, here an extra array placed before the known ones.
    EXPECT_TRUE(UpdateCheck::parse("{\"extra\":[1],\"schema\":1,\"version\":\"1\",\"build\":1,\"url\":" + url + ",\"sha256\":" + sha + "}"));

    // Each entry breaks one rule: the body must be a JSON object; schema must be the number 1;
    // version a non-empty string without line breaks and within the length cap; build a positive
    // whole number; url an https address with a lower-case scheme whose host is exactly an allowed
    // one, with no subdomain, suffix or user part before an @; sha256 exactly 64 hex digits; and
    // every field present.
    const std::vector<std::string> bad{
        "",
        "not json",
        "[1]",
        "\"text\"",
        file("2", ver, "42", url, sha),
        file("\"1\"", ver, "42", url, sha),
        file("true", ver, "42", url, sha),
        file("1", "\"\"", "42", url, sha),
        file("1", "42", "42", url, sha),
        file("1", "\"" + std::string(65, '1') + "\"", "42", url, sha),  // version text capped
        file("1", "\"1.2.3\\noffer 9.9.9 (99)\"", "42", url, sha),      // a line break in the version
        file("1", ver, "0", url, sha),
        file("1", ver, "-3", url, sha),
        file("1", ver, "\"12\"", url, sha),
        file("1", ver, "12.5", url, sha),
        file("1", ver, "true", url, sha),
        file("1", ver, "42", "\"http://" + host + "/x\"", sha),
        file("1", ver, "42", "\"https://dl." + host + "/x\"", sha),
        file("1", ver, "42", "\"https://" + host + ".evil.test/x\"", sha),
        file("1", ver, "42", "\"https://" + host + "\\\\@evil.test/x\"", sha),
        file("1", ver, "42", "\"https://" + host + "@evil.test/x\"", sha),
        file("1", ver, "42", "\"HTTPS://" + host + "/x\"", sha),
        file("1", ver, "42", "\"not a url\"", sha),
        file("1", ver, "42", "5", sha),
        file("1", ver, "42", url, "\"" + kSha.substr(1) + "\""),
        file("1", ver, "42", url, "\"" + kSha.substr(1) + "g\""),
        file("1", ver, "42", url, "\"" + kSha + "0\""),
        "{\"schema\":1,\"version\":\"1\",\"build\":1,\"url\":" + url + "}",
    };
    for (const std::string& b : bad) EXPECT_EQ(UpdateCheck::parse(b), std::nullopt) << b;

    // A body over the cap is no version file, even when it would parse.
    const std::string padded = std::string(UpdateCheck::maxBodyBytes, ' ') + file("1", ver, "42", url, sha);
    EXPECT_EQ(UpdateCheck::parse(padded), std::nullopt);
}

// offer passes the parsed info through only when its build is strictly above the running build, so
// an equal or older build and a failed parse yield nothing. isDue is true when no check has
// happened yet, when a full interval has passed, or when the last check lies in the future, as
// after the clock is set back; at 86399 seconds or at zero elapsed it is false.
TEST(UpdateCheck, OfferAndDueRules) {
    const UpdateInfo info{"1.2.3", 42, "https://x/y", kSha};
    EXPECT_EQ(UpdateCheck::offer(info, 41), info);
    EXPECT_EQ(UpdateCheck::offer(info, 42), std::nullopt);
    EXPECT_EQ(UpdateCheck::offer(info, 43), std::nullopt);
    EXPECT_EQ(UpdateCheck::offer(std::nullopt, 1), std::nullopt);

    const auto now = UpdateCheck::Clock::now();
    using std::chrono::seconds;
    EXPECT_TRUE(UpdateCheck::isDue(std::nullopt, now));
    EXPECT_FALSE(UpdateCheck::isDue(now - seconds(86399), now));
    EXPECT_TRUE(UpdateCheck::isDue(now - seconds(86400), now));
    EXPECT_TRUE(UpdateCheck::isDue(now + seconds(60), now));
    EXPECT_FALSE(UpdateCheck::isDue(now, now));
}

TEST(UpdateCheck, FetchFromTheServer) {
    ShareServer server;
    auto url = [&](const std::string& s) { return server.base(s) + "/version.json"; };

    // The second argument false forbids file addresses; the build43 scenario serves a valid file
    // with build 43, which is offered to a running build 42.
    auto f = UpdateCheck::fetch(url("build43"), false);
    ASSERT_EQ(f.kind, UpdateCheck::Fetch::Kind::reply);
    EXPECT_EQ(f.status, 200);
    EXPECT_EQ(UpdateCheck::parse(f.body)->build, 43);
    EXPECT_EQ(UpdateCheck::offer(UpdateCheck::parse(f.body), 42)->version, "1.2.43");

    // An HTTP error status is still a reply carrying its status and body, which then fails to
    // parse; only the hangup and huge scenarios make the fetch itself fail.
    struct Case {
        std::string scenario;
        std::optional<long> status;  // nothing: the fetch fails
        bool parses;
    };
    for (const Case& c : std::vector<Case>{{"valid", 200, true},
                                           {"upper_sha", 200, true},
                                           {"wrong_schema", 200, false},
                                           {"bad_host", 200, false},
                                           {"http_url", 200, false},
                                           {"bad_sha", 200, false},
                                           {"not_json", 200, false},
                                           {"err404", 404, false},
                                           {"err500", 500, false},
                                           {"hangup", std::nullopt, false},
                                           {"huge", std::nullopt, false}}) {
        const auto got = UpdateCheck::fetch(url(c.scenario), false);
        if (!c.status) {
            EXPECT_EQ(got.kind, UpdateCheck::Fetch::Kind::failed) << c.scenario;
            continue;
        }
        ASSERT_EQ(got.kind, UpdateCheck::Fetch::Kind::reply) << c.scenario;
        EXPECT_EQ(got.status, *c.status) << c.scenario;
        EXPECT_EQ(UpdateCheck::parse(got.body).has_value(), c.parses) << c.scenario;
    }
    const auto reqs = server.requests();
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_FALSE(reqs[0].hasHeader("cookie"));

    // Plain http off the machine is refused before anything is sent.
    EXPECT_EQ(UpdateCheck::fetch("http://example.com/version.json", false).kind, UpdateCheck::Fetch::Kind::failed);
}

TEST(UpdateCheck, FetchCanBeCancelled) {
    ShareServer::Options o;
    o.slow = std::chrono::milliseconds(4000);
    ShareServer server(o);
    http::CancelToken cancel;
    UpdateCheck::Fetch got;
    // got starts as a reply so that the check after join proves fetch returned failed rather than
    // leaving it untouched.
    got.kind = UpdateCheck::Fetch::Kind::reply;
    std::thread t([&] { got = UpdateCheck::fetch(server.base("slow") + "/version.json", false, cancel); });
    // The cancel is sent only once the server has seen the request, polling every 5 ms for up to
    // about 5 seconds, so it lands while the server is holding its 4-second delay.
    for (int i = 0; i < 1000 && server.requestCount() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancel.cancel();
    t.join();
    EXPECT_EQ(got.kind, UpdateCheck::Fetch::Kind::failed);
}

TEST(UpdateCheck, FetchReadsAFileOnlyWhereAllowed) {
    hvltest::TempDir dir;
    const std::string body = file("1", "\"2.0\"", "50", "\"https://" + UpdateCheck::allowedHosts()[0] + "/x\"", "\"" + kSha + "\"");
    hvltest::writeFile(dir / "version.json", body);
    const std::string url = "file://" + (dir / "version.json").string();
    EXPECT_EQ(UpdateCheck::fetch(url, false).kind, UpdateCheck::Fetch::Kind::failed);
    const auto got = UpdateCheck::fetch(url, true);
    ASSERT_EQ(got.kind, UpdateCheck::Fetch::Kind::reply);
    EXPECT_EQ(got.status, 0);  // not an HTTP answer
    EXPECT_EQ(UpdateCheck::parse(got.body)->build, 50);
}

}  // namespace
