#pragma once

// Test helper: relmora_fake.mjs under Node on https://127.0.0.1 with a throw-away certificate
// that the process trusts through SSL_CERT_FILE while the object lives; and a browser that
// follows the portal's redirect to the loopback listener as a person's browser would.

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/relmora/zugang.hpp"
#include "platform/netz/http_client.hpp"
#include "platform/testdata/begleitprozess.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"

namespace kelvo::app::test {

// The mailbox key the fake always accepts.
inline const std::string kFakeSchluessel = "rma" + [] {
    std::string s;
    for (int i = 0; i < 32; ++i) s += "ab";
    return s;
}();

class RelmoraFake {
  public:
    RelmoraFake() : eigenes_(std::in_place, ordner_.pfad()) { starten(*eigenes_); }
    // With the certificate another peer of the test already presents (one trust file for both).
    explicit RelmoraFake(const platform::test::TlsZertifikat& gemeinsam) { starten(gemeinsam); }
    RelmoraFake(const RelmoraFake&) = delete;
    RelmoraFake& operator=(const RelmoraFake&) = delete;

    [[nodiscard]] bool bereit() const { return port_ > 0; }
    [[nodiscard]] std::string basis() const {
        return "https://127.0.0.1:" + std::to_string(port_) + "/";
    }

    void antwort(const nlohmann::json& skript) const { steuern("_test/antwort", skript); }
    void portal(const nlohmann::json& skript) const { steuern("_test/portal", skript); }
    void token(const nlohmann::json& skript) const { steuern("_test/token", skript); }
    void leeren() const { steuern("_test/leeren", nlohmann::json::object()); }
    [[nodiscard]] nlohmann::json anfragen() const {
        auto a = platform::HttpKlient().get(basis() + "_test/anfragen");
        return a ? nlohmann::json::parse(a->body) : nlohmann::json::array();
    }
    // The logged requests whose path begins with `anfang`.
    [[nodiscard]] nlohmann::json anfragen(const std::string& anfang) const {
        auto aus = nlohmann::json::array();
        for (auto& a : anfragen())
            if (a["pfad"].get<std::string>().starts_with(anfang)) aus.push_back(a);
        return aus;
    }

  private:
    void starten(const platform::test::TlsZertifikat& z) {
        umgebung_.setzen("SSL_CERT_FILE", z.zertifikat.string());
        const char* q = std::getenv("KELVO_SOURCE_DIR");
        prozess_.emplace(
            std::vector<std::string>{
                "node", std::string(q ? q : "../..") + "/app/relmora/testdata/relmora_fake.mjs",
                z.schluessel.string(), z.zertifikat.string()},
            true);
        port_ = prozess_->erste_zeile().empty() ? 0 : std::stoi(prozess_->erste_zeile());
    }
    void steuern(const std::string& pfad, const nlohmann::json& body) const {
        (void)platform::HttpKlient().post_json(basis() + pfad, body.dump());
    }

    platform::test::Testordner ordner_;
    platform::test::Umgebung umgebung_;
    std::optional<platform::test::TlsZertifikat> eigenes_;
    std::optional<platform::test::Begleitprozess> prozess_;
    int port_ = 0;
};

// Opens the portal address as a browser would: asks the portal (no redirects followed), then
// calls the address of its redirect, the loopback listener, on a thread of its own. Every
// address it was given is kept.
class Testbrowser {
  public:
    ~Testbrowser() {
        for (auto& f : faeden_) f.join();
    }
    void einsetzen(Relmorabetrieb& r) {
        r.browser = [this](const std::string& adresse) -> std::expected<void, std::string> {
            adressen.push_back(adresse);
            faeden_.emplace_back([adresse] {
                auto portal = platform::HttpKlient().get(adresse);
                if (!portal) return;
                if (auto ziel = portal->kopfzeile("location"))
                    (void)platform::HttpKlient().get(std::string(*ziel));
            });
            return {};
        };
    }
    std::vector<std::string> adressen;

  private:
    std::vector<std::thread> faeden_;
};

}  // namespace kelvo::app::test
