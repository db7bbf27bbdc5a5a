/*
 * Runs the quarantine tools: it takes the relay link lock, picks the handler for the action and
 * returns the relay's JSON or a German error text. Sign-in and key connection put a new access
 * into the cache of Relmorabetrieb; listing and message actions fetch theirs through
 * relmora_zugriffstoken, which may refresh it. The connection number ties them together: a list
 * answer carries it out, and a message action has to bring it back. The handlers take no link lock
 * themselves and rely on quarantaene_werkzeug_ausfuehren holding it.
 */
#include "app/relmora/quarantaene.hpp"

#include <array>

#include "app/relmora/anfrage.hpp"
#include "core/json_felder.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "platform/text.hpp"

namespace kelvo::app {

namespace {

using nlohmann::json;

constexpr std::string_view kListe = "api/mailbox/v1/quarantine";
constexpr std::string_view kUngueltigeAdresse = "Ungültige Postfachadresse.";

// A JSON integer of 0 or more.
std::optional<std::uint64_t> natuerliche_zahl(const json* w) {
    if (w == nullptr || !w->is_number_integer()) return std::nullopt;
    // nlohmann stores signed and unsigned integers apart: a signed 5 passes here, -1 gives none,
    // and 1.0 is a float that the line above has already refused.
    if (!w->is_number_unsigned() && w->get<std::int64_t>() < 0) return std::nullopt;
    return w->get<std::uint64_t>();
}

// Returns a copy, so the cache lock is free again before the caller works with the access.
std::expected<std::optional<RelmoraZugriff>, std::string> cache_lesen(Relmorabetrieb& r) {
    auto c = r.zugriff_cache.sperren();
    if (!c) return std::unexpected(std::string(kRelmoraCacheVergiftet));
    return **c;
}

// Replaces the cached access; nullopt empties the cache.
std::expected<void, std::string> cache_setzen(Relmorabetrieb& r,
                                              std::optional<RelmoraZugriff> zugriff) {
    auto c = r.zugriff_cache.sperren();
    if (!c) return std::unexpected(std::string(kRelmoraCacheVergiftet));
    **c = std::move(zugriff);
    return {};
}

// Without `mit_ablauf` the expiry member stays absent; with it, an access that has no expiry, such
// as a mailbox key, gets an explicit null.
void verbindung_eintragen(json& antwort, const RelmoraZugriff& z, bool mit_ablauf) {
    antwort["verbindung"] = z.verbindung;
    antwort["server"] = z.server.text();
    if (mit_ablauf)
        antwort["confirmation_expires_at"] =
            z.confirmation_expires_at ? json(*z.confirmation_expires_at) : json(nullptr);
}

// The test request of a new connection: the main mailbox's first page.
Relmoraergebnis verbindung_pruefen(const RelmoraZugriff& z) {
    auto antwort = relmora_anfrage(z, kListe, false, std::nullopt);
    if (!antwort) return antwort;
    // No address was asked for, so this tests just the shape of the answer.
    if (auto p = postfachauswahl_pruefen(*antwort, std::nullopt); !p)
        return std::unexpected(std::move(p.error()));
    return antwort;
}

// The state is read from the stored sign-in, the number from the cache. After a program start the
// state can therefore be "verbunden" with no number yet, and a mailbox key, which is never stored,
// shows "getrennt" together with a number.
Relmoraergebnis status(Relmorabetrieb& r) {
    auto zustand = relmora_zustand(r);
    if (!zustand) return zustand;
    auto z = cache_lesen(r);
    if (!z) return std::unexpected(std::move(z.error()));
    if (*z) (*zustand)["verbindung"] = (*z)->verbindung;
    return zustand;
}

Relmoraergebnis anmelden(Relmorabetrieb& r, const json& a) {
    auto neu = relmora_anmelden(r, core::json::text_oder_leer(a, "server"));
    if (!neu) return std::unexpected(std::move(neu.error()));
    // Cached before the test request, because relmora_anmelden has by now revoked the former grant
    // and stored the new one. If the test fails, the caller sees its error but the new sign-in
    // stays.
    if (auto c = cache_setzen(r, *neu); !c) return std::unexpected(std::move(c.error()));
    auto antwort = verbindung_pruefen(*neu);
    if (!antwort) return antwort;
    verbindung_eintragen(*antwort, *neu, true);
    return antwort;
}

Relmoraergebnis verbinden(Relmorabetrieb& r, const json& a) {
    const json* token = core::json::feld(a, "token");
    if (token == nullptr || !token->is_string() ||
        !relmora_tokenform_pruefen(token->get_ref<const std::string&>(), r.tokenform.zugriff))
        return std::unexpected(
            std::string("Ein postfachgebundener Relmora-Schlüssel ist erforderlich."));
    auto server = relmora_serveradresse_pruefen(core::json::text_oder_leer(a, "server"));
    if (!server) return std::unexpected(std::move(server.error()));
    // With no `gueltig_bis` the key counts as unlimited: relmora_zugriffstoken serves it from the
    // cache and never tries to refresh it.
    RelmoraZugriff schluessel{.gueltig_bis = std::nullopt,
                              .server = *server,
                              .access_token = token->get<std::string>(),
                              .confirmation_expires_at = std::nullopt,
                              .verbindung = r.neue_verbindung()};
    // The key is tried before the old sign-in is touched, so a wrong key or an unreachable relay
    // leaves the existing connection as it was.
    auto antwort = verbindung_pruefen(schluessel);
    if (!antwort) return antwort;
    verbindung_eintragen(*antwort, schluessel, false);
    if (auto w = relmora_widerrufen(r); !w) return std::unexpected(std::move(w.error()));
    if (auto c = cache_setzen(r, std::move(schluessel)); !c)
        return std::unexpected(std::move(c.error()));
    return antwort;
}

// Revokes first and empties the cache after that. If the relay cannot be told, sign-in and cache
// both remain and disconnecting can be repeated; for a key connection nothing is stored and just
// the cache is emptied.
Relmoraergebnis trennen(Relmorabetrieb& r) {
    if (auto w = relmora_widerrufen(r); !w) return std::unexpected(std::move(w.error()));
    if (auto c = cache_setzen(r, std::nullopt); !c) return std::unexpected(std::move(c.error()));
    return json{{"getrennt", true}};
}

Relmoraergebnis liste(Relmorabetrieb& r, const json& a) {
    auto zugriff = relmora_zugriffstoken(r);
    if (!zugriff) return std::unexpected(std::move(zugriff.error()));
    // A missing, negative or non-integer page becomes page 1, but 0 is kept and then refused by
    // quarantaene_listenpfad.
    const std::uint64_t seite = natuerliche_zahl(core::json::feld(a, "seite")).value_or(1);
    std::optional<std::string> adresse;
    // Null and a missing address both mean the main mailbox; another type is an error instead of a
    // silent fallback.
    if (const json* w = core::json::feld(a, "address"); w != nullptr && !w->is_null()) {
        if (!w->is_string()) return std::unexpected(std::string(kUngueltigeAdresse));
        adresse = w->get<std::string>();
    }
    auto pfad = quarantaene_listenpfad(seite, adresse);
    if (!pfad) return std::unexpected(std::move(pfad.error()));
    auto antwort = relmora_anfrage(*zugriff, *pfad, false, std::nullopt);
    if (!antwort) return antwort;
    if (auto p = postfachauswahl_pruefen(*antwort, adresse); !p)
        return std::unexpected(std::move(p.error()));
    verbindung_eintragen(*antwort, *zugriff, true);
    return antwort;
}

Relmoraergebnis aktion(Relmorabetrieb& r, std::string_view relay_aktion, const json& a) {
    auto zugriff = relmora_zugriffstoken(r);
    if (!zugriff) return std::unexpected(std::move(zugriff.error()));
    // A missing or malformed number is an empty optional, which equals no number, so it is refused
    // like an outdated one. A token refresh keeps the number, so a list stays usable across it.
    if (natuerliche_zahl(core::json::feld(a, "verbindung")) != zugriff->verbindung)
        return std::unexpected(
            std::string("Die Verbindung wurde gewechselt. Bitte die Liste aktualisieren."));
    auto id = natuerliche_zahl(core::json::feld(a, "id"));
    if (!id || *id < 1) return std::unexpected(std::string("Ungültige Nachrichtenkennung."));
    return relmora_anfrage(
        *zugriff, std::string(kListe) + "/" + std::to_string(*id) + "/" + std::string(relay_aktion),
        true, std::nullopt);
}

// Encodes byte by byte: "@" is 0x40 and becomes "%40", a blank becomes "%20" and not "+", and a
// character of several UTF-8 bytes gives one triplet per byte.
std::string form_kodieren(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string aus;
    // The unsigned type matters: a signed byte above 0x7F would be negative and index before the
    // start of kHex.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '*' || c == '-' || c == '.' || c == '_') {
            aus += static_cast<char>(c);
        } else {
            aus += '%';
            aus += kHex[c >> 4];
            aus += kHex[c & 15];
        }
    }
    return aus;
}

bool adresse_zulaessig(std::string_view a) {
    if (a == "*") return true;
    // The limit counts bytes, not characters.
    if (a.empty() || a.size() > 254) return false;
    // Works on decoded characters, so that U+0085, two bytes in UTF-8, is seen as a control
    // character. naechstes moves `pos` on; the loop has no step of its own.
    for (std::size_t pos = 0; pos < a.size();) {
        const char32_t c = core::utf8::naechstes(a, pos);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || platform::ist_leerraum(c)) return false;
    }
    // Exactly one "@" with text on both sides: "a@b" passes, while "@b", "a@" and "a@b@c" fail.
    const auto at = a.find('@');
    return at != std::string_view::npos && at > 0 && at + 1 < a.size() &&
           a.find('@', at + 1) == std::string_view::npos;
}

}  // namespace

std::expected<std::string, std::string> quarantaene_listenpfad(
    std::uint64_t seite, const std::optional<std::string>& adresse) {
    if (seite < 1 || seite > 100'000) return std::unexpected(std::string("Ungültige Seite."));
    std::string pfad = std::string(kListe) + "?page=" + std::to_string(seite);
    if (adresse) {
        const std::string klein = core::klein(core::utf8::trimmen(*adresse));
        if (!adresse_zulaessig(klein)) return std::unexpected(std::string(kUngueltigeAdresse));
        pfad += "&address=" + form_kodieren(klein);
    }
    return pfad;
}

std::expected<void, std::string> postfachauswahl_pruefen(
    const json& antwort, const std::optional<std::string>& gefragt) {
    const json* email = core::json::feld(antwort, "email");
    const json* daten = core::json::feld(antwort, "data");
    if (email == nullptr || !email->is_string() || daten == nullptr || !daten->is_array())
        return std::unexpected(std::string("Die Postfach-API hat ein unerwartetes Format."));
    if (!gefragt) return {};
    const json* gewaehlt = core::json::feld(antwort, "selected_address");
    // An answer that names no selection counts as the main mailbox, so it passes if that is the
    // address asked for and is refused for another one.
    if (gewaehlt == nullptr || !gewaehlt->is_string()) gewaehlt = email;
    if (!platform::gleich_ohne_ascii_gross(gewaehlt->get_ref<const std::string&>(),
                                           core::utf8::trimmen(*gefragt)))
        return std::unexpected(
            std::string("Relmora hat die angeforderte Postfachauswahl nicht übernommen. Bitte den "
                        "Relay-Server aktualisieren."));
    return {};
}

Relmoraergebnis quarantaene_werkzeug_ausfuehren(Relmorabetrieb& r, Quarantaeneaktion was,
                                                const json& argumente) {
    // Waits for the lock and holds it until the return, requests included. No other tool can thus
    // replace the connection between the number check in `aktion` and its request.
    auto sperre = r.verbindungssperre.sperren();
    if (!sperre) return std::unexpected(std::string(kRelmoraSperreVergiftet));
    switch (was) {
        case Quarantaeneaktion::Status:
            return status(r);
        case Quarantaeneaktion::Anmelden:
            return anmelden(r, argumente);
        case Quarantaeneaktion::Verbinden:
            return verbinden(r, argumente);
        case Quarantaeneaktion::Trennen:
            return trennen(r);
        case Quarantaeneaktion::Liste:
            return liste(r, argumente);
        case Quarantaeneaktion::Freigeben:
            return aktion(r, "release", argumente);
        case Quarantaeneaktion::Erlauben:
            return aktion(r, "allow-sender", argumente);
        case Quarantaeneaktion::Spam:
            return aktion(r, "report-spam", argumente);
        case Quarantaeneaktion::Blockieren:
            return aktion(r, "block-sender", argumente);
        case Quarantaeneaktion::Keine:
            break;
    }
    // Reached by Keine and by a value outside the enum.
    return std::unexpected(std::string("Unbekannte Quarantäneaktion."));
}

Relmoraergebnis relmora_verbindung_einstellen(Relmorabetrieb& r, std::string_view fenster,
                                              Quarantaeneaktion was, const json& argumente) {
    // Listing and message actions are refused on this road as well, even from the main window.
    const bool verbindung =
        was == Quarantaeneaktion::Status || was == Quarantaeneaktion::Anmelden ||
        was == Quarantaeneaktion::Verbinden || was == Quarantaeneaktion::Trennen;
    if (fenster != "main" || !verbindung)
        return std::unexpected(std::string(kRelmoraNurEinstellungen));
    return quarantaene_werkzeug_ausfuehren(r, was, argumente);
}

}  // namespace kelvo::app
