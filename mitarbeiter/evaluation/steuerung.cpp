#include "mitarbeiter/evaluation/steuerung.hpp"

#include "mitarbeiter/evaluation/einstellungen.hpp"
#include "mitarbeiter/evaluation/evaluationsspeicher.hpp"
#include "mitarbeiter/evaluation/faelle.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;
using store::StoreError;
using store::Zeile;

template <class F, class... T>
auto zeilen(MitarbeiterDb& db, std::string_view sql, F leser, const T&... werte)
    -> Ergebnis<std::vector<json>> {
    auto a = db.verbindung.vorbereiten(sql);
    if (!a) return std::unexpected(a.error());
    a->binden(werte...);
    auto r = a->alle(leser);
    if (!r) return std::unexpected(r.error());
    return std::move(*r);
}

// Reads column after column into one object; the first failing column fails the row.
class Spalten {
  public:
    explicit Spalten(const Zeile& z) : z_(z) {}
    template <class W>
    Spalten& feld(const char* name, std::expected<W, StoreError> wert) {
        if (fehler_) return *this;
        if (!wert) {
            fehler_ = std::move(wert.error());
            return *this;
        }
        if constexpr (std::is_same_v<W, std::optional<std::int64_t>>)
            objekt_[name] = *wert ? json(**wert) : json(nullptr);
        else
            objekt_[name] = std::move(*wert);
        return *this;
    }
    const Zeile& z() const { return z_; }
    std::expected<json, StoreError> ende() {
        if (fehler_) return std::unexpected(std::move(*fehler_));
        return std::move(objekt_);
    }

  private:
    const Zeile& z_;
    json objekt_ = json::object();
    std::optional<StoreError> fehler_;
};

Ergebnis<json> laeufe_lesen(MitarbeiterDb& db) {
    auto laeufe = zeilen(
        db,
        "SELECT id,status,model,baseline_id,created_at,finished_at FROM evaluation_runs ORDER BY "
        "id DESC LIMIT 10",
        [](const Zeile& z) {
            return Spalten(z)
                .feld("id", z.i64(0))
                .feld("status", z.text(1))
                .feld("model", z.text(2))
                .feld("baselineId", z.i64(3))
                .feld("createdAt", z.i64(4))
                .feld("finishedAt", z.i64_opt(5))
                .ende();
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
                return Spalten(z)
                    .feld("caseId", z.text(0))
                    .feld("variant", z.text(1))
                    .feld("passed", z.flag(2))
                    .feld("detail", z.text(3))
                    .feld("inputTokens", z.u32(4))
                    .feld("outputTokens", z.u32(5))
                    .feld("response", z.text(6))
                    .ende();
            },
            lauf["id"].get<std::int64_t>());
        if (!ergebnisse) return std::unexpected(std::move(ergebnisse.error()));
        lauf["results"] = std::move(*ergebnisse);
    }
    return json(std::move(*laeufe));
}

Ergebnis<json> verbrauch_lesen(MitarbeiterDb& db, std::int64_t tag) {
    auto a = db.verbindung.vorbereiten("SELECT calls,tokens FROM evaluation_usage WHERE day=?");
    if (!a) return std::unexpected(a.error());
    a->binden(tag);
    auto r = a->erste([](const Zeile& z) {
        return Spalten(z).feld("calls", z.u32(0)).feld("reservedTokens", z.u32(1)).ende();
    });
    if (!r) return std::unexpected(r.error());
    if (!*r) return json{{"calls", 0}, {"reservedTokens", 0}};
    return std::move(**r);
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

Ergebnis<json> evaluation_bericht(MitarbeiterDb& db, std::int64_t jetzt) {
    auto laeufe = laeufe_lesen(db);
    if (!laeufe) return std::unexpected(std::move(laeufe.error()));
    auto verbrauch = verbrauch_lesen(db, jetzt / kBudgettagMs);
    if (!verbrauch) return std::unexpected(std::move(verbrauch.error()));
    auto aktiv = evaluation_aktives_profil(db);
    if (!aktiv) return std::unexpected(std::move(aktiv.error()));
    auto eltern = evaluation_elternprofil(db, *aktiv);
    if (!eltern) return std::unexpected(std::move(eltern.error()));
    auto vorfaelle = zeilen(
        db, "SELECT category,count(*) FROM evaluation_incidents GROUP BY category ORDER BY category",
        [](const Zeile& z) {
            return Spalten(z).feld("category", z.text(0)).feld("count", z.u32(1)).ende();
        });
    if (!vorfaelle) return std::unexpected(std::move(vorfaelle.error()));
    auto einstellungen = evaluation_einstellungen_laden(db);
    if (!einstellungen) return std::unexpected(std::move(einstellungen.error()));
    auto lektionen = evaluation_lektionen_laden(db, *aktiv);
    if (!lektionen) return std::unexpected(std::move(lektionen.error()));
    const auto faelle = evaluationsfaelle_bauen().size();
    auto fehler = meta_lesen(db, "evaluationError");
    if (!fehler) return std::unexpected(std::move(fehler.error()));
    return json{{"settings", core::json::to_value(*einstellungen)},
                {"activeProfile", *aktiv},
                {"canRollback", eltern->has_value()},
                {"lessons", *lektionen},
                {"suiteVersion", kSuitenfassung},
                {"caseCount", faelle},
                {"usage", std::move(*verbrauch)},
                {"runs", std::move(*laeufe)},
                {"incidents", std::move(*vorfaelle)},
                {"error", *fehler ? json(**fehler) : json(nullptr)}};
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

Ergebnis<json> evaluation_stand(const std::filesystem::path& datenordner, std::int64_t jetzt) {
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
