/*
 * Gathers the self-evaluation's report from a chain of separate reads and carries out the commands
 * `run` and `rollback`. The active profile number ties both halves together: the report hands it
 * out, and a command must bring it back as `erwartet`, so a decision made on an outdated page is
 * refused. `run` evaluates nothing here, it only leaves a request key in the database, while
 * `rollback` makes the parent profile the active one. The two functions that take a folder open a
 * database for the one call and delegate.
 */
#include "mitarbeiter/evaluation/steuerung.hpp"

#include "mitarbeiter/evaluation/einstellungen.hpp"
#include "mitarbeiter/evaluation/faelle.hpp"
#include "mitarbeiter/speicher/evaluation/evaluation.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

namespace kelvo::mitarbeiter {

namespace {

// Runs inside the transaction of evaluation_steuern and relies on its check that `erwartet` is the
// active profile. It returns at the first failed write without undoing earlier ones, because the
// caller then never reaches its commit.
Ergebnis<void> zuruecksetzen(MitarbeiterDb& db, std::int64_t erwartet, std::int64_t jetzt) {
    auto eltern = evaluation_elternprofil(db, erwartet);
    if (!eltern) return std::unexpected(std::move(eltern.error()));
    // Two layers: the outer result is a failed read, the inner optional a profile without a
    // parent, where the way back ends.
    if (!*eltern) return kontext::ohne_art(std::string(kKeinVorherigerStand));
    // With profile 3 active and 2 as its parent, "2" is stored here.
    if (auto r = meta_schreiben(db, "evaluationActive", std::to_string(**eltern)); !r) return r;
    auto einstellungen = evaluation_einstellungen_laden(db);
    if (!einstellungen) return std::unexpected(std::move(einstellungen.error()));
    // The settings are loaded, changed in one flag and saved whole, so the others keep their
    // values.
    einstellungen->autoAdopt = false;
    if (auto r = evaluation_einstellungen_speichern(db, *einstellungen); !r) return r;
    if (auto r = laufende_laeufe_verwerfen(db, jetzt); !r) return r;
    // Records the profile that was left, not the parent that is active by now.
    return evaluation_ruecknahme_vermerken(db, erwartet, jetzt);
}

}  // namespace

// The first read that fails ends the report, so no partly filled one is returned. `aktiv` is read
// once and used for both the parent and the lessons, which therefore belong to the same profile
// number.
Ergebnis<Evaluationsbericht> evaluation_bericht(MitarbeiterDb& db, std::int64_t jetzt) {
    Evaluationsbericht b;
    auto laeufe = evaluation_laeufe_laden(db);
    if (!laeufe) return std::unexpected(std::move(laeufe.error()));
    b.runs = std::move(*laeufe);
    // The integer division turns the time into a day number, so calls within one kBudgettagMs span
    // ask for the same day's usage.
    auto verbrauch = evaluation_verbrauch_laden(db, jetzt / kBudgettagMs);
    if (!verbrauch) return std::unexpected(std::move(verbrauch.error()));
    b.usage = *verbrauch;
    auto aktiv = evaluation_aktives_profil(db);
    if (!aktiv) return std::unexpected(std::move(aktiv.error()));
    b.activeProfile = *aktiv;
    auto eltern = evaluation_elternprofil(db, *aktiv);
    if (!eltern) return std::unexpected(std::move(eltern.error()));
    // The same condition under which zuruecksetzen refuses, so the page can know beforehand.
    b.canRollback = eltern->has_value();
    auto vorfaelle = evaluation_vorfallzahlen(db);
    if (!vorfaelle) return std::unexpected(std::move(vorfaelle.error()));
    b.incidents = std::move(*vorfaelle);
    auto einstellungen = evaluation_einstellungen_laden(db);
    if (!einstellungen) return std::unexpected(std::move(einstellungen.error()));
    b.settings = *einstellungen;
    auto lektionen = evaluation_lektionen_laden(db, *aktiv);
    if (!lektionen) return std::unexpected(std::move(lektionen.error()));
    b.lessons = std::move(*lektionen);
    b.suiteVersion = kSuitenfassung;
    // The suite is equal on every build: counted once, not built on every poll.
    static const std::uint64_t fallzahl = evaluationsfaelle_bauen().size();
    b.caseCount = fallzahl;
    auto fehler = meta_lesen(db, "evaluationError");
    if (!fehler) return std::unexpected(std::move(fehler.error()));
    b.error = std::move(*fehler);
    return b;
}

Ergebnis<void> evaluation_steuern(MitarbeiterDb& db, std::string_view aktion, std::int64_t erwartet,
                                  std::int64_t jetzt) {
    // Immediate: the profile check and the writes under one write lock.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error());
    auto aktiv = evaluation_aktives_profil(db);
    if (!aktiv) return std::unexpected(std::move(aktiv.error()));
    // Checked before the action is looked at: an unknown action on an outdated profile reports the
    // changed profile.
    if (*aktiv != erwartet) return kontext::ohne_art(std::string(kErfahrungsstandGeaendert));
    if (aktion == "run") {
        auto einstellungen = evaluation_einstellungen_laden(db);
        if (!einstellungen) return std::unexpected(std::move(einstellungen.error()));
        if (!einstellungen->enabled) return kontext::ohne_art(std::string(kPruefkreislaufAus));
        if (auto r = meta_schreiben(db, "evaluationRequested", "true"); !r) return r;
    } else if (aktion == "rollback") {
        if (auto r = zuruecksetzen(db, erwartet, jetzt); !r) return r;
    } else {
        return kontext::ohne_art(std::string(kUnbekannterPruefbefehl));
    }
    // Each return above leaves without this commit, including the refusals.
    if (auto c = t->commit(); !c) return std::unexpected(c.error());
    return {};
}

Ergebnis<Evaluationsbericht> evaluation_stand(const std::filesystem::path& datenordner,
                                              std::int64_t jetzt) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(std::move(db.error()));
    return evaluation_bericht(*db, jetzt);
}

Ergebnis<void> evaluation_steuern_befehl(const std::filesystem::path& datenordner,
                                         std::string_view aktion, std::int64_t erwartet,
                                         std::int64_t jetzt) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(std::move(db.error()));
    return evaluation_steuern(*db, aktion, erwartet, jetzt);
}

}  // namespace kelvo::mitarbeiter
