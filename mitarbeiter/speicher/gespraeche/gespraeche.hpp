#pragma once

// The conversations of mitarbeiter.db with their entries, the settings rows in `meta`, the
// rules and memories a conversation stores and the retention setting. Each takes the handle of
// `mitarbeiter_db_oeffnen`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/speicher/zeilenvorrat.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kTitelUngueltig =
    "Ein Gespräch braucht einen Titel mit höchstens 200 Zeichen.";
inline constexpr std::string_view kGespraechFehlt = "Dieses Gespräch ist nicht vorhanden.";

// A new conversation with its own memory topic; answers its id. The
// selected conversation stays.
[[nodiscard]] Ergebnis<std::int64_t> gespraech_anlegen(MitarbeiterDb& db, std::string_view titel,
                                                       std::int64_t zeit);
// A new conversation in the topic of the selected one: the memory revision
// moves, and a topic outside the local profile's circles is refused.
[[nodiscard]] Ergebnis<std::int64_t> gespraech_im_thema_anlegen(MitarbeiterDb& db,
                                                                std::string_view titel,
                                                                std::int64_t zeit);
// Selects the conversation when it exists; else `kGespraechFehlt`.
[[nodiscard]] Ergebnis<void> gespraech_vorhanden_pruefen(MitarbeiterDb& db, std::int64_t gespraech);
// The conversation's `archiviert`; a missing conversation is the no-row error.
[[nodiscard]] Ergebnis<bool> gespraech_archiviert(store::Verbindung& v, std::int64_t gespraech);
// Whether the conversation exists and is not archived.
[[nodiscard]] Ergebnis<bool> gespraech_offen(store::Verbindung& v, std::int64_t gespraech);
// Renames and archives or reopens a conversation.
struct GespraechTitel {
    std::string titel;
    bool archiviert = false;
};
// None without a row.
[[nodiscard]] Ergebnis<std::optional<GespraechTitel>> gespraech_titel_lesen(store::Verbindung& v,
                                                                            std::int64_t gespraech);
// The selected conversation's memory topic takes the title while it still has
// one of the placeholder titles.
[[nodiscard]] Ergebnis<void> gespraechsthema_umbenennen(
    MitarbeiterDb& db, std::string_view titel, std::array<std::string_view, 2> platzhalter);
[[nodiscard]] Ergebnis<void> gespraech_aendern(MitarbeiterDb& db, std::int64_t id,
                                               std::string_view titel, bool archiviert);

[[nodiscard]] Ergebnis<std::int64_t> nachricht_einfuegen(MitarbeiterDb& db, std::string_view rolle,
                                                         std::string_view text, std::int64_t zeit);
// The user's message as typed, with the files attached beside it ([{id,name}]), which are not
// the user's words.
[[nodiscard]] Ergebnis<std::int64_t> nutzernachricht_mit_anhaengen_einfuegen(
    MitarbeiterDb& db, std::string_view text, const nlohmann::json& anhaenge, std::int64_t zeit);
// An entry that belongs to a job.
[[nodiscard]] Ergebnis<std::int64_t> nachricht_zur_arbeit_einfuegen(MitarbeiterDb& db,
                                                                    std::int64_t arbeit,
                                                                    std::string_view rolle,
                                                                    std::string_view text,
                                                                    std::int64_t zeit);
// The newest `limit` entries that are not blanked, oldest first. With `vorrat` (the chat's
// poll) each entry is kept between calls with the change markers of its message and its job,
// and only the rows whose markers moved are read back.
[[nodiscard]] Ergebnis<nlohmann::json> gespraech_nachrichten_laden(MitarbeiterDb& db,
                                                                   std::int64_t limit,
                                                                   bool vorrat = false);
// The same as shared entries, with `vorrat` the stock's own; with `marken`, the entries read
// from the stock give there each message's key as `antwortmarken_lesen` gives it (so a step
// after it need not read them again).
[[nodiscard]] Ergebnis<Eintragsliste> gespraech_nachrichten_teilen(MitarbeiterDb& db,
                                                                   std::int64_t limit, bool vorrat,
                                                                   Markenliste* marken = nullptr);
// The change markers of the messages `ids` (a JSON array) and of their jobs into `marken`, one
// key a message; none for a message or job row without one.
[[nodiscard]] Ergebnis<void> antwortmarken_lesen(
    MitarbeiterDb& db, const nlohmann::json& ids,
    std::unordered_map<std::int64_t, std::string>& marken);
[[nodiscard]] Ergebnis<std::optional<std::string>> meta_lesen(MitarbeiterDb& db,
                                                              std::string_view schluessel);
// The retired VOSKA sign-in's keys of `meta`.
[[nodiscard]] Ergebnis<void> voska_meta_loeschen(store::Verbindung& v);
[[nodiscard]] Ergebnis<void> meta_schreiben(MitarbeiterDb& db, std::string_view schluessel,
                                            std::string_view wert);
// The same for what is only shown while a job runs (its progress, its live text, the context's
// fill): the commit does not wait for the device; the next synced commit carries it, and a power
// loss before that loses only a display.
[[nodiscard]] Ergebnis<void> anzeige_schreiben(MitarbeiterDb& db, std::string_view schluessel,
                                               std::string_view wert);
[[nodiscard]] Ergebnis<void> meta_loeschen(MitarbeiterDb& db, std::string_view schluessel);
[[nodiscard]] Ergebnis<nlohmann::json> regeln_und_erinnerungen_laden(MitarbeiterDb& db);
inline constexpr std::string_view kWissenUngueltig = "Ungültiger Gedächtniseintrag.";
// A rule (`regel`) or memory (`erinnerung`) in the circle of the selected
// conversation, once: an entry already there counts as stored. `arbeit` is the
// chat job that stored it, none for the user's own entry.
[[nodiscard]] Ergebnis<void> wissen_eintragen(MitarbeiterDb& db, std::string_view art,
                                              std::string_view text, std::string_view quelle,
                                              std::int64_t zeit,
                                              std::optional<std::int64_t> arbeit = std::nullopt);
[[nodiscard]] Ergebnis<void> aufbewahrung_festlegen(MitarbeiterDb& db, std::uint32_t tage,
                                                    bool aktiv, std::int64_t revision);
// Every conversation, open ones first, each group newest first.
[[nodiscard]] Ergebnis<nlohmann::json> gespraeche_auflisten(MitarbeiterDb& db);

}  // namespace kelvo::mitarbeiter
