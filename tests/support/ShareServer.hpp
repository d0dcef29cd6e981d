#pragma once
// A local stand-in for the maker's web server, for tests: share links, statistics and version.json.
// It listens on 127.0.0.1 only, on an ephemeral port, in a thread of the test process, and keeps
// no state between requests: the scenario is part of the address.
//
// Use in a test (every test program links it):
//
//     #include "support/ShareServer.hpp"
//     hvltest::ShareServer server;                        // plain http
//     hvl::ShareClient client(server.base("created201"), {}, 0.5);
//     ... client.share(payload) ...
//     server.requests()                                   // what arrived, in order
//
//     hvltest::ShareServer tls({.tls = hvltest::ShareServer::Tls::trusted});
//     hvl::ShareClient c(tls.base("created201"), hvl::http::Session{tls.caFile()}, 2);
//
// From another program (the app under test, a script), run the executable hvl-share-server
// (build/<kind>/tests/hvl-share-server). It prints one line, the origin
// ("http://127.0.0.1:<port>"), then serves until its standard input closes or it gets SIGTERM or
// SIGINT. Give the app `--share-base <origin>/s/<scenario>` and
// `--update-url <origin>/s/<scenario>/version.json`. With "--tls" it serves https with a
// certificate for 127.0.0.1 and localhost and prints a second line, the path of the test
// certificate authority (PEM); "--tls-wrong-host" uses a certificate for another host. Each
// request is logged to standard error as "<method> <path> -> <status>" (never a header).
//
// Addresses: base(scenario) = origin + "/s/" + scenario; the routes below hang off it.
//
// POST <base>/api/report (the body is recorded):
//   created201 (also the default)  201 {"id","url":<origin>/r/<id>,"delete_token","expires_at"}
//   ok200             200 with the same body
//   no_url            201 {"id","delete_token"} only
//   short_id          200 with a 21-character id and "error":"x"
//   empty_token       200 with "delete_token":""
//   empty_body_200    200, empty body
//   not_json_200      200, "<html>…"
//   json_array_200    200, [1,2]
//   bad400            400 {"error":"bad payload"}
//   disabled503       503 with a body that would otherwise make a share
//   huge503           503 with a 1 MiB body
//   err500            500
//   redirect302       302 to <origin>/s/created201/api/report
//   slow              waits Options::slow, then as created201
//   hangup            sends the status line and headers, then drops the connection
//   huge              200 with a 1 MiB JSON body
//   token_crlf        201 whose token holds "\r\nx-injected: 1"
//   token_long        201 whose token has 600 characters
//   foreign_link      201 whose url is on another host (https://evil.example/r/<id>)
//   userinfo_link     201 whose url is http://127.0.0.1@evil.example/r/<id>
//   http_link         201 whose url is http://127.0.0.1:<port>/r/<id> (plain http on the same host)
//   set_cookie        201 as created201, with a Set-Cookie header
// DELETE <base>/api/report/<id>:
//   gone404 404 · huge404 404 with a 1 MiB page · ok200 200 · err500 500 · slow (waits, then as the
//   default) · hangup (drops)
//   any other scenario: 204 when "authorization" is exactly "Bearer " + token(), else 401
// POST <base>/api/stats:
//   ok200 200 · created201 201 · wording422 422 · toomany429 429 · disabled503 503 ·
//   gone404 404 · err500 500 · huge429 429 with a 1 MiB page · slow · hangup
//   any other scenario: 204 when "x-hvl-consent: 2026-10-a" and "content-type:
//   application/json" are present, else 400
// GET <base>/version.json:
//   valid (and any other scenario) {"schema":1,"version":"1.2.3","build":42,...} (Options::build)
//   build<N>       the same with "build":N and "version":"1.2.<N>"
//   wrong_schema   "schema":2            bad_host  url on evil.example
//   http_url       url with http://      bad_sha   "sha256" of 63 characters
//   upper_sha      digest in upper case (valid)
//   not_json       "not json"            huge      200 with 1 MiB
//   err404 404 · err500 500 · slow · hangup
// Every other path answers 404.
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/report/SiteSettings.hpp"

namespace hvltest {

// One request as it arrived. Header names are lower-cased.
struct RecordedRequest {
    std::string method;
    std::string path;      // the full path, "/s/<scenario>/api/report"
    std::string scenario;  // "" for a path outside "/s/"
    std::string route;     // the path after the scenario: "/api/report", "/api/report/<id>", "/api/stats", ...
    std::multimap<std::string, std::string> headers;
    std::string body;

    bool hasHeader(const std::string& name) const;
    // The first value of the header, "" when absent.
    std::string header(const std::string& name) const;
};

class ShareServer {
public:
    enum class Tls {
        none,       // plain http
        trusted,    // https with a certificate for 127.0.0.1 and localhost, signed by caFile()
        wrongHost,  // https with a certificate for wrong.example, signed by caFile()
    };
    struct Options {
        Tls tls = Tls::none;
        std::chrono::milliseconds slow{3000};  // how long "slow" waits (cut short when the server stops)
        long long build = 42;                  // the build number "valid" offers
        std::string updateHost{hvl::siteSettings.site};  // the host of the download url in version.json
        bool log = false;                      // one line per request on standard error
    };

    ShareServer();
    explicit ShareServer(Options options);
    ~ShareServer();
    ShareServer(const ShareServer&) = delete;
    ShareServer& operator=(const ShareServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
    std::string origin() const;
    // origin() + "/s/" + scenario.
    std::string base(std::string_view scenario) const;
    // The PEM file of the test certificate authority ("" without TLS).
    std::string caFile() const;

    // Every request so far, in order of arrival.
    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    void clearRequests();

    // The share id and delete token that the share scenarios hand out.
    static std::string shareID();  // 22 characters
    static std::string token();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A loopback port that nothing listens on (bound, then closed).
int closedPort();

}  // namespace hvltest
