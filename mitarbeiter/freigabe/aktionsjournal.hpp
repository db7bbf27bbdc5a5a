#pragma once

// The action journal: the co-worker's evidence of what it did, a Markdown
// text built only from the action records of a conversation or of one job;
// the German labels of tools and action states; and the test that tells a
// reply claiming finished work, whose claim is then replaced by what the
// records confirm.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/werkzeuge/erledigtworte.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kJournalLeer =
    "Für diesen Auftrag ist kein ausgeführter Arbeitsschritt im Aktionsjournal belegt.";

// The records of the selected conversation, of one job when `arbeit` is set.
[[nodiscard]] Ergebnis<std::string> aktionsjournal_erstellen(MitarbeiterDb& db,
                                                             std::optional<std::int64_t> arbeit,
                                                             std::int64_t jetzt);

[[nodiscard]] std::string_view werkzeug_bezeichnung(std::string_view werkzeug);
[[nodiscard]] std::string_view aktionsstatus_bezeichnung(std::string_view status);
// The words by which an answer names a call of the tool done, by its card (the general ones for
// a card that names none).
[[nodiscard]] const app::werkzeugruf::Erledigtworte& erledigtworte(std::string_view werkzeug);
// The action as the user asked for it, before it ran ("E-Mail senden").
[[nodiscard]] std::string_view handlungsbezeichnung(std::string_view werkzeug);
// Line feeds, carriage returns and "|" become blanks, "`" an apostrophe.
[[nodiscard]] std::string journaltext_bereinigen(std::string_view text);
// "%d.%m.%Y %H:%M:%S" in UTC, or "Zeit nicht verfügbar".
[[nodiscard]] std::string journalzeit(std::int64_t ms);

// The journal's line for an action that did not succeed ("Nicht ausgeführt: …
// — reason.") or was only handed over ("Noch nicht bestätigt: …"), none for one that did or is
// still under way without a say of the user.
[[nodiscard]] std::optional<std::string> nicht_ausgefuehrt_zeile(std::string_view werkzeug,
                                                                 std::string_view status,
                                                                 const nlohmann::json& argumente,
                                                                 const nlohmann::json& ergebnis);
// The same line with the reason given: "Nicht ausgeführt: <label> (<object>) — <grund>".
[[nodiscard]] std::string nicht_ausgefuehrt_satz(std::string_view werkzeug,
                                                 const nlohmann::json& argumente,
                                                 std::string_view grund);
// The object of an action as its line names it ("„Rechnung 4711“ nach „Rechnungen“").
[[nodiscard]] std::string aktionsgegenstand(const nlohmann::json& argumente);
// What of one unsuccessful action a sentence may name as done: its target words.
struct Unerledigt {
    std::string zeile;                 // the journal's line
    std::vector<std::string> bezuege;  // subject, recipients, target folder, title
    std::string werkzeug;              // the tool's name, for its done verbs
    // A confirmed call of the same tool stands beside it: only its own objects tie a sentence
    // to it, not the done verbs.
    bool nur_bezug = false;
};
// The job's consequential actions that did not succeed or are not confirmed, in order; an
// action followed by a done call of the same tool on the same object is settled. Reading tools
// are told by the registry's classes.
[[nodiscard]] Ergebnis<std::vector<Unerledigt>> fehlschlaege_der_arbeit(
    MitarbeiterDb& db, std::int64_t arbeit, const Werkzeugregister& register_);
// The final answer with every sentence dropped that names one of the failed actions as done
// (its done verb or its target), and their journal lines at its end.
[[nodiscard]] std::string antwort_mit_fehlschlaegen(std::string_view antwort,
                                                    const std::vector<Unerledigt>& fehlschlaege);

// Whether a sentence of the reply states a change as done: a done word of a card's kind, not
// negated, with a speaker or an object, or at the start of the sentence.
[[nodiscard]] bool behauptet_erledigung(std::string_view antwort);

// The job's journal as the panel under each of its answers shows it, one line per change in
// the program's words ("Erledigt: …", "Wartet auf dich: …", "Nicht ausgeführt: …", "Läuft noch:
// …"); a job asked for a change that made none: "Keine Änderung vorgenommen."; none for a job
// that neither called a tool that changes something nor was asked to.
inline constexpr std::string_view kKeineAenderung = "Keine Änderung vorgenommen.";
[[nodiscard]] Ergebnis<std::vector<std::string>> auftragsjournal_zeilen(
    MitarbeiterDb& db, std::int64_t arbeit, const Werkzeugregister& register_);

// What the records confirm of a job's work, as a sentence for the user.
inline constexpr std::string_view kKeineAktionBestaetigt =
    "Ich kann noch keine ausgeführte Änderung bestätigen.";
using Arbeitsbeschreibung =
    std::function<Ergebnis<std::string>(MitarbeiterDb&, std::int64_t arbeit)>;
// The final answer of a job with its claim of finished work (or a journal the model wrote)
// replaced by the confirmed outcomes. A sentence claims a change by a card's done words (with a
// speaker, or of a kind the user asked for) or by naming a target of the user's request; a kind
// the journal confirms nothing of is said to be untouched ("Ich habe nichts verschoben."), unless
// a confirmed change of another kind did what that sentence denies (a file plan's moves).
[[nodiscard]] Ergebnis<std::string> erledigungsbehauptung_belegen(
    MitarbeiterDb& db, std::int64_t arbeit, std::string_view antwort,
    const Arbeitsbeschreibung& bestaetigte_arbeit_beschreiben, const Werkzeugregister& register_);

}  // namespace kelvo::mitarbeiter
