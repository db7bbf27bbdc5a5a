/*
 * Keeps the job queue in `arbeit` and the tool calls in `aktionen`. A job is inserted, picked by
 * `naechste_arbeit_holen`, which leaves its status as it is, and moved on by the setters, whose
 * updates pass over cancelled rows. A tool call becomes an action tied to its job; one that needs
 * consent also gets a fingerprint, which `wie_gezeigt` computes again from the loaded row. The
 * repeat checks look up earlier actions so that a call is answered from its record. Lists of
 * recent actions come straight from the table or through `aktionsvorrat` and `aktionsmarken`,
 * which live as long as the process and are shared by its callers.
 */
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"

#include <algorithm>
#include <utility>

#include "core/json.hpp"
#include "core/sha256.hpp"
#include "mitarbeiter/speicher/anweisung.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/zeilenfolge.hpp"
#include "mitarbeiter/speicher/zeilenvorrat.hpp"

namespace kelvo::mitarbeiter {

using store::Transaktion;
using store::Verbindung;
using store::Zeile;

namespace {

using anweisungen::db_fehler;
using anweisungen::zeilen_aendern;
using kontext::eine_zeile;
using kontext::erste_zeile;
using kontext::lies_i64;
using kontext::lies_text;

}  // namespace

Ergebnis<std::int64_t> arbeit_einreihen(MitarbeiterDb& db, std::string_view art,
                                        const nlohmann::json& inhalt, std::int64_t zeit) {
    // The statement names no status, so the row starts with the column's default. The job belongs
    // to the conversation selected in `db`, whatever the payload says.
    auto r = zeilen_aendern(db.verbindung,
                            "INSERT INTO arbeit(art,inhalt,zeit,gespraech) VALUES (?,?,?,?)", art,
                            json_kompakt(inhalt), zeit, db.gespraech);
    if (!r) return std::unexpected(r.error());
    // Has to be read before anything else is inserted on this connection, or it would give the id
    // of that other row.
    return db.verbindung.letzte_rowid();
}

namespace {

// The jobs that wait and are due, first the one to run next.
constexpr std::string_view kWartendeArbeit =
    "status='wartet' AND json_valid(inhalt) AND coalesce(json_extract(inhalt,'$.bereitMs'),0)<=? "
    "ORDER BY CASE art WHEN 'freigabe' THEN 0 WHEN 'chat' THEN 1 ELSE 2 END,id LIMIT 1";

}  // namespace

// Shares its condition and order with `naechste_arbeit_holen`, so both settle on the same row.
// With job 1 of another kind, job 3 a chat and job 5 an approval, all due, the answer is the kind
// of job 5, then 3, then 1. Jobs of all conversations compete. Unreadable rows are passed over
// here but not marked, so this stays a pure read.
Ergebnis<std::optional<std::string>> naechste_arbeit_art(MitarbeiterDb& db, std::int64_t jetzt) {
    auto a =
        db.verbindung.vorbereiten("SELECT art FROM arbeit WHERE " + std::string(kWartendeArbeit));
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(jetzt);
    auto art = a->erste([](const Zeile& z) { return z.text(0); });
    if (!art) return kontext::aus_speicher(art.error());
    return std::move(*art);
}

Ergebnis<std::optional<GewaehlteArbeit>> naechste_arbeit_holen(MitarbeiterDb& db,
                                                               std::int64_t jetzt) {
    // Runs before the choice because the query below passes over invalid JSON, and such a row
    // would otherwise wait forever without a word. The broken text is wrapped as a plain string in
    // a new object, so the payload is valid JSON afterwards and the row no longer matches this
    // update. Paused jobs and those waiting for budget or an answer are covered as well, in every
    // conversation.
    if (auto r = zeilen_aendern(
            db.verbindung,
            "UPDATE arbeit SET status='fehler',inhalt=json_object('unlesbarerInhalt',inhalt,"
            "'failure',json_object('message',?,'kind','execution','time',?)) WHERE status IN "
            "('wartet','budget','pausiert','rueckfrage') AND NOT json_valid(inhalt)",
            kArbeitUnlesbar, jetzt);
        !r)
        return std::unexpected(r.error());
    // `json_set` writes the row's own conversation over any `gespraech` in the stored payload, so
    // the column wins. The row stays on `wartet`: until the caller sets another status, the next
    // call can return the same job again.
    auto a = db.verbindung.vorbereiten(
        "SELECT id,art,json_set(inhalt,'$.gespraech',gespraech) FROM arbeit WHERE " +
        std::string(kWartendeArbeit));
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(jetzt);
    auto s = a->schritt();
    if (!s) return kontext::aus_speicher(s.error());
    // No due job is a normal result, an empty optional and not an error.
    if (!*s) return std::optional<GewaehlteArbeit>{};
    const auto z = a->zeile();
    auto id = z.i64(0);
    auto art = z.text(1);
    auto inhalt = z.text(2);
    if (!id) return db_fehler(id);
    if (!art) return db_fehler(art);
    if (!inhalt) return db_fehler(inhalt);
    auto wert = json_lesen(*inhalt);
    if (!wert) return std::unexpected(wert.error());
    return std::optional<GewaehlteArbeit>{GewaehlteArbeit{*id, std::move(*art), std::move(*wert)}};
}

// The condition makes a cancellation final: a job cancelled while it runs can't be brought back by
// its own closing status. The number of changed rows is not passed on, so a caller that needs to
// know asks `arbeit_ist_abgebrochen`.
Ergebnis<void> arbeit_status_setzen(MitarbeiterDb& db, std::int64_t arbeit,
                                    std::string_view status) {
    auto r = zeilen_aendern(db.verbindung,
                            "UPDATE arbeit SET status=? WHERE id=? AND status!='abgebrochen'",
                            status, arbeit);
    if (!r) return std::unexpected(r.error());
    return {};
}

// Payload and status change in one statement, so nobody reads the new payload with the old status.
// The id stays, and with it the job's place among its kind. A `bereitMs` in the new payload delays
// the next run: with 5000 the job is passed over at `jetzt` 4000 and can be chosen from 5000 on.
Ergebnis<void> arbeit_erneut_einreihen(MitarbeiterDb& db, std::int64_t arbeit,
                                       const nlohmann::json& inhalt) {
    auto r = zeilen_aendern(db.verbindung,
                            "UPDATE arbeit SET inhalt=?,status='wartet' WHERE id=? AND "
                            "status!='abgebrochen'",
                            json_kompakt(inhalt), arbeit);
    if (!r) return std::unexpected(r.error());
    return {};
}

Ergebnis<std::optional<std::optional<std::string>>> letzte_antwort_quellen_lesen(
    store::Verbindung& v, std::int64_t gespraech) {
    // The newest message of the three roles decides alone. If it is not the assistant's, or its
    // job is gone or unreadable, the CASE gives NULL; there is no search further back, and the
    // LEFT JOIN keeps the row so that this shows as NULL and not as an empty conversation. A
    // single `kontext` object is wrapped, so {"id":7} becomes [{"id":7}], while
    // `notificationSources` is taken as stored.
    auto a = v.vorbereiten(
        "SELECT CASE WHEN n.rolle='assistent' AND json_valid(a.inhalt) THEN CASE WHEN "
        "json_type(a.inhalt,'$.kontext')='object' THEN "
        "json_array(json_extract(a.inhalt,'$.kontext')) ELSE "
        "json_extract(a.inhalt,'$.notificationSources') END END FROM nachrichten n LEFT JOIN "
        "arbeit a ON a.id=n.arbeit AND a.gespraech=n.gespraech WHERE n.gespraech=? AND n.rolle "
        "IN ('assistent','nutzer','topic_question') ORDER BY n.id DESC LIMIT 1");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(gespraech);
    // Two levels of optional: the outer one is empty when no message matched, the inner one when
    // the matched row holds NULL. Flattening them would lose that difference.
    auto zeile = a->erste([](const store::Zeile& z) { return z.text_opt(0); });
    if (!zeile) return std::unexpected(zeile.error());
    return std::move(*zeile);
}

Ergebnis<std::optional<std::string>> chatinhalt_der_nachricht(MitarbeiterDb& db,
                                                              std::int64_t nachricht) {
    // The inner join drops messages without a job, and the job must belong to the same
    // conversation and be a chat. The payload comes back as stored text, not parsed.
    auto abfrage = db.verbindung.vorbereiten(
        "SELECT a.inhalt FROM nachrichten n JOIN arbeit a ON a.id=n.arbeit AND "
        "a.gespraech=n.gespraech WHERE n.id=? AND n.gespraech=? AND a.art='chat'");
    if (!abfrage) return kontext::aus_speicher(abfrage.error());
    abfrage->binden(nachricht, db.gespraech);
    auto inhalt = abfrage->erste([](const store::Zeile& z) { return z.text(0); });
    if (!inhalt) return kontext::aus_speicher(inhalt.error());
    return std::move(*inhalt);
}

// Jobs that are paused, wait for budget, an approval or an answer do not count as open here.
Ergebnis<std::int64_t> offene_arbeiten_zaehlen(MitarbeiterDb& db) {
    auto a = db.verbindung.vorbereiten(
        "SELECT count(*) FROM arbeit WHERE status IN ('wartet','laeuft') AND gespraech=?");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(db.gespraech);
    auto n = a->erste([](const store::Zeile& z) { return z.i64(0); });
    if (!n) return kontext::aus_speicher(n.error());
    return n->value_or(0);
}

bool aktionsarbeit_unbereinigt(store::Verbindung& v, std::optional<std::int64_t> aktion) {
    // A payload without `bereinigt` counts as 0 and so as not tidied. With {"bereinigt":true} the
    // extract gives 1, 1=0 is false, and the function answers false.
    auto a = v.vorbereiten(
        "SELECT coalesce(json_extract(b.inhalt,'$.bereinigt'),0)=0 FROM aktionen a JOIN arbeit b "
        "ON b.id=a.arbeit WHERE a.id=?");
    if (!a) return false;
    // Without an action NULL is bound. `a.id=NULL` is true for no row, so the result is empty and
    // the answer false, with no separate branch.
    if (aktion)
        a->binden(*aktion);
    else
        a->binden(nullptr);
    auto w = a->erste([](const store::Zeile& z) { return z.flag(0); });
    // A failed query and an empty result both end as false, so a caller can't tell them from a job
    // that is already tidied.
    return w && w->value_or(false);
}

// Unlike `arbeit_erneut_einreihen` this leaves the status alone, so a running job can save its
// progress without going back into the queue. It also demands that the job belongs to the selected
// conversation.
Ergebnis<void> arbeit_inhalt_schreiben(MitarbeiterDb& db, std::int64_t arbeit,
                                       const nlohmann::json& inhalt) {
    auto r = db.verbindung.ausfuehren(
        "UPDATE arbeit SET inhalt=? WHERE id=? AND gespraech=? AND status!='abgebrochen'",
        json_kompakt(inhalt), arbeit, db.gespraech);
    if (!r) return kontext::aus_speicher(r.error());
    return {};
}

// Sets the link that `letzte_antwort_quellen_lesen` and `chatinhalt_der_nachricht` join on. A link
// the message already had is replaced.
Ergebnis<void> nachricht_der_arbeit_zuordnen(MitarbeiterDb& db, std::int64_t nachricht,
                                             std::int64_t arbeit) {
    auto r = db.verbindung.ausfuehren("UPDATE nachrichten SET arbeit=? WHERE id=? AND gespraech=?",
                                      arbeit, nachricht, db.gespraech);
    if (!r) return kontext::aus_speicher(r.error());
    return {};
}

Ergebnis<bool> arbeit_ist_abgebrochen(MitarbeiterDb& db, std::int64_t arbeit) {
    return eine_zeile(
        db.verbindung, "SELECT status='abgebrochen' FROM arbeit WHERE id=?",
        [](const Zeile& z) { return z.flag(0); }, arbeit);
}

// Writes up to two rows without opening a transaction itself. A caller that needs both or neither
// wraps the call, as `freigabe_anlegen` does.
Ergebnis<std::int64_t> aktion_einfuegen(MitarbeiterDb& db, std::int64_t arbeit,
                                        std::string_view werkzeug, const nlohmann::json& argumente,
                                        std::string_view status, std::int64_t zeit) {
    auto r = zeilen_aendern(db.verbindung,
                            "INSERT INTO aktionen(arbeit,werkzeug,argumente,status,zeit,gespraech) "
                            "VALUES (?,?,?,?,?,?)",
                            arbeit, werkzeug, json_kompakt(argumente), status, zeit, db.gespraech);
    if (!r) return std::unexpected(r.error());
    // Taken before the link is inserted below, since that insert can change the connection's last
    // row id.
    const auto id = db.verbindung.letzte_rowid();
    // Ties the action to each running step of a running workflow that this job carries out;
    // without such a step the SELECT is empty and nothing is added. `doppelten_aufruf_pruefen`
    // finds actions through these links even when another job made them. Tools whose name starts
    // with `ablauf.` are left out.
    if (!werkzeug.starts_with("ablauf.")) {
        auto link = zeilen_aendern(
            db.verbindung,
            "INSERT OR IGNORE INTO ablauf_aktionen SELECT s.id,? FROM mitarbeiter_schritte s JOIN "
            "mitarbeiter_ablaeufe p ON p.id=s.ablauf WHERE s.arbeit=? AND p.gespraech=? AND "
            "s.status='laeuft' AND p.status='laeuft'",
            id, arbeit, db.gespraech);
        if (!link) return std::unexpected(link.error());
    }
    return id;
}

Ergebnis<void> freigabe_anlegen(MitarbeiterDb& db, std::int64_t arbeit, std::string_view werkzeug,
                                const nlohmann::json& argumente, std::int64_t zeit) {
    // Immediate takes SQLite's write lock at the start, so the steps below don't have to upgrade a
    // read lock halfway. Each early return leaves before the commit, so action, fingerprint,
    // message and job status appear together.
    auto t = Transaktion::beginnen(db.verbindung, Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    auto id = aktion_einfuegen(db, arbeit, werkzeug, argumente, "freigabe", zeit);
    if (!id) return std::unexpected(id.error());
    // Must cover exactly the text that `aktion_einfuegen` stored, hence the same `json_kompakt`.
    // `wie_gezeigt` hashes the stored text again, and a different spelling of the same JSON would
    // make the approval fail.
    const auto fingerabdruck = aktionsfingerabdruck(werkzeug, json_kompakt(argumente));
    if (auto r = zeilen_aendern(db.verbindung, "UPDATE aktionen SET fingerabdruck=? WHERE id=?",
                                fingerabdruck, *id);
        !r)
        return std::unexpected(r.error());
    // Uses the key names of `aktionseintrag`, without the fingerprint, with `ergebnis` null
    // because nothing has run yet.
    const nlohmann::json eintrag{{"argumente", argumente}, {"ergebnis", nullptr},  {"id", *id},
                                 {"status", "freigabe"},   {"werkzeug", werkzeug}, {"zeit", zeit}};
    if (auto n = nachricht_einfuegen(db, "freigabe", json_kompakt(eintrag), zeit); !n)
        return std::unexpected(n.error());
    if (auto s = arbeit_status_setzen(db, arbeit, "freigabe"); !s) return s;
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return {};
}

namespace {

// An action's entry is built from its row alone: kept with the row's change marker.
Zeilenvorrat aktionsvorrat;

// Reads columns by position, so the SELECTs in `aktionen_ganz` and `aktionen_aus_vorrat` must keep
// the same seven columns in the same order. One unreadable column fails the whole list.
std::expected<nlohmann::json, store::StoreError> aktionseintrag(const Zeile& z) {
    auto id = z.i64(0);
    auto werkzeug = z.text(1);
    auto argumente = z.text(2);
    auto status = z.text(3);
    auto ergebnis = z.text_opt(4);
    auto zeit = z.i64(5);
    auto fingerabdruck = z.text_opt(6);
    if (!fingerabdruck) return std::unexpected(fingerabdruck.error());
    if (!id) return std::unexpected(id.error());
    if (!werkzeug) return std::unexpected(werkzeug.error());
    if (!argumente) return std::unexpected(argumente.error());
    if (!status) return std::unexpected(status.error());
    if (!ergebnis) return std::unexpected(ergebnis.error());
    if (!zeit) return std::unexpected(zeit.error());
    return nlohmann::json{{"id", *id},
                          {"werkzeug", *werkzeug},
                          {"argumente", json_oder_null(*argumente)},
                          {"status", *status},
                          {"ergebnis", json_oder_null(*ergebnis)},
                          {"zeit", *zeit},
                          // what a card of this row answers with its yes
                          {"fingerabdruck", *fingerabdruck ? nlohmann::json(**fingerabdruck)
                                                           : nlohmann::json(nullptr)}};
}

}  // namespace

namespace {

// The direct route without any kept entries, also used as the fallback of `aktionen_aus_vorrat`.
// Its filter, order and limit must match those in `aktionsmarken_lesen`, or the two routes would
// list different actions.
Ergebnis<nlohmann::json> aktionen_ganz(MitarbeiterDb& db, std::int64_t limit) {
    auto a = db.verbindung.vorbereiten(
        "SELECT id,werkzeug,argumente,status,ergebnis,zeit,fingerabdruck FROM aktionen WHERE "
        "gespraech=? AND werkzeug!='' ORDER BY id DESC LIMIT ?");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(db.gespraech, limit);
    auto zeilen = a->alle(aktionseintrag);
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    return nlohmann::json(std::move(*zeilen));
}

// The markers of the newest actions, newest first.
Markenfenster aktionsmarken;

Ergebnis<Zeilenvorrat::Marken> aktionsmarken_lesen(MitarbeiterDb& db, std::int64_t limit) {
    const auto zeile = [](const Zeile& z) {
        Markenfenster::Zeile m{*z.i64(0), nullptr, 0};
        // A row without an integer marker keeps a null key, which sets it apart from a row whose
        // marker is known.
        if (z.typ(1) == store::Spaltentyp::Ganzzahl) {
            std::string s;
            schluessel_spalte(s, z, 1);
            m.schluessel = std::make_shared<const std::string>(std::move(s));
        }
        return m;
    };
    // `ganz` reads the whole window, while `nachlesen` takes a JSON array of ids and looks at just
    // those rows. Its third column tells whether a row still belongs to this conversation's list,
    // so the condition there has to repeat the filter of `ganz`.
    const Markenfenster::Leser leser{
        .limit = limit,
        .art = Zeilenstandtabelle::aktionen,
        .bezugsart = std::nullopt,
        .ganz =
            "SELECT a.id,z.stand FROM (SELECT id FROM aktionen WHERE gespraech=?1 AND "
            "werkzeug!='' ORDER BY id DESC LIMIT ?2) a LEFT JOIN zeilenstaende z ON "
            "z.tabelle=2 AND z.id=a.id ORDER BY a.id DESC",
        .nachlesen =
            "SELECT a.id,z.stand,a.gespraech=?2 AND a.werkzeug!='' FROM aktionen a LEFT "
            "JOIN zeilenstaende z ON z.tabelle=2 AND z.id=a.id WHERE a.id IN (SELECT "
            "value FROM json_each(?1))",
        .zeile = zeile,
        .dabei = 2};
    auto zeilen = aktionsmarken.lesen(db, leser);
    if (!zeilen) return std::unexpected(zeilen.error());
    return als_marken(**zeilen, false);
}

// The kept entries of the newest actions whose markers stayed, the rest read back in one query.
Ergebnis<GeteilteAktionen> aktionen_aus_vorrat(MitarbeiterDb& db, std::int64_t limit) {
    // One snapshot for the markers and the rows read back.
    auto t = Transaktion::beginnen(db.verbindung);
    if (!t) return kontext::aus_speicher(t.error());
    auto marken = aktionsmarken_lesen(db, limit);
    if (!marken) return std::unexpected(marken.error());
    auto lage = aktionsvorrat.nachsehen(db.datenordner, db.gespraech, *marken);
    std::vector<nlohmann::json> gelesen;
    // With nothing missing the table of actions is not read for contents at all. Otherwise the ids
    // go in as one JSON array, so a single statement serves however many there are.
    if (!lage.fehlen.empty()) {
        auto a = db.verbindung.vorbereiten(
            "SELECT id,werkzeug,argumente,status,ergebnis,zeit,fingerabdruck FROM aktionen WHERE "
            "id IN (SELECT value FROM json_each(?)) ORDER BY id DESC");
        if (!a) return kontext::aus_speicher(a.error());
        a->binden(lage.fehlen.dump());
        auto r = a->alle(aktionseintrag);
        if (!r) return kontext::aus_speicher(r.error());
        gelesen = std::move(*r);
    }
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    auto liste = aktionsvorrat.zusammenfuegen(db.datenordner, db.gespraech, *marken,
                                              std::move(lage), std::move(gelesen));
    GeteilteAktionen g;
    // When the stock can't put the list together, the full list is read instead. This happens
    // after the commit, so it sees the table as it is now and not the snapshot above.
    if (!liste) {
        auto ganz = aktionen_ganz(db, limit);
        if (!ganz) return std::unexpected(ganz.error());
        g.eintraege = geteilt(std::move(*ganz));
        return g;
    }
    g.eintraege = std::move(*liste);
    return g;
}

}  // namespace

// Builds one JSON value from the list, while `letzte_aktionen_teilen` hands out the shared entries
// themselves. Without `vorrat` neither touches the kept entries.
Ergebnis<nlohmann::json> letzte_aktionen_laden(MitarbeiterDb& db, std::int64_t limit, bool vorrat) {
    if (!vorrat) return aktionen_ganz(db, limit);
    auto g = aktionen_aus_vorrat(db, limit);
    if (!g) return std::unexpected(g.error());
    return als_json(g->eintraege);
}

Ergebnis<GeteilteAktionen> letzte_aktionen_teilen(MitarbeiterDb& db, std::int64_t limit,
                                                  bool vorrat) {
    if (vorrat) return aktionen_aus_vorrat(db, limit);
    auto ganz = aktionen_ganz(db, limit);
    if (!ganz) return std::unexpected(ganz.error());
    return GeteilteAktionen{geteilt(std::move(*ganz))};
}

std::string aktionsfingerabdruck(std::string_view werkzeug, std::string_view argumente) {
    std::string eingabe(werkzeug);
    // The zero byte marks where the name ends. Without it, name "ab" with arguments "c" and name
    // "a" with arguments "bc" would give the same hash.
    eingabe += '\0';
    eingabe += argumente;
    return core::sha256_hex(eingabe);
}

// Three things must agree: the fingerprint the approval names, the one in the row, and one
// computed now from the tool and the stored text. The last catches a row whose tool or arguments
// changed while its fingerprint column did not. A missing fingerprint on either side means no.
bool BestaetigteAktion::wie_gezeigt(const std::string* freigegeben) const {
    return fingerabdruck && freigegeben && *freigegeben == *fingerabdruck &&
           aktionsfingerabdruck(werkzeug, argumente_text) == *fingerabdruck;
}

namespace {

// The status is part of the lookup, so an action in another status or another conversation gives
// the same error as one that does not exist. An action without a job comes back with `arbeit` 0.
Ergebnis<BestaetigteAktion> aktion_mit_status_laden(MitarbeiterDb& db, std::int64_t aktion,
                                                    std::string_view status) {
    auto a = db.verbindung.vorbereiten(
        "SELECT werkzeug,argumente,fingerabdruck,coalesce(arbeit,0) FROM aktionen WHERE id=? AND "
        "status=? AND gespraech=?");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(aktion, std::string(status), db.gespraech);
    auto s = a->schritt();
    if (!s) return kontext::aus_speicher(s.error());
    if (!*s) return kontext::ohne_art(std::string("Query returned no rows"));
    auto werkzeug = a->zeile().text(0);
    auto argumente = a->zeile().text(1);
    auto fingerabdruck = a->zeile().text_opt(2);
    auto arbeit = a->zeile().i64(3);
    if (!werkzeug) return db_fehler(werkzeug);
    if (!arbeit) return db_fehler(arbeit);
    if (!argumente) return db_fehler(argumente);
    if (!fingerabdruck) return db_fehler(fingerabdruck);
    auto wert = json_lesen(*argumente);
    if (!wert) return std::unexpected(wert.error());
    // The parsed arguments and their stored text travel together. The text must stay byte for byte
    // as read, because `wie_gezeigt` hashes it.
    return BestaetigteAktion{std::move(*werkzeug), std::move(*wert), std::move(*argumente),
                             std::move(*fingerabdruck), *arbeit};
}

}  // namespace

Ergebnis<BestaetigteAktion> bestaetigte_aktion_laden(MitarbeiterDb& db, std::int64_t aktion) {
    return aktion_mit_status_laden(db, aktion, "bestaetigt");
}

Ergebnis<BestaetigteAktion> wartende_aktion_laden(MitarbeiterDb& db, std::int64_t aktion) {
    return aktion_mit_status_laden(db, aktion, "freigabe");
}

// The state is stored per conversation, under `live:12` for conversation 12. It counts only while
// the job it names is running in that conversation; otherwise the answer is empty and the stored
// text stays where it is.
Ergebnis<std::optional<nlohmann::json>> live_zustand_lesen(MitarbeiterDb& db) {
    auto text = meta_lesen(db, "live:" + std::to_string(db.gespraech));
    if (!text) return std::unexpected(text.error());
    if (!*text) return std::optional<nlohmann::json>{};
    auto wert = core::json::parse(**text);
    // Text that does not parse is treated like no state, not as an error.
    if (!wert) return std::optional<nlohmann::json>{};
    // Stays 0 when the state is no object or has no integer `arbeit`; the check below then looks
    // for a job with id 0.
    std::int64_t arbeit = 0;
    if (wert->is_object()) {
        auto a = wert->find("arbeit");
        if (a != wert->end() && a->is_number_integer()) arbeit = a->get<std::int64_t>();
    }
    auto laeuft = eine_zeile(
        db.verbindung,
        "SELECT EXISTS(SELECT 1 FROM arbeit WHERE id=? AND gespraech=? AND status='laeuft')",
        [](const Zeile& z) { return z.flag(0); }, arbeit, db.gespraech);
    if (!laeuft) return std::unexpected(laeuft.error());
    if (!*laeuft) return std::optional<nlohmann::json>{};
    return std::optional<nlohmann::json>{std::move(*wert)};
}

Ergebnis<void> abgewiesene_ablaufschritte_bereinigen(MitarbeiterDb& db, std::string_view werkzeug) {
    struct Zeilen {
        std::int64_t id, gespraech;
        std::string ergebnis;
    };
    auto a = db.verbindung.vorbereiten(
        "SELECT id,gespraech,ergebnis FROM aktionen WHERE werkzeug=? AND "
        "status='ausgang_pruefen' AND json_valid(ergebnis)");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(werkzeug);
    // All rows are collected before the first update, so the table is not changed while a query is
    // still walking over it.
    auto zeilen = a->alle([](const Zeile& z) -> std::expected<Zeilen, store::StoreError> {
        auto id = z.i64(0);
        auto g = z.i64(1);
        auto e = z.text(2);
        if (!id) return std::unexpected(id.error());
        if (!g) return std::unexpected(g.error());
        if (!e) return std::unexpected(e.error());
        return Zeilen{*id, *g, std::move(*e)};
    });
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    const std::string neu = json_kompakt(nlohmann::json{
        {"ausgefuehrt", false},
        {"failureKind", "validation"},
        {"fehler",
         "Der Ablauf war in diesem Gespräch nicht vorhanden. Der Aufruf wurde vor jeder "
         "Änderung abgewiesen."}});
    for (const auto& z : *zeilen) {
        auto wert = json_lesen(z.ergebnis);
        if (!wert) return std::unexpected(wert.error());
        // Only a result that is exactly this JSON string proves the refusal. Any other outcome
        // stays on `ausgang_pruefen`, since it may have changed something. The text must therefore
        // match the stored message to the letter.
        if (*wert != nlohmann::json("Ablauf gehört nicht zu diesem Gespräch.")) continue;
        // The status is checked again, so a row settled since the read keeps its newer result. The
        // updates are not bundled here: after an error the earlier ones may stand, and a second
        // run finds just the rows still on `ausgang_pruefen`.
        if (auto r = zeilen_aendern(db.verbindung,
                                    "UPDATE aktionen SET status='failed',ergebnis=? WHERE id=? AND "
                                    "gespraech=? AND status='ausgang_pruefen'",
                                    neu, z.id, z.gespraech);
            !r)
            return std::unexpected(r.error());
    }
    return {};
}

namespace {

// The answer a repeated call gets in place of a second run.
nlohmann::json frueheres_ergebnis_antwort(const std::string& status,
                                          const std::optional<std::string>& ergebnis) {
    // Stored and written in this order, not sorted.
    nlohmann::ordered_json antwort;
    antwort["ergebnis"] = json_oder_null(ergebnis);
    antwort["hinweis"] =
        "Derselbe Aufruf wurde bereits bearbeitet. Nicht erneut ausführen; bei Ablehnung/unklarem "
        "Ausgang auch keine umformulierte Ersatzaktion versuchen.";
    antwort["status"] = status;
    return nlohmann::json(antwort);
}

// A stored action's arguments are the model's call and what preparing it added: the previews
// (`_kelvo…`) and the main account where the call named none.
bool gleicher_aufruf(const nlohmann::json& gespeichert, const nlohmann::json& aufruf) {
    // Stored arguments that are not an object never equal a call, so an unreadable row can't block
    // a new one.
    if (!gespeichert.is_object() || !aufruf.is_object()) return false;
    for (auto it = gespeichert.begin(); it != gespeichert.end(); ++it) {
        if (it.key().starts_with("_kelvo")) continue;
        const auto gleich = aufruf.find(it.key());
        if (gleich == aufruf.end()) {
            // An account in the stored row alone is accepted as added by the preparation. Stored
            // {"id":3,"konto":"a"} equals the call {"id":3}, but not {"id":3,"konto":"b"}, because
            // a named account is compared like any other value.
            if (it.key() == "konto") continue;
            return false;
        }
        if (*gleich != it.value()) return false;
    }
    // The loop above walks the stored keys and would miss an argument that only the call has, so
    // this one looks the other way.
    for (auto it = aufruf.begin(); it != aufruf.end(); ++it)
        if (!gespeichert.contains(it.key())) return false;
    return true;
}

}  // namespace

Ergebnis<std::optional<nlohmann::json>> doppelten_aufruf_pruefen(MitarbeiterDb& db,
                                                                 std::int64_t arbeit,
                                                                 std::string_view werkzeug,
                                                                 const nlohmann::json& argumente) {
    // Compares the compact text of the arguments, so added previews or a filled-in account make a
    // difference here. Besides the job's own actions it covers those linked to a running step the
    // job carries out. The status is not filtered, so an action still awaiting approval counts
    // too, and the oldest match answers.
    auto a = db.verbindung.vorbereiten(
        "SELECT status,ergebnis FROM aktionen WHERE (arbeit=?1 OR id IN (SELECT z.aktion FROM "
        "ablauf_aktionen z JOIN mitarbeiter_schritte s ON s.id=z.schritt JOIN mitarbeiter_ablaeufe "
        "p ON p.id=s.ablauf WHERE s.arbeit=?1 AND p.gespraech=?4 AND s.status='laeuft')) AND "
        "werkzeug=?2 AND argumente=?3 ORDER BY id LIMIT 1");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(arbeit, werkzeug, json_kompakt(argumente), db.gespraech);
    auto s = a->schritt();
    if (!s) return kontext::aus_speicher(s.error());
    if (!*s) return std::optional<nlohmann::json>{};
    auto status = a->zeile().text(0);
    auto ergebnis = a->zeile().text_opt(1);
    if (!status) return db_fehler(status);
    if (!ergebnis) return db_fehler(ergebnis);
    return std::optional<nlohmann::json>{frueheres_ergebnis_antwort(*status, *ergebnis)};
}

Ergebnis<std::optional<nlohmann::json>> gleichen_modellaufruf_pruefen(
    MitarbeiterDb& db, std::int64_t arbeit, std::string_view werkzeug,
    const nlohmann::json& argumente) {
    // The arguments are compared in code because `gleicher_aufruf` forgives what the preparation
    // added, which a text comparison in SQL can't. Actions still on `freigabe` are left out. Rows
    // come oldest first and the first match ends the search.
    auto a = db.verbindung.vorbereiten(
        "SELECT status,ergebnis,argumente FROM aktionen WHERE arbeit=? AND gespraech=? AND "
        "werkzeug=? AND status!='freigabe' ORDER BY id");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(arbeit, db.gespraech, werkzeug);
    for (;;) {
        auto s = a->schritt();
        if (!s) return kontext::aus_speicher(s.error());
        if (!*s) return std::optional<nlohmann::json>{};
        auto status = a->zeile().text(0);
        auto ergebnis = a->zeile().text_opt(1);
        auto gespeichert = a->zeile().text(2);
        if (!status) return db_fehler(status);
        if (!ergebnis) return db_fehler(ergebnis);
        if (!gespeichert) return db_fehler(gespeichert);
        if (gleicher_aufruf(json_oder_null(*gespeichert), argumente))
            return std::optional<nlohmann::json>{frueheres_ergebnis_antwort(*status, *ergebnis)};
    }
}

}  // namespace kelvo::mitarbeiter
