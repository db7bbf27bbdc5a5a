/*
 * Keeps the stored actions moving through their statuses and works out what follows for the jobs
 * they belong to: approval, start, outcome, lapse after a restart and the job's final status. It
 * also loads actions for the log, the overview and the activity list, and reads work documents.
 * Two reads that recur often, the pass over unsettled actions and the log's sources, keep their
 * last result in memory and use change counters and row markers to read again only what moved.
 * Those kept results are shared process-wide; the pass guards its list with a mutex and takes an
 * entry out while working on it.
 */
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "mitarbeiter/speicher/zeilenfolge.hpp"
#include "mitarbeiter/speicher/zeilenvorrat.hpp"

namespace kelvo::mitarbeiter {

// The row reader fails on the first column it cannot read. A missing action becomes an error with
// a text of its own, so the caller never has to handle an empty value.
Ergebnis<Editoraktion> aktion_fuer_editor_laden(store::Verbindung& v, std::int64_t aktion) {
    auto a = v.vorbereiten("SELECT gespraech,werkzeug,argumente FROM aktionen WHERE id=?");
    if (!a) return std::unexpected(a.error());
    auto zeile = a->binden(aktion).erste(
        [](const store::Zeile& z) -> std::expected<Editoraktion, store::StoreError> {
            Editoraktion e;
            auto g = z.i64(0);
            if (!g) return std::unexpected(std::move(g.error()));
            auto w = z.text(1);
            if (!w) return std::unexpected(std::move(w.error()));
            auto t = z.text(2);
            if (!t) return std::unexpected(std::move(t.error()));
            return Editoraktion{*g, std::move(*w), std::move(*t)};
        });
    if (!zeile) return std::unexpected(zeile.error());
    if (!*zeile) return kontext::ohne_art(std::string("Die Aktion ist nicht vorhanden."));
    return std::move(**zeile);
}

// Sets the status whatever it was before, and an unknown id is no error. Where the earlier status
// matters, as when a confirmed action starts, `bestaetigte_aktion_beginnen` makes the change
// conditional.
Ergebnis<void> aktionsstatus_setzen(MitarbeiterDb& db, std::int64_t aktion,
                                    std::string_view status) {
    auto r = db.verbindung.ausfuehren("UPDATE aktionen SET status=? WHERE id=?",
                                      std::string(status), aktion);
    if (!r) return std::unexpected(r.error());
    return {};
}

// Test and change are one statement, so of two callers that try to start the same action just one
// finds 'bestaetigt' and gets true. The other changes no row, gets false and must not run the
// action.
Ergebnis<bool> bestaetigte_aktion_beginnen(MitarbeiterDb& db, std::int64_t aktion) {
    auto r = db.verbindung.ausfuehren(
        "UPDATE aktionen SET status='laeuft' WHERE id=? AND status='bestaetigt'", aktion);
    if (!r) return std::unexpected(r.error());
    return *r > 0;
}

Ergebnis<void> aktion_mit_ergebnis_setzen(MitarbeiterDb& db, std::int64_t aktion,
                                          std::string_view status, std::string_view ergebnis) {
    auto r = db.verbindung.ausfuehren("UPDATE aktionen SET status=?,ergebnis=? WHERE id=?",
                                      std::string(status), std::string(ergebnis), aktion);
    if (!r) return std::unexpected(r.error());
    return {};
}

// Empty both for an action that does not exist and for one that no longer waits for approval.
Ergebnis<std::optional<std::int64_t>> freigabe_wartet_seit(MitarbeiterDb& db, std::int64_t aktion) {
    auto a =
        db.verbindung.vorbereiten("SELECT zeit FROM aktionen WHERE id=? AND status='freigabe'");
    if (!a) return std::unexpected(a.error());
    a->binden(aktion);
    auto zeit = a->erste([](const store::Zeile& z) { return z.i64(0); });
    if (!zeit) return std::unexpected(zeit.error());
    return *zeit;
}

Ergebnis<bool> aktion_im_gespraech(MitarbeiterDb& db, std::int64_t aktion) {
    return abfrage_wahr(db.verbindung,
                        "SELECT EXISTS(SELECT 1 FROM aktionen WHERE id=? AND gespraech=?)", aktion,
                        db.gespraech);
}

// The conversation comes from the action's row, not from the handle. For an unknown action the
// SELECT yields nothing, so no job is queued and the call still succeeds. The content has the form
// {"aktion":12,"fingerabdruck":"…"}; the other queries here find an approval job by this
// `$.aktion`.
Ergebnis<void> freigegebene_aktion_einreihen(MitarbeiterDb& db, std::int64_t aktion,
                                             std::string_view fingerabdruck, std::int64_t jetzt) {
    // The fingerprint is the card's, brought back with the yes; never the row's.
    auto r = db.verbindung.ausfuehren(
        "INSERT INTO arbeit(art,inhalt,zeit,gespraech) SELECT 'freigabe',json_object('aktion',"
        "id,'fingerabdruck',?),?,gespraech FROM aktionen WHERE id=?",
        std::string(fingerabdruck), jetzt, aktion);
    if (!r) return std::unexpected(r.error());
    return {};
}

// Appends the call and its result to the job's dialogue and sets it waiting in one update. A
// content of {"text":"x"} becomes {"text":"x","dialog":[call,result],"bereitMs":0}; a `dialog`
// that is no array is replaced by an empty one first. The edits apply from left to right, so the
// second `[#]` lands behind the first. `json(?)` inserts the values as JSON and not as quoted
// strings. False means that the job is missing or its content is not valid JSON.
Ergebnis<bool> arbeit_wartet_mit_schritt(MitarbeiterDb& db, std::int64_t arbeit,
                                         std::string_view aufruf, std::string_view ergebnis) {
    auto r = db.verbindung.ausfuehren(
        "UPDATE arbeit SET status='wartet',inhalt=json_set(CASE WHEN "
        "json_type(inhalt,'$.dialog')='array' THEN inhalt WHEN json_type(inhalt)='object' THEN "
        "json_set(inhalt,'$.dialog',json('[]')) ELSE '{\"dialog\":[]}' END,'$.dialog[#]',"
        "json(?),'$.dialog[#]',json(?),'$.bereitMs',0) WHERE id=? AND json_valid(inhalt)",
        aufruf, ergebnis, arbeit);
    if (!r) return std::unexpected(r.error());
    return *r != 0;
}

// Three conditions have to meet: the job still stands at 'freigabe', its action's outcome is
// unchecked, and an approval job for just this action ended in 'fehler'. Results that are not
// valid JSON are left out, so the caller can parse what it gets.
Ergebnis<std::vector<std::pair<std::int64_t, std::string>>> liegengebliebene_fehlschlaege_laden(
    store::Verbindung& v) {
    auto a = v.vorbereiten(
        "SELECT a.id,a.ergebnis FROM aktionen a JOIN arbeit b ON b.id=a.arbeit AND "
        "b.gespraech=a.gespraech WHERE b.status='freigabe' AND a.status='ausgang_pruefen' AND "
        "json_valid(a.ergebnis) AND EXISTS(SELECT 1 FROM arbeit approval WHERE "
        "approval.art='freigabe' AND approval.status='fehler' AND approval.gespraech=a.gespraech "
        "AND json_extract(approval.inhalt,'$.aktion')=a.id)");
    if (!a) return std::unexpected(a.error());
    auto zeilen = a->alle(id_und_text);
    if (!zeilen) return std::unexpected(zeilen.error());
    return std::move(*zeilen);
}

namespace {

// What the receipts' pass found at its last look, per data folder and mail tools named: the
// actions' counter then and the rows still to settle (or not looked at for the limit); a row to
// settle or not depends on its bytes alone, so only those and the rows written since are read
// again. A file without the counters keeps each row's change marker instead. Every poll runs the
// pass, and a day's done actions would otherwise be read each time.
struct Uebergangen {
    std::filesystem::path ordner;
    // Part of the key, because the query's choice depends on the tools named: a row passed over
    // for one list may be one to settle for another.
    std::string werkzeuge;
    // Empty when the last look could not rely on the counter; the next look then compares row
    // markers instead.
    std::optional<std::int64_t> zaehler;
    std::vector<std::int64_t> offen;                       // with the counter
    // Maps an action's id to the marker it had when passed over. The row is skipped again only
    // while its marker is still equal.
    std::unordered_map<std::int64_t, std::int64_t> stand;  // without it: the rows passed over
};
std::mutex uebergangen_sperre;
std::deque<Uebergangen> uebergangen;  // newest first
// Beyond this many entries the one stored longest ago is dropped, which costs its next pass a full
// read but no result.
constexpr std::size_t kUebergangenOrdner = 4;
// Upper limit of rows one pass returns; what lies behind it is remembered and comes up again in
// the next pass.
constexpr std::size_t kUnbestaetigteHoechstens = 500;

// Takes the entry out instead of copying it, so the lock is not held during the database work. A
// second pass that runs meanwhile finds nothing and reads everything. The same happens after a
// pass that failed before it put its entry back: more work, but no row overlooked.
Uebergangen uebergangen_holen(const std::filesystem::path& ordner, std::string_view werkzeuge) {
    std::lock_guard sperre(uebergangen_sperre);
    const auto g = std::ranges::find_if(uebergangen, [&](const Uebergangen& u) {
        return u.ordner == ordner && u.werkzeuge == werkzeuge;
    });
    if (g == uebergangen.end()) return {};
    auto u = std::move(*g);
    uebergangen.erase(g);
    return u;
}

// A parallel pass may have stored an entry for the same key in the meantime; it is removed first,
// so each key stands in the list at most once.
void uebergangen_ablegen(Uebergangen u) {
    std::lock_guard sperre(uebergangen_sperre);
    std::erase_if(uebergangen, [&](const Uebergangen& x) {
        return x.ordner == u.ordner && x.werkzeuge == u.werkzeuge;
    });
    uebergangen.push_front(std::move(u));
    if (uebergangen.size() > kUebergangenOrdner) uebergangen.pop_back();
}

// The column numbers follow the SELECT in `unbestaetigte_aktionen_laden`: id, conversation,
// arguments, result, status, tool. Changing the order there means changing it here.
std::expected<UnbestaetigteAktion, store::StoreError> unbestaetigte_zeile(const store::Zeile& z) {
    auto id = z.i64(0);
    if (!id) return std::unexpected(id.error());
    auto g = z.i64(1);
    if (!g) return std::unexpected(g.error());
    UnbestaetigteAktion u{*id, *g, {}, {}, {}, {}};
    for (auto [i, ziel] : {std::pair{2, &u.argumente}, std::pair{3, &u.ergebnis},
                           std::pair{4, &u.status}, std::pair{5, &u.werkzeug}}) {
        auto t = z.text(i);
        if (!t) return std::unexpected(t.error());
        *ziel = std::move(*t);
    }
    return u;
}

using Zeilenmarken = std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>>;

// The table condition stands in the ON part so that an action without a marker still comes, with
// an empty value. In the WHERE part it would drop those rows, and they would never be looked at.
Ergebnis<Zeilenmarken> aktionsmarken_aller(store::Verbindung& v) {
    auto m = v.vorbereiten(
        "SELECT a.id,z.stand FROM aktionen a LEFT JOIN zeilenstaende z ON z.tabelle=2 AND "
        "z.id=a.id WHERE a.werkzeug!=''");
    if (!m) return std::unexpected(m.error());
    auto marken = m->alle([](const store::Zeile& z) {
        std::optional<std::int64_t> s;
        if (z.typ(1) == store::Spaltentyp::Ganzzahl) s = *z.i64(1);
        return std::expected<std::pair<std::int64_t, std::optional<std::int64_t>>,
                             store::StoreError>(std::pair(*z.i64(0), s));
    });
    if (!marken) return std::unexpected(marken.error());
    return std::move(*marken);
}

}  // namespace

// Works in two stages: first it narrows the actions down to candidates that may have changed or
// were still open, then one query picks those to settle. The narrowing uses the counter if this
// look and the last one both have it, otherwise the row markers; with nothing remembered every
// action with a tool name is a candidate.
Ergebnis<std::vector<UnbestaetigteAktion>> unbestaetigte_aktionen_laden(
    MitarbeiterDb& db, std::string_view werkzeuge_json) {
    auto& v = db.verbindung;
    // A connection without its folder keeps nothing: another file may lie behind the same name.
    const bool behalten = !db.datenordner.empty();
    // One snapshot for the counters, the markers and the rows.
    auto t = store::Transaktion::beginnen(v);
    if (!t) return std::unexpected(t.error());
    auto zaehler = zaehler_lesen(v);
    if (!zaehler) return std::unexpected(zaehler.error());
    std::optional<std::int64_t> jetzt;
    if (*zaehler) {
        // A row whose marker is gone may change unseen by the counter.
        auto alle = abfrage_wahr(
            v,
            "SELECT (SELECT count(*) FROM aktionen)=(SELECT count(*) FROM zeilenstaende WHERE "
            "tabelle=2)");
        if (!alle) return std::unexpected(alle.error());
        // The counter is trusted only if each action has its marker. With 120 actions and 119
        // markers `jetzt` stays empty and the markers are compared one by one. The tables are
        // numbered from 1 and the array from 0, hence the minus one.
        if (*alle) jetzt = (**zaehler)[static_cast<std::size_t>(Zeilenstandtabelle::aktionen) - 1];
    }
    // From here on the entry is out of the shared list until the end of the function puts a new
    // one in.
    auto vorher = behalten ? uebergangen_holen(db.datenordner, werkzeuge_json) : Uebergangen{};
    std::optional<std::vector<std::int64_t>> bewegt;
    // `bewegte_zeilen` may also come back without a list. Then `bewegt` stays empty and the marker
    // path below does the work.
    if (jetzt && vorher.zaehler) {
        auto b = bewegte_zeilen(v, Zeilenstandtabelle::aktionen, *vorher.zaehler, *jetzt);
        if (!b) return std::unexpected(b.error());
        bewegt = std::move(*b);
    }
    std::unordered_map<std::int64_t, std::int64_t> bleibt;
    Zeilenmarken marken;
    nlohmann::json kandidaten = nlohmann::json::array();
    // Open rows are candidates even when nothing about them changed, since the caller needs them
    // until they are settled. The set removes overlaps: open {4, 9} and moved {9, 12} give 4, 9
    // and 12.
    if (bewegt) {
        std::unordered_set<std::int64_t> ids(vorher.offen.begin(), vorher.offen.end());
        ids.insert(bewegt->begin(), bewegt->end());
        for (auto id : ids) kandidaten.push_back(id);
    } else {
        // Without usable counters all markers are read, but not the rows' texts. A row is skipped
        // if its marker equals the one noted when it was passed over; a row without a marker is a
        // candidate every time.
        auto m = aktionsmarken_aller(v);
        if (!m) return std::unexpected(m.error());
        marken = std::move(*m);
        for (const auto& [id, s] : marken) {
            if (const auto k = vorher.stand.find(id);
                s && k != vorher.stand.end() && k->second == *s)
                bleibt.emplace(id, *s);
            else
                kandidaten.push_back(id);
        }
    }
    std::vector<UnbestaetigteAktion> zeilen;
    if (!kandidaten.empty()) {
        // The ids travel as one JSON array, so their number does not change the statement. Three
        // statuses are open as such. An action that is 'erledigt' counts only while its receipt is
        // not 'confirmed' and either its result says it was queued or its tool is in the given
        // list. A missing receipt reads as not confirmed through the `coalesce`.
        auto a = v.vorbereiten(
            "SELECT id,gespraech,argumente,ergebnis,status,werkzeug FROM aktionen WHERE id IN "
            "(SELECT value FROM json_each(?1)) AND werkzeug!='' AND json_valid(ergebnis) AND "
            "(status IN ('queued','waiting_user','ausgang_pruefen') OR (status='erledigt' AND "
            "coalesce(json_extract(ergebnis,'$.receipt.state'),'')!='confirmed' AND "
            "(json_extract(ergebnis,'$.eingereiht')=1 OR "
            "json_extract(ergebnis,'$.entfernenEingereiht')=1 OR "
            "json_extract(ergebnis,'$.queued')=1 "
            "OR json_extract(ergebnis,'$.status')='queued' OR werkzeug IN (SELECT value FROM "
            "json_each(?2))))) ORDER BY id LIMIT ?3");
        if (!a) return std::unexpected(a.error());
        a->binden(kandidaten.dump(), werkzeuge_json,
                  static_cast<std::int64_t>(kUnbestaetigteHoechstens));
        auto r = a->alle(unbestaetigte_zeile);
        if (!r) return std::unexpected(r.error());
        zeilen = std::move(*r);
    }
    // The commit ends the snapshot before anything is remembered; if it fails, no entry is stored
    // and the next pass reads everything.
    if (auto c = t->commit(); !c) return std::unexpected(c.error());
    if (!behalten) return zeilen;
    // A candidate not among the rows is none to settle, unless the limit cut it off.
    const auto grenze = zeilen.size() >= kUnbestaetigteHoechstens
                            ? zeilen.back().id
                            : std::numeric_limits<std::int64_t>::max();
    Uebergangen gesehen{db.datenordner, std::string(werkzeuge_json), jetzt, {}, {}};
    for (const auto& z : zeilen) gesehen.offen.push_back(z.id);
    // The rows are ordered by id, so the last one marks how far the query got. If 500 rows end at
    // id 900, candidate 950 was not judged and stays open for the next pass, while a missing
    // candidate 870 was judged and needs nothing. Below the limit the boundary is the largest
    // number and nothing is added.
    for (const auto& k : kandidaten)
        if (k.get<std::int64_t>() > grenze) gesehen.offen.push_back(k.get<std::int64_t>());
    // Notes the marker of each row that was looked at and not chosen. Chosen and cut-off rows get
    // none and so become candidates again. On the first look with a counter both the counter and
    // these markers are stored, and the next look can go by the counter.
    if (!bewegt) {
        std::unordered_set<std::int64_t> gewaehlt(gesehen.offen.begin(), gesehen.offen.end());
        for (const auto& [id, s] : marken)
            if (s && id < grenze && !gewaehlt.contains(id)) bleibt.emplace(id, *s);
        gesehen.stand = std::move(bleibt);
    }
    uebergangen_ablegen(std::move(gesehen));
    return zeilen;
}

// A confirmed or running action is always under way. A queued one is so only for mail: when its
// receipt is 'running', or 'queued' with no entry in `proof` that has an error or an attempt. A
// proof of [{"attempts":0}] gives true and [{"attempts":1}] gives false. Without any proof there
// is nothing to object to, so the answer is true.
Ergebnis<bool> aktionen_unterwegs(store::Verbindung& v, std::int64_t gespraech,
                                  std::int64_t arbeit) {
    return abfrage_wahr(
        v,
        "SELECT EXISTS(SELECT 1 FROM aktionen WHERE arbeit=? AND gespraech=? AND (status IN "
        "('bestaetigt','laeuft') OR (status='queued' AND json_valid(ergebnis) AND "
        "json_extract(ergebnis,'$.receipt.kind')='mail' AND "
        "(json_extract(ergebnis,'$.receipt.state')='running' OR "
        "(json_extract(ergebnis,'$.receipt.state')='queued' AND NOT EXISTS(SELECT 1 FROM "
        "json_each(ergebnis,'$.receipt.proof') p WHERE json_extract(p.value,'$.error') IS NOT "
        "NULL OR coalesce(json_extract(p.value,'$.attempts'),0)>0))))))",
        arbeit, gespraech);
}

// Reads the answer from the job: 'pending_actions' is the status `job_status_from_actions` gives a
// job whose actions are queued or wait for the user.
Ergebnis<bool> aktion_nach_endantwort(store::Verbindung& v, std::int64_t aktion) {
    return abfrage_wahr(v,
                        "SELECT EXISTS(SELECT 1 FROM aktionen a JOIN arbeit j ON j.id=a.arbeit "
                        "WHERE a.id=? AND j.status='pending_actions')",
                        aktion);
}

// Open actions are asked about first, because a job with one queued and one failed action is still
// pending and not yet an error.
Ergebnis<std::string> job_status_from_actions(store::Verbindung& v, std::int64_t gespraech,
                                              std::int64_t arbeit) {
    auto wartet =
        abfrage_wahr(v,
                     "SELECT EXISTS(SELECT 1 FROM aktionen WHERE arbeit=? AND gespraech=? "
                     "AND status IN ('queued','waiting_user'))",
                     arbeit, gespraech);
    if (!wartet) return std::unexpected(wartet.error());
    if (*wartet) return std::string("pending_actions");
    // A failed action is forgiven if its result says that validation refused it and nothing was
    // carried out, as in {"failureKind":"validation","ausgefuehrt":false}. The CASE keeps
    // `json_extract` away from text that is no JSON. The `coalesce` turns missing fields into 0;
    // without it NOT would yield NULL and such a failure would go uncounted.
    auto schief = abfrage_wahr(
        v,
        "SELECT EXISTS(SELECT 1 FROM aktionen WHERE arbeit=? AND gespraech=? AND status IN "
        "('failed','ausgang_pruefen','ausgang_unbekannt','laeuft') AND NOT(CASE WHEN "
        "status='failed' AND json_valid(ergebnis) THEN "
        "coalesce(json_extract(ergebnis,'$.failureKind')='validation' AND "
        "json_extract(ergebnis,'$.ausgefuehrt')=0,0) ELSE 0 END))",
        arbeit, gespraech);
    if (!schief) return std::unexpected(schief.error());
    return std::string(*schief ? "fehler" : "erledigt");
}

Ergebnis<void> finalize_pending_action_jobs(store::Verbindung& v) {
    // Every poll gets here: a read finds most often that nothing waits, and spares the write
    // lock an empty update takes.
    auto wartet =
        abfrage_wahr(v, "SELECT EXISTS(SELECT 1 FROM arbeit WHERE status='pending_actions')");
    if (!wartet) return std::unexpected(wartet.error());
    if (!*wartet) return {};
    // Closes each pending job that has no open action left. Here every status but 'erledigt' makes
    // the job a 'fehler', apart from the same forgiven validation failure. One 'abgelehnt' is thus
    // enough, while `job_status_from_actions` does not count it. A pending job without actions
    // becomes 'erledigt'.
    auto r = v.stapel(
        "UPDATE arbeit SET status=CASE WHEN EXISTS(SELECT 1 FROM aktionen a WHERE "
        "a.arbeit=arbeit.id "
        "AND a.status!='erledigt' AND NOT(CASE WHEN a.status='failed' AND json_valid(a.ergebnis) "
        "THEN "
        "coalesce(json_extract(a.ergebnis,'$.failureKind')='validation' AND "
        "json_extract(a.ergebnis,'$.ausgefuehrt')=0,0) ELSE 0 END)) THEN 'fehler' ELSE 'erledigt' "
        "END "
        "WHERE status='pending_actions' AND NOT EXISTS(SELECT 1 FROM aktionen a WHERE "
        "a.arbeit=arbeit.id AND a.status IN "
        "('queued','waiting_user','laeuft','bestaetigt','freigabe'))");
    if (!r) return std::unexpected(r.error());
    return {};
}

// Clears the result, so this lapse carries no 'neustart' mark and
// `verfallene_chatarbeiten_beenden` does not count it as one caused by a restart.
Ergebnis<void> aktion_ablaufen_lassen(MitarbeiterDb& db, std::int64_t aktion) {
    auto r = db.verbindung.ausfuehren(
        "UPDATE aktionen SET status='abgelaufen',ergebnis=NULL WHERE id=?", aktion);
    if (!r) return std::unexpected(r.error());
    return {};
}

namespace {

// The actions the statement lapsed, in id order.
Ergebnis<std::vector<VerfalleneFreigabe>> verfallen_lassen(MitarbeiterDb& db, std::string_view sql,
                                                           std::int64_t start) {
    // The statement must return id, conversation, tool and arguments in this order and take the
    // start time as its one parameter. It changes the rows and reports them in one go, so the list
    // holds just the actions that lapsed in this call.
    auto a = db.verbindung.vorbereiten(sql);
    if (!a) return std::unexpected(a.error());
    a->binden(start);
    auto zeilen =
        a->alle([](const store::Zeile& z) -> std::expected<VerfalleneFreigabe, store::StoreError> {
            auto id = z.i64(0);
            if (!id) return std::unexpected(id.error());
            auto g = z.i64(1);
            if (!g) return std::unexpected(g.error());
            auto w = z.text(2);
            if (!w) return std::unexpected(w.error());
            auto t = z.text(3);
            if (!t) return std::unexpected(t.error());
            return VerfalleneFreigabe{*id, *g, std::move(*w), std::move(*t)};
        });
    if (!zeilen) return std::unexpected(zeilen.error());
    // SQLite promises no order for rows from RETURNING, so the order by id has to be made here.
    std::sort(zeilen->begin(), zeilen->end(),
              [](const auto& x, const auto& y) { return x.id < y.id; });
    return std::move(*zeilen);
}

}  // namespace

// With a start of 1000, a confirmed action whose waiting approval job has time 1000 stays, while
// one whose job has time 999 lapses. So does a confirmed action with no waiting approval job at
// all.
Ergebnis<std::vector<VerfalleneFreigabe>> bestaetigte_aktionen_verfallen_lassen(
    MitarbeiterDb& db, std::int64_t start) {
    // A yes given from the start on queued its approval job in this run: it runs.
    return verfallen_lassen(
        db,
        "UPDATE aktionen SET status='abgelaufen',ergebnis=json_object('verfallen','neustart') "
        "WHERE status='bestaetigt' AND NOT EXISTS(SELECT "
        "1 FROM arbeit b WHERE b.art='freigabe' AND b.status='wartet' AND b.zeit>=?1 AND "
        "json_valid(b.inhalt) AND json_extract(b.inhalt,'$.aktion')=aktionen.id) RETURNING id,"
        "gespraech,werkzeug,argumente",
        start);
}

// The bound is exclusive: an approval asked for at the very start time still waits, an earlier one
// lapses. The mark in the result tells this lapse apart from an ordinary one.
Ergebnis<std::vector<VerfalleneFreigabe>> wartende_aktionen_verfallen_lassen(MitarbeiterDb& db,
                                                                             std::int64_t start) {
    return verfallen_lassen(db,
                            "UPDATE aktionen SET status='abgelaufen',"
                            "ergebnis=json_object('verfallen','neustart') WHERE "
                            "status='freigabe' AND zeit<?1 RETURNING id,gespraech,werkzeug,"
                            "argumente",
                            start);
}

// Run it after the two functions that let actions lapse, since it looks for the 'neustart' mark
// they write. A chat job with one lapsed action and another that still waits for approval, is
// confirmed or runs is left as it is.
Ergebnis<void> verfallene_chatarbeiten_beenden(MitarbeiterDb& db) {
    auto r = db.verbindung.ausfuehren(
        "UPDATE arbeit SET status='abgebrochen' WHERE art='chat' AND status='freigabe' AND "
        "EXISTS(SELECT 1 FROM aktionen a WHERE a.arbeit=arbeit.id AND a.status='abgelaufen' AND "
        "json_valid(a.ergebnis) AND json_extract(a.ergebnis,'$.verfallen')='neustart') AND NOT "
        "EXISTS(SELECT 1 FROM aktionen a WHERE a.arbeit=arbeit.id AND a.status IN "
        "('freigabe','bestaetigt','laeuft'))");
    if (!r) return std::unexpected(r.error());
    return {};
}

// The join also compares the conversation, so an action whose job belongs to another one counts as
// not found. That gives an error, never an empty value.
Ergebnis<VorgeschlageneAktion> vorgeschlagene_aktion_laden(store::Verbindung& v,
                                                           std::int64_t aktion) {
    auto a = v.vorbereiten(
        "SELECT a.arbeit,a.gespraech,a.werkzeug,a.argumente,b.inhalt,b.status FROM aktionen a JOIN "
        "arbeit b ON b.id=a.arbeit AND b.gespraech=a.gespraech WHERE a.id=?");
    if (!a) return std::unexpected(a.error());
    a->binden(aktion);
    auto z = a->erste(
        [](const store::Zeile& z) -> std::expected<VorgeschlageneAktion, store::StoreError> {
            VorgeschlageneAktion s;
            auto arbeit = z.i64(0);
            if (!arbeit) return std::unexpected(arbeit.error());
            auto gespraech = z.i64(1);
            if (!gespraech) return std::unexpected(gespraech.error());
            s.arbeit = *arbeit;
            s.gespraech = *gespraech;
            for (auto [i, ziel] : {std::pair{2, &s.werkzeug}, std::pair{3, &s.argumente},
                                   std::pair{4, &s.inhalt}, std::pair{5, &s.status}}) {
                auto t = z.text(i);
                if (!t) return std::unexpected(t.error());
                *ziel = std::move(*t);
            }
            return s;
        });
    if (!z) return std::unexpected(z.error());
    if (!*z) return kontext::ohne_art(std::string("Query returned no rows"));
    return std::move(**z);
}

// `IS NOT` also compares NULL: an action without a result so far gets its first one, which `!=`
// would prevent because a comparison with NULL is never true. The conversation in the condition
// keeps the write from touching another one's action.
Ergebnis<void> aktionsausgang_speichern(store::Verbindung& v, std::int64_t aktion,
                                        std::int64_t gespraech, std::string_view status,
                                        std::string_view ergebnis) {
    // The receipts' check stores each open action's outcome on every poll of the chat: an
    // unchanged one is no change, so the poll's report stays the one it was.
    if (auto r = v.ausfuehren("UPDATE aktionen SET status=?1,ergebnis=?2 WHERE id=?3 AND "
                              "gespraech=?4 AND (status IS NOT ?1 OR ergebnis IS NOT ?2)",
                              std::string(status), std::string(ergebnis), aktion, gespraech);
        !r)
        return std::unexpected(r.error());
    return {};
}

// Closes the job and then adds a message of role 'job' with a text such as {"jobId":7}. The
// message does not depend on the update having found a job at 'freigabe', so the caller must know
// that it waits. The two writes stand or fall together only inside a transaction of the caller.
Ergebnis<void> wartende_arbeit_mit_fehler_schliessen(store::Verbindung& v, std::int64_t arbeit,
                                                     std::int64_t gespraech,
                                                     std::string_view inhalt, std::int64_t jetzt) {
    if (auto r = v.ausfuehren(
            "UPDATE arbeit SET status='fehler',inhalt=? WHERE id=? AND gespraech=? AND "
            "status='freigabe'",
            std::string(inhalt), arbeit, gespraech);
        !r)
        return std::unexpected(r.error());
    if (auto r =
            v.ausfuehren("INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES('job',?,?,?)",
                         json_kompakt({{"jobId", arbeit}}), jetzt, gespraech);
        !r)
        return std::unexpected(r.error());
    return {};
}

// Without a job the ?2 condition is met by all rows, so one statement serves both the whole
// conversation and a single job. Arguments and result may be NULL and arrive as empty optionals.
Ergebnis<std::vector<Aktionszeile>> protokollierte_aktionen_laden(
    MitarbeiterDb& db, std::optional<std::int64_t> arbeit) {
    auto a = db.verbindung.vorbereiten(
        "SELECT id,werkzeug,status,argumente,ergebnis,zeit FROM aktionen WHERE gespraech=?1 AND "
        "werkzeug!='' AND (?2 IS NULL OR arbeit=?2) ORDER BY id");
    if (!a) return std::unexpected(a.error());
    a->binden(db.gespraech, arbeit);
    auto zeilen =
        a->alle([](const store::Zeile& z) -> std::expected<Aktionszeile, store::StoreError> {
            auto id = z.i64(0);
            if (!id) return std::unexpected(id.error());
            auto werkzeug = z.text(1);
            if (!werkzeug) return std::unexpected(werkzeug.error());
            auto status = z.text(2);
            if (!status) return std::unexpected(status.error());
            auto argumente = z.text_opt(3);
            if (!argumente) return std::unexpected(argumente.error());
            auto ergebnis = z.text_opt(4);
            if (!ergebnis) return std::unexpected(ergebnis.error());
            auto zeit = z.i64(5);
            if (!zeit) return std::unexpected(zeit.error());
            return Aktionszeile{*id,
                                std::move(*werkzeug),
                                std::move(*status),
                                std::move(*argumente),
                                std::move(*ergebnis),
                                *zeit};
        });
    if (!zeilen) return std::unexpected(zeilen.error());
    return std::move(*zeilen);
}

namespace {

// The sources of `arbeiten` (sorted, without repeats), in their order.
Ergebnis<std::optional<Protokollquellen>> protokollquellen_roh(
    MitarbeiterDb& db, const std::vector<std::int64_t>& arbeiten) {
    // Runs parallel to `arbeiten`: place i holds the source of job i. A job without actions keeps
    // an empty source and still appears in the result.
    std::vector<Protokollquelle> quellen(arbeiten.size());
    // Moves the sources out, so it can be called only once; each path that uses it returns right
    // away.
    const auto geteilt = [&] {
        Protokollquellen g;
        g.reserve(arbeiten.size());
        for (std::size_t i = 0; i < arbeiten.size(); ++i)
            g.emplace_back(arbeiten[i],
                           std::make_shared<const Protokollquelle>(std::move(quellen[i])));
        return std::optional<Protokollquellen>(std::move(g));
    };
    // The query below starts at the first job, which does not exist in an empty list.
    if (arbeiten.empty()) return geteilt();
    // A row with a change marker stands for its bytes by it (every write moves it); only a row
    // without one gives its bytes, read only then.
    auto a = db.verbindung.vorbereiten(
        "SELECT a.arbeit,a.id,a.werkzeug,z.stand,CASE WHEN z.stand IS NULL THEN a.status END,"
        "CASE WHEN z.stand IS NULL THEN a.argumente END,CASE WHEN z.stand IS NULL THEN "
        "a.ergebnis END FROM aktionen a LEFT JOIN zeilenstaende z ON z.tabelle=2 AND z.id=a.id "
        "WHERE a.gespraech=?1 AND a.werkzeug!='' AND a.arbeit>=?2 ORDER BY a.arbeit,a.id");
    if (!a) return std::unexpected(a.error());
    a->binden(db.gespraech, arbeiten.front());
    for (;;) {
        auto s = a->schritt();
        if (!s) return std::unexpected(s.error());
        if (!*s) break;
        const store::Zeile z = a->zeile();
        // In SQLite text sorts above every number, so a job stored as text passes the `>=` filter.
        // It fits no number in the list, so the whole read gives up with an empty value instead of
        // leaving the row out silently.
        if (z.typ(0) != store::Spaltentyp::Ganzzahl) return std::optional<Protokollquellen>();
        const auto job = *z.i64(0);
        const auto stelle = std::ranges::lower_bound(arbeiten, job);
        // The query takes all jobs from the lowest one on, so those not asked for are skipped
        // here. The binary search needs the list sorted.
        if (stelle == arbeiten.end() || *stelle != job) continue;
        auto& q = quellen[static_cast<std::size_t>(stelle - arbeiten.begin())];
        const bool markiert = z.typ(3) == store::Spaltentyp::Ganzzahl;
        // The leading letter keeps the two forms apart: 'm' is followed by the marker, 'a' by the
        // row's own content. Without it, a marked and an unmarked row could produce the same key.
        q.bytes += markiert ? 'm' : 'a';
        for (int i = 1; i < 7; ++i)
            if (i != 3 || markiert) schluessel_spalte(q.bytes, z, i);
        q.werkzeuge.emplace_back(z.roh(2));
        q.aktionen.push_back(*z.i64(1));
        // No counter tells of changes to such a row, so `protokollquellen_lesen` reads its job
        // afresh each time.
        if (!markiert) q.ungezaehlt = true;
    }
    return geteilt();
}

// The log sources last built for a conversation, together with the counter they were true for. The
// counter is the starting point from which later moves are asked.
struct Quellenvorrat {
    std::int64_t zaehler = 0;  // the actions'
    std::shared_ptr<const Protokollquellen> quellen;
};
Gespraechsvorrat<Quellenvorrat> quellenvorrat;

// One remembered answer for a span of the counter. An empty `bewegt` is remembered as well and
// means that the moves in this span could not be told.
struct Bewegungen {
    std::int64_t seit = 0, jetzt = 0;
    std::shared_ptr<const BewegteAktionen> bewegt;
};
Gespraechsvorrat<Bewegungen> bewegungen;

}  // namespace

// A null pointer and an empty list differ: null means the moves are unknown and everything has to
// be read, an empty list means that nothing moved.
Ergebnis<std::shared_ptr<const BewegteAktionen>> bewegte_aktionen_lesen(MitarbeiterDb& db,
                                                                        std::int64_t seit,
                                                                        std::int64_t jetzt) {
    // A connection without its folder keeps nothing: another file may lie behind the same name.
    const bool behalten = !db.datenordner.empty();
    // The kept answer fits only the very same span; one from 10 to 14 says nothing about 10 to 15.
    if (const auto k = behalten ? bewegungen.nehmen(db.datenordner, db.gespraech) : nullptr;
        k && k->seit == seit && k->jetzt == jetzt)
        return k->bewegt;
    auto ids = bewegte_zeilen(db.verbindung, Zeilenstandtabelle::aktionen, seit, jetzt);
    if (!ids) return std::unexpected(ids.error());
    std::shared_ptr<const BewegteAktionen> bewegt;
    if (*ids) {
        BewegteAktionen b{std::move(**ids), {}};
        if (!b.aktionen.empty()) {
            // The jobs they belong to now.
            auto jobs = kontext::mit_art::alle_zeilen(
                db.verbindung,
                "SELECT arbeit FROM aktionen WHERE id IN (SELECT value FROM json_each(?1)) AND "
                "gespraech=?2 AND typeof(arbeit)='integer'",
                [](const store::Zeile& z) { return z.i64(0); }, nlohmann::json(b.aktionen).dump(),
                db.gespraech);
            if (!jobs) return std::unexpected(jobs.error());
            b.auftraege = std::move(*jobs);
            // Several moved actions of one job leave its number in the list several times; sorting
            // puts them side by side.
            std::ranges::sort(b.auftraege);
        }
        bewegt = std::make_shared<const BewegteAktionen>(std::move(b));
    }
    if (behalten)
        bewegungen.ablegen(db.datenordner, db.gespraech, 0,
                           std::make_shared<const Bewegungen>(Bewegungen{seit, jetzt, bewegt}));
    return bewegt;
}

// `arbeiten` has to be sorted and free of repeats, since the reading, the size comparison and the
// merge at the end rely on it. Jobs without a move keep their source, shared by pointer; only the
// others are read. A null pointer comes back when an action's job is not an integer.
Ergebnis<std::shared_ptr<const Protokollquellen>> protokollquellen_lesen(
    MitarbeiterDb& db, const std::vector<std::int64_t>& arbeiten) {
    const auto geteilt = [](std::optional<Protokollquellen> q) {
        return q ? std::make_shared<const Protokollquellen>(std::move(*q)) : nullptr;
    };
    auto zaehler = zaehler_lesen(db.verbindung);
    if (!zaehler) return std::unexpected(zaehler.error());
    // Without counters there is no telling what moved, so all jobs are read and nothing is kept.
    if (!*zaehler) {
        auto roh = protokollquellen_roh(db, arbeiten);
        if (!roh) return std::unexpected(roh.error());
        return geteilt(std::move(*roh));
    }
    const auto jetzt = (**zaehler)[static_cast<std::size_t>(Zeilenstandtabelle::aktionen) - 1];
    const auto alt = quellenvorrat.nehmen(db.datenordner, db.gespraech);
    std::shared_ptr<const BewegteAktionen> bewegt;
    if (alt) {
        auto b = bewegte_aktionen_lesen(db, alt->zaehler, jetzt);
        if (!b) return std::unexpected(b.error());
        bewegt = std::move(*b);
    }
    std::vector<std::int64_t> betroffen;
    // The moves name only the jobs the actions belong to now. The kept list is passed along
    // because it still holds which actions each job had before.
    if (bewegt) betroffen = auftraege_bewegter_aktionen(*bewegt, *alt->quellen);
    // Offers a kept source only if the moves since then are known. Otherwise it gives null for
    // each job, and all of them are read.
    const auto behalten = [&](std::int64_t id) -> const std::shared_ptr<const Protokollquelle>* {
        return bewegt ? nach_id(*alt->quellen, id) : nullptr;
    };
    // Asked for 3, 5 and 8 with 3 and 5 kept and 5 moved, it reads 5 and 8: one has changed, the
    // other is new.
    std::vector<std::int64_t> lesen;
    for (auto id : arbeiten)
        if (const auto* q = behalten(id);
            !q || (*q)->ungezaehlt || std::ranges::binary_search(betroffen, id))
            lesen.push_back(id);
    // The same jobs, none of them moved: the kept list is this one.
    if (lesen.empty() && alt && alt->quellen->size() == arbeiten.size()) {
        // Only the counter moves on, so that the next call asks about a shorter span and not again
        // about moves already found harmless.
        if (alt->zaehler != jetzt)
            quellenvorrat.ablegen(
                db.datenordner, db.gespraech, 0,
                std::make_shared<const Quellenvorrat>(Quellenvorrat{jetzt, alt->quellen}));
        return alt->quellen;
    }
    auto gelesen = protokollquellen_roh(db, lesen);
    if (!gelesen) return std::unexpected(gelesen.error());
    if (!*gelesen) return nullptr;
    Protokollquellen quellen;
    quellen.reserve(arbeiten.size());
    auto g = (*gelesen)->begin();
    // Merges both in one walk, which works because `lesen` was filled in the order of `arbeiten`.
    // In the example 3 comes from the kept list, then 5 and 8 from those just read. A job not
    // among the read ones was kept, so the pointer from `behalten` is not null here.
    for (auto id : arbeiten)
        if (g != (*gelesen)->end() && g->first == id)
            quellen.push_back(std::move(*g++));
        else
            quellen.emplace_back(id, *behalten(id));
    auto liste = std::make_shared<const Protokollquellen>(std::move(quellen));
    quellenvorrat.ablegen(db.datenordner, db.gespraech, 0,
                          std::make_shared<const Quellenvorrat>(Quellenvorrat{jetzt, liste}));
    return liste;
}

// Gives the change marker of each job. A job without one is missing from the map, so the caller
// has to treat an absent entry as unknown and not as unchanged.
Ergebnis<std::unordered_map<std::int64_t, std::int64_t>> auftragsstaende_lesen(
    MitarbeiterDb& db, const std::vector<std::int64_t>& arbeiten) {
    std::unordered_map<std::int64_t, std::int64_t> staende;
    if (arbeiten.empty()) return staende;
    auto m = db.verbindung.vorbereiten(
        "SELECT id,stand FROM zeilenstaende WHERE tabelle=1 AND id IN (SELECT value FROM "
        "json_each(?))");
    if (!m) return std::unexpected(m.error());
    m->binden(nlohmann::json(arbeiten).dump());
    for (;;) {
        auto s = m->schritt();
        if (!s) return std::unexpected(s.error());
        if (!*s) break;
        const store::Zeile z = m->zeile();
        if (z.typ(0) == store::Spaltentyp::Ganzzahl && z.typ(1) == store::Spaltentyp::Ganzzahl)
            staende.emplace(*z.i64(0), *z.i64(1));
    }
    return staende;
}

// Open actions appear however old they are, others only from `seit` on; of both, the 300 highest
// ids. An action whose job is gone stays in, with an empty kind. Those of tidied-away jobs and
// those dismissed from the overview are left out. The inner query gives the time of the action's
// first approval job, if there is one.
Ergebnis<std::vector<Uebersichtsaktion>> uebersichtsaktionen_laden(MitarbeiterDb& db,
                                                                   std::int64_t seit) {
    auto a = db.verbindung.vorbereiten(
        "SELECT a.id,a.werkzeug,a.argumente,a.status,a.ergebnis,a.zeit,a.gespraech,g.titel,"
        "coalesce(b.art,''),(SELECT f.zeit FROM arbeit f WHERE f.art='freigabe' AND "
        "f.gespraech=a.gespraech AND json_valid(f.inhalt) AND "
        "json_extract(f.inhalt,'$.aktion')=a.id "
        "ORDER BY f.id LIMIT 1),a.fingerabdruck FROM aktionen a JOIN gespraeche g ON "
        "g.id=a.gespraech LEFT JOIN "
        "arbeit b ON b.id=a.arbeit WHERE a.werkzeug!='' AND "
        "coalesce(CASE WHEN json_valid(b.inhalt) THEN json_extract(b.inhalt,'$.bereinigt') "
        "END,0)=0 AND (a.status IN "
        "('freigabe','waiting_user','bestaetigt','laeuft','queued') OR a.zeit>=?1) AND NOT "
        "EXISTS(SELECT 1 FROM overview_dismissed d WHERE d.kind='action' AND "
        "d.key=CAST(a.id AS TEXT)) ORDER BY a.id DESC LIMIT 300");
    if (!a) return std::unexpected(a.error());
    a->binden(seit);
    auto zeilen =
        a->alle([](const store::Zeile& z) -> std::expected<Uebersichtsaktion, store::StoreError> {
            std::optional<store::StoreError> fehler;
            // Lets the record be built in one expression: a column that fails leaves a default
            // value and the first error is remembered. The record is given out only if none was.
            const auto nimm = [&](auto wert) {
                using T = typename decltype(wert)::value_type;
                if (!wert) {
                    if (!fehler) fehler = std::move(wert.error());
                    return T{};
                }
                return std::move(*wert);
            };
            // The fields are not in the order of the SELECT: status (3) comes before arguments
            // (2). Braces evaluate from left to right, so the error kept is that of the first
            // failing field in this order.
            Uebersichtsaktion r{nimm(z.i64(0)),      nimm(z.text(1)),     nimm(z.text(3)),
                                nimm(z.text_opt(2)), nimm(z.text_opt(4)), nimm(z.i64(5)),
                                nimm(z.i64(6)),      nimm(z.text(7)),     nimm(z.text(8)),
                                nimm(z.i64_opt(9)),  nimm(z.text_opt(10))};
            if (fehler) return std::unexpected(std::move(*fehler));
            return r;
        });
    if (!zeilen) return std::unexpected(zeilen.error());
    return std::move(*zeilen);
}

// Shows what the conversation's other jobs did from `ab` on, at most the 20 highest ids. The given
// job's own actions are excluded, as are those of jobs tidied away.
Ergebnis<std::vector<Aktivitaetszeile>> aktivitaetszeilen_laden(MitarbeiterDb& db,
                                                                std::int64_t arbeit,
                                                                std::int64_t ab) {
    auto a = db.verbindung.vorbereiten(
        "SELECT a.id,a.arbeit,a.werkzeug,a.argumente,a.ergebnis,a.zeit,a.status FROM aktionen a "
        "JOIN arbeit b ON b.id=a.arbeit WHERE a.gespraech=?1 AND b.gespraech=?1 AND a.arbeit!=?2 "
        "AND a.werkzeug!='' AND a.zeit>=?3 AND coalesce(json_extract(b.inhalt,'$.bereinigt'),0)=0 "
        "ORDER BY a.id DESC LIMIT 20");
    if (!a) return std::unexpected(a.error());
    a->binden(db.gespraech, arbeit, ab);
    auto zeilen =
        a->alle([](const store::Zeile& z) -> std::expected<Aktivitaetszeile, store::StoreError> {
            auto id = z.i64(0);
            auto job = z.i64(1);
            auto zeit = z.i64(5);
            if (!id || !job || !zeit)
                return std::unexpected(!id ? id.error() : !job ? job.error() : zeit.error());
            return Aktivitaetszeile{*id,
                                    *job,
                                    std::string(z.roh(2)),
                                    std::string(z.roh(3)),
                                    std::string(z.roh(4)),
                                    *zeit,
                                    std::string(z.roh(6))};
        });
    if (!zeilen) return std::unexpected(zeilen.error());
    return std::move(*zeilen);
}

// Returns the job's request text only if a finished call of this tool reported `gespeichert` as
// true. The join repeats the same job for each such call, so one row is enough.
Ergebnis<std::optional<std::string>> gemerkter_auftragstext(MitarbeiterDb& db, std::int64_t arbeit,
                                                            std::string_view werkzeug) {
    auto a = db.verbindung.vorbereiten(
        "SELECT json_extract(b.inhalt,'$.text') FROM aktionen a JOIN arbeit b ON b.id=a.arbeit "
        "WHERE a.arbeit=? AND a.gespraech=? AND b.gespraech=a.gespraech AND "
        "a.werkzeug=? AND a.status='erledigt' AND json_valid(a.ergebnis) AND "
        "json_extract(a.ergebnis,'$.gespeichert')=1 ORDER BY a.id DESC LIMIT 1");
    if (!a) return std::unexpected(a.error());
    a->binden(arbeit, db.gespraech, werkzeug);
    auto w = a->erste([](const store::Zeile& z) { return z.text_opt(0); });
    if (!w) return std::unexpected(w.error());
    // No matching call and a job content without `text` both end as an empty value, so the caller
    // cannot tell them apart.
    if (!*w) return std::optional<std::string>{};
    return std::move(**w);
}

// An unknown action is an error here, unlike in `freigabe_wartet_seit`, where it gives an empty
// value.
Ergebnis<std::int64_t> aktion_zeit_lesen(MitarbeiterDb& db, std::int64_t aktion) {
    auto a = db.verbindung.vorbereiten("SELECT zeit FROM aktionen WHERE id=?");
    if (!a) return std::unexpected(a.error());
    a->binden(aktion);
    auto w = a->erste([](const store::Zeile& z) { return z.i64(0); });
    if (!w) return std::unexpected(w.error());
    if (!*w) return kontext::ohne_art(std::string("Query returned no rows"));
    return **w;
}

Ergebnis<Arbeitsdokument> arbeitsdokument_inhalt_lesen(store::Verbindung& v,
                                                       std::int64_t dokument) {
    auto a = v.vorbereiten("SELECT name,sha,original,text FROM arbeitsdokumente WHERE id=?");
    if (!a) return std::unexpected(a.error());
    auto zeile = a->binden(dokument).erste(
        [](const store::Zeile& z) -> std::expected<Arbeitsdokument, store::StoreError> {
            auto name = z.text(0);
            if (!name) return std::unexpected(std::move(name.error()));
            auto sha = z.text(1);
            if (!sha) return std::unexpected(std::move(sha.error()));
            auto original = z.bytes(2);
            if (!original) return std::unexpected(std::move(original.error()));
            auto text = z.text(3);
            if (!text) return std::unexpected(std::move(text.error()));
            // The original is binary and may contain zero bytes, so the string is built with its
            // length and not up to the first zero.
            return Arbeitsdokument{
                std::move(*name), std::move(*sha),
                std::string(reinterpret_cast<const char*>(original->data()), original->size()),
                std::move(*text)};
        });
    if (!zeile) return std::unexpected(zeile.error());
    if (!*zeile) return kontext::ohne_art(std::string("Arbeitsdokument nicht gefunden."));
    return std::move(**zeile);
}

// The comparison itself is the selected value, so an unknown document yields no row at all, unlike
// the EXISTS queries, which always give one.
Ergebnis<bool> arbeitsdokument_fertig(store::Verbindung& v, std::int64_t dokument) {
    return abfrage_wahr(v, "SELECT status='fertig' FROM arbeitsdokumente WHERE id=?", dokument);
}

// An unknown document gives an empty value here, while `arbeitsdokument_inhalt_lesen` makes it an
// error; choose by whether a missing document is expected.
Ergebnis<std::optional<Dokumentfassung>> arbeitsdokument_fassung_lesen(store::Verbindung& v,
                                                                       std::int64_t dokument) {
    auto a = v.vorbereiten("SELECT name,text,original FROM arbeitsdokumente WHERE id=?");
    if (!a) return std::unexpected(a.error());
    auto zeile = a->binden(dokument).erste(
        [](const store::Zeile& z) -> std::expected<Dokumentfassung, store::StoreError> {
            auto n = z.text(0);
            if (!n) return std::unexpected(n.error());
            auto t = z.text(1);
            if (!t) return std::unexpected(t.error());
            auto o = z.bytes(2);
            if (!o) return std::unexpected(o.error());
            return Dokumentfassung{std::move(*n), std::move(*t), std::string(o->begin(), o->end())};
        });
    if (!zeile) return std::unexpected(zeile.error());
    return std::move(*zeile);
}

}  // namespace kelvo::mitarbeiter
