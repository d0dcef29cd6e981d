#include "support/ShareServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace hvltest {

namespace fs = std::filesystem;

// ---- Recorded requests ------------------------------------------------------------------------

bool RecordedRequest::hasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }

// Names are stored lower-cased by handle, so callers must pass a lower-case name; an absent header
// gives "", which is indistinguishable from one sent empty unless hasHeader is asked.
std::string RecordedRequest::header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

// ---- A test certificate authority ---------------------------------------------------------------

namespace {

// Lower-cases ASCII letters only; other bytes pass through unchanged.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Frees the key when the scope ends, so a throw in makeTestAuthority after the keys exist does not
// leak them; a null pointer is left as is by EVP_PKEY_free.
struct KeyPtr {
    EVP_PKEY* p = nullptr;
    ~KeyPtr() { EVP_PKEY_free(p); }
};
struct CertPtr {
    X509* p = nullptr;
    ~CertPtr() { X509_free(p); }
};

// Values use the OpenSSL extension config syntax ("hash", "keyid:always", "critical,CA:TRUE");
// with no config database, only literal values like these work. X509_add_ext stores its own copy,
// so the made extension is freed here.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) throw std::runtime_error("test CA: cannot make a certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for `key`, signed by issuer/issuerKey (self-signed when issuer is null).
X509* makeCert(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey,
               const char* subjectAltName) {
    X509* x = X509_new();
    // Version value 2 is X.509 v3, which the extensions added below require.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // Valid from one hour in the past, to tolerate small clock differences, until 30 days (86400 *
    // 30 seconds) from now.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400L * 30);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("hvl tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // For the self-signed authority the signer is the certificate itself, so its issuer name
    // equals its subject name.
    X509* signer = issuer ? issuer : x;
    X509_set_issuer_name(x, X509_get_subject_name(signer));
    // The subject key id must be added before the authority key id: for the self-signed case
    // "keyid:always" reads it from the signer, which is this same certificate.
    addExtension(x, signer, NID_subject_key_identifier, "hash");
    addExtension(x, signer, NID_authority_key_identifier, "keyid:always");
    if (issuer == nullptr) {
        addExtension(x, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // The server certificate is a leaf for TLS server use only; its subjectAltName is the name
        // list that a client checks the host against.
        addExtension(x, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(x, signer, NID_key_usage, "critical,digitalSignature");
        addExtension(x, signer, NID_ext_key_usage, "serverAuth");
        addExtension(x, signer, NID_subject_alt_name, subjectAltName);
    }
    // Signed with the issuer's key when there is one, else with its own key, using SHA-256.
    if (X509_sign(x, issuer ? issuerKey : key, EVP_sha256()) == 0) {
        X509_free(x);
        throw std::runtime_error("test CA: cannot sign a certificate");
    }
    return x;
}

// Writes the certificate when cert is given, otherwise the private key, unencrypted. The file is
// closed before the result is checked, so a failed write does not leave it open.
void writePEM(const fs::path& path, X509* cert, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) throw std::runtime_error("test CA: cannot write " + path.string());
    bool ok = cert ? PEM_write_X509(f, cert) == 1 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(f);
    if (!ok) throw std::runtime_error("test CA: cannot write " + path.string());
}

// Makes ca.pem, server.pem and server.key in dir; the server certificate names `altNames`.
void makeTestAuthority(const fs::path& dir, const char* serverName, const char* altNames) {
    KeyPtr caKey{EVP_EC_gen("P-256")};
    KeyPtr serverKey{EVP_EC_gen("P-256")};
    if (caKey.p == nullptr || serverKey.p == nullptr) throw std::runtime_error("test CA: cannot make keys");
    CertPtr ca{makeCert(caKey.p, "hvl test authority", 1, nullptr, nullptr, nullptr)};
    CertPtr server{makeCert(serverKey.p, serverName, 2, ca.p, caKey.p, altNames)};
    writePEM(dir / "ca.pem", ca.p, nullptr);
    writePEM(dir / "server.pem", server.p, nullptr);
    writePEM(dir / "server.key", nullptr, serverKey.p);
}

// Quotes s as a JSON string, escaping only the double quote, backslash, CR and LF.
std::string jsonText(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

// Builds the share body with fields in the fixed order id, url, delete_token, expires_at. url is
// left out when empty (the no_url scenario) and expires_at is left out when withExpiry is false.
std::string shareBody(const std::string& id, const std::optional<std::string>& url, const std::string& token,
                      bool withExpiry) {
    std::string body = "{\"id\":" + jsonText(id);
    if (url) body += ",\"url\":" + jsonText(*url);
    body += ",\"delete_token\":" + jsonText(token);
    if (withExpiry) body += ",\"expires_at\":\"2027-03-16T12:00:00Z\"";
    return body + "}";
}

// 64 hexadecimal characters served as "sha256"; bad_sha drops the first one to give 63, and
// upper_sha upper-cases its letters.
const char* kSha = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

}  // namespace

// ---- The server -----------------------------------------------------------------------------------

struct ShareServer::Impl {
    // Options are fixed once the constructor has copied them in; handler threads read them without
    // the mutex.
    Options options;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    fs::path certDir;
    bool log = false;

    // Guards requests and stopping, which handler threads, the test thread and the destructor all
    // reach.
    mutable std::mutex mutex;
    std::vector<RecordedRequest> requests;
    std::condition_variable stopCV;
    bool stopping = false;

    std::string origin() const {
        return std::string(options.tls == Tls::none ? "http" : "https") + "://127.0.0.1:" + std::to_string(port);
    }

    // Waits `options.slow`, or less when the server stops. True when it waited the whole time.
    bool waitSlow() {
        std::unique_lock<std::mutex> lock(mutex);
        // wait_for with a predicate returns true once stopping is set, so the negation is true
        // only when the whole Options::slow span passed.
        return !stopCV.wait_for(lock, options.slow, [this] { return stopping; });
    }

    // 404 with a 1 MiB page, as a proxy's error page might be.
    static void page404(httplib::Response& res) {
        res.status = 404;
        // 1 << 20 is 1,048,576 bytes.
        res.set_content(std::string(1 << 20, 'x'), "text/html");
    }

    static void hangup(httplib::Response& res) {
        res.status = 200;
        // Declares a 100-byte body, but the provider returns false on its first call, so the
        // status line and headers go out and the connection is dropped without a body.
        res.set_content_provider(100, "application/json",
                                 [](size_t, size_t, httplib::DataSink&) { return false; });
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest rec;
        rec.method = req.method;
        rec.path = req.path;
        rec.body = req.body;
        // Header names are lower-cased so tests can look them up regardless of how the client
        // spelled them.
        for (const auto& [name, value] : req.headers) rec.headers.emplace(lower(name), value);
        std::string rest = req.path;
        // Example: "/s/ok200/api/report" finds the next '/' at index 8, giving scenario "ok200" (5
        // characters from index 3) and route "/api/report". "/s/ok200" alone gives route "", and
        // "/version.json" gives scenario "" and route "/version.json".
        if (rest.rfind("/s/", 0) == 0) {
            const auto slash = rest.find('/', 3);
            rec.scenario = rest.substr(3, slash == std::string::npos ? std::string::npos : slash - 3);
            rec.route = slash == std::string::npos ? std::string() : rest.substr(slash);
        } else {
            rec.route = rest;
        }
        {
            // Recorded before dispatch, so requests that end up with 404, hang up or wait are
            // listed too.
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(rec);
        }
        const std::string& s = rec.scenario;
        const std::string& route = rec.route;
        if (rec.method == "POST" && route == "/api/report") return report(s, res);
        if (rec.method == "DELETE" && route.rfind("/api/report/", 0) == 0) return remove(s, rec, res);
        if (rec.method == "POST" && route == "/api/stats") return stats(s, rec, res);
        if (rec.method == "GET" && route == "/version.json") return version(s, res);
        // Anything not matched above, including every PUT, gets 404 with no body.
        res.status = 404;
    }

    void report(const std::string& s, httplib::Response& res) {
        const std::string id = shareID();
        const std::string link = origin() + "/r/" + id;
        auto json = [&](int status, const std::string& body) {
            res.status = status;
            res.set_content(body, "application/json");
        };
        if (s == "ok200") return json(200, shareBody(id, link, token(), true));
        if (s == "no_url") return json(201, shareBody(id, std::nullopt, token(), false));
        // shareID() has 22 characters, so substr(0, 21) gives an id one character short.
        if (s == "short_id") return json(200, "{\"id\":\"" + id.substr(0, 21) + "\",\"delete_token\":\"" + token() + "\",\"error\":\"x\"}");
        if (s == "empty_token") return json(200, shareBody(id, link, "", true));
        if (s == "empty_body_200") return json(200, "");
        if (s == "not_json_200") return json(200, "<html><body>hello</body></html>");
        if (s == "json_array_200") return json(200, "[1,2]");
        if (s == "bad400") return json(400, "{\"error\":\"bad payload\"}");
        if (s == "disabled503") return json(503, shareBody(id, link, token(), true));
        if (s == "huge503") return json(503, std::string(1 << 20, 'x'));
        if (s == "err500") return json(500, "{}");
        // Sends the client to the created201 scenario, so a client that follows the redirect gets
        // the default 201 share.
        if (s == "redirect302") return res.set_redirect(origin() + "/s/created201/api/report", 302);
        if (s == "hangup") return hangup(res);
        if (s == "huge") return json(200, "{\"pad\":\"" + std::string(1 << 20, 'x') + "\"}");
        if (s == "token_crlf") return json(201, shareBody(id, link, token() + "\r\nx-injected: 1", true));
        if (s == "token_long") return json(201, shareBody(id, link, std::string(600, 'a'), true));
        if (s == "foreign_link") return json(201, shareBody(id, "https://evil.example/r/" + id, token(), true));
        if (s == "userinfo_link") return json(201, shareBody(id, "http://127.0.0.1@evil.example/r/" + id, token(), true));
        if (s == "http_link") return json(201, shareBody(id, "http://127.0.0.1:" + std::to_string(port) + "/r/" + id, token(), true));
        // set_cookie only adds the header and falls through to the default 201 answer below.
        if (s == "set_cookie") res.set_header("Set-Cookie", "hvl_session=abc123; Path=/");
        // If the server stops during the wait, the handler returns without setting a status or
        // body.
        if (s == "slow" && !waitSlow()) return;
        // The default: created201 and any scenario not named above.
        json(201, shareBody(id, link, token(), true));
    }

    void remove(const std::string& s, const RecordedRequest& rec, httplib::Response& res) {
        if (s == "gone404") return void(res.status = 404);
        if (s == "huge404") return page404(res);
        if (s == "ok200") return void(res.status = 200);
        if (s == "err500") return void(res.status = 500);
        if (s == "hangup") return hangup(res);
        if (s == "slow" && !waitSlow()) return;
        // The token must match exactly, including the "Bearer " prefix and its case.
        res.status = rec.header("authorization") == "Bearer " + token() ? 204 : 401;
    }

    void stats(const std::string& s, const RecordedRequest& rec, httplib::Response& res) {
        static const std::map<std::string, int> fixed{{"ok200", 200},      {"created201", 201}, {"wording422", 422},
                                                      {"toomany429", 429}, {"disabled503", 503}, {"gone404", 404},
                                                      {"err500", 500}};
        // These scenarios answer only a status, with no body and no header check.
        if (auto it = fixed.find(s); it != fixed.end()) return void(res.status = it->second);
        if (s == "huge429") {
            res.status = 429;
            return res.set_content(std::string(1 << 20, 'x'), "text/html");
        }
        if (s == "hangup") return hangup(res);
        if (s == "slow" && !waitSlow()) return;
        // Both headers must match exactly; a missing one reads as "" and gives 400.
        const bool consent = rec.header("x-hvl-consent") == "2026-10-a" && rec.header("content-type") == "application/json";
        res.status = consent ? 204 : 400;
    }

    void version(const std::string& s, httplib::Response& res) {
        auto body = [&](const std::string& schema, const std::string& ver, long long build, const std::string& url,
                        const std::string& sha) {
            res.status = 200;
            res.set_content("{\"schema\":" + schema + ",\"version\":" + jsonText(ver) + ",\"build\":" + std::to_string(build) +
                                ",\"url\":" + jsonText(url) + ",\"sha256\":" + jsonText(sha) + "}",
                            "application/json");
        };
        // Example with the defaults: build 42 gives "version":"1.2.42" and a download url on
        // Options::updateHost.
        const std::string url = "https://" + options.updateHost + "/download/Harrowvellin.zip";
        const long long b = options.build;
        const std::string v = "1.2." + std::to_string(b);
        if (s == "wrong_schema") return body("2", v, b, url, kSha);
        if (s == "bad_host") return body("1", v, b, "https://evil.example/download/Harrowvellin.zip", kSha);
        if (s == "http_url") return body("1", v, b, "http://" + options.updateHost + "/download/Harrowvellin.zip", kSha);
        if (s == "bad_sha") return body("1", v, b, url, std::string(kSha).substr(1));
        if (s == "upper_sha") {
            std::string upper = kSha;
            for (char& c : upper)
                if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
            return body("1", v, b, url, upper);
        }
        if (s == "not_json") return void(res.set_content("not json", "text/plain"));
        // 1 MiB of spaces before an otherwise valid "{}" body.
        if (s == "huge") return void(res.set_content(std::string(1 << 20, ' ') + "{}", "application/json"));
        if (s == "err404") return void(res.status = 404);
        if (s == "err500") return void(res.status = 500);
        if (s == "hangup") return hangup(res);
        if (s == "slow" && !waitSlow()) return;
        // Example: "build7" parses 7 and offers "1.2.7" with "build":7. Plain "build" is only 5
        // characters and falls through to the default.
        if (s.rfind("build", 0) == 0 && s.size() > 5) {
            const long long n = std::stoll(s.substr(5));
            return body("1", "1.2." + std::to_string(n), n, url, kSha);
        }
        body("1", v, b, url, kSha);
    }
};

ShareServer::ShareServer() : ShareServer(Options{}) {}

ShareServer::ShareServer(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->log = impl_->options.log;
    if (impl_->options.tls == Tls::none) {
        impl_->server = std::make_unique<httplib::Server>();
    } else {
        // mkdtemp replaces the XXXXXX in place, and the folder is removed by the destructor.
        char pattern[] = "/tmp/hvl-share-server-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a folder for the test certificates");
        impl_->certDir = pattern;
        if (impl_->options.tls == Tls::trusted) {
            makeTestAuthority(impl_->certDir, "127.0.0.1", "IP:127.0.0.1,DNS:localhost");
        } else {
            makeTestAuthority(impl_->certDir, "wrong.example", "DNS:wrong.example");
        }
        const std::string cert = (impl_->certDir / "server.pem").string();
        const std::string key = (impl_->certDir / "server.key").string();
        impl_->server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    }
    httplib::Server& svr = *impl_->server;
    if (!svr.is_valid()) throw std::runtime_error("the test server could not be set up");
    // Up to 16 requests are handled at once, so several slow requests can wait together.
    svr.new_task_queue = [] { return new httplib::ThreadPool(16); };
    // Each connection serves a single request and then closes.
    svr.set_keep_alive_max_count(1);
    svr.set_read_timeout(5, 0);
    // Handlers hold a raw Impl pointer; this is only sound because the destructor stops the server
    // and joins its thread before impl_ is destroyed.
    Impl* impl = impl_.get();
    auto handler = [impl](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); };
    svr.Get(R"(/.*)", handler);
    svr.Post(R"(/.*)", handler);
    svr.Delete(R"(/.*)", handler);
    svr.Put(R"(/.*)", handler);
    if (impl_->log) {
        svr.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::fprintf(stderr, "%s %s -> %d\n", req.method.c_str(), req.path.c_str(), res.status);
        });
    }
    // Port 0 semantics: the system picks a free port, and it is read back before listening starts,
    // so port() is known as soon as the constructor returns.
    impl_->port = svr.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("the test server could not bind to 127.0.0.1");
    // The constructor spins until the server reports running, so requests made right after
    // construction find it accepting.
    impl_->thread = std::thread([impl] { impl->server->listen_after_bind(); });
    while (!svr.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ShareServer::~ShareServer() {
    {
        // stopping is set under the mutex and then notified, so a waitSlow that checks the
        // predicate cannot miss the wake-up and hold its thread for the full slow time.
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->stopCV.notify_all();
    impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    if (!impl_->certDir.empty()) {
        std::error_code ec;
        // Removal errors are ignored through ec, so the destructor never throws.
        fs::remove_all(impl_->certDir, ec);
    }
}

int ShareServer::port() const { return impl_->port; }
std::string ShareServer::origin() const { return impl_->origin(); }
std::string ShareServer::base(std::string_view scenario) const { return origin() + "/s/" + std::string(scenario); }
// Empty for plain http, since only the TLS modes make the certificate folder.
std::string ShareServer::caFile() const { return impl_->certDir.empty() ? std::string() : (impl_->certDir / "ca.pem").string(); }

std::vector<RecordedRequest> ShareServer::requests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Returns a copy taken under the lock, so tests can inspect it while handler threads keep
    // adding.
    return impl_->requests;
}

std::size_t ShareServer::requestCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests.size();
}

void ShareServer::clearRequests() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->requests.clear();
}

// 22 characters.
std::string ShareServer::shareID() { return "AbCdEfGhIjKlMnOpQr_-09"; }
std::string ShareServer::token() { return "dT0k3n-_.~+/xyz="; }

int closedPort() {
    // The socket is bound to a system-chosen loopback port but never listened on, and its port is
    // read before closing. If the socket or bind fails, the fallback port is 1.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

}  // namespace hvltest
