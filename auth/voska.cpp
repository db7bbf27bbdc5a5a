/*
 * Makes one attempt to revoke a stored token and remove its entry, names the text for each
 * outcome, and parses a stored number. An attempt reads the entry, checks the address, posts the
 * token and only then decides about deleting. No state is kept between calls, so the caller says
 * whether this attempt is the last. Any error before the removal leaves the entry for a later
 * call.
 */
#include "auth/voska.hpp"

#include <charconv>
#include <chrono>

#include "auth/formular.hpp"
#include "auth/kel_server_fehler.hpp"
#include "platform/netz/http_client.hpp"

namespace kelvo::auth {

std::optional<std::string_view> voska_ausgang_text(VoskaAusgang ausgang) {
    switch (ausgang) {
        case VoskaAusgang::NichtsGespeichert:
            return "nothing";
        case VoskaAusgang::Widerrufen:
            return "revoked";
        case VoskaAusgang::EntferntOhneWiderruf:
            return "removed-unrevoked";
        case VoskaAusgang::Behalten:
            return std::nullopt;
    }
    return std::nullopt;
}

std::expected<VoskaAusgang, std::string> voska_widerrufen(Anmeldespeicher& speicher,
                                                          std::string_view basis,
                                                          bool letzter_versuch) {
    auto token = speicher.lesen(kVoskaDienst, kVoskaBenutzer);
    if (!token) return std::unexpected(std::string(kAnmeldespeicherNichtVerfuegbar));
    // The outer layer reports a store failure, the inner one a missing entry; only the latter is
    // an outcome.
    if (!*token) return VoskaAusgang::NichtsGespeichert;

    const std::string ziel = std::string(basis) + "/oauth/revoke";
    if (!platform::url_schuetzt_zugangsdaten(ziel))
        return std::unexpected(std::string(kWiderrufNichtVorbereitet));
    platform::HttpOptionen optionen;
    optionen.verbindungs_zeitlimit = std::chrono::seconds(10);
    optionen.gesamt_zeitlimit = std::chrono::seconds(20);
    // A followed redirect could carry the token to an address the check above never saw.
    optionen.weiterleitungen_folgen = false;
    auto klient = platform::HttpKlient::neu(optionen);
    if (!klient) return std::unexpected(std::string(kWiderrufNichtVorbereitet));

    platform::HttpAnfrage anfrage;
    anfrage.methode = "POST";
    anfrage.url = ziel;
    anfrage.kopfzeilen = {{"Content-Type", "application/x-www-form-urlencoded"}};
    anfrage.body = formular_kodieren(
        {{"client_id", std::string(kVoskaClientId)}, {"token", std::move(**token)}});
    const auto antwort = klient->senden(anfrage);
    // A 400 counts as reached, while a 503 or a failed transfer does not.
    const bool erreicht = antwort && antwort->status < 500;
    if (!erreicht && !letzter_versuch) return VoskaAusgang::Behalten;
    if (!speicher.entfernen(kVoskaDienst, kVoskaBenutzer))
        return std::unexpected(std::string(kVoskaNichtEntfernt));
    return erreicht ? VoskaAusgang::Widerrufen : VoskaAusgang::EntferntOhneWiderruf;
}

std::optional<std::int64_t> versuche_lesen(std::optional<std::string_view> text) {
    if (!text || text->empty()) return std::nullopt;
    std::string_view t = *text;
    const bool plus = t[0] == '+';
    if (plus) t.remove_prefix(1);
    // from_chars takes a minus but no plus, so the plus is stripped by hand; without this check
    // "+-3" would pass as -3.
    if (t.empty() || t[0] == '+' || (plus && t[0] == '-')) return std::nullopt;
    std::int64_t n = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    // For "3 " parsing succeeds but stops at the space, so the end pointer must be compared too.
    if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
    return n;
}

}  // namespace kelvo::auth
