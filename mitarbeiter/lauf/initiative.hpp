#pragma once

// The end of a chat job: its answer stored once, with the plain summary of
// what its actions carried out in place of an empty answer or the model's
// own confirmation of a saved rule, and at most one initiative of Kel's own
// (a memory that needs care, a resting archive, a settings question).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kThemaFehlt = "Thema fehlt.";

// One possible initiative: the question, the two replies offered and the state it is about.
struct Initiativvorschlag {
    std::string frage{};
    std::string annehmen{};
    std::string spaeter{};
    nlohmann::json daten;
    std::string art;  // "widerspruch", "abgelaufen", "quelle", "pflege", "bereinigung"
    std::int64_t id = 0;
};

// What the job's actions carried out, failed at or still wait for, in plain sentences.
[[nodiscard]] Ergebnis<std::string> aktionszusammenfassung_erstellen(MitarbeiterDb& db,
                                                                     std::int64_t arbeit);

// Offers about the memories the answer drew on (the topic's statements as loaded), best first.
[[nodiscard]] std::vector<Initiativvorschlag> gedaechtnis_initiativen_sammeln(
    const nlohmann::json& eintraege, const std::vector<std::int64_t>& impuls_erinnerungen);

// The settings question of the moment: its area and its text, or none.
using Rueckfragewahl = std::function<Ergebnis<std::optional<std::pair<std::string, std::string>>>(
    MitarbeiterDb&, std::int64_t jetzt)>;

// Stores the chat job's final answer in one immediate transaction: false when the job is no
// open chat job of the conversation any more; true when its answer is stored (now or before).
[[nodiscard]] Ergebnis<bool> antwort_mit_initiative_speichern(
    MitarbeiterDb& db, std::int64_t arbeit, std::string_view antwort,
    const std::vector<std::int64_t>& impuls_erinnerungen, std::int64_t jetzt,
    const Rueckfragewahl& rueckfrage_waehlen = {});

}  // namespace kelvo::mitarbeiter
