/*
 * Reads and writes the state of jobs (arbeit), their actions (aktionen) and the messages around
 * them (nachrichten), with the rules of which status counts as open written into the SQL. The
 * usual path is to prepare a statement, bind the values, turn rows into structs and hand a store
 * error back as the function's error. Many functions keep to the conversation in `db.gespraech`;
 * those that take a bare connection often get the conversation as an argument. The status lists
 * differ on purpose-relevant points such as 'fehler', so similar functions are not
 * interchangeable. No transaction is opened here, so a caller that needs several of these calls to
 * hold together has to provide one.
 */
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"

#include <utility>

#include "mitarbeiter/speicher/anweisung.hpp"

namespace kelvo::mitarbeiter {

namespace {

// A row of werkzeug, status, ergebnis.
std::expected<Aktionsausgang, store::StoreError> ausgang_lesen(const store::Zeile& z) {
    // Reads by position, so a SELECT that uses this reader must list its columns in exactly this
    // order. Only ergebnis is read as optional.
    auto w = z.text(0);
    if (!w) return std::unexpected(std::move(w.error()));
    auto st = z.text(1);
    if (!st) return std::unexpected(std::move(st.error()));
    auto e = z.text_opt(2);
    if (!e) return std::unexpected(std::move(e.error()));
    return Aktionsausgang{std::move(*w), std::move(*st), std::move(*e)};
}

// Every row through `leser`.
template <class F, class... T>
auto zeilen(MitarbeiterDb& db, std::string_view sql, F leser, const T&... werte)
    -> Ergebnis<std::vector<typename std::invoke_result_t<F, const store::Zeile&>::value_type>> {
    // `leser` must return a type with a value_type, such as std::expected, because the element
    // type of the list is taken from it. The values are bound in the order given: the first goes
    // to ?1, the second to ?2. No matching row gives an empty list, not an error.
    auto a = db.verbindung.vorbereiten(sql);
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(werte...);
    auto r = a->alle(leser);
    if (!r) return kontext::aus_speicher(r.error());
    return std::move(*r);
}

// The first column's text of the first row, if any.
template <class... T>
Ergebnis<std::optional<std::string>> erster_text(store::Verbindung& v, std::string_view sql,
                                                 const T&... werte) {
    // An empty optional means that no row matched, while an error means that the query itself
    // failed. The queries that can match several rows therefore bring their own ORDER BY.
    auto a = v.vorbereiten(sql);
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    a->binden(werte...);
    auto z = a->erste([](const store::Zeile& z) { return z.text(0); });
    if (!z) return std::unexpected(Mitarbeiterfehler(z.error()));
    return std::move(*z);
}

}  // namespace

// Replaces the whole payload, so the caller passes the complete JSON and not just a changed key. A
// job of another conversation matches no row, and that still counts as success.
Ergebnis<void> arbeitsinhalt_schreiben(MitarbeiterDb& db, std::int64_t arbeit,
                                       std::string_view inhalt) {
    auto r = db.verbindung.ausfuehren("UPDATE arbeit SET inhalt=? WHERE id=? AND gespraech=?",
                                      inhalt, arbeit, db.gespraech);
    if (!r) return kontext::aus_speicher(r.error());
    return {};
}

// Looks the job up by id alone, whatever its conversation. A payload of {"text":"Hallo"} gives
// Hallo and {} gives an empty string. A payload that is no JSON makes json_extract fail, which
// comes back as an error.
Ergebnis<std::string> auftragstext_laden(MitarbeiterDb& db, std::int64_t arbeit) {
    auto a = db.verbindung.vorbereiten(
        "SELECT coalesce(json_extract(inhalt,'$.text'),'') FROM arbeit WHERE id=?");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(arbeit);
    auto w = a->erste([](const store::Zeile& z) { return z.text_opt(0); });
    if (!w) return kontext::aus_speicher(w.error());
    // The first value_or covers a job that does not exist, the second a NULL column. Both end as
    // an empty string, so the caller cannot tell a missing job from one without text.
    return w->value_or(std::nullopt).value_or(std::string());
}

// The order by id puts the outcomes in ascending order of their ids, with open and refused actions
// among them. A job without actions gives an empty list.
Ergebnis<std::vector<Aktionsausgang>> aktionsausgaenge_laden(MitarbeiterDb& db,
                                                             std::int64_t arbeit) {
    auto a = db.verbindung.vorbereiten(
        "SELECT werkzeug,status,ergebnis FROM aktionen WHERE arbeit=? AND gespraech=? ORDER BY id");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(arbeit, db.gespraech);
    // This local hides the helper template of the same name for the rest of the function.
    auto zeilen = a->alle(ausgang_lesen);
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    return std::move(*zeilen);
}

// Finds an action either by the same arguments or by its id, and the highest id wins. With aktion
// 5 and a row 8 that has the same arguments, row 8 is returned; without such a row it is row 5,
// even if its arguments differ. Row 5 must still belong to the same job, conversation and tool.
// Arguments are compared as text, so the same JSON with its keys in another order does not match.
Ergebnis<std::optional<Aktionsausgang>> juengste_aktion_laden(MitarbeiterDb& db,
                                                              std::int64_t arbeit,
                                                              std::string_view werkzeug,
                                                              std::string_view argumente,
                                                              std::int64_t aktion) {
    auto a = db.verbindung.vorbereiten(
        "SELECT werkzeug,status,ergebnis FROM aktionen WHERE arbeit=?1 AND gespraech=?2 AND "
        "werkzeug=?3 AND (argumente=?4 OR id=?5) ORDER BY id DESC LIMIT 1");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(arbeit, db.gespraech, werkzeug, argumente, aktion);
    auto z = a->erste(ausgang_lesen);
    if (!z) return kontext::aus_speicher(z.error());
    return std::move(*z);
}

// False also stands for an unknown id and for an action of another conversation, not only for one
// that is still open.
Ergebnis<bool> aktion_erledigt(MitarbeiterDb& db, std::int64_t aktion) {
    return abfrage_wahr(db.verbindung,
                        "SELECT EXISTS(SELECT 1 FROM aktionen WHERE id=? AND gespraech=? "
                        "AND status='erledigt')",
                        aktion, db.gespraech);
}

// A plan belongs to the job in one of two ways: one of its steps names the job, or a settled
// action of `planwerkzeug` in this job has the plan's id in its result. With a result of {"id":7},
// plan 7 is found even if none of its steps is tied to the job. Plans with an empty title are left
// out, and a plan found both ways appears once.
Ergebnis<std::vector<std::int64_t>> arbeitsplaene_der_arbeit(MitarbeiterDb& db, std::int64_t arbeit,
                                                             std::string_view planwerkzeug) {
    auto a = db.verbindung.vorbereiten(
        "SELECT DISTINCT p.id FROM mitarbeiter_ablaeufe p WHERE p.gespraech=?1 AND p.titel!='' AND "
        "(EXISTS(SELECT 1 FROM mitarbeiter_schritte s WHERE s.ablauf=p.id AND s.arbeit=?2) OR "
        "EXISTS(SELECT 1 FROM aktionen a WHERE a.arbeit=?2 AND a.gespraech=?1 AND "
        "a.werkzeug=?3 AND a.status='erledigt' AND json_valid(a.ergebnis) AND "
        "json_extract(a.ergebnis,'$.id')=p.id)) ORDER BY p.id");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(db.gespraech, arbeit, planwerkzeug);
    auto plaene = a->alle([](const store::Zeile& z) { return z.i64(0); });
    if (!plaene) return kontext::aus_speicher(plaene.error());
    return std::move(*plaene);
}

// Counts an action in whatever status, a refused one included, and does not look at the
// conversation.
Ergebnis<bool> arbeit_hat_aktion(MitarbeiterDb& db, std::int64_t arbeit,
                                 std::string_view werkzeug) {
    return abfrage_wahr(db.verbindung,
                        "SELECT EXISTS(SELECT 1 FROM aktionen WHERE arbeit=? AND werkzeug=?)",
                        arbeit, werkzeug);
}

// Only 'abgebrochen' and 'erledigt' close a job here, so a failed chat job is still open. Whether
// the conversation is archived plays no part.
Ergebnis<bool> chatarbeit_offen(MitarbeiterDb& db, std::int64_t arbeit) {
    return abfrage_wahr(db.verbindung,
                        "SELECT EXISTS(SELECT 1 FROM arbeit WHERE id=? AND gespraech=? AND "
                        "art='chat' AND status NOT IN ('abgebrochen','erledigt'))",
                        arbeit, db.gespraech);
}

// `nachrichten` is a JSON array of ids such as [3,7], so a single parameter carries a list of any
// length. Jobs are joined to assistant messages only; a briefing or topic message therefore comes
// with job 0, an empty art and '{}'. A chat job with "dialog":[] and "kontext":null is dropped,
// one with a single dialog entry is kept. A payload that is no JSON is kept too, with 'null' as
// its state, so that the caller learns of it.
Ergebnis<std::vector<Nachrichtenherkunft>> nachrichtenherkunft_laden(MitarbeiterDb& db,
                                                                     std::string_view nachrichten) {
    // A job whose request held the user's words alone is passed over here, before its payload
    // is read. A memory's source message may lie in another conversation of its topic. A user's
    // message comes with the files attached beside it in place of a job's state.
    return zeilen(
        db,
        "SELECT n.id,n.rolle,coalesce(a.id,0),coalesce(a.art,''),CASE WHEN n.rolle='nutzer' THEN "
        "n.anhaenge WHEN a.id IS NULL THEN '{}' WHEN json_valid(a.inhalt) THEN "
        "json_object('dialog',json_extract(a.inhalt,"
        "'$.dialog'),'kontext',json_extract(a.inhalt,'$.kontext'),'fremdquellen',"
        "json_extract(a.inhalt,'$.fremdquellen')) ELSE 'null' END FROM nachrichten n LEFT JOIN "
        "arbeit a ON a.id=n.arbeit AND n.rolle='assistent' WHERE n.id IN "
        "(SELECT value FROM json_each(?1)) AND (n.rolle IN ('briefing','wiedervorlagen','thema') "
        "OR n.rolle='nutzer' AND n.anhaenge IS NOT NULL "
        "OR a.id IS NOT NULL AND (a.art!='chat' OR CASE WHEN json_valid(a.inhalt) THEN "
        "json_array_length(a.inhalt,'$.dialog')>0 OR json_type(a.inhalt,'$.kontext') NOT IN "
        "('null') OR json_array_length(a.inhalt,'$.fremdquellen')>0 OR json_type(a.inhalt,"
        "'$.dialog') NOT IN ('array') ELSE 1 END)) ORDER BY n.id",
        [](const store::Zeile& z) -> std::expected<Nachrichtenherkunft, store::StoreError> {
            Nachrichtenherkunft h;
            auto id = z.i64(0);
            if (!id) return std::unexpected(std::move(id.error()));
            auto rolle = z.text(1);
            if (!rolle) return std::unexpected(std::move(rolle.error()));
            auto arbeit = z.i64(2);
            if (!arbeit) return std::unexpected(std::move(arbeit.error()));
            auto art = z.text(3);
            if (!art) return std::unexpected(std::move(art.error()));
            // Not NULL in a returned row: a user's message gets past the WHERE only with anhaenge
            // set, and the other branches of the CASE build a text.
            auto stand = z.text(4);
            if (!stand) return std::unexpected(std::move(stand.error()));
            return Nachrichtenherkunft{*id, std::move(*rolle), *arbeit, std::move(*art),
                                       std::move(*stand)};
        },
        nachrichten);
}

// A version without a herkunft gets the ids of up to four messages before its source message,
// taken from that message's conversation. With beleg 20 and earlier messages 12, 15, 16, 18 and 19
// these are 15, 16, 18 and 19. A version that has a herkunft gets '[]', and so does one whose
// source message no longer exists. The lookup is not tied to `db.gespraech`.
Ergebnis<std::vector<Versionsherkunft>> versionsherkunft_laden(MitarbeiterDb& db,
                                                               std::string_view versionen) {
    return zeilen(
        db,
        "SELECT v.id,v.beleg,v.herkunft,v.text,v.zitat,CASE WHEN v.herkunft IS NULL THEN "
        "(SELECT json_group_array(m.id) FROM (SELECT m.id FROM nachrichten m WHERE "
        "m.gespraech=(SELECT gespraech FROM nachrichten WHERE id=v.beleg) AND m.id<v.beleg AND "
        "m.rolle IN ('nutzer','assistent','briefing','wiedervorlagen','thema') ORDER BY m.id "
        "DESC LIMIT 4) m) ELSE '[]' END FROM gedaechtnis_versionen v WHERE v.id IN (SELECT "
        "value FROM json_each(?1)) ORDER BY v.id",
        [](const store::Zeile& z) -> std::expected<Versionsherkunft, store::StoreError> {
            auto version = z.i64(0);
            if (!version) return std::unexpected(std::move(version.error()));
            auto beleg = z.i64(1);
            if (!beleg) return std::unexpected(std::move(beleg.error()));
            // Stays optional so that an absent herkunft can be told from a stored one; only when
            // it is absent can column 5 hold ids.
            auto herkunft = z.text_opt(2);
            if (!herkunft) return std::unexpected(std::move(herkunft.error()));
            auto text = z.text(3);
            if (!text) return std::unexpected(std::move(text.error()));
            auto zitat = z.text(4);
            if (!zitat) return std::unexpected(std::move(zitat.error()));
            auto vorher = z.text(5);
            if (!vorher) return std::unexpected(std::move(vorher.error()));
            return Versionsherkunft{*version,
                                    *beleg,
                                    std::move(*herkunft),
                                    std::move(*text),
                                    std::move(*zitat),
                                    std::move(*vorher)};
        },
        versionen);
}

// Cuts the payload down to the same three keys as nachrichtenherkunft_laden, but without its
// filter, so plain chat jobs are returned as well. A payload of {"text":"a","dialog":[1]} becomes
// {"dialog":[1],"kontext":null,"fremdquellen":null}. Unknown ids are missing from the result and
// repeated ones give one row, so the list may be shorter than the one asked for and must be
// matched by id.
Ergebnis<std::vector<Arbeitsherkunft>> arbeitsherkunft_laden(MitarbeiterDb& db,
                                                             std::string_view arbeiten) {
    return zeilen(
        db,
        "SELECT a.id,a.art,CASE WHEN json_valid(a.inhalt) THEN json_object('dialog',"
        "json_extract(a.inhalt,'$.dialog'),'kontext',json_extract(a.inhalt,'$.kontext'),"
        "'fremdquellen',json_extract(a.inhalt,'$.fremdquellen')) ELSE 'null' END FROM arbeit a "
        "WHERE a.id IN (SELECT value FROM json_each(?1)) ORDER BY a.id",
        [](const store::Zeile& z) -> std::expected<Arbeitsherkunft, store::StoreError> {
            Arbeitsherkunft h;
            auto id = z.i64(0);
            if (!id) return std::unexpected(std::move(id.error()));
            auto art = z.text(1);
            if (!art) return std::unexpected(std::move(art.error()));
            auto stand = z.text(2);
            if (!stand) return std::unexpected(std::move(stand.error()));
            return Arbeitsherkunft{*id, std::move(*art), std::move(*stand)};
        },
        arbeiten);
}

// Collects the jobs that used one of the two tools, whatever became of the action, and those tied
// to a step of a plan in this conversation. UNION removes duplicates, so a job found both ways is
// listed once, in ascending order.
Ergebnis<std::vector<std::int64_t>> planarbeiten_laden(MitarbeiterDb& db,
                                                       std::string_view planwerkzeug,
                                                       std::string_view schrittwerkzeug) {
    return zeilen(
        db,
        "SELECT arbeit FROM aktionen WHERE gespraech=?1 AND werkzeug IN (?2,?3) UNION SELECT "
        "s.arbeit FROM mitarbeiter_schritte s JOIN mitarbeiter_ablaeufe p ON p.id=s.ablauf WHERE "
        "p.gespraech=?1 AND s.arbeit IS NOT NULL ORDER BY 1",
        [](const store::Zeile& z) { return z.i64(0); }, db.gespraech, planwerkzeug,
        schrittwerkzeug);
}

// Stricter than chatarbeit_offen: a failed job and a job in an archived conversation both count as
// closed.
Ergebnis<bool> direktauftrag_offen(MitarbeiterDb& db, std::int64_t arbeit) {
    return abfrage_wahr(
        db.verbindung,
        "SELECT EXISTS(SELECT 1 FROM arbeit b JOIN gespraeche g ON g.id=b.gespraech WHERE b.id=? "
        "AND b.gespraech=? AND b.art='chat' AND g.archiviert=0 AND b.status NOT IN "
        "('abgebrochen','erledigt','fehler'))",
        arbeit, db.gespraech);
}

// Differs from direktauftrag_offen in one status: a job in 'fehler' is still open here. An
// archived conversation closes it in both.
Ergebnis<bool> direkte_chatarbeit_offen(MitarbeiterDb& db, std::int64_t arbeit) {
    return abfrage_wahr(db.verbindung,
                        "SELECT EXISTS(SELECT 1 FROM arbeit a JOIN gespraeche g ON "
                        "g.id=a.gespraech WHERE a.id=? AND a.gespraech=? AND a.art='chat' AND "
                        "a.status NOT IN ('abgebrochen','erledigt') AND g.archiviert=0)",
                        arbeit, db.gespraech);
}

// Both flags come from one statement and so describe the same moment. The second one is set by a
// question or a stage wait of a job of whatever kind, but by 'wartet' and 'laeuft' only for chat
// jobs: a briefing running in the background does not set it.
Ergebnis<Gespraechslage> gespraechslage_lesen(MitarbeiterDb& db) {
    auto z = kontext::erste_zeile(
        db.verbindung,
        "SELECT EXISTS(SELECT 1 FROM aktionen WHERE gespraech=?1 AND status='freigabe'), "
        "EXISTS(SELECT 1 FROM arbeit WHERE gespraech=?1 AND (status IN ('rueckfrage','stage_wait') "
        "OR (art='chat' AND status IN ('wartet','laeuft'))))",
        [](const store::Zeile& r) -> std::expected<Gespraechslage, store::StoreError> {
            auto f = r.flag(0);
            if (!f) return std::unexpected(f.error());
            auto o = r.flag(1);
            if (!o) return std::unexpected(o.error());
            return Gespraechslage{*f, *o};
        },
        db.gespraech);
    if (!z) return std::unexpected(z.error());
    // A SELECT without FROM gives one row, so the default with both flags unset is only a fallback
    // for an empty optional.
    return z->value_or(Gespraechslage{});
}

// A failed job is still active here, unless its payload has `bereinigt` set. A missing key counts
// as 0, so {} is active and {"bereinigt":true} is not, since json_extract gives 1 for true.
Ergebnis<bool> arbeit_aktiv(MitarbeiterDb& db, std::int64_t arbeit) {
    return abfrage_wahr(
        db.verbindung,
        "SELECT EXISTS(SELECT 1 FROM arbeit WHERE id=? AND gespraech=? AND status IN "
        "('wartet','laeuft','fehler') AND "
        "coalesce(json_extract(inhalt,'$.bereinigt'),0)=0)",
        arbeit, db.gespraech);
}

// Status and payload change in one UPDATE, so no reader sees a job in 'stage_wait' with its old
// payload. From then on etappenwartende_arbeiten lists the job and etappenantwort_vermerken may
// write to it. The former status is not checked.
Ergebnis<void> arbeit_etappe_abwarten(MitarbeiterDb& db, std::int64_t arbeit,
                                      std::string_view inhalt) {
    auto r = db.verbindung.ausfuehren(
        "UPDATE arbeit SET status='stage_wait',inhalt=? WHERE id=? AND gespraech=?", inhalt, arbeit,
        db.gespraech);
    if (!r) return kontext::aus_speicher(r.error());
    return {};
}

// One assistant message that names the job is enough, whatever the job's status.
Ergebnis<bool> arbeit_beantwortet(MitarbeiterDb& db, std::int64_t arbeit) {
    return abfrage_wahr(db.verbindung,
                        "SELECT EXISTS(SELECT 1 FROM nachrichten WHERE arbeit=? AND "
                        "gespraech=? AND rolle='assistent')",
                        arbeit, db.gespraech);
}

// Leaves out the job asked about, so it does not block itself. An archived conversation counts as
// busy even without a single job, while a failed job does not keep it busy.
Ergebnis<bool> gespraech_anderweitig_beschaeftigt(MitarbeiterDb& db, std::int64_t arbeit) {
    return abfrage_wahr(
        db.verbindung,
        "SELECT EXISTS(SELECT 1 FROM gespraeche WHERE id=?1 AND archiviert=1) OR EXISTS(SELECT 1 "
        "FROM arbeit WHERE gespraech=?1 AND id!=?2 AND status IN ('wartet','laeuft','rueckfrage',"
        "'stage_wait','freigabe','budget','pausiert'))",
        db.gespraech, arbeit);
}

// The same condition as the first flag of gespraechslage_lesen, for callers that need only this
// one.
Ergebnis<bool> aktion_wartet_auf_freigabe(MitarbeiterDb& db) {
    return abfrage_wahr(db.verbindung,
                        "SELECT EXISTS(SELECT 1 FROM aktionen WHERE gespraech=? AND "
                        "status='freigabe')",
                        db.gespraech);
}

// The check and the insert are one statement, so a second call for the same job and conversation
// adds nothing. It still succeeds, and the first text stays even if the new one differs. The
// conversation is the argument, not `db.gespraech`.
Ergebnis<void> themenfrage_einfuegen(MitarbeiterDb& db, std::int64_t gespraech, std::int64_t arbeit,
                                     std::string_view text, std::int64_t jetzt) {
    auto r = db.verbindung.ausfuehren(
        "INSERT INTO nachrichten(rolle,text,zeit,gespraech,arbeit) SELECT 'thema',?1,?2,?3,?4 "
        "WHERE NOT EXISTS(SELECT 1 FROM nachrichten WHERE rolle='thema' AND gespraech=?3 AND "
        "arbeit=?4)",
        text, jetzt, gespraech, arbeit);
    if (!r) return kontext::aus_speicher(r.error());
    return {};
}

// A plain INSERT without a check for an existing row, so a constraint of the table that is
// violated comes back as an error.
Ergebnis<void> rueckfrage_vermerken(MitarbeiterDb& db, std::int64_t nachricht,
                                    std::string_view bereich, std::int64_t jetzt) {
    auto r = db.verbindung.ausfuehren(
        "INSERT INTO rueckfragen_fragen(nachricht,bereich,gespraech,zeit) VALUES(?,?,?,?)",
        nachricht, bereich, db.gespraech, jetzt);
    if (!r) return kontext::aus_speicher(r.error());
    return {};
}

// Meant for reading in portions: the caller passes the last id it got as the next `nach`. With
// ended jobs 41, 45 and 50, nach 40 and grenze 2 give 41 and 45, and nach 45 then gives 50. Ended
// means neither waiting nor running, so a job held for approval is included. The jobs come from
// all conversations.
Ergebnis<std::vector<std::pair<std::int64_t, std::string>>> beendete_arbeiten_nach(
    MitarbeiterDb& db, std::int64_t nach, std::int64_t grenze) {
    auto a = db.verbindung.vorbereiten(
        "SELECT id,inhalt FROM arbeit WHERE id>? AND status NOT IN ('wartet','laeuft') ORDER BY "
        "id LIMIT ?");
    if (!a) return std::unexpected(a.error());
    a->binden(nach, grenze);
    auto zeilen = a->alle(id_und_text);
    if (!zeilen) return std::unexpected(zeilen.error());
    return std::move(*zeilen);
}

// Jobs under way are listed whatever their age. A failed one appears only if it is a chat job, no
// older than `seit` and not dismissed: with seit 1000 a failure at 1000 is listed and one at 999
// is not. The dismissal key is text, hence the CAST of the id. The CASE around json_extract keeps
// one payload that is no JSON from failing the whole list; such a job counts as not cleaned up. At
// most the 60 highest ids are returned.
Ergebnis<std::vector<Uebersichtsauftrag>> uebersichtsauftraege_laden(MitarbeiterDb& db,
                                                                     std::int64_t seit) {
    auto a = db.verbindung.vorbereiten(
        "SELECT a.id,a.gespraech,g.titel,a.art FROM arbeit a JOIN gespraeche g ON "
        "g.id=a.gespraech WHERE g.archiviert=0 AND a.art IN "
        "('chat','ereignis','impuls','briefing') "
        "AND coalesce(CASE WHEN json_valid(a.inhalt) THEN json_extract(a.inhalt,'$.bereinigt') "
        "END,0)=0 AND (a.status IN "
        "('wartet','laeuft','stage_wait','freigabe','rueckfrage','pausiert','budget','pending_"
        "actions') OR (a.status='fehler' AND a.art='chat' AND a.zeit>=?1 AND NOT EXISTS(SELECT 1 "
        "FROM overview_dismissed d WHERE d.kind='job' AND d.key=CAST(a.id AS TEXT)))) ORDER BY "
        "a.id "
        "DESC LIMIT 60");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(seit);
    auto zeilen =
        a->alle([](const store::Zeile& z) -> std::expected<Uebersichtsauftrag, store::StoreError> {
            auto id = z.i64(0);
            if (!id) return std::unexpected(id.error());
            auto g = z.i64(1);
            if (!g) return std::unexpected(g.error());
            auto titel = z.text(2);
            if (!titel) return std::unexpected(titel.error());
            auto art = z.text(3);
            if (!art) return std::unexpected(art.error());
            return Uebersichtsauftrag{*id, *g, std::move(*titel), std::move(*art)};
        });
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    return std::move(*zeilen);
}

// Hands over failures of background jobs one at a time, newest first and at most 2000, without
// collecting them. The callback runs while the statement is still open. If a later row fails to
// read, the error is returned after the callback has already seen the earlier ones, so the caller
// must be able to discard a partial count.
Ergebnis<void> hintergrundfehler_durchgehen(
    MitarbeiterDb& db, std::int64_t seit,
    const std::function<void(std::string_view meldung, std::int64_t zeit)>& je_fehler) {
    auto a = db.verbindung.vorbereiten(
        "SELECT coalesce(CASE WHEN json_valid(inhalt) THEN "
        "json_extract(inhalt,'$.failure.message') "
        "END,''),zeit FROM arbeit WHERE art IN ('ereignis','impuls','briefing') AND "
        "status='fehler' "
        "AND zeit>=?1 AND coalesce(CASE WHEN json_valid(inhalt) THEN "
        "json_extract(inhalt,'$.bereinigt') END,0)=0 ORDER BY zeit DESC LIMIT 2000");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(seit);
    for (;;) {
        auto s = a->schritt();
        if (!s) return kontext::aus_speicher(s.error());
        // No further row is the regular end, also when there was none at all.
        if (!*s) return {};
        const auto z = a->zeile();
        // A message stored as a number or an object is read as its text.
        const std::string meldung(z.roh(0));
        auto zeit = z.i64(1);
        if (!zeit) return kontext::aus_speicher(zeit.error());
        // The callback gets a view into `meldung`, which ends with this turn of the loop; a
        // callback that keeps the text has to copy it. A failure without a message arrives as an
        // empty text.
        je_fehler(meldung, *zeit);
    }
}

// Covers the chat jobs of all conversations that are not archived. Failed ones are included
// whatever their age and whether or not they were dismissed, unlike in uebersichtsauftraege_laden.
// At most the 50 highest ids are returned.
Ergebnis<std::vector<Chatauftrag>> offene_chatauftraege_laden(store::Verbindung& v) {
    auto a = v.vorbereiten(
        "SELECT a.id,a.gespraech,a.status,a.inhalt,a.zeit FROM arbeit a JOIN gespraeche g ON "
        "g.id=a.gespraech WHERE g.archiviert=0 AND a.art='chat' AND a.status IN "
        "('wartet','laeuft','freigabe','rueckfrage','stage_wait','budget','pending_actions',"
        "'pausiert','fehler') AND coalesce(json_extract(a.inhalt,'$.bereinigt'),0)=0 ORDER BY "
        "a.id DESC LIMIT 50");
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    auto zeilen =
        a->alle([](const store::Zeile& z) -> std::expected<Chatauftrag, store::StoreError> {
            auto id = z.i64(0);
            if (!id) return std::unexpected(id.error());
            auto g = z.i64(1);
            if (!g) return std::unexpected(g.error());
            auto s = z.text(2);
            if (!s) return std::unexpected(s.error());
            auto i = z.text(3);
            if (!i) return std::unexpected(i.error());
            auto t = z.i64(4);
            if (!t) return std::unexpected(t.error());
            // The struct takes the time third, ahead of the two texts, although the query has it
            // last.
            return Chatauftrag{*id, *g, *t, std::move(*s), std::move(*i)};
        });
    if (!zeilen) return std::unexpected(Mitarbeiterfehler(zeilen.error()));
    return std::move(*zeilen);
}

// An empty optional stands both for an unknown job and for one of another conversation.
Ergebnis<std::optional<std::string>> arbeitsinhalt_im_gespraech(store::Verbindung& v,
                                                                std::int64_t arbeit,
                                                                std::int64_t gespraech) {
    return erster_text(v, "SELECT inhalt FROM arbeit WHERE id=? AND gespraech=?", arbeit,
                       gespraech);
}

// A message counts as a question if it has a question mark anywhere, and its whole text is
// returned. Later answers of the same job without one are skipped.
Ergebnis<std::optional<std::string>> letzte_frage_der_arbeit(store::Verbindung& v,
                                                             std::int64_t gespraech,
                                                             std::int64_t arbeit) {
    return erster_text(
        v,
        "SELECT text FROM nachrichten WHERE gespraech=? AND arbeit=? AND rolle='assistent' AND "
        "instr(text,'?')>0 ORDER BY id DESC LIMIT 1",
        gespraech, arbeit);
}

// The job's own `kontext` goes first, and the topic's source_context fills in when that key is
// missing or null. The LEFT JOIN keeps jobs whose conversation has no topic. An empty optional
// means that there is no such job, while a returned struct may still have both of its fields
// empty.
Ergebnis<std::optional<Arbeitskontext>> arbeitskontext_lesen(store::Verbindung& v,
                                                             std::int64_t arbeit,
                                                             std::int64_t gespraech) {
    auto a = v.vorbereiten(
        "SELECT coalesce(json_extract(a.inhalt,'$.kontext'),t.source_context),"
        "json_extract(a.inhalt,'$.nachricht') FROM arbeit a LEFT JOIN agent_topics t ON "
        "t.conversation=a.gespraech WHERE a.id=? AND a.gespraech=?");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(arbeit, gespraech);
    auto kopf =
        a->erste([](const store::Zeile& z) -> std::expected<Arbeitskontext, store::StoreError> {
            auto k = z.text_opt(0);
            if (!k) return std::unexpected(k.error());
            auto n = z.i64_opt(1);
            if (!n) return std::unexpected(n.error());
            return Arbeitskontext{std::move(*k), *n};
        });
    if (!kopf) return kontext::aus_speicher(kopf.error());
    return std::move(*kopf);
}

// Takes the nearest earlier message of the three roles, and that may be the user's own, so the
// caller has to look at the role. Other roles are skipped: before 30, with a 'freigabe' message 28
// and an 'assistent' message 27, the result is 27. The payload is empty if the message has no job
// in the same conversation.
Ergebnis<std::optional<VorigeAntwort>> vorige_antwort_lesen(store::Verbindung& v,
                                                            std::int64_t gespraech,
                                                            std::optional<std::int64_t> vor) {
    auto b = v.vorbereiten(
        "SELECT n.rolle,a.inhalt FROM nachrichten n LEFT JOIN arbeit a ON a.id=n.arbeit AND "
        "a.gespraech=n.gespraech WHERE n.gespraech=? AND n.id<? AND n.rolle IN "
        "('assistent','nutzer','topic_question') ORDER BY n.id DESC LIMIT 1");
    if (!b) return kontext::aus_speicher(b.error());
    b->binden(gespraech, vor);
    auto vorher =
        b->erste([](const store::Zeile& z) -> std::expected<VorigeAntwort, store::StoreError> {
            auto r = z.text(0);
            if (!r) return std::unexpected(r.error());
            auto i = z.text_opt(1);
            if (!i) return std::unexpected(i.error());
            return VorigeAntwort{std::move(*r), std::move(*i)};
        });
    if (!vorher) return kontext::aus_speicher(vorher.error());
    return std::move(*vorher);
}

// max over no rows is NULL, which coalesce turns into 0. So 0 means a conversation without
// messages, where letzte_nachricht_id returns an empty optional.
Ergebnis<std::int64_t> hoechste_nachricht_id(MitarbeiterDb& db) {
    auto neueste = zeilen(
        db, "SELECT coalesce(max(id),0) FROM nachrichten WHERE gespraech=?",
        [](const store::Zeile& z) { return z.i64(0); }, db.gespraech);
    if (!neueste) return std::unexpected(neueste.error());
    return neueste->empty() ? 0 : neueste->front();
}

// Highest id first, so the front of the list is the job created with the latest id.
Ergebnis<std::vector<std::pair<std::int64_t, std::string>>> etappenwartende_arbeiten(
    MitarbeiterDb& db) {
    return zeilen(
        db,
        "SELECT id,inhalt FROM arbeit WHERE gespraech=? AND status='stage_wait' ORDER BY id DESC",
        id_und_text, db.gespraech);
}

// The status is part of the condition: if the job has left 'stage_wait' in the meantime, its
// payload is not overwritten. The function reports success then too, so success does not prove
// that the answer was stored.
Ergebnis<void> etappenantwort_vermerken(MitarbeiterDb& db, std::int64_t arbeit,
                                        std::string_view inhalt) {
    if (auto r =
            db.verbindung.ausfuehren("UPDATE arbeit SET inhalt=? WHERE id=? AND gespraech=? AND "
                                     "status='stage_wait'",
                                     inhalt, arbeit, db.gespraech);
        !r)
        return kontext::aus_speicher(r.error());
    return {};
}

// Lowest id first, the reverse of etappenwartende_arbeiten.
Ergebnis<std::vector<std::int64_t>> freigabewartende_aktionen(MitarbeiterDb& db) {
    return zeilen(
        db, "SELECT id FROM aktionen WHERE status='freigabe' AND gespraech=? ORDER BY id",
        [](const store::Zeile& z) { return z.i64(0); }, db.gespraech);
}

// A preview is a message of role 'freigabe' whose JSON text carries the action's id: {"id":12}
// proves it for action 12. It says nothing about the action's present status.
Ergebnis<bool> freigabevorschau_gezeigt(MitarbeiterDb& db, std::int64_t aktion) {
    return abfrage_wahr(
        db.verbindung,
        "SELECT EXISTS(SELECT 1 FROM nachrichten WHERE rolle='freigabe' AND json_valid(text) AND "
        "json_extract(text,'$.id')=? AND gespraech=?)",
        aktion, db.gespraech);
}

namespace {

std::expected<std::pair<std::string, std::string>, store::StoreError> zwei_texte(
    const store::Zeile& z) {
    // Both columns are read before either is checked; if both fail, the error of the first is
    // returned. The two queries below rely on this reader and must select exactly two text
    // columns, in the order of the pair.
    auto a = z.text(0);
    auto b = z.text(1);
    if (!a) return std::unexpected(a.error());
    if (!b) return std::unexpected(b.error());
    return std::pair{std::move(*a), std::move(*b)};
}

}  // namespace

// An empty list means that the action is unknown or belongs to another conversation.
Ergebnis<std::vector<std::pair<std::string, std::string>>> aktion_werkzeug_und_argumente(
    MitarbeiterDb& db, std::int64_t aktion) {
    return zeilen(db, "SELECT werkzeug,argumente FROM aktionen WHERE id=? AND gespraech=?",
                  zwei_texte, aktion, db.gespraech);
}

// Despite the list, at most one message comes back, of whatever role.
Ergebnis<std::vector<std::pair<std::string, std::string>>> neueste_nachrichten_laden(
    MitarbeiterDb& db) {
    return zeilen(db,
                  "SELECT rolle,text FROM nachrichten WHERE gespraech=? ORDER BY id DESC LIMIT 1",
                  zwei_texte, db.gespraech);
}

// Ids are shared between conversations, so the message before is searched for and not computed:
// before 30 it may be 24. The list has at most one entry and is empty for the first message.
Ergebnis<std::vector<std::int64_t>> nachricht_davor(MitarbeiterDb& db, std::int64_t nachricht) {
    return zeilen(
        db, "SELECT id FROM nachrichten WHERE gespraech=? AND id<? ORDER BY id DESC LIMIT 1",
        [](const store::Zeile& z) { return z.i64(0); }, db.gespraech, nachricht);
}

Ergebnis<std::optional<std::string>> letzte_nutzernachricht(store::Verbindung& v,
                                                            std::int64_t gespraech) {
    return erster_text(
        v,
        "SELECT text FROM nachrichten WHERE gespraech=? AND rolle='nutzer' ORDER BY id DESC "
        "LIMIT 1",
        gespraech);
}

// max gives a row even if there are no messages, but with NULL in it. Hence the optional column,
// and the value_or that folds both levels into one empty optional.
Ergebnis<std::optional<std::int64_t>> letzte_nachricht_id(store::Verbindung& v,
                                                          std::int64_t gespraech) {
    auto a = v.vorbereiten("SELECT max(id) FROM nachrichten WHERE gespraech=?");
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    a->binden(gespraech);
    auto z = a->erste([](const store::Zeile& z) { return z.i64_opt(0); });
    if (!z) return std::unexpected(Mitarbeiterfehler(z.error()));
    return z->value_or(std::nullopt);
}

// A failed job counts as ended here, unlike in chatarbeit_offen, and an archived conversation
// makes no difference.
Ergebnis<bool> chatarbeit_unbeendet(store::Verbindung& v, std::int64_t arbeit,
                                    std::int64_t gespraech) {
    return abfrage_wahr(
        v,
        "SELECT EXISTS(SELECT 1 FROM arbeit WHERE id=? AND gespraech=? AND art='chat' AND "
        "status NOT IN ('abgebrochen','erledigt','fehler'))",
        arbeit, gespraech);
}

// The same three closing statuses as chatarbeit_unbeendet, but for jobs of every kind.
Ergebnis<bool> arbeit_unbeendet(store::Verbindung& v, std::int64_t arbeit, std::int64_t gespraech) {
    return abfrage_wahr(
        v,
        "SELECT EXISTS(SELECT 1 FROM arbeit WHERE id=? AND gespraech=? AND status NOT IN "
        "('erledigt','fehler','abgebrochen'))",
        arbeit, gespraech);
}

// Gives 0 for a job without actions. The value fits as `nach` in arbeit_hat_offene_aktion_nach,
// which then looks only at actions added later.
Ergebnis<std::int64_t> hoechste_aktion_der_arbeit(store::Verbindung& v, std::int64_t arbeit) {
    auto a = v.vorbereiten("SELECT coalesce(max(id),0) FROM aktionen WHERE arbeit=?");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(arbeit);
    auto ab = a->erste([](const store::Zeile& z) { return z.i64(0); });
    if (!ab) return kontext::aus_speicher(ab.error());
    return ab->value_or(0);
}

// Everything but 'erledigt' counts as open, a refused action included. Tools whose name begins
// with ablauf. are left out. The bound is exclusive: with nach 12, action 12 is not looked at and
// 13 is.
Ergebnis<bool> arbeit_hat_offene_aktion_nach(store::Verbindung& v, std::int64_t arbeit,
                                             std::int64_t nach) {
    return abfrage_wahr(
        v,
        "SELECT EXISTS(SELECT 1 FROM aktionen WHERE arbeit=? AND id>? AND werkzeug NOT "
        "LIKE 'ablauf.%' AND status!='erledigt')",
        arbeit, nach);
}

// Checks kind and conversation only, so a finished or cancelled job gives true as well.
Ergebnis<bool> chatarbeit_im_gespraech(store::Verbindung& v, std::int64_t arbeit,
                                       std::int64_t gespraech) {
    return abfrage_wahr(
        v, "SELECT EXISTS(SELECT 1 FROM arbeit WHERE id=? AND gespraech=? AND art='chat')", arbeit,
        gespraech);
}

// Only 'erledigt' is spared, so a failed job becomes cancelled. The kind is not part of the
// condition; chatarbeit_im_gespraech answers that question. No matching row is no error.
Ergebnis<void> chatarbeit_abbrechen(store::Verbindung& v, std::int64_t arbeit,
                                    std::int64_t gespraech) {
    return anweisung(
        v.ausfuehren("UPDATE arbeit SET status='abgebrochen' WHERE id=? AND gespraech=? "
                     "AND status!='erledigt'",
                     arbeit, gespraech));
}

// Also leaves jobs alone that are already cancelled, so their rows are not written a second time.
Ergebnis<void> offene_arbeit_abbrechen(store::Verbindung& v, std::int64_t arbeit,
                                       std::int64_t gespraech) {
    return anweisung(
        v.ausfuehren("UPDATE arbeit SET status='abgebrochen' WHERE id=? AND "
                     "gespraech=? AND status NOT IN ('erledigt','abgebrochen')",
                     arbeit, gespraech));
}

// Refuses only actions that wait for approval or are confirmed; those in other statuses, such as
// 'queued', keep theirs. The job's own status is not touched, so cancelling it takes a separate
// call.
Ergebnis<void> arbeit_aktionen_ablehnen(store::Verbindung& v, std::int64_t arbeit,
                                        std::int64_t gespraech) {
    return anweisung(
        v.ausfuehren("UPDATE aktionen SET status='abgelehnt' WHERE arbeit=? AND "
                     "gespraech=? AND status IN ('freigabe','bestaetigt')",
                     arbeit, gespraech));
}

// Cancels the chat jobs of the conversation, failed ones included, and leaves its background jobs
// as they are.
Ergebnis<void> gespraech_chatarbeiten_abbrechen(store::Verbindung& v, std::int64_t gespraech) {
    return anweisung(
        v.ausfuehren("UPDATE arbeit SET status='abgebrochen' WHERE gespraech=? AND "
                     "art='chat' AND status NOT IN ('erledigt','abgebrochen')",
                     gespraech));
}

// The same two statuses as in arbeit_aktionen_ablehnen, but across the whole conversation, so
// actions of background jobs are refused too.
Ergebnis<void> gespraech_aktionen_ablehnen(store::Verbindung& v, std::int64_t gespraech) {
    return anweisung(
        v.ausfuehren("UPDATE aktionen SET status='abgelehnt' WHERE gespraech=? AND "
                     "status IN ('freigabe','bestaetigt')",
                     gespraech));
}

// The number of inserted rows is the answer: 1 means new and gives true, 0 means the entry was
// already there and gives false. Check and note are one statement, so of two callers with the same
// entry only one gets true.
Ergebnis<bool> als_gesehen_merken(MitarbeiterDb& db, std::string_view art, std::string_view konto,
                                  std::string_view kennung) {
    auto r = db.verbindung.ausfuehren("INSERT OR IGNORE INTO gesehen VALUES (?,?,?)", art, konto,
                                      kennung);
    if (!r) return kontext::aus_speicher(r.error());
    return *r == 1;
}

// Shares the table with als_gesehen_merken under a fixed first column, which keeps these entries
// apart from those of another art.
Ergebnis<bool> mailidentitaet_merken(MitarbeiterDb& db, std::string_view konto,
                                     std::string_view identitaet) {
    auto r = db.verbindung.ausfuehren(
        "INSERT OR IGNORE INTO gesehen VALUES ('mail-identitaet',?,?)", konto, identitaet);
    if (!r) return kontext::aus_speicher(r.error());
    return *r == 1;
}

// Sets a mark once; a key that already exists keeps the value it has, and the call still succeeds.
Ergebnis<void> eintragsbasis_merken(MitarbeiterDb& db, std::string_view schluessel) {
    auto r = db.verbindung.ausfuehren("INSERT OR IGNORE INTO meta VALUES (?,'1')", schluessel);
    if (!r) return kontext::aus_speicher(r.error());
    return {};
}

// Prepares both statements once, so that later calls only bind and step. The LEFT JOIN keeps jobs
// for which zeilenstaende has no row.
Ergebnis<Briefingauftraege> Briefingauftraege::oeffnen(store::Verbindung& v) {
    // The job's conversation from the index of the list: a job's `gespraech` lies behind its
    // payload in the row, which a read of it would walk page by page.
    auto a = v.vorbereiten(
        "SELECT n.id,n.arbeit,z.stand FROM nachrichten n LEFT JOIN zeilenstaende z ON "
        "z.tabelle=1 AND z.id=n.arbeit WHERE n.id IN (SELECT value FROM json_each(?1)) AND "
        "n.gespraech=?2 AND n.arbeit IN (SELECT id FROM arbeit WHERE gespraech=?2)");
    if (!a) return std::unexpected(a.error());
    // The LIKE is a plain text search in the payload, so a hit shows that the name occurs
    // somewhere in it, not in which role.
    auto i =
        v.vorbereiten("SELECT inhalt FROM arbeit WHERE id=? AND inhalt LIKE '%buero.briefing%'");
    if (!i) return std::unexpected(i.error());
    return Briefingauftraege(std::move(*a), std::move(*i));
}

// Maps each message to its job. Messages of another conversation or without a job there are absent
// from the map, so the caller has to look up with find rather than expect an entry for each id.
Ergebnis<std::unordered_map<std::int64_t, Briefingauftraege::Auftrag>> Briefingauftraege::auftraege(
    const std::vector<std::int64_t>& nachrichten, std::int64_t gespraech) {
    std::unordered_map<std::int64_t, Auftrag> je_nachricht;
    // Saves the query when there is nothing to ask for.
    if (nachrichten.empty()) return je_nachricht;
    // The ids travel as one JSON text such as [3,7], which json_each takes apart, so the prepared
    // statement fits a list of any length.
    auftrag_.binden(nlohmann::json(nachrichten).dump(), gespraech);
    for (;;) {
        auto s = auftrag_.schritt();
        if (!s) return kontext::aus_speicher(s.error());
        if (!*s) break;
        const auto z = auftrag_.zeile();
        auto n = z.i64(0);
        if (!n) return kontext::aus_speicher(n.error());
        auto id = z.i64(1);
        if (!id) return kontext::aus_speicher(id.error());
        Auftrag a{.id = *id, .stand = std::nullopt};
        // Without a marker the column is NULL and `stand` stays empty. The type check comes first,
        // which is why the result can be dereferenced directly.
        if (z.typ(2) == store::Spaltentyp::Ganzzahl) a.stand = *z.i64(2);
        je_nachricht.emplace(*n, a);
    }
    return je_nachricht;
}

// An empty optional means either that the job does not exist or that its payload does not contain
// the searched name. Payloads are read here one job at a time, so auftraege can list many jobs
// without loading them.
Ergebnis<std::optional<std::string>> Briefingauftraege::inhalt(std::int64_t arbeit) {
    inhalt_.binden(arbeit);
    auto inhalt = inhalt_.erste([](const store::Zeile& z) { return z.text(0); });
    if (!inhalt) return std::unexpected(inhalt.error());
    return std::move(*inhalt);
}

}  // namespace kelvo::mitarbeiter
