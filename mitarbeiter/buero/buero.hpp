#pragma once

// The co-worker's office requests to editor windows. An editor window registers the document
// it shows as a session; every office tool call becomes a request that the window fetches,
// carries out and confirms. A change whose outcome is not confirmed is never repeated: it stays
// `unknown` and blocks further changes of that session until the document is reopened. Saved or
// exported files land in the conversation's topic archive; copied charts wait one hour for a
// paste. Everything lives in the one office state (`app::Bueroablage`) under its lock.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bearbeitung/buero.hpp"
#include "mitarbeiter/freigabe/belege.hpp"
#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/werkzeuge/verteilerkontext.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::int64_t kBueroAufbewahrungMs = 3'600'000;
inline constexpr std::int64_t kBueroAbholfristMs = 60'000;
inline constexpr std::int64_t kBueroBestaetigungsfristMs = 120'000;
inline constexpr std::int64_t kBueroSitzungLebendigMs = 15'000;
inline constexpr std::int64_t kBueroSitzungVergessenMs = 60'000;
inline constexpr std::size_t kBueroSitzungenHoechstens = 32;
inline constexpr std::size_t kBueroAuftraegeHoechstens = 128;
inline constexpr std::size_t kBueroDiagrammkopienHoechstens = 32;
inline constexpr std::size_t kBueroErgebnisHoechstBytes = 2'000'000;
inline constexpr std::size_t kBueroDiagrammHoechstBytes = 1'000'000;

inline constexpr std::string_view kBueroNichtErreichbar = "Office-Verwaltung nicht erreichbar.";

using Bueroauftraege = std::map<std::uint64_t, nlohmann::json>;
using Buerodiagramme = std::map<std::string, nlohmann::json>;

// The record when its "conversation" is that integer, else none.
[[nodiscard]] const nlohmann::json* auftrag_des_gespraechs(const nlohmann::json* eintrag,
                                                           std::int64_t gespraech);
// The copy when it belongs to the conversation and is younger than an hour, else none.
[[nodiscard]] const nlohmann::json* diagrammkopie_des_gespraechs(const nlohmann::json* eintrag,
                                                                 std::int64_t gespraech,
                                                                 std::int64_t jetzt);
void diagrammkopien_aufraeumen(Buerodiagramme& kopien, std::int64_t jetzt);
// Drops finished requests older than an hour; open ones ("queued", "running", "unknown") stay.
void office_auftraege_aufraeumen(Bueroauftraege& auftraege, std::int64_t jetzt);
[[nodiscard]] bool sitzung_hat_unklaren_auftrag(const Bueroauftraege& auftraege,
                                                std::string_view sitzung);
[[nodiscard]] bool sitzung_hat_offenen_auftrag(const Bueroauftraege& auftraege,
                                               std::string_view sitzung);

// Byte for byte one of the office tools of the catalogue.
[[nodiscard]] bool ist_office_werkzeug(std::string_view name);
// Every name but the six reading ones changes the document.
[[nodiscard]] bool ist_aendernde_office_aktion(std::string_view name);
// What an editor window's upload for a request of that tool is (the hand-over's classifier).
[[nodiscard]] app::Bueroupload bueroupload(std::string_view werkzeug);
// {"beschreibung","name","schema"} of the office tools, in catalogue order.
[[nodiscard]] std::vector<nlohmann::json> office_werkzeugdefinitionen();

// The calling window: its label and the address it shows (or the window layer's error).
struct Aufruferfenster {
    std::string label;
    std::expected<std::string, std::string> adresse;
};
// Only an editor window ("bearbeiten-…") whose address carries `schluessel=<sitzung>`.
[[nodiscard]] std::optional<std::string> editorfenster_pruefen(const Aufruferfenster& fenster,
                                                               std::string_view sitzung);

// The heartbeat of an editor window; `name` is the edit session's file name.
[[nodiscard]] Ergebnis<void> office_anmelden(app::Bueroablage& buero,
                                             const Aufruferfenster& fenster,
                                             std::string_view sitzung, std::string_view name,
                                             const nlohmann::json& faehigkeiten, bool fokus,
                                             std::int64_t jetzt);
[[nodiscard]] Ergebnis<void> office_abmelden(app::Bueroablage& buero,
                                             const Aufruferfenster& fenster,
                                             std::string_view sitzung);
// A desktop window that is destroyed runs no page handler: its sessions leave as if it had
// unregistered them.
void office_fenster_geschlossen(app::Bueroablage& buero, std::string_view label);
// The sessions seen in the last 15 s, in key order.
[[nodiscard]] nlohmann::json office_sitzungen_auflisten(const app::Buerozustand& z,
                                                        std::int64_t jetzt);

// Queued requests not fetched within 60 s expire; running ones unconfirmed after 120 s are
// settled (`unknown` for a change).
void office_fristen_pruefen(app::Buerozustand& z, std::int64_t jetzt);
// The record as the co-worker may see it: without the chart text of a paste.
[[nodiscard]] nlohmann::json office_auftrag_ansicht(nlohmann::json auftrag);

// One office tool call of the conversation: queued, answered, or the failure object.
[[nodiscard]] nlohmann::json office_werkzeug_ausfuehren(app::Bueroablage& buero,
                                                        std::int64_t gespraech,
                                                        std::string_view name,
                                                        const nlohmann::json& argumente,
                                                        std::int64_t jetzt);
// The window's queued requests, now running, with the chart text of a paste.
[[nodiscard]] Ergebnis<nlohmann::json> office_auftraege_holen(app::Bueroablage& buero,
                                                              const Aufruferfenster& fenster,
                                                              std::string_view sitzung,
                                                              std::int64_t jetzt);
// The window's report of a request; a save or export files the uploaded bytes as a work
// document of the request's conversation in mitarbeiter.db of `datenordner`.
[[nodiscard]] Ergebnis<void> office_auftrag_abschliessen(app::Bueroablage& buero,
                                                         const Aufruferfenster& fenster,
                                                         std::string_view sitzung, std::uint64_t id,
                                                         nlohmann::json ergebnis,
                                                         const std::filesystem::path& datenordner,
                                                         std::int64_t jetzt);
// The user stopped the conversation: its queued requests are cancelled; running ones finish.
void office_gespraech_stoppen(app::Bueroablage& buero, std::int64_t gespraech);

// The co-worker's view of one of its conversation's requests after a sweep; none when there
// is none, it is another conversation's or the state is unusable.
[[nodiscard]] std::optional<nlohmann::json> office_auftrag_lesen(app::Bueroablage* buero,
                                                                 std::int64_t gespraech,
                                                                 std::uint64_t id,
                                                                 std::int64_t jetzt);
// The same over the process's office state at the current time, for the receipts check.
[[nodiscard]] Auftragssuche office_auftragssuche(std::shared_ptr<app::Bueroablage> buero);
// The id of the request a tool result reports as queued, else none.
[[nodiscard]] std::optional<std::uint64_t> office_auftrag_eingereiht(
    const nlohmann::json& ergebnis);
// A job that waits for an office request: parked for another second while the request is
// open (true), or its outcome added to the dialog as an office.action_status call (false).
[[nodiscard]] Ergebnis<bool> office_ergebnis_abwarten(MitarbeiterDb& db, std::int64_t arbeit,
                                                      nlohmann::json& inhalt,
                                                      app::Bueroablage* buero, std::int64_t jetzt);

// The router's delegate for office.*, over the process's office state.
[[nodiscard]] Werkzeugdelegaten::Aufruf office_delegat(std::shared_ptr<app::Bueroablage> buero);

}  // namespace kelvo::mitarbeiter
