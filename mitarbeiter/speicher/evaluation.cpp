/*
 * Creates the evaluation tables and answers short questions about them: the active profile, its
 * lessons and parent, the current run and a case's outcome. Most readers go through eine_zeile,
 * which prepares a statement, binds the values, reads the first row and turns a missing row into
 * an error; laufender_lauf does without it because having no run is a normal answer. No state is
 * held here, so each call reads the database again. evaluation_schema has to run before the
 * queries that name its tables.
 */
#include "mitarbeiter/evaluation/evaluationsspeicher.hpp"

#include <charconv>

#include "core/json.hpp"

namespace kelvo::mitarbeiter {

namespace {

using store::Zeile;

// The reader returns an expected whose value_type becomes the result type, so reading a nullable
// column yields an optional inside the result. A row holding NULL thus succeeds with an empty
// optional, while no row at all is an error.
template <class F, class... T>
auto eine_zeile(MitarbeiterDb& db, std::string_view sql, F leser, const T&... werte)
    -> Ergebnis<typename std::invoke_result_t<F, const Zeile&>::value_type> {
    auto a = db.verbindung.vorbereiten(sql);
    if (!a) return std::unexpected(a.error());
    a->binden(werte...);
    auto r = a->erste(leser);
    if (!r) return std::unexpected(r.error());
    if (!*r) return std::unexpected(std::string("Query returned no rows"));
    return std::move(**r);
}

}  // namespace

// Can run again on a filled database: existing tables stay, and OR IGNORE leaves a profile 1 that
// is already there untouched. The seeded id 1 matches the fallback in evaluation_aktives_profil.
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
    // Emptiness is tested first because front() on an empty view is undefined; a lone plus arrives
    // here as empty. A second plus, as in "++5", is refused too.
    if (t.empty() || t.front() == '+' || (t.front() == '-' && t.size() == 1)) return vorgabe;
    std::int64_t wert = 0;
    const auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), wert);
    // Overflow and leftover characters both give vorgabe, not a clamped or partial number:
    // 9223372036854775808 is one past the largest value, and "12x" stops before the x.
    if (fehler != std::errc() || ende != t.data() + t.size()) return vorgabe;
    // "+-5" gets this far with wert at -5, since the plus was dropped and from_chars took the
    // minus; the untrimmed text reveals the double sign.
    if (text->front() == '+' && t.front() == '-') return vorgabe;
    return wert;
}

// A failed read of the key comes back as an error; vorgabe stands in for text that is missing or
// does not parse.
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
    if (!l) return std::unexpected(l.error().text());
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

Ergebnis<std::optional<std::int64_t>> evaluation_elternprofil(MitarbeiterDb& db,
                                                              std::int64_t profil) {
    return eine_zeile(
        db, "SELECT parent_id FROM evaluation_profiles WHERE id=?",
        [](const Zeile& z) { return z.i64_opt(0); }, profil);
}

// An empty optional means no run has the status 'running'; errors are kept for a failed statement
// or column.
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

// max skips NULL, so finish times 100, NULL and 250 give 250, and coalesce gives 0 when no run has
// finished. The aggregate yields a row even for an empty table.
Ergebnis<std::int64_t> letztes_laufende(MitarbeiterDb& db) {
    return eine_zeile(db, "SELECT coalesce(max(finished_at),0) FROM evaluation_runs",
                      [](const Zeile& z) { return z.i64(0); });
}

Ergebnis<std::int64_t> ergebnisse_zaehlen(MitarbeiterDb& db, std::int64_t lauf) {
    return eine_zeile(
        db, "SELECT count(*) FROM evaluation_results WHERE run_id=?",
        [](const Zeile& z) { return z.i64(0); }, lauf);
}

}  // namespace kelvo::mitarbeiter
