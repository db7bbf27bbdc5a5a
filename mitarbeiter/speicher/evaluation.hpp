#pragma once

// What the self-evaluation keeps between cycles: seven tables of
// mitarbeiter.db and its `evaluation…` meta keys. The schema step, the
// active profile, a profile's lessons and the single-row queries that the
// cycle, the adoption and the commands share. Nothing is kept in memory.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::int64_t kSuitenfassung = 3;
inline constexpr std::int64_t kBudgettagMs = 86'400'000;

// Schema step 8: the seven tables and the seed profile.
[[nodiscard]] Ergebnis<void> evaluation_schema(store::Verbindung& v);

// A meta number: the whole text a signed 64-bit decimal with at most one
// sign, nothing else; anything else is `vorgabe`.
[[nodiscard]] std::int64_t meta_zahl(const std::optional<std::string>& text, std::int64_t vorgabe);
[[nodiscard]] Ergebnis<std::int64_t> meta_zahl_lesen(MitarbeiterDb& db, std::string_view schluessel,
                                                     std::int64_t vorgabe);

// `evaluationActive`, 1 when absent or unreadable.
[[nodiscard]] Ergebnis<std::int64_t> evaluation_aktives_profil(MitarbeiterDb& db);
// The profile's lessons in stored order; no row or a text that is not an
// array of strings fails.
[[nodiscard]] Ergebnis<std::vector<std::string>> evaluation_lektionen_laden(MitarbeiterDb& db,
                                                                            std::int64_t profil);
// A lesson list as stored: compact JSON, "[]" for none.
[[nodiscard]] std::string lektionen_text(const std::vector<std::string>& lektionen);
[[nodiscard]] Ergebnis<std::vector<std::string>> lektionen_lesen(std::string_view text);

// The profile's parent; no row fails.
[[nodiscard]] Ergebnis<std::optional<std::int64_t>> evaluation_elternprofil(MitarbeiterDb& db,
                                                                            std::int64_t profil);

struct LaufenderLauf {
    std::int64_t id = 0;
    std::string signatur;
    std::int64_t basis = 0;
    std::string kandidat;
};
// The running run with the highest id.
[[nodiscard]] Ergebnis<std::optional<LaufenderLauf>> laufender_lauf(MitarbeiterDb& db);
// Whether the case passed in `variante`; no row fails.
[[nodiscard]] Ergebnis<bool> fall_bestanden(MitarbeiterDb& db, std::int64_t lauf,
                                            std::string_view fall, std::string_view variante);
[[nodiscard]] Ergebnis<std::int64_t> letztes_laufende(MitarbeiterDb& db);
[[nodiscard]] Ergebnis<std::int64_t> ergebnisse_zaehlen(MitarbeiterDb& db, std::int64_t lauf);

}  // namespace kelvo::mitarbeiter
