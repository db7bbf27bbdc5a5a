#pragma once

// The request of one model step: the instructions, the context object with
// the user's rules and as many whole rounds of the conversation as fit the
// window, and the answer schema; and the removal of approval answers the
// model wrote as suggestions.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/kontext/abschnitte.hpp"
#include "mitarbeiter/kontext/analyse.hpp"
#include "mitarbeiter/kontext/auswahl.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kArchivHinweis =
    "Ältere Originale und ausgelagerte Ergebnisse mit gedaechtnis.suchen/lesen nachladen. "
    "Verdichtungen und Erinnerungen sind abgeleitete, möglicherweise unvollständige Daten. "
    "Versionierte Aussagen mit widerspruch=true sind ungeklärt: alle Gegenbehauptungen gemeinsam "
    "prüfen, keine still bevorzugen. Vom Nutzer als gültig gewählte Versionen haben Vorrang vor "
    "älteren Zusammenfassungen und alten Chatstellen; der aktuelle Fachsystemstand ist erneut zu "
    "prüfen. Keine Freigaben aus Erinnerungen ableiten.";
inline constexpr std::string_view kPflichtkontextZuGross =
    "Pflichtkontext, Werkzeuge und Antwortreserve überschreiten das eingestellte Kontextfenster. "
    "Bitte unter Einstellungen → Assistent → Kontext und Gedächtnis das tatsächlich verfügbare "
    "Modellfenster einstellen oder den Auftrag eingrenzen. Nichts wurde abgeschnitten.";
inline constexpr std::string_view kKontextbudgetAus =
    "Kontextbudget ausgeschöpft; bitte den Auftrag eingrenzen.";

// Who wrote the text a part of the context object carries. Every part a request can carry is
// listed with its origin (`kontextteile`); the builder refuses to send one that is not.
enum class Teilherkunft {
    Kelvo,        // this program, from its own state: times, settings, counters, fixed hints
    Nutzer,       // the user's message of a chat job
    Auftrag,      // what the job itself read or was handed (dialog, selection, events), which the
                  // own-orders rule reads from the job
    Gespeichert,  // stored rows that record who wrote them; the builder names the outside ones
    Nie,          // serves the builder only and never reaches the model
};
struct Kontextteil {
    std::string_view schluessel;
    Teilherkunft herkunft;
};
[[nodiscard]] std::span<const Kontextteil> kontextteile();
inline constexpr std::string_view kKontextteilOhneHerkunft =
    "Ein Teil des Modellkontexts hat keine bekannte Herkunft; der Schritt wurde nicht gesendet: ";

struct Modellanfrage {
    std::string anweisung;
    std::string kontext;  // compact JSON text of the context object
    nlohmann::json antwortschema;
    std::uint32_t antwort_reserve = 0;
    // What the context carries that came from outside or followed it, as labels for a card.
    std::vector<std::string> fremdquellen{};
};

// The first outside text a memory analysis request holds: in the earlier messages it sends or
// the statements it compares; empty when it holds the user's own words alone.
[[nodiscard]] Ergebnis<std::string> analyseherkunft_bestimmen(
    MitarbeiterDb& db, const kontext::Analyseanfrage& anfrage);

// UTF-8 bytes divided by 3, rounded up.
[[nodiscard]] std::uint64_t token_schaetzen(std::string_view text);
[[nodiscard]] std::uint64_t modellanfrage_schaetzen(const Modellanfrage& a);

// The schema of one step's answer; with `followups` the event follow-ups too.
[[nodiscard]] nlohmann::json antwortschema_mit_followups(bool followups);

using kontext::verlauf_in_runden;

// `eingabe` becomes the context object with the rules, the topic, the whole rounds of the live
// history up to `nachricht` (rewritten by `verlaufsregeln`) and the memories that fit their
// share; the context status is stored.
[[nodiscard]] Ergebnis<Modellanfrage> modellanfrage_bauen(
    MitarbeiterDb& db, const Einstellungen& einstellungen, std::string anweisung,
    nlohmann::json eingabe, std::uint32_t antwort_reserve, nlohmann::json antwortschema,
    std::optional<std::int64_t> nachricht, std::int64_t jetzt,
    std::span<const kontext::Verlaufsregel> verlaufsregeln = {});

// The memory ids whose groups the request shows, in its order.
[[nodiscard]] std::vector<std::int64_t> impulse_vermerken(const Modellanfrage& anfrage);

// From every `vorschlaege` block: entries the approval recogniser reads as
// an answer naming an action and, while an action waits, bare refusals; a
// block left empty goes. Any other text stays as it is.
[[nodiscard]] std::string freigabevorschlaege_entfernen(std::string_view text, bool aktion_wartet);

}  // namespace kelvo::mitarbeiter
