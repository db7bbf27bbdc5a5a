#pragma once

// The language-model connection: one OpenAI-compatible chat-completions
// endpoint, asked for a JSON answer under a JSON schema and read as a stream.
// The handle is shared and immutable; a changed setting means a new object,
// and calls already running keep the one they started with.

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "agent/modellfehler.hpp"
#include "agent/websuche.hpp"
#include "platform/netz/http_client.hpp"

namespace kelvo::agent {

struct Anfrage {
    std::string system;
    std::string nutzer;
    nlohmann::json schema;
    std::uint32_t max_token = 0;
};

struct Modellantwort {
    std::string text;  // valid JSON, thoughts and code fence removed
    Verbrauch verbrauch;
};

// Gets the growing partial answer; called on the calling thread.
using Fortschritt = std::shared_ptr<const std::function<void(const std::string&)>>;

// A random 128-bit id of one connection object.
using Verbindungsstempel = std::array<std::uint8_t, 16>;

class KiVerbindung {
  public:
    virtual ~KiVerbindung() = default;
    [[nodiscard]] virtual std::string_view modell() const = 0;
    // Blocking; a stop request ends the call at once and closes its connection.
    [[nodiscard]] virtual std::expected<Modellantwort, ModellFehler> antwort_holen(
        const Anfrage& anfrage, std::stop_token stopp = {}) const = 0;
    [[nodiscard]] virtual std::expected<Modellantwort, ModellFehler> antwort_holen_mit_fortschritt(
        const Anfrage& anfrage, Fortschritt fortschritt, std::stop_token stopp = {}) const = 0;
    // Tells connection objects apart, also when one takes a freed one's place.
    [[nodiscard]] virtual const Verbindungsstempel& stempel() const = 0;
    // A search of the public web through the gateway; blocking, as the calls above.
    [[nodiscard]] virtual std::expected<Websuchergebnis, ModellFehler> websuche(
        std::string_view frage, std::stop_token stopp = {}) const = 0;
};

class EndpunktVerbindung final : public KiVerbindung {
  public:
    // Trailing "/" of the address are dropped; thinking is on.
    EndpunktVerbindung(std::string_view basis_url, std::string modell,
                       std::optional<std::string> schluessel, std::chrono::seconds zeitlimit,
                       std::chrono::seconds stillstandslimit);

    [[nodiscard]] std::string_view modell() const override { return modell_; }
    [[nodiscard]] std::expected<Modellantwort, ModellFehler> antwort_holen(
        const Anfrage& anfrage, std::stop_token stopp = {}) const override;
    [[nodiscard]] std::expected<Modellantwort, ModellFehler> antwort_holen_mit_fortschritt(
        const Anfrage& anfrage, Fortschritt fortschritt, std::stop_token stopp = {}) const override;
    [[nodiscard]] const Verbindungsstempel& stempel() const override { return stempel_; }
    [[nodiscard]] std::expected<Websuchergebnis, ModellFehler> websuche(
        std::string_view frage, std::stop_token stopp = {}) const override {
        return websuche_ausfuehren(*this, frage, std::move(stopp));
    }

    [[nodiscard]] const std::string& basis_url() const { return basis_url_; }
    [[nodiscard]] const std::optional<std::string>& schluessel() const { return schluessel_; }
    [[nodiscard]] std::chrono::seconds zeitlimit() const { return zeitlimit_; }
    [[nodiscard]] std::chrono::seconds stillstandslimit() const { return stillstandslimit_; }
    [[nodiscard]] bool denken() const { return denken_; }
    // Only while the object is being built, before it is shared.
    void denken_setzen(bool denken) { denken_ = denken; }

    // The request body of one call.
    [[nodiscard]] std::string anfragekoerper(const Anfrage& anfrage) const;

  private:
    [[nodiscard]] std::expected<Modellantwort, ModellFehler> anfordern(
        const Anfrage& anfrage, const Fortschritt& fortschritt, std::stop_token stopp) const;

    std::string basis_url_;
    std::string modell_;
    std::optional<std::string> schluessel_;
    std::chrono::seconds zeitlimit_;
    std::chrono::seconds stillstandslimit_;
    platform::HttpKlient client_;
    bool denken_ = true;
    Verbindungsstempel stempel_{};
};

// A new connection as a shared handle (`modellverbindung_neu`). Never fails.
[[nodiscard]] std::shared_ptr<EndpunktVerbindung> modellverbindung_neu(
    std::string_view basis_url, std::string modell, std::optional<std::string> schluessel,
    std::chrono::seconds zeitlimit, std::chrono::seconds stillstandslimit);

}  // namespace kelvo::agent
