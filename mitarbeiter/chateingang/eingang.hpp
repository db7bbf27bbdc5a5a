#pragma once

// Every text the user writes to the co-worker enters here. Before it becomes
// a chat job it may answer what the co-worker waits for in the conversation:
// a paused stage, the internet question, an approval, a settings question.
// The whole decision is one immediate transaction: a text is taken in
// completely or not at all.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kWelcheFreigabe =
    "Welche der vorgeschlagenen Aktionen meinst du? Nutze bitte den Bestätigungsknopf direkt an "
    "der "
    "passenden Vorschau, damit ich die richtige ausführe.";

// The handle's selected conversation is the message's. `kontext` is what
// the interface sent along (none: null in the job); `fingerabdruck` that of
// the card the panel showed for the approval the text names.
[[nodiscard]] Ergebnis<void> nutzernachricht_verarbeiten(
    MitarbeiterDb& db, std::string_view text, const std::optional<nlohmann::json>& kontext,
    std::int64_t jetzt, const std::optional<std::string>& fingerabdruck = std::nullopt);

// A user message stored already (its topic question kept it waiting) gets its chat job, in one
// immediate transaction; an archived conversation is refused.
[[nodiscard]] Ergebnis<void> gespeicherte_nachricht_beauftragen(
    MitarbeiterDb& db, std::int64_t nachricht, std::string_view text,
    const std::optional<nlohmann::json>& kontext, std::int64_t jetzt);

// The internet question's answer (internet.hpp) and the settings question's
// (rueckfragen.hpp): true when the message was answered there.
[[nodiscard]] Ergebnis<bool> internet_rueckfrage_beantworten(MitarbeiterDb& db,
                                                             std::string_view text,
                                                             std::int64_t jetzt);
[[nodiscard]] Ergebnis<bool> einstellungsfrage_beantworten(MitarbeiterDb& db, std::string_view text,
                                                           std::optional<std::int64_t> davor,
                                                           std::int64_t jetzt);

}  // namespace kelvo::mitarbeiter
