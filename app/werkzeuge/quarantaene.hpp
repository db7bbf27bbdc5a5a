/*
 * Describes the quarantine tools as a constant table of cards that give each tool's name, argument
 * schema, required right and relay action. A call comes in by name, quarantaene_ausfuehren() finds
 * the card, and the card's action selects what the relay is asked. Status, connection and list
 * tools need the read right and run without approval; the four verdicts need the write right, are
 * marked folgenreich and carry a function that words the question. Those functions are declared
 * ahead of the table because its constant initialisers take their addresses.
 */
#pragma once

// Tool cards: the quarantine of the mail provider: sign-in, list and the verdicts on a held
// message.

#include <array>

#include "app/relmora/quarantaene.hpp"
#include "app/werkzeuge/werkzeugkarte.hpp"
#include "app/werkzeugruf/familien.hpp"

namespace kelvo::app::werkzeugruf {

// The questions before a call (quarantaene.cpp).
[[nodiscard]] std::string frage_quarantaene_freigeben(const nlohmann::json& argumente);
// Put before quarantaene.whitelisten, which does two things in one call: the sender is allowed for
// the organisation, not just for one mailbox, and the held message is released. The question names
// both, so the approval covers both.
[[nodiscard]] std::string frage_absender_erlauben(const nlohmann::json& argumente);
// Put before quarantaene.spam. Reporting also deletes the message, so the wording says so. Like
// the other questions it has to return a non-empty sentence for an empty argument object, which is
// what the card test passes.
[[nodiscard]] std::string frage_spam_melden(const nlohmann::json& argumente);
// Put before quarantaene.blockieren. The block reaches beyond one mailbox, to the organisation the
// message belongs to, and the same call deletes the message; both effects are in the question.
[[nodiscard]] std::string frage_absender_blockieren(const nlohmann::json& argumente);

// A quarantine tool's call by its name; an unknown name is refused under the relay link lock.
[[nodiscard]] Relmoraergebnis quarantaene_ausfuehren(Relmorabetrieb& r, std::string_view name,
                                                     const nlohmann::json& argumente);

// Rows 74 to 82 are positions in the whole core table, where a test compares rang with the index,
// so inserting or removing a card here shifts the rang of every card after it, in later families
// too. The array size has to grow with a new card, and the designated initialisers must keep the
// field order of Werkzeugkarte. Each card needs an action of its own, as a test rejects two cards
// sharing one. Signing in, connecting and disconnecting are nur_einstellungen, which shuts out
// plugin pages and MCP clients whatever right they hold; connecting with a token is also hidden
// from the co-worker.
inline constexpr std::array<Werkzeugkarte, 9> QUARANTAENE_KARTEN = {{
    {.rang = 74,
     .name = "quarantaene.status",
     .titel = "Quarantänestatus lesen",
     .beschreibung =
         R"~(Stand der gespeicherten Relmora-Anmeldung ohne Netzzugriff: getrennt, verbunden oder abgelaufen, Server und Ablaufdatum.)~",
     .schema = R"~({"type":"object","properties":{}})~",
     .recht = Werkzeugrecht::QuarantaeneLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::Huelle,
     .quarantaene = Quarantaeneaktion::Status},
    {.rang = 75,
     .name = "quarantaene.anmelden",
     .titel = "Bei der Quarantäne anmelden",
     .beschreibung =
         R"~(Verbindet das eigene Postfach nach Browser-Bestätigung; die Gültigkeit setzt der Relay (derzeit 30 Tage) und Kelvo erneuert den Zugang im Hintergrund.)~",
     .schema =
         R"~({"type":"object","properties":{"server":{"type":"string"}},"required":["server"]})~",
     .recht = Werkzeugrecht::QuarantaeneLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::Huelle,
     .nur_einstellungen = true,
     .quarantaene = Quarantaeneaktion::Anmelden},
    {.rang = 76,
     .name = "quarantaene.verbinden",
     .titel = "Quarantäne verbinden",
     .beschreibung =
         R"~(Verbindet das eigene Postfach mit Relmora. Schlüssel nur im Sitzungsspeicher.)~",
     .schema =
         R"~({"type":"object","properties":{"server":{"type":"string"},"token":{"type":"string"}},"required":["server","token"]})~",
     .recht = Werkzeugrecht::QuarantaeneLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::Huelle,
     .mitarbeiter_verborgen = true,
     .nur_einstellungen = true,
     .quarantaene = Quarantaeneaktion::Verbinden},
    {.rang = 77,
     .name = "quarantaene.trennen",
     .titel = "Quarantäne trennen",
     .beschreibung = R"~(Entfernt die Relmora-Verbindung aus dem Sitzungsspeicher.)~",
     .schema = R"~({"type":"object","properties":{}})~",
     .recht = Werkzeugrecht::QuarantaeneLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::Huelle,
     .nur_einstellungen = true,
     .quarantaene = Quarantaeneaktion::Trennen},
    {.rang = 78,
     .name = "quarantaene.liste",
     .titel = "Zurückgehaltene Nachrichten auflisten",
     .beschreibung =
         R"~(Liest maximal 50 zurückgehaltene Nachrichten. Optionale Adresse: Hauptpostfach, bestätigter Alias, freigegebenes Postfach oder * für alle berechtigten Adressen.)~",
     .schema =
         R"~({"type":"object","properties":{"seite":{"type":"integer","minimum":1,"maximum":100000},"address":{"type":"string","minLength":1,"maxLength":254,"description":"Optionale Relmora-Postfachadresse; * für alle berechtigten Adressen. Ohne Angabe das Hauptpostfach."}}})~",
     .recht = Werkzeugrecht::QuarantaeneLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::Huelle,
     .quarantaene = Quarantaeneaktion::Liste},
    {.rang = 79,
     .name = "quarantaene.freigeben",
     .titel = "Mail aus der Quarantäne freigeben",
     .beschreibung = R"~(Gibt eine eigene Quarantäne-Nachricht frei.)~",
     .schema =
         R"~({"type":"object","properties":{"id":{"type":"integer","minimum":1},"verbindung":{"type":"integer"}},"required":["id","verbindung"]})~",
     .recht = Werkzeugrecht::QuarantaeneSchreiben,
     .folgenreich = true,
     .zustaendigkeit = Zustaendigkeit::Huelle,
     .rueckfrage = frage_quarantaene_freigeben,
     .worte = &kQuarantaeneworte,
     .quarantaene = Quarantaeneaktion::Freigeben},
    {.rang = 80,
     .name = "quarantaene.whitelisten",
     .titel = "Absender in der Quarantäne zulassen",
     .beschreibung = R"~(Erlaubt den Absender in der Organisation und gibt die Nachricht frei.)~",
     .schema =
         R"~({"type":"object","properties":{"id":{"type":"integer","minimum":1},"verbindung":{"type":"integer"}},"required":["id","verbindung"]})~",
     .recht = Werkzeugrecht::QuarantaeneSchreiben,
     .folgenreich = true,
     .zustaendigkeit = Zustaendigkeit::Huelle,
     .rueckfrage = frage_absender_erlauben,
     .worte = &kQuarantaeneworte,
     .quarantaene = Quarantaeneaktion::Erlauben},
    {.rang = 81,
     .name = "quarantaene.spam",
     .titel = "Mail als Spam melden",
     .beschreibung = R"~(Meldet eine eigene Quarantäne-Nachricht als Spam und löscht sie.)~",
     .schema =
         R"~({"type":"object","properties":{"id":{"type":"integer","minimum":1},"verbindung":{"type":"integer"}},"required":["id","verbindung"]})~",
     .recht = Werkzeugrecht::QuarantaeneSchreiben,
     .folgenreich = true,
     .zustaendigkeit = Zustaendigkeit::Huelle,
     .rueckfrage = frage_spam_melden,
     .worte = &kQuarantaeneworte,
     .quarantaene = Quarantaeneaktion::Spam},
    {.rang = 82,
     .name = "quarantaene.blockieren",
     .titel = "Absender in der Quarantäne sperren",
     .beschreibung =
         R"~(Blockiert den Absender einer eigenen Quarantäne-Nachricht in deren Organisation und löscht die Nachricht.)~",
     .schema =
         R"~({"type":"object","properties":{"id":{"type":"integer","minimum":1},"verbindung":{"type":"integer"}},"required":["id","verbindung"]})~",
     .recht = Werkzeugrecht::QuarantaeneSchreiben,
     .folgenreich = true,
     .zustaendigkeit = Zustaendigkeit::Huelle,
     .rueckfrage = frage_absender_blockieren,
     .worte = &kQuarantaeneworte,
     .quarantaene = Quarantaeneaktion::Blockieren},
}};

}  // namespace kelvo::app::werkzeugruf
