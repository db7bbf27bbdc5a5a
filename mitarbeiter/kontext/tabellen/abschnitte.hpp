#pragma once

// The compacted sections of a conversation (`gedaechtnis_abschnitte`), the live history they
// are made from and the stored results of jobs (`gedaechtnis_objekte`).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// The highest message covered by a section of the conversation; 0 without one.
[[nodiscard]] Ergebnis<std::int64_t> verdichtet_bis(store::Verbindung& v, std::int64_t gespraech);
// The lowest message an open chat job of the conversation answers; the largest value without.
[[nodiscard]] Ergebnis<std::int64_t> offene_chat_grenze(store::Verbindung& v,
                                                        std::int64_t gespraech);
// The conversation's clean-up boundary; 0 without one.
[[nodiscard]] Ergebnis<std::int64_t> bereinigt_bis(store::Verbindung& v, std::int64_t gespraech);
// One message of the live history as stored.
struct Verlaufsnachricht {
    std::int64_t id = 0;
    std::string rolle{};
    std::string text{};
    std::int64_t zeit = 0;
    // Stored as a briefing, follow-up or topic opening, an answer of a job, or a user's message
    // with files attached beside it: the only rows whose origin can be more than the user's or
    // Kel's own words. Rules leave it as read.
    bool herkunft_offen = false;
    // The names of the files attached beside a user's message, as a JSON list; empty for none.
    std::string angehaengt{};
};
// The conversation's messages above `ab`, ascending: those up to `hoechstens` and the work of
// older jobs than the chat job answering `bis` (none: no such job).
[[nodiscard]] Ergebnis<std::vector<Verlaufsnachricht>> verlaufsnachrichten_laden(
    store::Verbindung& v, std::int64_t gespraech, std::int64_t ab, std::int64_t hoechstens,
    std::optional<std::int64_t> bis);
// A new section over the messages `von` to `bis`; its id.
[[nodiscard]] Ergebnis<std::int64_t> abschnitt_eintragen(store::Verbindung& v,
                                                         std::int64_t gespraech, std::int64_t von,
                                                         std::int64_t bis, std::string_view inhalt,
                                                         std::string_view quelle_hash,
                                                         std::string_view modell,
                                                         std::int64_t zeit);
// The section's summary as a message of the conversation.
[[nodiscard]] Ergebnis<void> zusammenfassung_eintragen(store::Verbindung& v, std::int64_t gespraech,
                                                       std::string_view text, std::int64_t zeit);
[[nodiscard]] Ergebnis<std::int64_t> abschnitt_gespraech(store::Verbindung& v, std::int64_t id);
// Sets the section's lock; the rows changed (0 without the section).
[[nodiscard]] Ergebnis<std::int64_t> abschnitt_sperre_setzen(store::Verbindung& v, std::int64_t id,
                                                             bool gesperrt);
// The job's result at the position; the same content (by hash) at the same place keeps its id.
[[nodiscard]] Ergebnis<std::int64_t> objekt_eintragen(store::Verbindung& v, std::int64_t gespraech,
                                                      std::int64_t arbeit, std::int64_t position,
                                                      std::string_view inhalt,
                                                      std::string_view hash);

// A section as stored.
struct Abschnittszeile {
    std::int64_t id = 0, gespraech = 0;
    std::string inhalt;
    std::int64_t zeit = 0, von = 0, bis = 0;
    bool gesperrt = false;
};
// The topic's last 500 unlocked sections, the newest first.
[[nodiscard]] Ergebnis<std::vector<Abschnittszeile>> abschnitte_des_themas_laden(
    store::Verbindung& v, std::int64_t gespraech);
// The topic's last 100 sections that were not removed, locked ones too, the newest first:
// what the memory page lists.
[[nodiscard]] Ergebnis<std::vector<Abschnittszeile>> abschnitte_der_seite_laden(
    store::Verbindung& v, std::int64_t gespraech);

}  // namespace kelvo::kontext
