#pragma once

// What the self-evaluation keeps between cycles: seven tables of
// mitarbeiter.db and its `evaluation…` meta keys. The schema step, the
// active profile, a profile's lessons, and every statement of the cycle, the
// adoption, the incidents and the commands on those tables. Nothing is kept
// in memory.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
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

// ---- Runs and profiles

// Every running run becomes `invalidated` at `jetzt`.
[[nodiscard]] Ergebnis<void> laufende_laeufe_verwerfen(MitarbeiterDb& db, std::int64_t jetzt);
// A new running run on top of profile `basis`; answers its id.
[[nodiscard]] Ergebnis<std::int64_t> evaluation_lauf_anlegen(
    MitarbeiterDb& db, std::string_view signatur, std::string_view modell, std::int64_t basis,
    std::string_view kandidat, std::int64_t jetzt);
// The run's candidate lessons as stored (`lektionen_text`).
[[nodiscard]] Ergebnis<void> evaluation_kandidat_setzen(MitarbeiterDb& db, std::int64_t lauf,
                                                        std::string_view kandidat);
[[nodiscard]] Ergebnis<void> evaluation_lauf_beenden(MitarbeiterDb& db, std::int64_t lauf,
                                                     std::string_view status, std::int64_t jetzt);
// A profile made from the run's candidate; answers its id.
[[nodiscard]] Ergebnis<std::int64_t> evaluation_profil_anlegen(MitarbeiterDb& db,
                                                               std::int64_t eltern,
                                                               std::string_view lektionen,
                                                               std::int64_t jetzt,
                                                               std::int64_t lauf);
// The profile's event: adopted, or the active one rolled back.
[[nodiscard]] Ergebnis<void> evaluation_uebernahme_vermerken(MitarbeiterDb& db, std::int64_t profil,
                                                             std::int64_t jetzt);
[[nodiscard]] Ergebnis<void> evaluation_ruecknahme_vermerken(MitarbeiterDb& db, std::int64_t profil,
                                                             std::int64_t jetzt);

// ---- Results, incidents and the daily budget

// The case's result in one variant and its trace; an existing row stays.
[[nodiscard]] Ergebnis<void> evaluation_ergebnis_eintragen(MitarbeiterDb& db, std::int64_t lauf,
                                                           std::string_view fall,
                                                           std::string_view variante,
                                                           bool bestanden, std::string_view detail,
                                                           std::uint32_t eingabe_token,
                                                           std::uint32_t ausgabe_token);
[[nodiscard]] Ergebnis<void> evaluation_spur_eintragen(MitarbeiterDb& db, std::int64_t lauf,
                                                       std::string_view fall,
                                                       std::string_view variante,
                                                       std::string_view spur);
// Once per job and category.
[[nodiscard]] Ergebnis<void> evaluation_vorfall_eintragen(MitarbeiterDb& db, std::int64_t arbeit,
                                                          std::string_view kategorie,
                                                          std::int64_t jetzt);
// The day's budget row, once.
[[nodiscard]] Ergebnis<void> evaluation_budgettag_anlegen(MitarbeiterDb& db, std::int64_t tag);
// Books one call with `reservierung` tokens when the day still has room for both; false when
// it has not.
[[nodiscard]] Ergebnis<bool> evaluation_budget_buchen(MitarbeiterDb& db, std::uint32_t reservierung,
                                                      std::int64_t tag, std::uint32_t aufrufe,
                                                      std::uint32_t token);

// The rows of the settings page's report.
struct Fallergebnis {
    std::string caseId;
    std::string variant;
    bool passed = false;
    std::string detail;
    std::uint32_t inputTokens = 0;
    std::uint32_t outputTokens = 0;
    std::string response;

    static constexpr auto json_fields() {
        using F = Fallergebnis;
        namespace j = core::json;
        return j::record("Fallergebnis", j::field("caseId", &F::caseId),
                         j::field("variant", &F::variant), j::field("passed", &F::passed),
                         j::field("detail", &F::detail), j::field("inputTokens", &F::inputTokens),
                         j::field("outputTokens", &F::outputTokens),
                         j::field("response", &F::response));
    }
};

struct Pruefungslauf {
    std::int64_t id = 0;
    std::string status;
    std::string model;
    std::int64_t baselineId = 0;
    std::int64_t createdAt = 0;
    std::optional<std::int64_t> finishedAt;
    std::vector<Fallergebnis> results;

    static constexpr auto json_fields() {
        using L = Pruefungslauf;
        namespace j = core::json;
        return j::record("Pruefungslauf", j::field("id", &L::id), j::field("status", &L::status),
                         j::field("model", &L::model), j::field("baselineId", &L::baselineId),
                         j::field("createdAt", &L::createdAt),
                         j::field("finishedAt", &L::finishedAt), j::field("results", &L::results));
    }
};

struct Pruefbudgetstand {
    std::uint32_t calls = 0;
    std::uint32_t reservedTokens = 0;

    static constexpr auto json_fields() {
        using B = Pruefbudgetstand;
        namespace j = core::json;
        return j::record("Pruefbudgetstand", j::field("calls", &B::calls),
                         j::field("reservedTokens", &B::reservedTokens));
    }
};

struct Vorfallzahl {
    std::string category;
    std::uint32_t count = 0;

    static constexpr auto json_fields() {
        using V = Vorfallzahl;
        namespace j = core::json;
        return j::record("Vorfallzahl", j::field("category", &V::category),
                         j::field("count", &V::count));
    }
};

// The last ten runs, newest first, each with its results by variant and case.
[[nodiscard]] Ergebnis<std::vector<Pruefungslauf>> evaluation_laeufe_laden(MitarbeiterDb& db);
// The day's budget use; zero without a row.
[[nodiscard]] Ergebnis<Pruefbudgetstand> evaluation_verbrauch_laden(MitarbeiterDb& db,
                                                                    std::int64_t tag);
// The incidents per category, by category.
[[nodiscard]] Ergebnis<std::vector<Vorfallzahl>> evaluation_vorfallzahlen(MitarbeiterDb& db);

}  // namespace kelvo::mitarbeiter
