/*
 * Stores the life of a run in kel_server_runs, from the new row to its outcome, and creates the
 * tables for it. kel_lauf_anlegen inserts a run as pending, kel_lauf_vorbereitet settles its
 * server conversation, kel_lauf_speichern writes progress and kel_lauf_beenden the result; runs
 * fetched from the server enter in one insert through kel_geholten_lauf_eintragen. A run is open
 * while its status is not succeeded, failed or cancelled. That list is repeated in the queries, so
 * a further end status has to be added to each of them.
 */
#include "mitarbeiter/speicher/kel_server/kel_laeufe.hpp"

#include <algorithm>
#include <utility>

#include "mitarbeiter/speicher/anweisung.hpp"
#include "mitarbeiter/speicher/kel_server/kel_gespraeche.hpp"
#include "mitarbeiter/speicher/kel_server/kel_wissen.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<void> kel_laeufe_schema(store::Verbindung& v) {
    // IF NOT EXISTS leaves an existing table as it is, even when its columns differ; that is why
    // later columns are added separately below. The UNIQUE request_key stops the same request from
    // being stored as two runs.
    auto r = v.stapel(
        "CREATE TABLE IF NOT EXISTS kel_server_runs (id INTEGER PRIMARY KEY, gespraech INTEGER "
        "NOT NULL, nachricht INTEGER NOT NULL, server TEXT NOT NULL, owner TEXT NOT NULL, "
        "request_key TEXT NOT NULL UNIQUE, prompt TEXT NOT NULL, job TEXT, status TEXT NOT NULL "
        "DEFAULT 'pending', answer TEXT NOT NULL DEFAULT '', cursor INTEGER NOT NULL DEFAULT 0, "
        "error TEXT, notice TEXT, cancel_requested INTEGER NOT NULL DEFAULT 0, reply INTEGER, "
        "zeit INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS kel_server_runs_open ON kel_server_runs(server, owner, "
        "status);"
        "CREATE TABLE IF NOT EXISTS kel_server_conversations (gespraech INTEGER NOT NULL, server "
        "TEXT NOT NULL, owner TEXT NOT NULL, conversation TEXT NOT NULL, PRIMARY KEY(gespraech, "
        "server, owner));"
        "CREATE TABLE IF NOT EXISTS kel_server_deletions (id INTEGER PRIMARY KEY, server TEXT NOT "
        "NULL, owner TEXT NOT NULL, kind TEXT NOT NULL, target TEXT NOT NULL, zeit INTEGER NOT "
        "NULL, UNIQUE(server, owner, kind, target));");
    if (!r) return kontext::aus_speicher(r.error());
    auto info = v.vorbereiten("PRAGMA table_info(kel_server_runs)");
    if (!info) return kontext::aus_speicher(info.error());
    // table_info returns one row per column of the table, with the column's name at index 1.
    auto namen = info->alle([](const store::Zeile& z) { return z.text(1); });
    if (!namen) return kontext::aus_speicher(namen.error());
    // Added on every open where missing, so old and new databases end with the same order.
    static constexpr std::pair<std::string_view, std::string_view> kNachgetragen[] = {
        {"context", "TEXT NOT NULL DEFAULT '[]'"},
        {"server_conversation", "TEXT"},
        {"prepared", "INTEGER NOT NULL DEFAULT 0"},
    };
    for (const auto& [name, typ] : kNachgetragen) {
        // SQLite's ADD COLUMN fails on a name that already exists, so present columns are skipped.
        // A table that has only context gets server_conversation and then prepared.
        if (std::find(namen->begin(), namen->end(), name) != namen->end()) continue;
        // Names and types cannot be bound as parameters, so they are joined into the text; they
        // come only from the constants above. SQLite demands a non-NULL default for an added NOT
        // NULL column, and existing rows then read that default.
        const auto sql =
            "ALTER TABLE kel_server_runs ADD COLUMN " + std::string(name) + " " + std::string(typ);
        if (auto a = v.stapel(sql); !a) return kontext::aus_speicher(a.error());
    }
    if (auto e = kel_eigene_gespraeche_schema(v); !e) return e;
    return kel_wissen_schema(v);
}

Ergebnis<std::optional<OffenerLauf>> offener_kel_lauf(MitarbeiterDb& db, std::int64_t gespraech,
                                                      std::string_view server,
                                                      std::string_view owner) {
    // The lowest id wins: with run 4 succeeded and runs 6 and 9 pending, run 6 is returned. The
    // lambda below reads by position, so the column order here and its indices must change
    // together.
    auto a = db.verbindung.vorbereiten(
        "SELECT id,status,answer,cursor,notice FROM kel_server_runs WHERE gespraech=? AND "
        "server=? AND owner=? AND status NOT IN ('succeeded','failed','cancelled') ORDER BY id "
        "LIMIT 1");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(gespraech, server, owner);
    auto lauf =
        a->erste([](const store::Zeile& z) -> std::expected<OffenerLauf, store::StoreError> {
            auto id = z.i64(0);
            if (!id) return std::unexpected(id.error());
            auto s = z.text(1);
            if (!s) return std::unexpected(s.error());
            auto t = z.text(2);
            if (!t) return std::unexpected(t.error());
            auto cur = z.i64(3);
            if (!cur) return std::unexpected(cur.error());
            auto n = z.text_opt(4);
            if (!n) return std::unexpected(n.error());
            return OffenerLauf{*id, std::move(*s), std::move(*t), *cur, std::move(*n)};
        });
    if (!lauf) return kontext::aus_speicher(lauf.error());
    // An empty optional means that no run is open; only a store failure becomes an error.
    return std::move(*lauf);
}

Ergebnis<std::int64_t> offene_kel_laeufe_zaehlen(MitarbeiterDb& db, std::int64_t gespraech,
                                                 std::string_view server, std::string_view owner) {
    // Must filter exactly as offener_kel_lauf does. With run 4 succeeded and runs 6 and 9 pending
    // it gives 2, and it gives 0 just when that function finds none.
    auto b = db.verbindung.vorbereiten(
        "SELECT count(*) FROM kel_server_runs WHERE gespraech=? AND server=? AND owner=? AND "
        "status NOT IN ('succeeded','failed','cancelled')");
    if (!b) return kontext::aus_speicher(b.error());
    b->binden(gespraech, server, owner);
    auto aktiv = b->erste([](const store::Zeile& z) { return z.i64(0); });
    if (!aktiv) return kontext::aus_speicher(aktiv.error());
    return aktiv->value_or(0);
}

Ergebnis<std::optional<KelServerLauf>> kel_offene_laeufe_laden(MitarbeiterDb& db, std::int64_t id) {
    // A run that has ended looks the same to the caller as an id that does not exist: both give an
    // empty optional.
    auto a = db.verbindung.vorbereiten(
        "SELECT id,gespraech,prompt,request_key,job,status,answer,cursor,cancel_requested,notice,"
        "context,server_conversation,prepared FROM kel_server_runs WHERE id=? AND status NOT IN "
        "('succeeded','failed','cancelled')");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(id);
    auto r = a->erste([](const store::Zeile& z) -> std::expected<KelServerLauf, store::StoreError> {
        KelServerLauf l;
        // The columns are fetched grouped by type, not in the order of the SELECT, so inserting a
        // column in the middle shifts indices in several of these lines. For example, cursor is 7
        // and prepared is 12.
        auto i = z.i64(0), g = z.i64(1), c = z.i64(7);
        auto p = z.text(2), k = z.text(3), s = z.text(5), an = z.text(6), kx = z.text(10);
        // job, notice and server_conversation are the nullable columns of this query. NULL has a
        // meaning of its own here, such as a run that has no job yet, so it is kept apart from an
        // empty string.
        auto j = z.text_opt(4), n = z.text_opt(9), sc = z.text_opt(11);
        auto ab = z.flag(8), pr = z.flag(12);
        // Each result is checked before it is dereferenced below; the first error in this order is
        // the one returned.
        if (!i) return std::unexpected(i.error());
        if (!g) return std::unexpected(g.error());
        if (!c) return std::unexpected(c.error());
        if (!p) return std::unexpected(p.error());
        if (!k) return std::unexpected(k.error());
        if (!s) return std::unexpected(s.error());
        if (!an) return std::unexpected(an.error());
        if (!kx) return std::unexpected(kx.error());
        if (!j) return std::unexpected(j.error());
        if (!n) return std::unexpected(n.error());
        if (!sc) return std::unexpected(sc.error());
        if (!ab) return std::unexpected(ab.error());
        if (!pr) return std::unexpected(pr.error());
        l.id = *i;
        l.gespraech = *g;
        l.prompt = std::move(*p);
        l.request_key = std::move(*k);
        l.job = std::move(*j);
        l.status = std::move(*s);
        l.answer = std::move(*an);
        // A negative stored cursor is raised to 0, so -5 becomes 0 while 12 stays 12.
        l.cursor = std::max<std::int64_t>(*c, 0);
        l.cancel_requested = *ab;
        l.notice = std::move(*n);
        l.context = std::move(*kx);
        l.server_conversation = std::move(*sc);
        l.prepared = *pr;
        return l;
    });
    if (!r) return kontext::aus_speicher(r.error());
    return std::move(*r);
}

Ergebnis<void> kel_lauf_speichern(MitarbeiterDb& db, const KelServerLauf& lauf) {
    // The status test looks at the stored row, so a late save after the run has ended changes
    // nothing and cannot reopen it; the statement still succeeds. lauf.status may itself be an end
    // status, which makes this the last save that takes effect. cancel_requested is left out on
    // purpose of the column list's scope: a request marked since loading is not overwritten by the
    // older value in memory.
    return anweisungen::ausfuehren(
        db.verbindung,
        "UPDATE kel_server_runs SET job=?,status=?,answer=?,cursor=?,notice=? WHERE "
        "id=? AND status NOT IN ('succeeded','failed','cancelled')",
        lauf.job, lauf.status, lauf.answer, lauf.cursor, lauf.notice, lauf.id);
}

Ergebnis<bool> kel_frueherer_lauf_ohne_job(MitarbeiterDb& db, std::int64_t gespraech,
                                           std::string_view server, std::string_view owner,
                                           std::int64_t id) {
    // id<? is strict, so a run never waits for itself. If runs 4 and 6 are both open without a
    // job, the answer is true for 6 and false for 4. Once run 4 gets a job or ends, 6 is free as
    // well.
    return abfrage_wahr(
        db.verbindung,
        "SELECT EXISTS(SELECT 1 FROM kel_server_runs WHERE gespraech=? AND server=? AND owner=? "
        "AND id<? AND job IS NULL AND status NOT IN ('succeeded','failed','cancelled'))",
        gespraech, server, owner, id);
}

Ergebnis<void> kel_lauf_vorbereitet(MitarbeiterDb& db, std::int64_t id,
                                    const std::optional<std::string>& gespraech) {
    // gespraech is the server's conversation here, not the local id. An empty one is stored as
    // NULL, and prepared=1 then tells "settled, without a conversation" from "not settled yet",
    // where the column is NULL too.
    return anweisungen::ausfuehren(
        db.verbindung, "UPDATE kel_server_runs SET server_conversation=?,prepared=1 WHERE id=?",
        gespraech, id);
}

Ergebnis<void> kel_lauf_neu_anfragen(MitarbeiterDb& db, std::int64_t id,
                                     std::string_view schluessel,
                                     const std::optional<std::string>& notice) {
    // The new key must not be in use by another run, or the UNIQUE constraint makes the update
    // fail. job, status, answer and cursor keep their values, and an empty notice clears the
    // stored one.
    return anweisungen::ausfuehren(
        db.verbindung,
        "UPDATE kel_server_runs SET request_key=?,server_conversation=NULL,prepared=1,"
        "notice=? WHERE id=?",
        schluessel, notice, id);
}

Ergebnis<std::optional<bool>> kel_lauf_abbruch_verlangt(MitarbeiterDb& db, std::int64_t id) {
    // Reads the flag afresh from the row, since a loaded KelServerLauf only knows its value at
    // loading time. The status is not tested, so a run that has ended still answers.
    return kontext::erste_zeile(db.verbindung,
                                "SELECT cancel_requested FROM kel_server_runs WHERE id=?",
                                kontext::lies_flag, id);
}

Ergebnis<bool> kel_lauf_ohne_antwort(MitarbeiterDb& db, std::int64_t id) {
    // A missing row gives false, just as an ended or already answered run does.
    return abfrage_wahr(db.verbindung,
                        "SELECT EXISTS(SELECT 1 FROM kel_server_runs WHERE id=? AND reply IS NULL "
                        "AND status NOT IN ('succeeded','failed','cancelled'))",
                        id);
}

Ergebnis<void> kel_lauf_beenden(MitarbeiterDb& db, std::int64_t id, std::string_view status,
                                std::string_view antwort, const std::optional<std::string>& fehler,
                                std::int64_t cursor, std::optional<std::int64_t> antwortnachricht) {
    // There is no status test here, so a second call replaces the earlier outcome. An empty fehler
    // or antwortnachricht writes NULL. The run leaves the open queries only if status is one of
    // the three end values.
    return anweisungen::ausfuehren(
        db.verbindung,
        "UPDATE kel_server_runs SET status=?,answer=?,error=?,cursor=?,reply=? WHERE id=?", status,
        antwort, fehler, cursor, antwortnachricht, id);
}

Ergebnis<std::int64_t> kel_lauf_anlegen(MitarbeiterDb& db, const NeuerKelLauf& l) {
    // job, status, answer, cursor and cancel_requested are not named, so the row starts with no
    // job, as pending, with an empty answer and zeros. A schluessel already used fails on the
    // UNIQUE constraint, and no id is returned.
    if (auto r = anweisungen::ausfuehren(
            db.verbindung,
            "INSERT INTO kel_server_runs(gespraech,nachricht,server,owner,"
            "request_key,prompt,notice,zeit,context) VALUES (?,?,?,?,?,?,?,?,?)",
            l.gespraech, l.nachricht, l.server, l.owner, l.schluessel, l.prompt, l.notice, l.zeit,
            l.context);
        !r)
        return std::unexpected(r.error());
    // id is an INTEGER PRIMARY KEY and thus the rowid. It has to be read before another insert on
    // this connection, which would replace the value.
    return db.verbindung.letzte_rowid();
}

Ergebnis<void> kel_geholten_lauf_eintragen(store::Verbindung& v, const GeholterKelLauf& l) {
    // prepared is fixed to 1 because the server conversation is already known. cursor and
    // cancel_requested keep their default 0, and notice stays NULL. The table does not make job
    // unique, so kel_lauf_mit_job is the way to find out whether the job is already stored.
    return anweisungen::ausfuehren(
        v,
        "INSERT INTO kel_server_runs(gespraech,nachricht,server,owner,request_key,"
        "prompt,job,status,answer,error,reply,zeit,server_conversation,prepared) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,1)",
        l.gespraech, l.nachricht, l.server, l.owner, l.schluessel, l.prompt, l.job, l.status,
        l.antwort, l.fehler, l.antwortnachricht, l.zeit, l.server_conversation);
}

Ergebnis<bool> kel_lauf_mit_job(store::Verbindung& v, std::string_view server,
                                std::string_view owner, std::string_view job) {
    // Runs of any status count, ended ones included, so a job that finished long ago is still
    // recognised.
    return abfrage_wahr(
        v, "SELECT EXISTS(SELECT 1 FROM kel_server_runs WHERE server=? AND owner=? AND job=?)",
        server, owner, job);
}

Ergebnis<bool> kel_nachricht_beantwortet(MitarbeiterDb& db, std::int64_t gespraech,
                                         std::int64_t nachricht) {
    // reply is filled by kel_lauf_beenden and kel_geholten_lauf_eintragen. A run without an answer
    // has NULL there, which equals no message id.
    return abfrage_wahr(
        db.verbindung, "SELECT EXISTS(SELECT 1 FROM kel_server_runs WHERE gespraech=? AND reply=?)",
        gespraech, nachricht);
}

Ergebnis<std::vector<std::int64_t>> kel_offene_laeufe_der_verbindung(MitarbeiterDb& db,
                                                                     std::string_view server,
                                                                     std::string_view owner) {
    // Ordered by id, so the oldest open run comes first.
    return anweisungen::alle(db.verbindung,
                             "SELECT id FROM kel_server_runs WHERE server=? AND owner=? AND status "
                             "NOT IN ('succeeded','failed','cancelled') ORDER BY id",
                             kontext::lies_i64, server, owner);
}

Ergebnis<std::vector<std::optional<std::string>>> kel_offene_jobs(store::Verbindung& v,
                                                                  std::int64_t gespraech,
                                                                  std::string_view server,
                                                                  std::string_view owner) {
    // One entry per open run, not per distinct job, and in no fixed order. Two runs still without
    // a job give two empty entries.
    return anweisungen::alle(
        v,
        "SELECT job FROM kel_server_runs WHERE gespraech=? AND server=? AND owner=? AND status "
        "NOT IN ('succeeded','failed','cancelled')",
        [](const store::Zeile& z) { return z.text_opt(0); }, gespraech, server, owner);
}

Ergebnis<void> kel_abbruch_vormerken(store::Verbindung& v, std::int64_t gespraech,
                                     std::string_view server, std::string_view owner) {
    // Only sets the flag; the status stays, so the runs remain open until an end status is stored.
    // Ended runs are not touched, and repeating the call changes nothing.
    // kel_lauf_abbruch_verlangt reads the mark back.
    return anweisungen::ausfuehren(
        v,
        "UPDATE kel_server_runs SET cancel_requested=1 WHERE gespraech=? AND "
        "server=? AND owner=? AND status NOT IN ('succeeded','failed','cancelled')",
        gespraech, server, owner);
}

Ergebnis<std::vector<KelBekannterAuftrag>> kel_bekannte_auftraege(store::Verbindung& v,
                                                                  std::string_view server,
                                                                  std::string_view owner) {
    // The inner join drops runs whose conversation no longer exists before the limit counts, so
    // they take up none of the 500 places. The limit counts runs: a job carried by two of them
    // appears twice.
    return anweisungen::alle(
        v,
        "SELECT r.job,r.gespraech,g.titel FROM kel_server_runs r JOIN gespraeche g ON "
        "g.id=r.gespraech WHERE r.server=? AND r.owner=? AND r.job IS NOT NULL ORDER BY r.id DESC "
        "LIMIT 500",
        [](const store::Zeile& z) -> std::expected<KelBekannterAuftrag, store::StoreError> {
            // job is nullable in the table, but the IS NOT NULL above keeps such rows out, so a
            // plain text read is enough.
            auto job = z.text(0);
            if (!job) return std::unexpected(job.error());
            auto g = z.i64(1);
            if (!g) return std::unexpected(g.error());
            auto titel = z.text(2);
            if (!titel) return std::unexpected(titel.error());
            return KelBekannterAuftrag{std::move(*job), *g, std::move(*titel)};
        },
        server, owner);
}

}  // namespace kelvo::mitarbeiter
