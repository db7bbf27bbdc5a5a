#pragma once

// The live history of a conversation (after its clean-up boundary and its last
// compacted section) and the compactions that stand in for its oldest
// messages: checked against exactly the messages they cover, stored only
// when nothing changed while the model wrote them. The messages themselves
// are never changed. Also the stored results (objects) of a job.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "mitarbeiter/kontext/tabellen/abschnitte.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// One evidence-backed note of a compaction.
struct Notiz {
    std::string art{};  // "fakt", "offen", "widerspruch", "entscheidung"
    std::string text{};
    std::vector<std::int64_t> belege{};

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Notiz", j::field("art", &Notiz::art), j::field("text", &Notiz::text),
                         j::field("belege", &Notiz::belege))
            .objects_only();
    }
};

// The model's compaction of the oldest live messages.
struct Verdichtung {
    std::string zusammenfassung{};
    std::vector<std::int64_t> behandelteNachrichten{};
    std::vector<Notiz> notizen{};

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Verdichtung", j::field("zusammenfassung", &Verdichtung::zusammenfassung),
                         j::field("behandelteNachrichten", &Verdichtung::behandelteNachrichten),
                         j::field("notizen", &Verdichtung::notizen))
            .objects_only();
    }
};

inline constexpr std::string_view kNichtAbgedeckt =
    "Die Verdichtung deckt die Originalnachrichten nicht vollständig ab.";
inline constexpr std::string_view kOhneOriginalbeleg =
    "Ein Gedächtniseintrag hat keinen gültigen Originalbeleg.";
inline constexpr std::string_view kVerdichtungVeraltet =
    "Das Gedächtnis wurde inzwischen geändert; die alte Verdichtung wurde verworfen.";
inline constexpr std::string_view kVerlaufGeaendert =
    "Gespräch oder laufende Arbeit hat sich geändert; Originale bleiben erhalten.";
inline constexpr std::string_view kAbschnittBereinigt =
    "Dieser Abschnitt wurde bereinigt und kann nicht wieder aktiviert werden.";
inline constexpr std::string_view kAbschnittFehlt = "Abschnitt nicht gefunden.";

// A rule of the layers above that rewrites the loaded messages for display (a briefing that
// lists mailboxes no longer released, calendar evidence of an answer).
using Verlaufsregel = std::function<Ergebnis<void>(std::vector<Verlaufsnachricht>& nachrichten)>;
// A rule written for the JSON list of messages, applied to the rows: each takes the role and
// text the rule left in its object.
[[nodiscard]] Ergebnis<void> als_json_umschreiben(
    std::vector<Verlaufsnachricht>& nachrichten,
    const std::function<Ergebnis<void>(nlohmann::json& nachrichten)>& regel);

// The live history, ascending, up to `bis` (with the work of older jobs that finished after it)
// or whole; rewritten by `regeln` in their order.
[[nodiscard]] Ergebnis<std::vector<Verlaufsnachricht>> verlaufszeilen_laden(
    store::Verbindung& v, std::int64_t gespraech, std::optional<std::int64_t> bis,
    std::span<const Verlaufsregel> regeln);
// The same as [{"id","rolle","text","zeit"}].
[[nodiscard]] Ergebnis<nlohmann::json> gespraechsverlauf_laden(
    store::Verbindung& v, std::int64_t gespraech, std::optional<std::int64_t> bis,
    std::span<const Verlaufsregel> regeln);
[[nodiscard]] nlohmann::json nachricht_als_json(const Verlaufsnachricht& n);
// Appends the compact text of the message's JSON object, the bytes `core::json::dump` writes.
void nachricht_schreiben(std::string& aus, const Verlaufsnachricht& n);

// What a compaction run read before it asked the model.
struct Verdichtungsstand {
    std::int64_t stand = 0;     // `verdichtet_bis`
    std::int64_t revision = 0;  // the memory revision
    std::string_view modell{};
    std::int64_t zeit = 0;
};
// Stores the section with its references and its notice in the conversation, all or nothing;
// `nachrichten` must be the oldest live messages exactly as loaded with the same `regeln`.
[[nodiscard]] Ergebnis<void> abschnitt_speichern(store::Verbindung& v, std::int64_t gespraech,
                                                 const nlohmann::json& nachrichten,
                                                 const Verdichtung& verdichtung,
                                                 const Verdichtungsstand& gelesen,
                                                 std::span<const Verlaufsregel> regeln);
// Locks a section and its messages out of memory use, or takes it back in.
[[nodiscard]] Ergebnis<void> abschnitt_sperren(store::Verbindung& v, std::int64_t id,
                                               bool gesperrt);

// Keeps a job's result as an object of the conversation; the same value at the same place gives
// the same id.
[[nodiscard]] Ergebnis<std::int64_t> objekt_speichern(store::Verbindung& v, std::int64_t gespraech,
                                                      std::int64_t arbeit, std::int64_t position,
                                                      const nlohmann::json& wert);

}  // namespace kelvo::kontext
