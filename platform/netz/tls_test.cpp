/*
 * Runs the TLS rule against a real HTTPS server on the loopback address, once through plain
 * OpenSSL calls (handschlag) and once through HttpKlient. The fixture creates a certificate in a
 * test folder, and each test points SSL_CERT_FILE at it or unsets the variable before connecting.
 * Because address, certificate and trust store vary separately, each refusal can be tied to one
 * cause.
 */
#include "platform/netz/tls.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/netz/http_client.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"

namespace kelvo::platform {
namespace {

// An HTTPS server on 127.0.0.1 presenting the test certificate.
class HttpsServer {
  public:
    explicit HttpsServer(const test::TlsZertifikat& z, bool nur_tls11 = false)
        : server_(z.zertifikat.c_str(), z.schluessel.c_str()) {
        // OpenSSL's default security level can rule out TLS 1.1 by itself, so level 0 is set on
        // the context and in the cipher list. Otherwise the server might be unable to speak the
        // old version at all, and the refusal would prove nothing about the client.
        if (nur_tls11) {
            SSL_CTX* ctx = server_.ssl_context();
            SSL_CTX_set_security_level(ctx, 0);
            SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
            SSL_CTX_set_max_proto_version(ctx, TLS1_1_VERSION);
            SSL_CTX_set_cipher_list(ctx, "ALL:@SECLEVEL=0");
        }
        server_.Get("/", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("ok", "text/plain");
        });
        // Binding happens before the thread starts, so port_ is known when the constructor returns
        // and connections find a listening server. The system picks a free port, which avoids
        // clashes between test runs.
        port_ = server_.bind_to_any_port("127.0.0.1");
        faden_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~HttpsServer() {
        // stop() has to come first: it ends listen_after_bind, without which join() would wait
        // forever.
        server_.stop();
        faden_.join();
    }
    [[nodiscard]] int port() const { return port_; }

  private:
    httplib::SSLServer server_;
    int port_ = 0;
    std::thread faden_;
};

// One handshake through our rule, the way the IMAP client opens its stream.
std::expected<void, std::string> handschlag(int port, const std::string& host) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (auto r = tls_kontext_einrichten(ctx); !r) {
        SSL_CTX_free(ctx);
        return r;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons(static_cast<uint16_t>(port));
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::expected<void, std::string> ergebnis;
    SSL* ssl = SSL_new(ctx);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) {
        ergebnis = std::unexpected(std::string("connect"));
    } else if (auto r = tls_verbindung_einrichten(ssl, host); !r) {
        ergebnis = r;
    } else {
        SSL_set_fd(ssl, fd);
        // The reason must be read while `ssl` still exists, since the verify result is stored in
        // it.
        if (SSL_connect(ssl) != 1) ergebnis = std::unexpected(tls_fehlergrund(ssl, "handshake"));
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ::close(fd);
    return ergebnis;
}

// Member order matters: `zertifikat` is built from the path of `ordner`, so the folder has to be
// declared first.
class TlsRegel : public ::testing::Test {
  protected:
    test::Testordner ordner;
    test::TlsZertifikat zertifikat{ordner.pfad()};
    test::Umgebung umgebung;
};

// The address entry of the certificate is what counts for an IP literal; a
// name that resolves to the same address is still a wrong name.
TEST_F(TlsRegel, OpenSslPrueftAdresseUndNamen) {
    HttpsServer server(zertifikat);
    umgebung.setzen("SSL_CERT_FILE", zertifikat.zertifikat.string());
    EXPECT_TRUE(handschlag(server.port(), "127.0.0.1").has_value());
    auto falsch = handschlag(server.port(), "localhost");
    ASSERT_FALSE(falsch.has_value());
    EXPECT_NE(falsch.error().find("hostname mismatch"), std::string::npos) << falsch.error();
    EXPECT_FALSE(handschlag(server.port(), "127.0.0.2").has_value());
}

TEST_F(TlsRegel, OhneEigenesBuendelGiltDerSystemspeicher) {
    HttpsServer server(zertifikat);
    // With the variable unset, the self-made certificate is unknown to the default store, so the
    // matching address does not help.
    umgebung.setzen("SSL_CERT_FILE", std::nullopt);
    auto r = handschlag(server.port(), "127.0.0.1");
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("certificate verify failed"), std::string::npos) << r.error();
}

TEST_F(TlsRegel, AelteresTlsWirdAbgelehnt) {
    HttpsServer server(zertifikat, /*nur_tls11=*/true);
    // Trusting the certificate leaves the protocol version as the reason for both refusals below.
    umgebung.setzen("SSL_CERT_FILE", zertifikat.zertifikat.string());
    EXPECT_FALSE(handschlag(server.port(), "127.0.0.1").has_value());
    auto antwort = HttpKlient().get("https://127.0.0.1:" + std::to_string(server.port()) + "/");
    ASSERT_FALSE(antwort.has_value());
    EXPECT_EQ(antwort.error().kind, HttpFehler::Kind::Tls);
}

// libcurl has its own bundle compiled in; the client must follow SSL_CERT_FILE
// and check the name the same way.
TEST_F(TlsRegel, HttpKlientFolgtDerselbenRegel) {
    HttpsServer server(zertifikat);
    const std::string port = std::to_string(server.port());
    // Created before the variable is set, so the first request succeeds only if the client reads
    // the environment after construction.
    HttpKlient klient;

    umgebung.setzen("SSL_CERT_FILE", zertifikat.zertifikat.string());
    auto gut = klient.get("https://127.0.0.1:" + port + "/");
    ASSERT_TRUE(gut.has_value()) << gut.error().text();
    EXPECT_EQ(gut->body, "ok");

    // Same server and same bundle as the request above; only the name in the URL differs.
    auto name = klient.get("https://localhost:" + port + "/");
    ASSERT_FALSE(name.has_value());
    EXPECT_EQ(name.error().kind, HttpFehler::Kind::Tls);

    umgebung.setzen("SSL_CERT_FILE", std::nullopt);
    auto fremd = HttpKlient().get("https://127.0.0.1:" + port + "/");
    ASSERT_FALSE(fremd.has_value());
    EXPECT_EQ(fremd.error().kind, HttpFehler::Kind::Tls);
}

}  // namespace
}  // namespace kelvo::platform
