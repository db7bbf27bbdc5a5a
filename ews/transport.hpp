#pragma once

// The SOAP transport of one Exchange mailbox: one POST of a complete
// envelope to the EWS endpoint, signed in with user name and password
// (Basic) or, with an empty password, with the Kerberos ticket of the user
// (Negotiate, `windows_anmeldung`). It judges no status; the streaming form
// cuts the server's long answer of the change watch into single envelopes.
// Also the two builders of the endpoint from what the user typed or stored.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "platform/netz/http_client.hpp"

namespace kelvo::ews {

struct EwsTransportFehler {
    enum class Art : std::uint8_t { NichtErreichbar, KeineAnmeldung };
    Art art = Art::NichtErreichbar;
    std::string text;
    // No byte of the request reached the server (name, connection, TLS, refused sign-in).
    bool nicht_gesendet = false;

    friend bool operator==(const EwsTransportFehler&, const EwsTransportFehler&) = default;
};

// "Der Server ist nicht erreichbar: …" or "Keine gueltige Anmeldung: …".
[[nodiscard]] std::string ews_transportfehler_text(const EwsTransportFehler& f);

struct EwsAntwort {
    std::uint16_t status = 0;
    std::string text;
};

template <class T>
using EwsTransportErgebnis = std::expected<T, EwsTransportFehler>;

// Limits of the ordinary send.
inline constexpr std::chrono::seconds kEwsVerbindungsfrist{15};
inline constexpr std::chrono::seconds kEwsGesamtfrist{60};
inline constexpr std::size_t kEwsAntwortGrenze = 268'435'456;

// Cuts complete SOAP envelopes off the front of a growing text. Chunks are
// decoded as UTF-8 (invalid sequences as U+FFFD); a character split across
// two chunks waits for its rest instead of turning into two replacements.
class Umschlagschneider {
  public:
    void anhaengen(std::string_view chunk);
    // The next complete envelope, with whatever preceded it; none while its end is missing.
    [[nodiscard]] std::optional<std::string> naechster();
    [[nodiscard]] std::string_view rest() const {
        return std::string_view(puffer_).substr(anfang_);
    }

  private:
    std::string puffer_;
    std::size_t anfang_ = 0;       // what lies before was handed out
    std::string offen_;            // the first bytes of a character whose rest is still out
    std::size_t gesucht_bis_ = 0;  // no closing tag ends before this offset
};

// Cuts the first envelope off `puffer` (the plain rule, for callers without state).
[[nodiscard]] std::optional<std::string> ews_umschlag_abschneiden(std::string& puffer);

// The envelopes of an open streaming answer, in order. `naechster` waits at
// most `frist`: a value is an envelope, an error a failure text of the body
// (after which the stream ends), none with `abgelaufen` set the time ran
// out, none otherwise the body ended. Dropping the stream closes the request.
class EwsUmschlagstrom {
  public:
    virtual ~EwsUmschlagstrom() = default;
    struct Eintrag {
        std::optional<std::expected<std::string, std::string>> wert;
        bool abgelaufen = false;
    };
    virtual Eintrag naechster(std::chrono::milliseconds frist, std::stop_token stop) = 0;
};

class EwsTransport {
  public:
    EwsTransport(std::string endpunkt, std::string benutzer, std::string kennwort,
                 platform::HttpKlient http);

    [[nodiscard]] const std::string& endpunkt() const { return endpunkt_; }
    [[nodiscard]] const std::string& benutzer() const { return benutzer_; }
    [[nodiscard]] bool ews_transport_mit_kennwort() const { return !kennwort_.empty(); }

    [[nodiscard]] EwsTransportErgebnis<EwsAntwort> ews_transport_senden(
        std::string_view umschlag) const;
    [[nodiscard]] EwsTransportErgebnis<std::unique_ptr<EwsUmschlagstrom>> ews_transport_lauschen(
        std::string umschlag) const;

  private:
    std::string endpunkt_;
    std::string benutzer_;
    std::string kennwort_;
    platform::HttpKlient http_;
};

using EwsTransportHandle = std::shared_ptr<const EwsTransport>;

// The HTTP client an EWS transport uses: no redirects, https only, 256 MiB, "Fenra Kelvo".
[[nodiscard]] platform::HttpKlient ews_http_klient();

// A transport with a client of its own.
[[nodiscard]] EwsTransportHandle ews_transport_bauen(std::string endpunkt, std::string benutzer,
                                                     std::string kennwort);

// The endpoint from the server field of the connection form.
[[nodiscard]] std::expected<std::string, std::string> ews_endpoint_url(std::string_view eingabe);
// The endpoint from a stored server address.
[[nodiscard]] std::expected<std::string, std::string> ews_endpunkt_aus_serveradresse(
    std::string_view adresse);

// The failure of a request that got no answer, worded for the user.
[[nodiscard]] EwsTransportFehler ews_http_fehler(const platform::HttpFehler& f);

}  // namespace kelvo::ews
