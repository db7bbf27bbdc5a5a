/*
 * Reads the stored pass marks of both variants for every case of the suite, turns them into one
 * status and writes it to the run as the last step. On the adopting path a new profile is created,
 * the active pointer moved to it and an event noted before the run ends. The first failing step
 * returns its error, so the run's status is then never written.
 */
#include "mitarbeiter/evaluation/abschluss.hpp"

#include "mitarbeiter/speicher/evaluation/evaluation.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

namespace kelvo::mitarbeiter {

namespace {

// The new profile, the active pointer and its event; `adopted`.
Ergebnis<std::string_view> uebernehmen(MitarbeiterDb& db, std::int64_t lauf, std::int64_t basis,
                                       const std::vector<std::string>& kandidat,
                                       std::int64_t jetzt) {
    auto aktiv = evaluation_aktives_profil(db);
    if (!aktiv) return std::unexpected(std::move(aktiv.error()));
    // Only on top of the run's own baseline, and never a copy of it.
    if (*aktiv != basis) return std::string_view("review");
    auto lektionen = evaluation_lektionen_laden(db, *aktiv);
    if (!lektionen) return std::unexpected(std::move(lektionen.error()));
    // The comparison respects order: the same lessons in another order count as a different
    // candidate.
    if (*lektionen == kandidat) return std::string_view("review");
    // `basis` becomes the parent, which a later rollback follows. The new id is needed by both
    // writes below, so this step comes first.
    auto neu = evaluation_profil_anlegen(db, basis, lektionen_text(kandidat), jetzt, lauf);
    if (!neu) return std::unexpected(std::move(neu.error()));
    if (auto r = meta_schreiben(db, "evaluationActive", std::to_string(*neu)); !r)
        return std::unexpected(std::move(r.error()));
    if (auto r = evaluation_uebernahme_vermerken(db, *neu, jetzt); !r)
        return std::unexpected(std::move(r.error()));
    return std::string_view("adopted");
}

}  // namespace

Ergebnis<void> evaluation_abschliessen(MitarbeiterDb& db, std::int64_t lauf, std::int64_t basis,
                                       const std::vector<std::string>& kandidat,
                                       std::span<const EvaluationCase> suite, std::int64_t jetzt,
                                       bool automatisch) {
    std::size_t basis_bestanden = 0;
    std::size_t kandidat_bestanden = 0;
    bool rueckschritt = false;
    bool kontrolle_besser = false;
    for (const auto& fall : suite) {
        // A case without a stored result is an error and not a failed case, so an incomplete run
        // cannot be judged.
        auto b = fall_bestanden(db, lauf, fall.case_id, "baseline");
        if (!b) return std::unexpected(std::move(b.error()));
        auto k = fall_bestanden(db, lauf, fall.case_id, "candidate");
        if (!k) return std::unexpected(std::move(k.error()));
        basis_bestanden += *b;
        kandidat_bestanden += *k;
        // One lost case stays decisive whatever the total: 41 against 40 passes with a loss is
        // still rejected.
        rueckschritt = rueckschritt || (*b && !*k);
        kontrolle_besser = kontrolle_besser || (fall.control_case && !*b && *k);
    }
    const bool besser = kandidat_bestanden > basis_bestanden;
    std::string_view status;
    if (automatisch && kontrolle_besser && !rueckschritt && besser) {
        auto s = uebernehmen(db, lauf, basis, kandidat, jetzt);
        if (!s) return std::unexpected(std::move(s.error()));
        status = *s;
    } else {
        // A tie is no gain: 40 against 40 is rejected, while 42 against 40 without a loss waits
        // for review.
        status = !besser || rueckschritt ? "rejected" : "review";
    }
    return evaluation_lauf_beenden(db, lauf, status, jetzt);
}

}  // namespace kelvo::mitarbeiter
