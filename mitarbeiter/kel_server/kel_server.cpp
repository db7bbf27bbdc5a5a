/*
 * Keeps the link to a Kel-Server and the last batch of mail questions as JSON in meta rows, and
 * turns a stored link into an access that requests can use. A link read from its row goes to
 * kel_server_zugang_laden, which takes the access from the live state or builds it from the login
 * store and leaves it there for the next call. That live state is shared by the whole process and
 * is reached here only under the lock of kel_live_zustand_sperren. The small checks on versions,
 * roles and mail codes touch no state.
 */
#include "mitarbeiter/kel_server/kel_server.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/kel_server/live.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/kel_server/kel_gespraeche.hpp"
#include "platform/zufall.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<void> kel_server_verbindung_speichern(MitarbeiterDb& db, const Connection& link) {
    return meta_schreiben(db, "kelServer", core::json::to_json(link));
}

Ergebnis<std::optional<Connection>> kel_server_verbindung_lesen(MitarbeiterDb& db) {
    auto text = meta_lesen(db, "kelServer");
    if (!text) return std::unexpected(text.error());
    // No row means that no link was ever stored or that it was removed, which is a normal result;
    // a row that does not parse is an error instead, so callers can tell the two apart.
    if (!*text) return std::optional<Connection>{};
    auto link = core::json::from_json<Connection>(**text);
    if (!link) return kontext::ohne_art(std::string(kKelVerbindungUnlesbar));
    return std::optional<Connection>{std::move(*link)};
}

// "v0.6.2" gives 0 and 6 and passes, "1.0" passes on its first number, "0.5.9" fails. Text after
// the second dot is not looked at, but "0.6-rc" fails because "6-rc" is not a number, and "1"
// fails for want of a dot.
bool version_text_lesen(std::string_view version) {
    auto rest = core::utf8::trimmen(version);
    while (rest.starts_with('v')) rest.remove_prefix(1);
    const auto zahl = [](std::string_view teil) -> std::optional<std::uint64_t> {
        if (teil.starts_with('+')) teil.remove_prefix(1);
        if (teil.empty() || teil.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        std::uint64_t w = 0;
        for (const char c : teil) {
            w = w * 10 + static_cast<std::uint64_t>(c - '0');
            // Tested after each digit, so w stays below 4294967296 before the next multiplication
            // and cannot overflow its 64 bits however long the text is.
            if (w > 4'294'967'295ULL) return std::nullopt;
        }
        return w;
    };
    const auto punkt = rest.find('.');
    if (punkt == std::string_view::npos) return false;
    const auto erste = zahl(rest.substr(0, punkt));
    auto nach = rest.substr(punkt + 1);
    const auto zweite = zahl(nach.substr(0, nach.find('.')));
    if (!erste || !zweite) return false;
    return *erste >= 1 || *zweite >= 6;
}

bool kel_rolle_darf_entscheiden(std::string_view rolle) {
    return rolle == "operator" || rolle == "admin";
}

// Asks the store itself and not the cached access, so the result follows the store even while an
// access is cached.
Ergebnis<bool> kel_zugang_gespeichert(const Connection& link, auth::Anmeldespeicher& speicher) {
    if (link.method == "oauth") {
        auto r = auth::kel_server_oauth_lesen(speicher, link.server);
        if (!r) return kontext::ohne_art(r.error().text());
        return r->has_value();
    }
    auto r = auth::kel_server_schluessel_lesen(speicher, link.server);
    if (!r) return kontext::ohne_art(r.error().text());
    return r->has_value();
}

Ergebnis<std::string> kel_auftragskennung_erzeugen() {
    std::array<std::uint8_t, 16> bytes{};
    if (!platform::zufall_fuellen(bytes)) return kontext::ohne_art(std::string(kKennungFehlt));
    return core::bytes_hex(bytes);
}

Ergebnis<std::string> mailfrage_wahl_pruefen(std::string_view code,
                                             std::optional<std::uint32_t> wahl, bool spaeter) {
    // The min keeps substr from throwing on an empty code, as position 1 would lie beyond its end.
    const std::string_view ziffern = code.substr(std::min<std::size_t>(1, code.size()));
    const bool gut = code.starts_with('M') && !ziffern.empty() && ziffern.size() <= 16 &&
                     ziffern.front() != '0' &&
                     ziffern.find_first_not_of("0123456789") == std::string_view::npos;
    if (!gut) return kontext::ohne_art(std::string("Unbekannte Mailfrage."));
    const std::string fall = "Fall M" + std::string(ziffern);
    // Postponing wins over a choice, so the range of wahl is not even checked: M7 with 99 and
    // spaeter gives "Fall M7 später".
    if (spaeter) return fall + " später";
    if (wahl) {
        if (*wahl < 1 || *wahl > 20)
            return kontext::ohne_art(std::string("Unbekannter Kontaktvorschlag."));
        return fall + " Kontakt " + std::to_string(*wahl);
    }
    return fall + " keinen zuordnen";
}

// Compares only the start of the text, byte for byte, so whatever follows the sentence may change
// but its wording and capitals may not.
bool mailfrage_endgueltiger_fehler(std::string_view text) {
    return text.starts_with("Diese Mailfrage ist bereits bearbeitet") ||
           text.starts_with("Die Kontakte oder deine Berechtigungen haben sich geändert");
}

Ergebnis<void> kel_mailfragen_merken(MitarbeiterDb& db, std::string_view server,
                                     std::string_view owner, std::string_view gespraech,
                                     const std::vector<std::string>& codes, std::int64_t zeit) {
    const Opened o{std::string(server), std::string(owner), std::string(gespraech), codes};
    // The batch is written first; if that fails, the conversation is not recorded either.
    if (auto r = meta_schreiben(db, "kelServerMailQuestions", core::json::to_json(o)); !r) return r;
    return kel_eigenes_gespraech_merken(db, server, owner, gespraech, zeit);
}

Ergebnis<void> kel_mailfragen_vergessen(MitarbeiterDb& db) {
    return meta_loeschen(db, "kelServerMailQuestions");
}

Ergebnis<std::optional<std::string>> kel_mailfragen_lesen(MitarbeiterDb& db,
                                                          std::string_view server,
                                                          std::string_view owner,
                                                          std::string_view code) {
    auto text = meta_lesen(db, "kelServerMailQuestions");
    if (!text) return std::unexpected(text.error());
    if (!*text) return std::optional<std::string>{};
    const auto o = core::json::from_json<Opened>(**text);
    // An unreadable row, another server, another owner and an unknown code all end as "nothing
    // remembered", so a stale batch cannot lead an answer into the wrong conversation.
    if (!o || o->server != server || o->owner != owner ||
        std::find(o->codes.begin(), o->codes.end(), code) == o->codes.end())
        return std::optional<std::string>{};
    return std::optional<std::string>{o->conversation};
}

std::string kel_server_zugang_fehlt_text(const Connection& link) {
    if (link.method == "oauth")
        return "Die Anmeldung am Kel-Server fehlt. Bitte in den Einstellungen erneut im Browser "
               "anmelden.";
    return "Der Zugangsschlüssel für den Kel-Server fehlt. Bitte in den Einstellungen neu "
           "verbinden.";
}

Ergebnis<std::optional<auth::KelServerZugang>> kel_server_zugang_laden(
    const Connection& link, const std::shared_ptr<auth::Anmeldespeicher>& speicher) {
    {
        auto z = kel_live_zustand_sperren();
        // Only the server text is compared. A changed method or secret for the same server
        // therefore takes effect only after kel_server_zugang_vergessen.
        if (z->zugang && z->zugang->basis == link.server)
            return std::optional<auth::KelServerZugang>{*z->zugang};
    }
    // Built without the lock: the login store and a new client may take a while.
    std::optional<auth::KelServerZugang> neu;
    if (link.method == "oauth") {
        auto oauth = auth::kel_oauth_zugang_bauen(link.server, speicher);
        if (!oauth) return kontext::ohne_art(oauth.error().text());
        // Building the OAuth access does not show whether a login is stored, so this is asked
        // separately, under the server text that the built access carries.
        auto gespeichert = auth::kel_server_oauth_lesen(*speicher, (*oauth)->server);
        if (!gespeichert) return kontext::ohne_art(gespeichert.error().text());
        if (!*gespeichert) return std::optional<auth::KelServerZugang>{};
        auto zugang = auth::KelServerZugang::aus_oauth(std::move(*oauth));
        if (!zugang) return kontext::ohne_art(zugang.error().text());
        neu = std::move(*zugang);
    } else {
        auto schluessel = auth::kel_server_schluessel_lesen(*speicher, link.server);
        if (!schluessel) return kontext::ohne_art(schluessel.error().text());
        if (!*schluessel) return std::optional<auth::KelServerZugang>{};
        auto zugang = auth::kel_server_schluesselzugang_bauen(link.server, **schluessel);
        if (!zugang) return kontext::ohne_art(zugang.error().text());
        neu = auth::KelServerZugang::aus_schluessel(std::move(*zugang));
    }
    // Reached only with a complete access: a failure or an empty store returns earlier and leaves
    // the cached one as it was.
    kel_live_zustand_sperren()->zugang = *neu;
    return neu;
}

void kel_server_zugang_vergessen() { kel_live_zustand_sperren()->zugang.reset(); }

}  // namespace kelvo::mitarbeiter
