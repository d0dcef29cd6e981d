// The HTTP client's address rules and the strict address check.
#include <gtest/gtest.h>

#include "core/share/Http.hpp"
#include "support/ShareServer.hpp"
#include "support/TestSupport.hpp"

namespace {

using namespace hvl::http;

TEST(Http, WhichAddressesTheClientSendsTo) {
    struct Case {
        std::string url;
        bool allowFile;
        bool ok;
    };
    for (const Case& c : std::vector<Case>{
             {"https://harrowvellin.com/api/report", false, true},
             {"HTTPS://Harrowvellin.com/x", false, true},
             {"http://127.0.0.1:8080/s/x", false, true},
             {"http://localhost/x", false, true},
             {"http://[::1]:80/x", false, true},
             {"http://harrowvellin.com/x", false, false},  // plain http off the machine
             {"http://127.0.0.2/x", false, false},
             {"file:///tmp/version.json", true, true},
             {"file:///tmp/version.json", false, false},
             {"ftp://127.0.0.1/x", false, false},
             {"https://", false, false},
             {"not a url", false, false},
             {"harrowvellin.com/x", false, false},  // no scheme guessing
             {"https://harrowvellin.com/a b", false, false},
             {"https://harrowvellin.com/\xc3\xa9", false, false},
             {"https://harrowvellin.com/\r\nx", false, false},
             {"", false, false},
         }) {
        EXPECT_EQ(checkAddress(c.url, c.allowFile).has_value(), c.ok) << c.url;
    }
    // The parsed host comes back lower-cased, whatever case the caller used.
    EXPECT_EQ(checkAddress("HTTPS://Harrowvellin.COM/x")->host, "harrowvellin.com");
}

TEST(Http, StrictHostCheck) {
    const std::vector<std::string> hosts{"harrowvellin.com", "www.harrowvellin.com"};
    struct Case {
        std::string url;
        bool ok;
    };
    // Narrower than checkAddress: scheme and host must match exactly, case included, and be one of
    // the listed hosts, with no subdomain, longer suffix or trailing dot. User info or a backslash
    // before the host fails, a port must be non-empty digits, spaces, tabs and non-ASCII bytes
    // fail, and a path 3000 characters long is over the length limit.
    for (const Case& c : std::vector<Case>{
             {"https://harrowvellin.com/download/x.zip", true},
             {"https://www.harrowvellin.com/download/x.zip", true},
             {"https://harrowvellin.com", true},
             {"https://harrowvellin.com:8443/x", true},
             {"https://harrowvellin.com?x=1", true},
             {"HTTPS://harrowvellin.com/x", false},
             {"https://Harrowvellin.com/x", false},
             {"http://harrowvellin.com/x", false},
             {"https://dl.harrowvellin.com/x", false},
             {"https://harrowvellin.com.evil.test/x", false},
             {"https://harrowvellin.com./x", false},
             {"https://harrowvellin.com\\@evil.test/x", false},
             {"https://harrowvellin.com@evil.test/x", false},
             {"https://user@harrowvellin.com/x", false},
             {"https://harrowvellin.com:/x", false},
             {"https://harrowvellin.com:80a/x", false},
             {"https://harrowvellin.com/ x", false},
             {"https://harrowvellin.com/\t", false},
             {"https://harrowvellin.com/\xc3\xa9", false},
             {"https://harrowvellin.com/" + std::string(3000, 'a'), false},
         }) {
        EXPECT_EQ(strictURLOnHosts(c.url, "https", hosts), c.ok) << c.url;
    }
}

TEST(Http, FileAddressesOnlyWhereAllowed) {
    hvltest::TempDir dir;
    hvltest::writeFile(dir / "version.json", "{\"schema\":1}");
    Request r;
    r.url = "file://" + (dir / "version.json").string();
    // Without allowFile the file address is refused before anything is read.
    EXPECT_EQ(send(r).kind, Result::Kind::badAddress);
    r.allowFile = true;
    const Result got = send(r);
    ASSERT_EQ(got.kind, Result::Kind::response) << got.description;
    EXPECT_EQ(got.status, 0);  // not an HTTP reply
    EXPECT_EQ(got.body, "{\"schema\":1}");
    // maxBody holds for file reads too: the 12-byte body is over a 4-byte limit, and the
    // description names that limit.
    r.maxBody = 4;
    EXPECT_EQ(send(r).description, "the reply is larger than 4 bytes");
}

TEST(Http, HeadersWithLineBreaksAreNeverSent) {
    hvltest::ShareServer server;
    Request r;
    r.method = "DELETE";
    r.url = server.base("x") + "/api/report/id";
    r.headers.emplace_back("authorization", "Bearer a\r\nx-injected: 1");
    // CR LF inside a header value is reported as a bad address, and the check comes before
    // connecting, so the server logs no request.
    EXPECT_EQ(send(r).kind, Result::Kind::badAddress);
    EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
