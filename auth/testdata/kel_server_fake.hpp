#pragma once

// Test helper: kel_server.mjs under Node on https://127.0.0.1 with a throw-away certificate
// that the process trusts through SSL_CERT_FILE while the object lives. Scripts answers, mints
// tokens and reads the request log through /_test/.

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/netz/http_client.hpp"
#include "platform/testdata/begleitprozess.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"

namespace kelvo::auth::test {

inline constexpr const char* kKelTestSchluessel = "kel-test-schluessel-1";

class KelServerFake {
  public:
    KelServerFake() : zertifikat_(ordner_.pfad()) { starten(0); }

    KelServerFake(const KelServerFake&) = delete;
    KelServerFake& operator=(const KelServerFake&) = delete;

    [[nodiscard]] bool bereit() const { return port_ > 0; }
    [[nodiscard]] std::string basis() const { return "https://127.0.0.1:" + std::to_string(port_); }
    [[nodiscard]] const std::filesystem::path& ordner() const { return ordner_.pfad(); }

    // Killed by its pid; a new one on the same port, which knows none of the old one's runs.
    void toeten() { prozess_->toeten(); }
    bool neu_starten() {
        const int alt = port_;
        starten(alt);
        return port_ == alt;
    }

    // The next answer (or the next `mal` answers) to requests for exactly this path.
    void antwort(nlohmann::json skript) const { (void)senden("/_test/antwort", skript.dump()); }
    void antwort(const std::string& pfad, int status, const std::string& body, int mal = 1) const {
        antwort({{"pfad", pfad}, {"status", status}, {"body", body}, {"mal", mal}});
    }
    // A fresh access and refresh token of the OAuth side.
    [[nodiscard]] nlohmann::json token() const {
        auto a = platform::HttpKlient().post_json(basis() + "/_test/token", "{}");
        return a ? nlohmann::json::parse(a->body) : nlohmann::json::object();
    }
    [[nodiscard]] nlohmann::json anfragen() const {
        auto a = platform::HttpKlient().get(basis() + "/_test/anfragen");
        return a ? nlohmann::json::parse(a->body) : nlohmann::json::array();
    }
    // The logged requests for one path.
    [[nodiscard]] nlohmann::json anfragen(const std::string& pfad) const {
        auto alle = anfragen();
        auto aus = nlohmann::json::array();
        for (auto& a : alle)
            if (a["pfad"] == pfad) aus.push_back(a);
        return aus;
    }
    void leeren() const { (void)senden("/_test/leeren", "{}"); }
    // The event script of every run created from now on ({ereignisse, status, answer, …}).
    void lauf(const nlohmann::json& skript) const { (void)senden("/_test/lauf", skript.dump()); }
    // The next POST "/runs" creates its run and breaks off before the reply.
    void anlegen_abbrechen() const { (void)senden("/_test/anlegen_abbrechen", "{}"); }

  private:
    void starten(int port) {
        umgebung_.setzen("SSL_CERT_FILE", zertifikat_.zertifikat.string());
        const char* q = std::getenv("KELVO_SOURCE_DIR");
        prozess_.reset();
        prozess_.emplace(
            std::vector<std::string>{"node",
                                     std::string(q ? q : "..") + "/auth/testdata/kel_server.mjs",
                                     zertifikat_.schluessel.string(),
                                     zertifikat_.zertifikat.string(), std::to_string(port)},
            true);
        port_ = prozess_->erste_zeile().empty() ? 0 : std::stoi(prozess_->erste_zeile());
    }
    bool senden(const std::string& pfad, std::string body) const {
        return platform::HttpKlient().post_json(basis() + pfad, std::move(body)).has_value();
    }

    platform::test::Testordner ordner_;
    platform::test::Umgebung umgebung_;
    platform::test::TlsZertifikat zertifikat_;
    std::optional<platform::test::Begleitprozess> prozess_;
    int port_ = 0;
};

}  // namespace kelvo::auth::test
