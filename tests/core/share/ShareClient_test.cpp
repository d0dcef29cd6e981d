// The share client against the local stand-in server: every outcome of creating and deleting a
// share link, the exact requests, time-outs and cancellation, hostile answers, share.json on disk.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "core/lifecycle/Lifecycle.hpp"
#include "core/report/AppResources.hpp"
#include "core/report/PayloadError.hpp"
#include "core/share/ShareClient.hpp"
#include "tools/fixtures/FixtureGen.hpp"
#include "support/ShareServer.hpp"
#include "support/TestSupport.hpp"

namespace {

using hvl::ShareClient;
using hvl::ShareOutcome;
using hvl::ShareRecord;
using hvltest::ShareServer;

// A payload whose text holds non-ASCII bytes, so the body must travel as raw bytes; bytes copy the
// text and 90 is an allowed retention.
hvl::SharePayload payload() {
    hvl::SharePayload p;
    p.text = "{\"schema_v\":1,\"machine_id\":\"Mac15,6\",\"note\":\"caf\xc3\xa9\"}";
    p.bytes.assign(p.text.begin(), p.text.end());
    p.retentionDays = 90;
    return p;
}

// The record the server would hand out: its fixed id, a link on the server's origin, its token, no
// expiry, and a base that sends later deletes to the given scenario.
ShareRecord recordFor(const ShareServer& server, const std::string& scenario) {
    return ShareRecord{ShareServer::shareID(), server.origin() + "/r/" + ShareServer::shareID(), ShareServer::token(),
                       std::nullopt, server.base(scenario)};
}

// A server that answers only after four seconds.
ShareServer::Options slowly() {
    ShareServer::Options o;
    o.slow = std::chrono::milliseconds(4000);
    return o;
}

// A slow server and a share.json in a fresh folder that points at its "slow" answers.
struct SlowDeletion {
    SlowDeletion() { ShareClient::save(recordFor(server, "slow"), file); }
    ShareServer server{slowly()};
    hvltest::TempDir dir;
    const std::filesystem::path file = dir / "share.json";
};

// Waits until the server has seen n requests.
void awaitRequests(const ShareServer& server, std::size_t n) {
    // Polls every 5 ms for at most 1000 rounds, about five seconds, then returns without failing,
    // so a later assertion reports the problem.
    for (int i = 0; i < 1000 && server.requestCount() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

mode_t modeOf(const std::filesystem::path& p) {
    struct stat st {};
    // Keeps only the permission and special bits; a failed stat gives 0, which no expected mode
    // equals.
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(ShareClient, BaseLosesExactlyOneTrailingSlash) {
    EXPECT_EQ(ShareClient("http://127.0.0.1:1/").base, "http://127.0.0.1:1");
    // Only one trailing slash is trimmed, so a double slash leaves one, which then appears in the
    // request path (see ShareRequestIsExact).
    EXPECT_EQ(ShareClient("http://127.0.0.1:1//").base, "http://127.0.0.1:1/");
    EXPECT_EQ(ShareClient("http://127.0.0.1:1").reportEndpoint(), "http://127.0.0.1:1/api/report");
    const std::string def = ShareClient::defaultBase();
    EXPECT_TRUE(startsWith(def, "https://"));
    EXPECT_NE(def.back(), '/');
    // Searching from index 8 skips the scheme and its two slashes, so any further slash would mean
    // the default base carries a path.
    EXPECT_EQ(def.find('/', 8), std::string::npos);  // no path
    EXPECT_EQ(ShareClient().base, def);
    EXPECT_EQ(ShareClient().timeout, 20.0);
}

TEST(ShareClient, IdAndTokenChecks) {
    const std::string caps21(21, 'A');
    struct Case {
        std::string id;
        bool ok;
    };
    // A valid id is exactly 22 characters from letters, digits, '-' and '_'. 21 or 23 characters,
    // a '/', an empty string or non-ASCII bytes fail; the second non-ASCII row is exactly 22 bytes
    // long, so the character check, not the length, rejects it.
    for (const Case& c : std::vector<Case>{{caps21 + "_", true},
                                           {"abcdefghij-_0123456789", true},
                                           {"\xc3\x89" + std::string(20, 'A') + "_", false},  // accented capital
                                           {std::string(20, 'A') + "\xc3\x89", false},
                                           {caps21, false},
                                           {caps21 + "AB", false},
                                           {std::string(21, 'A') + "/", false},
                                           {"", false}})
        EXPECT_EQ(ShareClient::validID(c.id), c.ok) << c.id;

    // The same rows are read as tokens: 1 to 512 characters of letters, digits and '-', '_', '.',
    // '~', '+', '/', with '=' only as trailing padding. Spaces, quotes, CR LF and non-ASCII bytes
    // fail, which keeps a token fit to sit inside an authorization header.
    for (const Case& c : std::vector<Case>{{"abc", true},
                                           {"dT0k3n-_.~+/xyz=", true},
                                           {"abc==", true},
                                           {std::string(512, 'a'), true},
                                           {std::string(513, 'a'), false},
                                           {"", false},
                                           {"=abc", false},
                                           {"ab=c", false},
                                           {"abc\r\nx-injected: 1", false},
                                           {"a b", false},
                                           {"a\"b", false},
                                           {"caf\xc3\xa9", false}})
        EXPECT_EQ(ShareClient::validToken(c.id), c.ok) << c.id;
}

TEST(ShareClient, ShareOutcomesForEveryServerAnswer) {
    ShareServer server;
    const std::string id = ShareServer::shareID();
    const std::string tok = ShareServer::token();
    // Builds the expected success. With nullopt the link is the scenario base plus /r/ and the id,
    // which is what the client builds when the reply gives no link (no_url); the record's base is
    // always the scenario base.
    auto rec = [&](const std::string& scenario, std::optional<std::string> url, std::optional<std::string> expires) {
        return ShareOutcome::shared(ShareRecord{id, url ? *url : server.base(scenario) + "/r/" + id, tok,
                                                std::move(expires), server.base(scenario)});
    };
    const std::string link = server.origin() + "/r/" + id;
    const std::string expiry = "2027-03-16T12:00:00Z";
    struct Case {
        std::string scenario;
        ShareOutcome expected;
    };
    // Success needs a 200 or 201 whose body is a JSON object with a valid id and token; a link is
    // kept only on the base's own scheme and host, so plain http to the loopback test server
    // passes here. Any malformed reply reports only the status, in two rows with a short detail in
    // parentheses; 503 is notEnabled whatever its body, and a 302 is a failure.
    const std::vector<Case> cases{
        {"created201", rec("created201", link, expiry)},
        {"ok200", rec("ok200", link, expiry)},
        {"no_url", rec("no_url", std::nullopt, std::nullopt)},
        {"http_link", rec("http_link", "http://127.0.0.1:" + std::to_string(server.port()) + "/r/" + id, expiry)},
        {"set_cookie", rec("set_cookie", link, expiry)},
        {"short_id", ShareOutcome::failed("the server answered 200 (x)")},
        {"empty_token", ShareOutcome::failed("the server answered 200")},
        {"empty_body_200", ShareOutcome::failed("the server answered 200")},
        {"not_json_200", ShareOutcome::failed("the server answered 200")},
        {"json_array_200", ShareOutcome::failed("the server answered 200")},
        {"bad400", ShareOutcome::failed("the server answered 400 (bad payload)")},
        {"disabled503", ShareOutcome::notEnabled()},
        {"huge503", ShareOutcome::notEnabled()},  // whatever the body, even one too large to read
        {"err500", ShareOutcome::failed("the server answered 500")},
        {"redirect302", ShareOutcome::failed("the server answered 302")},
        // Hostile answers: a token that would inject a header, an absurd token, a link elsewhere.
        {"token_crlf", ShareOutcome::failed("the server answered 201")},
        {"token_long", ShareOutcome::failed("the server answered 201")},
        {"foreign_link", ShareOutcome::failed("the server answered 201")},
        {"userinfo_link", ShareOutcome::failed("the server answered 201")},
    };
    for (const Case& c : cases) {
        // Clearing the log first lets the count below belong to this row alone.
        server.clearRequests();
        const ShareOutcome got = ShareClient(server.base(c.scenario), {}, 5).share(payload());
        EXPECT_EQ(got, c.expected) << c.scenario << ": " << got.message;
        EXPECT_EQ(server.requestCount(), 1u) << c.scenario;  // a redirect is not followed
    }
}

TEST(ShareClient, TransportFailuresNameTheAddress) {
    ShareServer server;
    struct Case {
        std::string scenario;
        std::string prefix;
    };
    // For hangup the transport reason varies, so only the prefix is checked; for huge the prefix
    // includes the 65536-byte reply limit.
    for (const Case& c : std::vector<Case>{{"hangup", ""}, {"huge", "the reply is larger than 65536 bytes"}}) {
        const std::string url = server.base(c.scenario) + "/api/report";
        const ShareOutcome got = ShareClient(server.base(c.scenario), {}, 5).share(payload());
        EXPECT_EQ(got.kind, ShareOutcome::Kind::failed) << c.scenario;
        EXPECT_TRUE(startsWith(got.message, "could not reach " + url + ": " + c.prefix)) << got.message;
    }
    // A closed port refuses the connection; the message must still carry a reason after the colon.
    const std::string refused = "http://127.0.0.1:" + std::to_string(hvltest::closedPort());
    const ShareOutcome got = ShareClient(refused, {}, 5).share(payload());
    EXPECT_TRUE(startsWith(got.message, "could not reach " + refused + "/api/report: ")) << got.message;
    EXPECT_GT(got.message.size(), ("could not reach " + refused + "/api/report: ").size());
}

TEST(ShareClient, BadAddressesSendNothing) {
    ShareServer server;
    // Each base fails the address check, the plain http one because its host is not loopback; the
    // message names the whole endpoint and the server logs nothing.
    for (const std::string base : {"not a url", "", "http://example.com", "ftp://127.0.0.1", "file:///tmp",
                                   "https://exa mple.com", "javascript:alert(1)"}) {
        EXPECT_EQ(ShareClient(base, {}, 5).share(payload()), ShareOutcome::failed("bad address " + base + "/api/report"))
            << base;
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(ShareClient, ShareRequestIsExact) {
    ShareServer server;
    // One base with one trailing slash and one with two: the first loses its slash, the second
    // keeps one, which the recorded paths show.
    ShareClient(server.base("created201") + "/", {}, 5).share(payload());
    ShareClient(server.base("created201") + "//", {}, 5).share(payload());
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    const auto& r = reqs[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/s/created201/api/report");
    EXPECT_EQ(reqs[1].path, "/s/created201//api/report");
    EXPECT_EQ(r.header("user-agent"), "harrowvellin-app");
    EXPECT_EQ(r.header("content-type"), "application/json");
    // Exactly one content-type header; a share adds no cookie, Expect or authorization header.
    EXPECT_EQ(r.headers.count("content-type"), 1u);
    EXPECT_EQ(r.body, payload().text);
    EXPECT_FALSE(r.hasHeader("cookie"));
    EXPECT_FALSE(r.hasHeader("expect"));
    EXPECT_FALSE(r.hasHeader("authorization"));
}

TEST(ShareClient, NoCookieTravelsFromShareToStatistics) {
    ShareServer server;
    ShareClient client(server.base("set_cookie"), {}, 5);
    // set_cookie answers with a cookie; the contribution that follows from the same client must
    // not send it back, so no cookie jar outlives a call.
    ASSERT_EQ(client.share(payload()).kind, ShareOutcome::Kind::shared);
    hvl::StatsMessage m;
    m.text = "{\"v\":1}\n";
    m.bytes.assign(m.text.begin(), m.text.end());
    client.contribute(m);
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_FALSE(reqs[1].hasHeader("cookie"));
}

TEST(ShareClient, TimeOutAndCancellationEndTheRequest) {
    ShareServer server(slowly());
    const std::string url = server.base("slow") + "/api/report";

    // The client's own time-out.
    ShareOutcome timedOut = ShareClient(server.base("slow"), {}, 0.3).share(payload());
    EXPECT_EQ(timedOut, ShareOutcome::failed("could not reach " + url + ": the request timed out"));

    // Cancelled from another thread while the server is still thinking; without the cancel the
    // request would succeed once the server answers.
    hvl::http::CancelToken cancel;
    ShareOutcome cancelled;
    // The thread is the only writer of cancelled, and join orders that write before the read
    // below.
    std::thread t([&] { cancelled = ShareClient(server.base("slow"), {}, 20).share(payload(), cancel); });
    // Two, because the timed-out request above is already logged; waiting for the second ensures
    // the cancel lands while the server is delaying, not before sending.
    awaitRequests(server, 2);
    cancel.cancel();
    t.join();
    EXPECT_EQ(cancelled, ShareOutcome::failed("could not reach " + url + ": the request was cancelled"));

    // A deadline cancels by itself.
    auto deadline = hvl::http::CancelToken::until(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
    EXPECT_EQ(ShareClient(server.base("slow"), {}, 20).share(payload(), deadline),
              ShareOutcome::failed("could not reach " + url + ": the request was cancelled"));
}

// ---- Preparing --------------------------------------------------------------------------------

std::string payloadError(const std::function<void()>& f) {
    // Returns the PayloadError reason, or "(no error)" so a missing throw shows as a mismatched
    // string; other exceptions escape to the test.
    try {
        f();
    } catch (const hvl::PayloadError& e) {
        return e.reason;
    }
    return "(no error)";
}

TEST(ShareClient, PrepareBuildsThePayloadOrSaysWhyNot) {
    hvltest::TempDir dir;
    const hvl::Catalog catalog = hvl::AppResources::repo(hvltest::sourceDir()).loadCatalog();
    // The empty folder has nothing to judge, whatever the retention.
    EXPECT_EQ(payloadError([&] { ShareClient::prepare(dir.path(), catalog, 90); }), "no verdict yet (no readable readings)");
    hvl::fixtures::Options o;
    o.profile = hvl::fixtures::Profile::busy;
    hvl::fixtures::write(dir.path(), o);
    const hvl::SharePayload p = ShareClient::prepare(dir.path(), catalog, 30);
    EXPECT_EQ(p.retentionDays, 30);
    EXPECT_EQ(std::string(p.bytes.begin(), p.bytes.end()), p.text);
    // Retention appears in the payload as a spaced JSON key with the chosen value.
    EXPECT_NE(p.text.find("\"retention_days\": 30"), std::string::npos);
    // 45 is refused with the allowed set named, even though readings now exist.
    EXPECT_EQ(payloadError([&] { ShareClient::prepare(dir.path(), catalog, 45); }), "retention must be one of (30, 90, 365)");
    hvl::Catalog bare = catalog;
    // Without the spec the catalogue cannot give a verdict, so prepare refuses before building
    // anything.
    bare.spec.reset();
    EXPECT_EQ(payloadError([&] { ShareClient::prepare(dir.path(), bare, 90); }),
              "no verdict yet (the app is missing its spec files)");
}

// ---- Deleting ---------------------------------------------------------------------------------

TEST(ShareClient, UnshareOutcomes) {
    ShareServer server;
    hvltest::TempDir dir;
    const auto file = dir / "share.json";
    // The longer ending used when the request never got an answer, so trying again can help.
    const std::string keptAgain = ". share.json is kept so you can try again.";
    struct Case {
        std::string scenario;  // the record's base
        std::optional<std::string> expected;
        bool removed;
    };
    // The delete address: the record's base, /api/report/, then the id.
    auto url = [&](const std::string& s) { return server.base(s) + "/api/report/" + ShareServer::shareID(); };
    // Deleting counts as done, and share.json is removed, on 204 or 404 whatever the body; any
    // other status, even 200, keeps the file and returns a message.
    const std::vector<Case> cases{
        {"gone204", std::nullopt, true},  // the default: 204 for the right token
        {"gone404", std::nullopt, true},
        {"huge404", std::nullopt, true},  // the reply body is not used, however large
        {"ok200", "Not deleted: the server answered 200. share.json is kept.", false},
        {"err500", "Not deleted: the server answered 500. share.json is kept.", false},
    };
    for (const Case& c : cases) {
        // Each row saves a new record so the previous row's removal does not matter.
        ShareClient::save(recordFor(server, c.scenario), file);
        server.clearRequests();
        // The client's own base, "other", is not used because the record carries its base; the
        // recorded path names the row's scenario.
        EXPECT_EQ(ShareClient(server.base("other"), {}, 5).unshare(file), c.expected) << c.scenario;
        EXPECT_EQ(std::filesystem::exists(file), !c.removed) << c.scenario;
        const auto reqs = server.requests();
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].method, "DELETE");
        EXPECT_EQ(reqs[0].path, "/s/" + c.scenario + "/api/report/" + ShareServer::shareID());
        // The token travels only in a Bearer authorization header, and the DELETE has neither body
        // nor content type.
        EXPECT_EQ(reqs[0].header("authorization"), "Bearer " + ShareServer::token());
        EXPECT_EQ(reqs[0].header("user-agent"), "harrowvellin-app");
        EXPECT_TRUE(reqs[0].body.empty());
        EXPECT_FALSE(reqs[0].hasHeader("content-type"));
    }

    // A token the server does not know.
    ShareRecord wrong = recordFor(server, "auth");
    wrong.delete_token = "another-token";
    ShareClient::save(wrong, file);
    // A refusing status keeps the file with the short ending, unlike the transport failure below.
    EXPECT_EQ(ShareClient(server.base("x"), {}, 5).unshare(file), "Not deleted: the server answered 401. share.json is kept.");

    // A dropped connection keeps the file.
    ShareClient::save(recordFor(server, "hangup"), file);
    auto msg = ShareClient(server.base("x"), {}, 5).unshare(file);
    ASSERT_TRUE(msg);
    EXPECT_TRUE(startsWith(*msg, "Not deleted: could not reach " + url("hangup") + ": ")) << *msg;
    EXPECT_TRUE(msg->ends_with(keptAgain)) << *msg;
    EXPECT_TRUE(std::filesystem::exists(file));

    // An empty base in the record sends to the client's own base.
    ShareRecord noBase = recordFor(server, "x");
    noBase.base = "";
    ShareClient::save(noBase, file);
    server.clearRequests();
    // Success removes the file, which the next call relies on.
    EXPECT_EQ(ShareClient(server.base("own"), {}, 5).unshare(file), std::nullopt);
    ASSERT_EQ(server.requestCount(), 1u);
    // The request reached the client's own scenario.
    EXPECT_EQ(server.requests()[0].scenario, "own");

    // No file: nothing to do, nothing sent.
    server.clearRequests();
    // Returns nullopt, as success does.
    EXPECT_EQ(ShareClient(server.base("x"), {}, 5).unshare(file), std::nullopt);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(ShareClient, UnshareLeavesOddFilesAloneAndSendsNothing) {
    ShareServer server;
    hvltest::TempDir dir;
    const auto file = dir / "share.json";
    const std::string id = ShareServer::shareID();
    const std::string b = server.base("x");
    // Each body breaks a different rule: no base, a 21-character id, an empty token, a token with
    // CR LF, a numeric expiry, text that is not JSON, an array, an empty file.
    const std::vector<std::string> bodies{
        "{\"id\":\"" + id + "\",\"url\":\"u\",\"delete_token\":\"t\"}",  // no base
        "{\"id\":\"" + id.substr(1) + "\",\"url\":\"u\",\"delete_token\":\"t\",\"base\":\"" + b + "\"}",
        "{\"id\":\"" + id + "\",\"url\":\"u\",\"delete_token\":\"\",\"base\":\"" + b + "\"}",
        "{\"id\":\"" + id + "\",\"url\":\"u\",\"delete_token\":\"t\\r\\nx-injected: 1\",\"base\":\"" + b + "\"}",
        "{\"id\":\"" + id + "\",\"url\":\"u\",\"delete_token\":\"t\",\"expires_at\":5,\"base\":\"" + b + "\"}",
        "not json",
        "[]",
        "",
    };
    for (const std::string& body : bodies) {
        hvltest::writeFile(file, body);
        EXPECT_EQ(ShareClient(b, {}, 5).unshare(file),
                  "share.json is not in the expected shape; left alone: " + file.string())
            << body;
        // The file is left byte for byte as it was, and the message names its path.
        EXPECT_EQ(hvltest::readFile(file), body);
    }
    // A folder in its place is not readable either.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    // A directory at the path gets the same message and is left in place.
    EXPECT_EQ(ShareClient(b, {}, 5).unshare(file), "share.json is not in the expected shape; left alone: " + file.string());
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(ShareClient, UnshareNeverSendsTheTokenInClear) {
    hvltest::TempDir dir;
    const auto file = dir / "share.json";
    // The record's base is plain http to a non-loopback host, so the delete is refused before
    // connecting and the token never leaves unencrypted; the file stays.
    ShareRecord r{ShareServer::shareID(), "https://example.com/r/x", "secret-token", std::nullopt, "http://example.com"};
    ShareClient::save(r, file);
    const auto msg = ShareClient("https://example.com", {}, 5).unshare(file);
    EXPECT_EQ(msg, "Not deleted: bad address http://example.com/api/report/" + ShareServer::shareID() +
                       ". share.json is kept so you can try again.");
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(ShareClient, UnshareCanBeCancelledFromAnotherThread) {
    SlowDeletion slow;
    const ShareServer& server = slow.server;
    const auto& file = slow.file;
    const std::string expected = "Not deleted: could not reach " + server.base("slow") + "/api/report/" +
                                 ShareServer::shareID() + ": the request was cancelled. share.json is kept so you can try again.";

    hvl::http::CancelToken cancel;
    std::optional<std::string> msg;
    // The thread is the only writer of msg, and join orders it before the check.
    std::thread t([&] { msg = ShareClient(server.base("x"), {}, 20).unshare(file, cancel); });
    // Waits until the DELETE has reached the server, so the cancel hits a request in flight.
    awaitRequests(server, 1);
    cancel.cancel();
    t.join();
    EXPECT_EQ(msg, expected);
    // A cancelled delete keeps the record, so the later calls reuse the same file.
    EXPECT_TRUE(std::filesystem::exists(file));

    auto deadline = hvl::http::CancelToken::until(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
    // A 200 ms deadline gives the same message as an explicit cancel.
    EXPECT_EQ(ShareClient(server.base("x"), {}, 20).unshare(file, deadline), expected);

    // The client's own time-out.
    EXPECT_EQ(ShareClient(server.base("x"), {}, 0.3).unshare(file),
              "Not deleted: could not reach " + server.base("slow") + "/api/report/" + ShareServer::shareID() +
                  ": the request timed out. share.json is kept so you can try again.");
    // Each stopped call leaves the file, with the try-again ending.
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(ShareClient, UninstallTimeLimitStopsTheDeletion) {
    SlowDeletion slow;
    const ShareServer& server = slow.server;
    const auto& file = slow.file;
    const ShareClient client(server.base("x"), {}, 20);
    // Left alone, the slow server would answer 204 and the record would go; stopped in time, it stays.
    const auto r = hvl::Lifecycle::withTimeout(
        0.3, [&](std::stop_token stop) { return client.unshare(file, hvl::http::CancelToken(stop)); });
    EXPECT_EQ(r, "Not deleted: the server did not answer within 0 seconds (timed out).");
    // Exactly one request was sent and the record survived.
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(ShareClient, TokenNeverAppearsInAMessage) {
    ShareServer server;
    hvltest::TempDir dir;
    const auto file = dir / "share.json";
    // Across deletion outcomes, failures included, no message may contain the token.
    for (const std::string s : {"ok200", "err500", "hangup", "gone404"}) {
        ShareClient::save(recordFor(server, s), file);
        const auto msg = ShareClient(server.base("x"), {}, 5).unshare(file);
        // A successful delete returns nullopt, so only messages are searched.
        if (msg) {
            EXPECT_EQ(msg->find(ShareServer::token()), std::string::npos) << *msg;
        }
    }
    // The same holds for hostile or malformed share replies.
    for (const std::string s : {"token_crlf", "token_long", "foreign_link", "short_id"}) {
        const auto out = ShareClient(server.base(s), {}, 5).share(payload());
        EXPECT_EQ(out.message.find(ShareServer::token()), std::string::npos) << out.message;
    }
}

// ---- share.json -----------------------------------------------------------------------------

TEST(ShareClient, SaveAndLoadRoundTrip) {
    hvltest::TempDir dir;
    const auto file = dir / "share.json";
    // Without expiry the file must leave out expires_at entirely and stay on one line.
    ShareRecord r{ShareServer::shareID(), "https://harrowvellin.com/r/x", "tok", std::nullopt, "https://harrowvellin.com"};
    ShareClient::save(r, file);
    const std::string text = hvltest::readFile(file);
    EXPECT_EQ(text.find("expires_at"), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(ShareClient::load(file), r);

    r.expires_at = "2027-01-01T00:00:00Z";
    ShareClient::save(r, file);
    EXPECT_EQ(ShareClient::load(file), r);
    // With expiry the exact bytes are pinned: compact JSON in the order id, url, delete_token,
    // expires_at, base, with the id from shareID.
    EXPECT_EQ(hvltest::readFile(file),
              "{\"id\":\"AbCdEfGhIjKlMnOpQr_-09\",\"url\":\"https://harrowvellin.com/r/x\",\"delete_token\":\"tok\","
              "\"expires_at\":\"2027-01-01T00:00:00Z\",\"base\":\"https://harrowvellin.com\"}");

    // Readers do not depend on order or spacing; null expiry and unknown keys are fine.
    hvltest::writeFile(file, "{ \"base\": \"b\", \"delete_token\": \"t\", \"url\": \"u\", \"id\": \"i\", \"expires_at\": null, \"x\": 1 }");
    EXPECT_EQ(ShareClient::load(file), (ShareRecord{"i", "u", "t", std::nullopt, "b"}));

    // Load gives nullopt for an empty or non-JSON file, an array, a record without base, or a
    // numeric id; a missing file below is the same.
    for (const std::string bad : {"", "junk", "[]", "{\"id\":\"i\",\"url\":\"u\",\"delete_token\":\"t\"}",
                                  "{\"id\":1,\"url\":\"u\",\"delete_token\":\"t\",\"base\":\"b\"}"}) {
        hvltest::writeFile(file, bad);
        EXPECT_EQ(ShareClient::load(file), std::nullopt) << bad;
    }
    EXPECT_EQ(ShareClient::load(dir / "missing.json"), std::nullopt);
}

TEST(ShareClient, SaveIsOwnerOnlyAndReplacesTheFileWhole) {
    hvltest::TempDir dir;
    const auto file = dir / "share.json";
    // A zero umask makes the new file's mode depend only on what save asks for; the old mask is
    // restored right after.
    const mode_t old = ::umask(0);
    hvltest::writeFile(file, "old");
    // The old file is readable by others, so the new mode and a new inode show that save did not
    // just rewrite it.
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    struct stat before {};
    ::stat(file.c_str(), &before);
    ShareRecord r{ShareServer::shareID(), "u", "tok", std::nullopt, "b"};
    ShareClient::save(r, file);
    ::umask(old);
    struct stat after {};
    ::stat(file.c_str(), &after);
    EXPECT_EQ(modeOf(file), 0600u);
    // A new file took the old one's place: the token was never written into the readable one.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(ShareClient::load(file), r);
    std::size_t entries = 0;
    // Counts directory entries, so a temporary file left behind would show.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.exists() ? 1 : 0;
    EXPECT_EQ(entries, 1u);  // no temporary file left behind
}

TEST(ShareClient, FailedSaveKeepsThePreviousFile) {
    hvltest::TempDir dir;
    const auto file = dir / "share.json";
    ShareRecord r{ShareServer::shareID(), "u", "tok", std::nullopt, "b"};
    ShareClient::save(r, file);
    const std::string before = hvltest::readFile(file);

    // A write that fails half-way: the file-size limit stops it after 100 bytes.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // Only the child sets the 100-byte file-size limit, so the test process keeps its own limits;
    // ignoring SIGXFSZ turns the oversized write into an error instead of killing the child.
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        ShareRecord big = r;
        big.url = std::string(10000, 'u');
        // The exit code stays 1 unless save throws ShareSaveError, so a save that succeeded, or
        // any other outcome, fails the parent's check.
        int code = 1;
        try {
            ShareClient::save(big, file);
        } catch (const hvl::ShareSaveError&) {
            code = 0;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The previous file is unchanged, still 0600 and alone in the folder, so the failed write went
    // to a file of its own.
    EXPECT_EQ(hvltest::readFile(file), before);
    EXPECT_EQ(modeOf(file), 0600u);
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.exists() ? 1 : 0;
    EXPECT_EQ(entries, 1u);

    // A missing parent folder also makes save throw ShareSaveError.
    EXPECT_THROW(ShareClient::save(r, dir / "missing" / "share.json"), hvl::ShareSaveError);
}

// ---- TLS --------------------------------------------------------------------------------------

TEST(ShareClient, TlsVerifiesTheServer) {
    ShareServer::Options o;
    // In trusted mode the server's certificate is signed by a test authority whose file the
    // session gets.
    o.tls = ShareServer::Tls::trusted;
    ShareServer server(o);
    const hvl::http::Session trusting{server.caFile()};

    const ShareOutcome ok = ShareClient(server.base("created201"), trusting, 5).share(payload());
    ASSERT_EQ(ok.kind, ShareOutcome::Kind::shared) << ok.message;
    EXPECT_TRUE(startsWith(ok.record.url, "https://127.0.0.1:"));

    // The link on the same https host is accepted; a plain http one is not.
    EXPECT_EQ(ShareClient(server.base("http_link"), trusting, 5).share(payload()),
              ShareOutcome::failed("the server answered 201"));

    // Deleting over TLS.
    hvltest::TempDir dir;
    ShareClient::save(ok.record, dir / "share.json");
    // The saved record's https base sends the delete over the same trusted session.
    EXPECT_EQ(ShareClient(server.base("x"), trusting, 5).unshare(dir / "share.json"), std::nullopt);

    // Without the test authority the certificate is not trusted.
    server.clearRequests();
    const ShareOutcome untrusted = ShareClient(server.base("created201"), {}, 5).share(payload());
    EXPECT_EQ(untrusted.kind, ShareOutcome::Kind::failed);
    EXPECT_TRUE(startsWith(untrusted.message, "could not reach " + server.base("created201") + "/api/report: "))
        << untrusted.message;
    // The handshake fails before any HTTP request, so the server logs none.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(ShareClient, TlsRefusesACertificateForAnotherHost) {
    ShareServer::Options o;
    // wrongHost uses a certificate from the trusted authority but for another name, so only the
    // host-name check can reject it.
    o.tls = ShareServer::Tls::wrongHost;
    ShareServer server(o);
    const ShareOutcome got = ShareClient(server.base("created201"), hvl::http::Session{server.caFile()}, 5).share(payload());
    EXPECT_EQ(got.kind, ShareOutcome::Kind::failed);
    EXPECT_TRUE(startsWith(got.message, "could not reach " + server.base("created201") + "/api/report: ")) << got.message;
    EXPECT_NE(got.message.find("host name"), std::string::npos) << got.message;  // trusted, but for another host
    EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
