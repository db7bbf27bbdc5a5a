#pragma once

// What the first-run setup reads about the signed-in user before an
// Exchange connection is filled in: the login name, the domain of the
// user's Kerberos sign-in and whether that sign-in still holds. It only
// reads; a probe that hangs is given up after a fixed limit.

#include <chrono>
#include <expected>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace kelvo::app {

inline constexpr std::string_view kIdentitaetZuSpaet =
    "Die Windows-Kontodaten konnten nicht rechtzeitig gelesen werden. Bitte die Adresse eintragen.";
inline constexpr std::string_view kIdentitaetNichtVerfuegbar =
    "Die Windows-Kontodaten sind derzeit nicht verfügbar. Bitte die Adresse eintragen.";

// The user as the system knows them: the domain sign-in, and from the
// domain's directory the mail address and, through Exchange Autodiscover,
// the EWS address; what could not be found stays null.
struct Identitaet {
    std::optional<std::string> adresse;
    std::string benutzer;
    std::optional<std::string> domaene;
    std::optional<std::string> ewsServer;
    bool windows = false;

    friend bool operator==(const Identitaet&, const Identitaet&) = default;
    static constexpr auto json_fields() {
        using T = Identitaet;
        return core::json::record("Identitaet", core::json::field("adresse", &T::adresse),
                                  core::json::field("benutzer", &T::benutzer),
                                  core::json::field("domaene", &T::domaene),
                                  core::json::field("ewsServer", &T::ewsServer),
                                  core::json::field("windows", &T::windows));
    }
};

// The record from the login name and the default Kerberos ticket cache:
// the realm of its principal is the domain, and only a ticket still valid
// counts as a domain sign-in. With one, the directory is asked for the
// user's `mail` and the Autodiscover connection points; each point the host
// rules accept is asked (Negotiate, 6 s, at most two requests) until one
// answers an acceptable `EwsUrl`. Every failure there is quiet, and the
// whole stays inside `frist`.
[[nodiscard]] Identitaet identitaet_lesen(
    std::chrono::milliseconds frist = std::chrono::milliseconds(14'000));

// The address in its printed form when it is an absolute https URL without
// user information whose host is the mail domain or a subdomain of it
// (compared without regard to case); none otherwise.
[[nodiscard]] std::optional<std::string> autodiscover_ziel(std::string_view url,
                                                           std::string_view maildomaene);
// The first `EwsUrl` of an Autodiscover answer, in document order, that
// passes the same rules; none for an answer that is no XML or has none.
[[nodiscard]] std::optional<std::string> ews_adresse_aus_antwort(std::string_view antwort,
                                                                 std::string_view maildomaene);

// Runs a probe on a thread of its own and waits for it at most `frist`.
// A probe that outlives its caller keeps running; the next call waits for
// that same probe instead of starting another. Destroying the object waits
// for a running probe.
class Identitaetsermittlung {
  public:
    using Probe = std::function<Identitaet()>;
    explicit Identitaetsermittlung(Probe probe,
                                   std::chrono::milliseconds frist = std::chrono::seconds(15));

    [[nodiscard]] std::expected<Identitaet, std::string> ermitteln();

  private:
    Probe probe_;
    std::chrono::milliseconds frist_;
    std::mutex m_;
    std::shared_future<Identitaet> laufend_;
};

// The program's detection over `identitaet_lesen`.
[[nodiscard]] std::expected<Identitaet, std::string> windows_identitaet();

}  // namespace kelvo::app
