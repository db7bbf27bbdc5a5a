#pragma once

// Keeping a job's context small: whether a conversation has grown enough for its finished rounds
// to be compacted, and large entries of a job's dialog moved into the archive behind a reference.

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

inline constexpr std::string_view kArchivverweisHinweis =
    "Vollständig im lokalen Archiv. Bei benötigten Details gedaechtnis.lesen mit objekt "
    "verwenden. Aus Vorschau keine vollständige Ausführung ableiten.";

// The settings the trigger reads.
struct Verdichtungsgrenze {
    std::uint64_t fenster_token = 0;
    std::uint64_t antwort_token = 0;
    std::uint64_t ab_prozent = 0;
    bool automatisch = true;
};

// Instructions, input object, the whole live history and the answer tokens reach the threshold.
[[nodiscard]] Ergebnis<bool> verdichtung_faellig(store::Verbindung& v, std::int64_t gespraech,
                                                 const Verdichtungsgrenze& grenze,
                                                 std::string_view anweisung,
                                                 const nlohmann::json& eingabe);

// Entries above 800 estimated tokens (the last one above 6,000) become `Archivverweis` objects.
[[nodiscard]] Ergebnis<nlohmann::json> dialog_auslagern(store::Verbindung& v,
                                                        std::int64_t gespraech, std::int64_t arbeit,
                                                        const nlohmann::json& dialog);

}  // namespace kelvo::kontext
