#pragma once

// The blocking bodies of the co-worker's commands: each opens its own
// handle in the data directory, selects its conversation, runs one
// operation and closes the handle again.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/bearbeitung/buero.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kGestopptHinweis =
    "Die Aufträge dieses Gesprächs sind gestoppt. Bereits ausgelöste Aktionen stehen im "
    "Protokoll; laufende Modellaufrufe werden verworfen, bevor weitere Aktionen starten.";

// Stops the selected conversation: its open jobs are cancelled, its pending
// actions withdrawn, its live state emptied and the notice posted — all in
// one transaction; its office requests not yet fetched by an editor window are cancelled.
[[nodiscard]] Ergebnis<void> gespraech_auftraege_stoppen(MitarbeiterDb& db, std::int64_t jetzt,
                                                         app::Bueroablage* buero = nullptr);

using Pfad = std::filesystem::path;

[[nodiscard]] Ergebnis<void> einstellungen_speichern(const Pfad& datenordner,
                                                     const Einstellungen& neu);
[[nodiscard]] Ergebnis<void> kontext_speichern(const Pfad& datenordner,
                                               const KontextEinstellungen& kontext);
// A yes brings the fingerprint of the card it answers.
[[nodiscard]] Ergebnis<void> freigabe_beschliessen(
    const Pfad& datenordner, std::int64_t aktion, bool erlauben,
    const std::optional<std::string>& fingerabdruck = std::nullopt);
[[nodiscard]] Ergebnis<void> gespraech_abbrechen(const Pfad& datenordner,
                                                 std::optional<std::int64_t> gespraech,
                                                 app::Bueroablage* buero = nullptr);
// Answers the new conversation's id.
[[nodiscard]] Ergebnis<std::int64_t> gespraech_neu(const Pfad& datenordner,
                                                   const std::string& titel,
                                                   std::optional<std::int64_t> fortsetzen);
[[nodiscard]] Ergebnis<void> gespraech_bearbeiten(const Pfad& datenordner, std::int64_t id,
                                                  const std::string& titel, bool archiviert,
                                                  app::Bueroablage* buero = nullptr);

// The user's control of a workflow plan; resuming posts the request to go on
// as the user's message.
[[nodiscard]] Ergebnis<void> ablauf_steuern_befehl(const Pfad& datenordner, std::int64_t gespraech,
                                                   std::int64_t ablauf, std::int64_t version,
                                                   const std::string& aktion);

// A rule or memory the user gives directly, with the user as its source.
[[nodiscard]] Ergebnis<void> nutzerwissen_merken(const Pfad& datenordner, const std::string& art,
                                                 const std::string& text);

// Deletes the entry whatever its kind or conversation; an unknown id is no error.
[[nodiscard]] Ergebnis<void> nutzerwissen_vergessen(const Pfad& datenordner, std::int64_t id);

// The entry's new text, with the user as its source: 1 to 8,000 characters, not only blanks.
[[nodiscard]] Ergebnis<void> nutzerwissen_aendern(const Pfad& datenordner, std::int64_t id,
                                                  const std::string& text);

}  // namespace kelvo::mitarbeiter
