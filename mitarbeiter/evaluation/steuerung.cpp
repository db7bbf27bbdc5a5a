#include "mitarbeiter/evaluation/steuerung.hpp"

#include "mitarbeiter/evaluation/einstellungen.hpp"
#include "mitarbeiter/evaluation/evaluationsspeicher.hpp"
#include "mitarbeiter/evaluation/faelle.hpp"

namespace kelvo::mitarbeiter {

namespace {

using store::StoreError;
using store::Zeile;

template <class F, class... T>
auto zeilen(MitarbeiterDb& db, std::string_view sql, F leser, const T&... werte)
    -> Ergebnis<std::vector<typename std::invoke_result_t<F, const Zeile&>::value_type>> {
    auto a = db.verbindung.vorbereiten(sql);
    if (!a) return std::unexpected(a.error());
    a->binden(werte...);
    auto r = a->alle(leser);
    if (!r) return std::unexpected(r.error());
    return std::move(*r);
}

// Takes each column into its member; the first failing column fails the row.
class Spalten {
  public:
    template <class W, class Z>
    Spalten& lesen(std::expected<W, StoreError> wert, Z& ziel) {
        if (fehler_) return *this;
        if (!wert)
            fehler_ = std::move(wert.error());
        else
            ziel = std::move(*wert);
        return *this;
    }
    template <class R>
    std::expected<R, StoreError> ende(R&& r) {
        if (fehler_) return std::unexpected(std::move(*fehler_));
        return std::move(r);
    }

  private:
    std::optional<StoreError> fehler_;
};

Ergebnis<std::vector<Pruefungslauf>> laeufe_lesen(MitarbeiterDb& db) {
    auto laeufe = zeilen(
        db,
        "SELECT id,status,model,baseline_id,created_at,finished_at FROM evaluation_runs ORDER BY "
        "id DESC LIMIT 10",
        [](const Zeile& z) {
            Pruefungslauf l;
            return Spalten()
                .lesen(z.i64(0), l.id)
                .lesen(z.text(1), l.status)
                .lesen(z.text(2), l.model)
                .lesen(z.i64(3), l.baselineId)
                .lesen(z.i64(4), l.createdAt)
                .lesen(z.i64_opt(5), l.finishedAt)
                .ende(std::move(l));
        });
    if (!laeufe) return std::unexpected(std::move(laeufe.error()));
    for (auto& lauf : *laeufe) {
        auto ergebnisse = zeilen(
            db,
            "SELECT r.case_id,r.variant,r.passed,r.detail,r.input_tokens,r.output_tokens,"
            "coalesce(t.response,'') FROM evaluation_results r LEFT JOIN evaluation_traces t ON "
            "t.run_id=r.run_id AND t.case_id=r.case_id AND t.variant=r.variant WHERE r.run_id=? "
            "ORDER BY r.variant,r.case_id",
            [](const Zeile& z) {
                Fallergebnis f;
                return Spalten()
                    .lesen(z.text(0), f.caseId)
                    .lesen(z.text(1), f.variant)
                    .lesen(z.flag(2), f.passed)
                    .lesen(z.text(3), f.detail)
                    .lesen(z.u32(4), f.inputTokens)
                    .lesen(z.u32(5), f.outputTokens)
                    .lesen(z.text(6), f.response)
                    .ende(std::move(f));
            },
            lauf.id);
        if (!ergebnisse) return std::unexpected(std::move(ergebnisse.error()));
        lauf.results = std::move(*ergebnisse);
    }
    return std::move(*laeufe);
}

Ergebnis<Pruefbudgetstand> verbrauch_lesen(MitarbeiterDb& db, std::int64_t tag) {
    auto a = db.verbindung.vorbereiten("SELECT calls,tokens FROM evaluation_usage WHERE day=?");
    if (!a) return std::unexpected(a.error());
    a->binden(tag);
    auto r = a->erste([](const Zeile& z) {
        Pruefbudgetstand b;
        return Spalten().lesen(z.u32(0), b.calls).lesen(z.u32(1), b.reservedTokens).ende(std::move(b));
    });
    if (!r) return std::unexpected(r.error());
    return r->value_or(Pruefbudgetstand{});
}

Ergebnis<void> zuruecksetzen(MitarbeiterDb& db, std::int64_t erwartet, std::int64_t jetzt) {
    auto eltern = evaluation_elternprofil(db, erwartet);
    if (!eltern) return std::unexpected(std::move(eltern.error()));
    if (!*eltern) return std::unexpected(std::string(kKeinVorherigerStand));
    if (auto r = meta_schreiben(db, "evaluationActive", std::to_string(**eltern)); !r) return r;
    auto einstellungen = evaluation_einstellungen_laden(db);
    if (!einstellungen) return std::unexpected(std::move(einstellungen.error()));
    einstellungen->autoAdopt = false;
    if (auto r = evaluation_einstellungen_speichern(db, *einstellungen); !r) return r;
    if (auto r = db.verbindung.ausfuehren(
            "UPDATE evaluation_runs SET status='invalidated',finished_at=? WHERE status='running'",
            jetzt);
        !r)
        return std::unexpected(r.error());
    if (auto r = db.verbindung.ausfuehren(
            "INSERT INTO evaluation_events(profile_id,action,created_at) VALUES(?,'rollback',?)",
            erwartet, jetzt);
        !r)
        return std::unexpected(r.error());
    return {};
}

}  // namespace

Ergebnis<Evaluationsbericht> evaluation_bericht(MitarbeiterDb& db, std::int64_t jetzt) {
    Evaluationsbericht b;
    auto laeufe = laeufe_lesen(db);
    if (!laeufe) return std::unexpected(std::move(laeufe.error()));
    b.runs = std::move(*laeufe);
    auto verbrauch = verbrauch_lesen(db, jetzt / kBudgettagMs);
    if (!verbrauch) return std::unexpected(std::move(verbrauch.error()));
    b.usage = *verbrauch;
    auto aktiv = evaluation_aktives_profil(db);
    if (!aktiv) return std::unexpected(std::move(aktiv.error()));
    b.activeProfile = *aktiv;
    auto eltern = evaluation_elternprofil(db, *aktiv);
    if (!eltern) return std::unexpected(std::move(eltern.error()));
    b.canRollback = eltern->has_value();
    auto vorfaelle = zeilen(
        db, "SELECT category,count(*) FROM evaluation_incidents GROUP BY category ORDER BY category",
        [](const Zeile& z) {
            Vorfallzahl v;
            return Spalten().lesen(z.text(0), v.category).lesen(z.u32(1), v.count).ende(std::move(v));
        });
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

Ergebnis<void> evaluation_steuern(MitarbeiterDb& db, std::string_view aktion,
                                  std::int64_t erwartet, std::int64_t jetzt) {
    // Immediate: the profile check and the writes under one write lock.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error());
    auto aktiv = evaluation_aktives_profil(db);
    if (!aktiv) return std::unexpected(std::move(aktiv.error()));
    if (*aktiv != erwartet) return std::unexpected(std::string(kErfahrungsstandGeaendert));
    if (aktion == "run") {
        auto einstellungen = evaluation_einstellungen_laden(db);
        if (!einstellungen) return std::unexpected(std::move(einstellungen.error()));
        if (!einstellungen->enabled) return std::unexpected(std::string(kPruefkreislaufAus));
        if (auto r = meta_schreiben(db, "evaluationRequested", "true"); !r) return r;
    } else if (aktion == "rollback") {
        if (auto r = zuruecksetzen(db, erwartet, jetzt); !r) return r;
    } else {
        return std::unexpected(std::string(kUnbekannterPruefbefehl));
    }
    if (auto c = t->commit(); !c) return std::unexpected(c.error());
    return {};
}

Ergebnis<Evaluationsbericht> evaluation_stand(const std::filesystem::path& datenordner, std::int64_t jetzt) {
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
