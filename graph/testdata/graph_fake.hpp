#pragma once

// Test helper: graph_fake.mjs under Node on 127.0.0.1 with a throw-away
// certificate that the process trusts through SSL_CERT_FILE while the object
// lives. Scripts answers and reads the request log through /_test/.

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/netz/http_client.hpp"
#include "platform/testdata/begleitprozess.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"

namespace kelvo::graph::test {

inline std::string quelle(const std::string& teil) {
    if (teil.starts_with('/')) return teil;
    const char* q = std::getenv("KELVO_SOURCE_DIR");
    return std::string(q ? q : "..") + "/" + teil;
}

class GraphFake {
  public:
    // The mailbox fixture, below the source folder or as an absolute path.
    explicit GraphFake(const std::string& postfach = "graph/testdata/postfach.json")
        : zertifikat_(ordner_.pfad()),
          prozess_(starten(postfach)),
          port_(prozess_.erste_zeile().empty() ? 0 : std::stoi(prozess_.erste_zeile())) {}

    [[nodiscard]] bool bereit() const { return port_ > 0; }
    [[nodiscard]] std::string basis() const { return "https://127.0.0.1:" + std::to_string(port_); }
    [[nodiscard]] std::string wurzel() const { return basis() + "/v1.0"; }
    [[nodiscard]] const std::filesystem::path& ordner() const { return ordner_.pfad(); }

    void skript(const nlohmann::json& antworten) const {
        (void)senden("/_test/skript", antworten.dump());
    }
    void leeren() const { (void)senden("/_test/leeren", "{}"); }
    [[nodiscard]] nlohmann::json protokoll() const {
        auto a = platform::HttpKlient().get(basis() + "/_test/protokoll");
        return a ? nlohmann::json::parse(a->body) : nlohmann::json::array();
    }
    // The mails sent: "mime" and "anhaenge" (name, contentType, size, sha256).
    [[nodiscard]] nlohmann::json versendet() const {
        auto a = platform::HttpKlient().get(basis() + "/_test/versendet");
        return a ? nlohmann::json::parse(a->body) : nlohmann::json::array();
    }

  private:
    platform::test::Begleitprozess starten(const std::string& postfach) {
        umgebung_.setzen("SSL_CERT_FILE", zertifikat_.zertifikat.string());
        return platform::test::Begleitprozess(
            {"node", quelle("graph/testdata/graph_fake.mjs"), zertifikat_.schluessel.string(),
             zertifikat_.zertifikat.string(), quelle(postfach)},
            false);
    }
    bool senden(const std::string& pfad, std::string body) const {
        return platform::HttpKlient().post_json(basis() + pfad, std::move(body)).has_value();
    }

    platform::test::Testordner ordner_;
    platform::test::Umgebung umgebung_;
    platform::test::TlsZertifikat zertifikat_;
    platform::test::Begleitprozess prozess_;
    int port_ = 0;
};

}  // namespace kelvo::graph::test
