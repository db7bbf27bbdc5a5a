/*
 * Carries an evaluation run through the database, from its start over the results of its cases to
 * its end, and stores the profiles, events, incidents and daily budget around it. Single values
 * come through eine_zeile and lists through zeilen, while Spalten fills the report structs column
 * by column. A run counts as current while its status is 'running', a word that the insert, the
 * lookup and the bulk invalidation have to share. No function here opens a transaction, so steps
 * that belong together need one from the caller. The budget row of a day must exist before a call
 * can be booked on it.
 */
#include "mitarbeiter/speicher/evaluation/evaluation.hpp"

#include <charconv>

#include "core/json.hpp"
#include "mitarbeiter/speicher/anweisung.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

namespace kelvo::mitarbeiter {

namespace {

using store::StoreError;
using store::Zeile;

// For queries that must find a row: a missing one is an error, while a NULL in a found row passes
// through as an empty optional when the reader allows it. The result type is the value_type of the
// expected that the reader returns. Values bind to the question marks in the order given.
template <class F, class... T>
auto eine_zeile(MitarbeiterDb& db, std::string_view sql, F leser, const T&... werte)
    -> Ergebnis<typename std::invoke_result_t<F, const Zeile&>::value_type> {
    auto a = db.verbindung.vorbereiten(sql);
    if (!a) return std::unexpected(a.error());
    a->binden(werte...);
    auto r = a->erste(leser);
    if (!r) return std::unexpected(r.error());
    if (!*r) return kontext::ohne_art(std::string("Query returned no rows"));
    return std::move(**r);
}

// The list counterpart of eine_zeile: finding no rows is a success with an empty vector. The row
// type again comes from the reader's expected.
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
    // The column is already read when this is called, so later columns in a chain are still
    // fetched after a failure, but their values and errors are dropped. The first error is
    // therefore the one that ende reports.
    template <class W, class Z>
    Spalten& lesen(std::expected<W, StoreError> wert, Z& ziel) {
        if (fehler_) return *this;
        if (!wert)
            fehler_ = std::move(wert.error());
        else
            ziel = std::move(*wert);
        return *this;
    }
    // Comes last in the chain, when the members are filled. Callers pass std::move(x), which is
    // just a cast; the struct is moved out here, after the lesen calls have written to it. An
    // lvalue would not compile, because R would become a reference type.
    template <class R>
    std::expected<R, StoreError> ende(R&& r) {
        if (fehler_) return std::unexpected(std::move(*fehler_));
        return std::move(r);
    }

  private:
    std::optional<StoreError> fehler_;
};

}  // namespace

// Safe to repeat on a filled database: tables that exist stay as they are, and OR IGNORE keeps a
// profile 1 that is already stored. The seed uses id 1 because evaluation_aktives_profil falls
// back to that number, and it has no parent. The inserts into results, traces and incidents name
// no columns, so changing the column order here means changing their argument order too.
Ergebnis<void> evaluation_schema(store::Verbindung& v) {
    auto r = v.stapel(
        "CREATE TABLE IF NOT EXISTS evaluation_profiles(id INTEGER PRIMARY KEY, parent_id "
        "INTEGER, lessons TEXT NOT NULL, created_at INTEGER NOT NULL, run_id INTEGER);"
        "INSERT OR IGNORE INTO evaluation_profiles(id,lessons,created_at) VALUES(1,'[]',0);"
        "CREATE TABLE IF NOT EXISTS evaluation_runs(id INTEGER PRIMARY KEY, status TEXT NOT NULL, "
        "signature TEXT NOT NULL, model TEXT NOT NULL, suite_version INTEGER NOT NULL, "
        "baseline_id INTEGER NOT NULL, candidate TEXT NOT NULL, created_at INTEGER NOT NULL, "
        "finished_at INTEGER);"
        "CREATE TABLE IF NOT EXISTS evaluation_results(run_id INTEGER NOT NULL, case_id TEXT NOT "
        "NULL, variant TEXT NOT NULL, passed INTEGER NOT NULL, detail TEXT NOT NULL, "
        "input_tokens INTEGER NOT NULL, output_tokens INTEGER NOT NULL, PRIMARY "
        "KEY(run_id,case_id,variant));"
        "CREATE TABLE IF NOT EXISTS evaluation_traces(run_id INTEGER NOT NULL,case_id TEXT NOT "
        "NULL,variant TEXT NOT NULL,response TEXT NOT NULL,PRIMARY KEY(run_id,case_id,variant));"
        "CREATE TABLE IF NOT EXISTS evaluation_usage(day INTEGER PRIMARY KEY, calls INTEGER NOT "
        "NULL DEFAULT 0, tokens INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS evaluation_incidents(job_id INTEGER NOT NULL, category TEXT "
        "NOT NULL, created_at INTEGER NOT NULL, PRIMARY KEY(job_id,category));"
        "CREATE TABLE IF NOT EXISTS evaluation_events(id INTEGER PRIMARY KEY, profile_id INTEGER "
        "NOT NULL, action TEXT NOT NULL, created_at INTEGER NOT NULL);");
    if (!r) return std::unexpected(r.error());
    return {};
}

std::int64_t meta_zahl(const std::optional<std::string>& text, std::int64_t vorgabe) {
    if (!text || text->empty()) return vorgabe;
    std::string_view t = *text;
    // from_chars takes a minus but no plus; the plus is ours to drop.
    if (t.front() == '+') t.remove_prefix(1);
    // The empty check has to come first, since front() on an empty view is undefined. It catches a
    // lone plus, whose sign has just been removed; "++5" fails on its second plus.
    if (t.empty() || t.front() == '+' || (t.front() == '-' && t.size() == 1)) return vorgabe;
    std::int64_t wert = 0;
    const auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), wert);
    // The whole text must be consumed and must fit: "12x" leaves the x over and
    // 9223372036854775808 exceeds the range by one, so both give vorgabe.
    if (fehler != std::errc() || ende != t.data() + t.size()) return vorgabe;
    // Rejects "+-5", which from_chars has read as -5 after the plus was removed.
    if (text->front() == '+' && t.front() == '-') return vorgabe;
    return wert;
}

// Database errors are passed on, so a caller can tell a failed read from a key that is absent or
// holds no number.
Ergebnis<std::int64_t> meta_zahl_lesen(MitarbeiterDb& db, std::string_view schluessel,
                                       std::int64_t vorgabe) {
    auto text = meta_lesen(db, schluessel);
    if (!text) return std::unexpected(std::move(text.error()));
    return meta_zahl(*text, vorgabe);
}

Ergebnis<std::int64_t> evaluation_aktives_profil(MitarbeiterDb& db) {
    return meta_zahl_lesen(db, "evaluationActive", 1);
}

std::string lektionen_text(const std::vector<std::string>& lektionen) {
    return core::json::to_json(lektionen);
}

Ergebnis<std::vector<std::string>> lektionen_lesen(std::string_view text) {
    auto l = core::json::from_json<std::vector<std::string>>(text);
    if (!l) return kontext::ohne_art(l.error().text());
    return std::move(*l);
}

Ergebnis<std::vector<std::string>> evaluation_lektionen_laden(MitarbeiterDb& db,
                                                              std::int64_t profil) {
    auto text = eine_zeile(
        db, "SELECT lessons FROM evaluation_profiles WHERE id=?",
        [](const Zeile& z) { return z.text(0); }, profil);
    if (!text) return std::unexpected(std::move(text.error()));
    return lektionen_lesen(*text);
}

// The outer result fails when the profile does not exist; the inner optional is empty when the
// profile has no parent, as with the seed profile.
Ergebnis<std::optional<std::int64_t>> evaluation_elternprofil(MitarbeiterDb& db,
                                                              std::int64_t profil) {
    return eine_zeile(
        db, "SELECT parent_id FROM evaluation_profiles WHERE id=?",
        [](const Zeile& z) { return z.i64_opt(0); }, profil);
}

// Reads without eine_zeile so that finding no running run gives an empty optional and no error.
Ergebnis<std::optional<LaufenderLauf>> laufender_lauf(MitarbeiterDb& db) {
    auto a = db.verbindung.vorbereiten(
        "SELECT id,signature,baseline_id,candidate FROM evaluation_runs WHERE status='running' "
        "ORDER BY id DESC LIMIT 1");
    if (!a) return std::unexpected(a.error());
    auto r = a->erste([](const Zeile& z) -> std::expected<LaufenderLauf, store::StoreError> {
        auto id = z.i64(0);
        if (!id) return std::unexpected(id.error());
        auto signatur = z.text(1);
        if (!signatur) return std::unexpected(signatur.error());
        auto basis = z.i64(2);
        if (!basis) return std::unexpected(basis.error());
        auto kandidat = z.text(3);
        if (!kandidat) return std::unexpected(kandidat.error());
        return LaufenderLauf{*id, std::move(*signatur), *basis, std::move(*kandidat)};
    });
    if (!r) return std::unexpected(r.error());
    return std::move(*r);
}

Ergebnis<bool> fall_bestanden(MitarbeiterDb& db, std::int64_t lauf, std::string_view fall,
                              std::string_view variante) {
    return eine_zeile(
        db, "SELECT passed FROM evaluation_results WHERE run_id=? AND case_id=? AND variant=?",
        [](const Zeile& z) { return z.flag(0); }, lauf, fall, variante);
}

// No status is checked, so runs closed by laufende_laeufe_verwerfen count with their finish time
// as well. Unfinished runs hold NULL, which max skips; with none finished the answer is 0.
Ergebnis<std::int64_t> letztes_laufende(MitarbeiterDb& db) {
    return eine_zeile(db, "SELECT coalesce(max(finished_at),0) FROM evaluation_runs",
                      [](const Zeile& z) { return z.i64(0); });
}

Ergebnis<std::int64_t> ergebnisse_zaehlen(MitarbeiterDb& db, std::int64_t lauf) {
    return eine_zeile(
        db, "SELECT count(*) FROM evaluation_results WHERE run_id=?",
        [](const Zeile& z) { return z.i64(0); }, lauf);
}

// Afterwards laufender_lauf finds nothing until a new run is created. Runs with another status
// keep their status and finish time.
Ergebnis<void> laufende_laeufe_verwerfen(MitarbeiterDb& db, std::int64_t jetzt) {
    return anweisung(db.verbindung.ausfuehren(
        "UPDATE evaluation_runs SET status='invalidated',finished_at=? WHERE status='running'",
        jetzt));
}

// Does not close earlier runs: if one is still running, both keep that status and laufender_lauf
// answers the newer id. finished_at is left NULL until the run ends.
Ergebnis<std::int64_t> evaluation_lauf_anlegen(MitarbeiterDb& db, std::string_view signatur,
                                               std::string_view modell, std::int64_t basis,
                                               std::string_view kandidat, std::int64_t jetzt) {
    if (auto r = db.verbindung.ausfuehren(
            "INSERT INTO evaluation_runs(status,signature,model,suite_version,baseline_id,"
            "candidate,created_at) VALUES('running',?,?,?,?,?,?)",
            signatur, modell, kSuitenfassung, basis, kandidat, jetzt);
        !r)
        return std::unexpected(r.error());
    // Must directly follow the insert on the same connection, because another insert there would
    // change the last rowid. The id column is an INTEGER PRIMARY KEY, so in SQLite it is the rowid
    // itself.
    return db.verbindung.letzte_rowid();
}

Ergebnis<void> evaluation_kandidat_setzen(MitarbeiterDb& db, std::int64_t lauf,
                                          std::string_view kandidat) {
    return anweisung(db.verbindung.ausfuehren("UPDATE evaluation_runs SET candidate=? WHERE id=?",
                                              kandidat, lauf));
}

// The status is stored as given, and any word other than 'running' takes the run out of
// laufender_lauf. The WHERE checks just the id, so a run that has already ended would be
// overwritten.
Ergebnis<void> evaluation_lauf_beenden(MitarbeiterDb& db, std::int64_t lauf,
                                       std::string_view status, std::int64_t jetzt) {
    return anweisung(db.verbindung.ausfuehren(
        "UPDATE evaluation_runs SET status=?,finished_at=? WHERE id=?", status, jetzt, lauf));
}

// Storing a profile does not make it active, as the evaluationActive key is not touched here.
// lektionen must be text from lektionen_text, or evaluation_lektionen_laden will fail on this
// profile later.
Ergebnis<std::int64_t> evaluation_profil_anlegen(MitarbeiterDb& db, std::int64_t eltern,
                                                 std::string_view lektionen, std::int64_t jetzt,
                                                 std::int64_t lauf) {
    if (auto r = db.verbindung.ausfuehren(
            "INSERT INTO evaluation_profiles(parent_id,lessons,created_at,run_id) VALUES(?,?,?,?)",
            eltern, lektionen, jetzt, lauf);
        !r)
        return std::unexpected(r.error());
    return db.verbindung.letzte_rowid();
}

// Writes the log entry alone; the active profile is not changed by it. The same holds for the
// rollback entry below.
Ergebnis<void> evaluation_uebernahme_vermerken(MitarbeiterDb& db, std::int64_t profil,
                                               std::int64_t jetzt) {
    return anweisung(db.verbindung.ausfuehren(
        "INSERT INTO evaluation_events(profile_id,action,created_at) VALUES(?,'adopted',?)", profil,
        jetzt));
}

Ergebnis<void> evaluation_ruecknahme_vermerken(MitarbeiterDb& db, std::int64_t profil,
                                               std::int64_t jetzt) {
    return anweisung(db.verbindung.ausfuehren(
        "INSERT INTO evaluation_events(profile_id,action,created_at) VALUES(?,'rollback',?)",
        profil, jetzt));
}

// The primary key is run, case and variant, so repeating a case keeps the first outcome and does
// not raise the number from ergebnisse_zaehlen.
Ergebnis<void> evaluation_ergebnis_eintragen(MitarbeiterDb& db, std::int64_t lauf,
                                             std::string_view fall, std::string_view variante,
                                             bool bestanden, std::string_view detail,
                                             std::uint32_t eingabe_token,
                                             std::uint32_t ausgabe_token) {
    return anweisung(db.verbindung.ausfuehren(
        "INSERT OR IGNORE INTO evaluation_results VALUES(?,?,?,?,?,?,?)", lauf, fall, variante,
        bestanden, detail, eingabe_token, ausgabe_token));
}

// Traces sit in their own table under the same key as the results. The report starts from the
// results, so a trace without a matching result does not appear in it.
Ergebnis<void> evaluation_spur_eintragen(MitarbeiterDb& db, std::int64_t lauf,
                                         std::string_view fall, std::string_view variante,
                                         std::string_view spur) {
    return anweisung(db.verbindung.ausfuehren(
        "INSERT OR IGNORE INTO evaluation_traces VALUES(?,?,?,?)", lauf, fall, variante, spur));
}

// A repeat of the same job and category keeps the first timestamp, so the totals in
// evaluation_vorfallzahlen count distinct jobs.
Ergebnis<void> evaluation_vorfall_eintragen(MitarbeiterDb& db, std::int64_t arbeit,
                                            std::string_view kategorie, std::int64_t jetzt) {
    return anweisung(
        db.verbindung.ausfuehren("INSERT OR IGNORE INTO evaluation_incidents "
                                 "VALUES(?,?,?)",
                                 arbeit, kategorie, jetzt));
}

// Has to come before evaluation_budget_buchen for that day. Both counters start at 0 through the
// column defaults, and a later call leaves booked amounts alone.
Ergebnis<void> evaluation_budgettag_anlegen(MitarbeiterDb& db, std::int64_t tag) {
    return anweisung(
        db.verbindung.ausfuehren("INSERT OR IGNORE INTO evaluation_usage(day) VALUES(?)", tag));
}

// Check and booking are one UPDATE, so no other writer can get in between. With limits of 10 calls
// and 1000 tokens and a row at 9 and 700, a reservation of 300 fits exactly and leaves 10 and
// 1000; one of 301 would be refused. The call limit is compared with < because the new call is not
// yet counted. A day without a row matches nothing and also answers false.
Ergebnis<bool> evaluation_budget_buchen(MitarbeiterDb& db, std::uint32_t reservierung,
                                        std::int64_t tag, std::uint32_t aufrufe,
                                        std::uint32_t token) {
    auto gebucht = db.verbindung.ausfuehren(
        "UPDATE evaluation_usage SET calls=calls+1,tokens=tokens+? WHERE day=? AND calls<? AND "
        "tokens+?<=?",
        reservierung, tag, aufrufe, reservierung, token);
    if (!gebucht) return std::unexpected(gebucht.error());
    return *gebucht != 0;
}

// Reads the runs first and then runs one more query for each, so at most eleven statements. An
// error in any of them fails the whole report, with no partial list.
Ergebnis<std::vector<Pruefungslauf>> evaluation_laeufe_laden(MitarbeiterDb& db) {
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
        // The left join keeps results that have no trace, and coalesce turns their NULL response
        // into text so that the text reader gets a value.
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

// A day nobody has booked on may have no row, and that is reported as zero use, not as an error.
// The token figure is the sum of reservations made by evaluation_budget_buchen, not the usage
// stored with the results.
Ergebnis<Pruefbudgetstand> evaluation_verbrauch_laden(MitarbeiterDb& db, std::int64_t tag) {
    auto a = db.verbindung.vorbereiten("SELECT calls,tokens FROM evaluation_usage WHERE day=?");
    if (!a) return std::unexpected(a.error());
    a->binden(tag);
    auto r = a->erste([](const Zeile& z) {
        Pruefbudgetstand b;
        return Spalten()
            .lesen(z.u32(0), b.calls)
            .lesen(z.u32(1), b.reservedTokens)
            .ende(std::move(b));
    });
    if (!r) return std::unexpected(r.error());
    return r->value_or(Pruefbudgetstand{});
}

// Categories without incidents are absent from the list, not listed with 0, and an empty table
// gives an empty list.
Ergebnis<std::vector<Vorfallzahl>> evaluation_vorfallzahlen(MitarbeiterDb& db) {
    return zeilen(
        db,
        "SELECT category,count(*) FROM evaluation_incidents GROUP BY category ORDER BY category",
        [](const Zeile& z) {
            Vorfallzahl v;
            return Spalten()
                .lesen(z.text(0), v.category)
                .lesen(z.u32(1), v.count)
                .ende(std::move(v));
        });
}

}  // namespace kelvo::mitarbeiter
