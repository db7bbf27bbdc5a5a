#pragma once

// The routing of every chat message of the user before a job is queued: short answers, ignore
// instructions, work-plan requests and replies to one mail stay in the conversation; another
// matter goes to an existing topic card or a new one, decided by fixed rules or by the model,
// and when that is not sure the user is asked which topic is meant. One process-wide lock
// serialises every routing, the model request included.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/ki_verbindung.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/chateingang/sendedienste.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kThemenfrage = "Zu welchem Thema gehört deine Nachricht?";
inline constexpr std::string_view kAlsNeuesThema = "Als neues Thema bearbeiten";
inline constexpr std::string_view kImGespraechBleiben = "In diesem Gespräch bleiben";
inline constexpr std::string_view kThemenfrageVerworfen =
    "Die offene Themenzuordnung ist verworfen. Daraus wurde kein Arbeitsauftrag gestartet.";
inline constexpr std::string_view kThemenfrageAbgelaufen =
    "Die offene Themenzuordnung ist abgelaufen. Bitte stelle die ursprüngliche Anfrage noch "
    "einmal; daraus wurde kein Auftrag gestartet.";
inline constexpr std::string_view kRoutinganlass = "desktop-topic-routing";
inline constexpr std::int64_t kThemenfrageGueltigMs = 86'400'000;

// ---- Classifiers and the acceptance of a decision (pure)

// A short answer: one of twelve words alone or followed by "," or " ".
[[nodiscard]] bool ist_kurzantwort(std::string_view text);
// One of the work-plan requests, trailing "!", "." and "?" aside.
[[nodiscard]] bool ist_arbeitsplan_anfrage(std::string_view text);
// Confident (0.9 to 1) and pointing at something that exists among the choices.
[[nodiscard]] bool entscheidung_annehmbar(const nlohmann::json& entscheidung,
                                          const std::vector<nlohmann::json>& wahlen);

// ---- Choices

[[nodiscard]] nlohmann::json kartenwahl_bilden(const nlohmann::json& karte);
[[nodiscard]] std::vector<nlohmann::json> mailwahlen_bilden(
    const std::vector<nlohmann::json>& bezuege);
// Whether the trimmed answer picks the choice at position `n` (from 1).
[[nodiscard]] bool antwort_trifft_wahl(std::string_view antwort, std::size_t n,
                                       const nlohmann::json& wahl);
// The decision an answer names among the first eight choices, or a fixed answer.
[[nodiscard]] std::optional<nlohmann::json> antwort_zuordnen(
    std::string_view antwort, const std::vector<nlohmann::json>& wahlen);

// The topic choices of the card list (at most 60), the mails that are gone left out while the
// reader is free; it is never waited for.
[[nodiscard]] Ergebnis<std::vector<nlohmann::json>> themenwahlen_laden(MitarbeiterDb& db,
                                                                       app::Betrieb& b);

// ---- Routing

// What a routing needs beyond the handle: tarvex.db through the runtime's reader (never held
// across the model request), the model (none: not configured) and the time of the message.
struct Routingumgebung {
    app::Betrieb& betrieb;
    std::shared_ptr<const agent::KiVerbindung> modell;
    std::int64_t jetzt = 0;
    // The card fingerprint an approval answer brings along.
    std::optional<std::string> fingerabdruck{};
};

// The model's decision for a message (with the user's clarification of an open question), or
// {"mode":"ask"} without a model, on a failed request or an answer that is no JSON.
[[nodiscard]] Ergebnis<nlohmann::json> thema_per_modell_zuordnen(
    MitarbeiterDb& db, const Routingumgebung& u, std::string_view text,
    const std::optional<std::string>& klaerung, const std::vector<nlohmann::json>& wahlen);

// Asks which topic (or mail) the message belongs to. The user's message (unless already
// stored as `nachricht`), the question and the pending row are stored together or not at all.
[[nodiscard]] Ergebnis<nlohmann::json> themenfrage_stellen(
    MitarbeiterDb& db, std::string_view text, const std::optional<nlohmann::json>& kontext,
    const std::vector<nlohmann::json>& wahlen, std::string_view frage,
    std::optional<std::int64_t> nachricht, std::int64_t jetzt);

// Carries a decision out: the message goes to its target conversation with its chat job and
// the pending question ends. A message already stored in the origin as `nachricht` gets its
// job there instead of a second copy.
[[nodiscard]] Ergebnis<nlohmann::json> themenwahl_ausfuehren(
    MitarbeiterDb& db, const Routingumgebung& u, std::string_view text,
    std::optional<nlohmann::json> kontext, const nlohmann::json& entscheidung,
    const std::vector<nlohmann::json>& wahlen, std::optional<std::int64_t> nachricht = {});

// The user's answer to the open question stored as `payload`.
[[nodiscard]] Ergebnis<nlohmann::json> themenfrage_beantworten(MitarbeiterDb& db,
                                                               const Routingumgebung& u,
                                                               std::string_view antwort,
                                                               std::string_view payload);

// Routes one message of the handle's conversation; answers {"awaitingTopic","conversationId"}.
[[nodiscard]] Ergebnis<nlohmann::json> nutzernachricht_routen(
    MitarbeiterDb& db, const Routingumgebung& u, std::string_view text,
    const std::optional<nlohmann::json>& kontext);

// The send command's road for a message without files: this routing.
void themenrouting_einsetzen(Sendedienste& dienste, app::Betrieb& b);

}  // namespace kelvo::mitarbeiter
