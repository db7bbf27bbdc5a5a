/*
 * Reads and writes workflow plans, their steps and the links from steps to actions, one SQL
 * statement per function, on a connection the caller passes in. Reads turn rows into JSON records
 * or small structs. Writes go through one helper that reports a database error but not whether a
 * row matched. A step's `arbeit` column ties the plan to its jobs: starting a step sets it, and
 * cancelling, refusing approvals and the check for a stopped plan find their rows by it. No
 * function here opens a transaction, so several calls that belong together need one around them.
 */
#include "mitarbeiter/speicher/auftraege/ablaeufe.hpp"

#include "core/json.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;
using store::Verbindung;
using store::Zeile;

// Carries the store's error over into the layer's own error type, whatever value the result would
// have held. Call it only after the result tested false, since `error()` on a successful one is
// undefined behaviour.
template <class T>
std::unexpected<kontext::Mitarbeiterfehler> fehler(const std::expected<T, store::StoreError>& r) {
    return std::unexpected(kontext::Mitarbeiterfehler(r.error()));
}

// The affected-row count is dropped, so an update whose id matches nothing is a success too. A
// caller that must know whether the row exists has to read it first.
template <class... T>
Ergebnis<void> schreiben(Verbindung& v, std::string_view sql, const T&... werte) {
    if (auto r = v.ausfuehren(sql, werte...); !r) return fehler(r);
    return {};
}

}  // namespace

// A plan without a title or of another conversation gives the same empty value as an id that does
// not exist. The error side is left for database failures.
Ergebnis<std::optional<json>> ablaufkopf_lesen(Verbindung& v, std::int64_t ablauf,
                                               std::int64_t gespraech) {
    auto p = v.vorbereiten(
        "SELECT id,titel,ziel,status,version FROM mitarbeiter_ablaeufe WHERE id=? AND gespraech=? "
        "AND titel!=''");
    if (!p) return fehler(p);
    p->binden(ablauf, gespraech);
    auto plan = p->erste([](const Zeile& z) -> std::expected<json, store::StoreError> {
        auto id = z.i64(0);
        auto titel = z.text(1);
        auto ziel = z.text(2);
        auto status = z.text(3);
        auto version = z.i64(4);
        if (!id) return std::unexpected(id.error());
        if (!titel) return std::unexpected(titel.error());
        if (!ziel) return std::unexpected(ziel.error());
        if (!status) return std::unexpected(status.error());
        if (!version) return std::unexpected(version.error());
        return json{{"id", *id},
                    {"titel", *titel},
                    {"ziel", *ziel},
                    {"status", *status},
                    {"version", *version}};
    });
    if (!plan) return fehler(plan);
    return std::move(*plan);
}

// The plan's conversation is not checked here, so the caller has to make sure first that the plan
// belongs to it, for instance with `ablaufkopf_lesen`.
Ergebnis<std::vector<json>> ablaufschritte_lesen(Verbindung& v, std::int64_t ablauf) {
    auto s = v.vorbereiten(
        "SELECT id,nummer,titel,status,ergebnis,belege FROM mitarbeiter_schritte WHERE ablauf=? "
        "ORDER BY nummer");
    if (!s) return fehler(s);
    s->binden(ablauf);
    auto schritte = s->alle([](const Zeile& z) -> std::expected<json, store::StoreError> {
        auto id = z.i64(0);
        if (!id) return std::unexpected(id.error());
        auto nummer = z.i64(1);
        if (!nummer) return std::unexpected(nummer.error());
        auto titel = z.text(2);
        if (!titel) return std::unexpected(titel.error());
        auto status = z.text(3);
        if (!status) return std::unexpected(status.error());
        auto ergebnis = z.text(4);
        if (!ergebnis) return std::unexpected(ergebnis.error());
        auto belege = z.text(5);
        if (!belege) return std::unexpected(belege.error());
        // Text that does not parse costs only this one field: the step still comes, and one bad
        // record cannot fail the whole list.
        auto b = core::json::parse(*belege);
        return json{{"id", *id},         {"nummer", *nummer},     {"titel", *titel},
                    {"status", *status}, {"ergebnis", *ergebnis}, {"belege", b ? *b : json()}};
    });
    if (!schritte) return fehler(schritte);
    return std::move(*schritte);
}

// Goes from the plan's steps over the links to the actions. An action that a plan's job ran
// without a link to a step is therefore not in the list.
Ergebnis<std::vector<json>> ablaufaktionen_lesen(Verbindung& v, std::int64_t ablauf) {
    auto a = v.vorbereiten(
        "SELECT a.id,a.werkzeug,a.status FROM aktionen a JOIN ablauf_aktionen z ON z.aktion=a.id "
        "JOIN mitarbeiter_schritte s ON s.id=z.schritt WHERE s.ablauf=? ORDER BY a.id");
    if (!a) return fehler(a);
    a->binden(ablauf);
    auto aktionen = a->alle([](const Zeile& z) -> std::expected<json, store::StoreError> {
        auto id = z.i64(0);
        if (!id) return std::unexpected(id.error());
        auto werkzeug = z.text(1);
        if (!werkzeug) return std::unexpected(werkzeug.error());
        auto status = z.text(2);
        if (!status) return std::unexpected(status.error());
        return json{{"id", *id}, {"werkzeug", *werkzeug}, {"status", *status}};
    });
    if (!aktionen) return fehler(aktionen);
    return std::move(*aktionen);
}

// Newest means highest id here, not the `zeit` column. With 60 titled plans the ten lowest ids are
// left out.
Ergebnis<std::vector<std::int64_t>> ablaeufe_des_gespraechs(Verbindung& v, std::int64_t gespraech) {
    auto a = v.vorbereiten(
        "SELECT id FROM mitarbeiter_ablaeufe WHERE gespraech=? AND titel!='' ORDER BY id DESC "
        "LIMIT 50");
    if (!a) return fehler(a);
    a->binden(gespraech);
    auto ids = a->alle([](const Zeile& z) { return z.i64(0); });
    if (!ids) return fehler(ids);
    return std::move(*ids);
}

// Status and version are not given, so a new plan starts with the table's defaults for them.
Ergebnis<std::int64_t> ablauf_einfuegen(Verbindung& v, std::int64_t gespraech,
                                        std::string_view titel, std::string_view ziel,
                                        std::int64_t jetzt) {
    if (auto r = schreiben(v,
                           "INSERT INTO mitarbeiter_ablaeufe(gespraech,titel,ziel,zeit) "
                           "VALUES(?,?,?,?)",
                           gespraech, titel, ziel, jetzt);
        !r)
        return std::unexpected(r.error());
    // Has to be read straight after the insert on the same connection: another insert in between
    // would put its own id here.
    return v.letzte_rowid();
}

Ergebnis<void> ablaufschritt_einfuegen(Verbindung& v, std::int64_t ablauf, std::int64_t nummer,
                                       std::string_view titel) {
    return schreiben(v, "INSERT INTO mitarbeiter_schritte(ablauf,nummer,titel) VALUES(?,?,?)",
                     ablauf, nummer, titel);
}

// Finds the plan through the step's `arbeit`, which stays set when a stopped plan's steps are
// opened again, so the job still learns of the stop afterwards. The values are bound in the order
// of the SQL, job before conversation, the reverse of the parameters.
Ergebnis<bool> ablauf_der_arbeit_angehalten(Verbindung& v, std::int64_t gespraech,
                                            std::int64_t arbeit) {
    return abfrage_wahr(
        v,
        "SELECT EXISTS(SELECT 1 FROM mitarbeiter_schritte s JOIN mitarbeiter_ablaeufe a ON "
        "a.id=s.ablauf WHERE s.arbeit=? AND a.gespraech=? AND a.status IN "
        "('pausiert','abgebrochen'))",
        arbeit, gespraech);
}

// The version grows on each call, even when the status is the one already stored: a plan at
// version 3 that is paused twice ends at version 5.
Ergebnis<void> ablaufstatus_setzen(Verbindung& v, std::int64_t ablauf, std::string_view status) {
    return schreiben(v, "UPDATE mitarbeiter_ablaeufe SET status=?,version=version+1 WHERE id=?",
                     status, ablauf);
}

// Steps not yet started may have no job. Their NULL in the subquery matches nothing and does not
// disturb the other matches, which would be different with NOT IN. A job with a status outside the
// list, such as 'erledigt' or 'fehler', keeps it.
Ergebnis<void> ablaufarbeiten_abbrechen(Verbindung& v, std::int64_t ablauf) {
    return schreiben(v,
                     "UPDATE arbeit SET status='abgebrochen' WHERE id IN (SELECT arbeit FROM "
                     "mitarbeiter_schritte WHERE ablauf=?) AND status IN "
                     "('wartet','laeuft','pausiert','budget','stage_wait','rueckfrage',"
                     "'freigabe')",
                     ablauf);
}

// Only the status changes. `arbeit` and `aktions_ab` keep their old values until
// `ablaufschritt_starten` overwrites them, so the other control statements find the same jobs
// whether they run before or after this one.
Ergebnis<void> laufende_ablaufschritte_oeffnen(Verbindung& v, std::int64_t ablauf) {
    return schreiben(v,
                     "UPDATE mitarbeiter_schritte SET status='offen' WHERE ablauf=? AND "
                     "status='laeuft'",
                     ablauf);
}

// Selects by job and not by step link, so a waiting approval of the plan's job is refused even if
// no step lists that action.
Ergebnis<void> ablauffreigaben_ablehnen(Verbindung& v, std::int64_t ablauf) {
    return schreiben(v,
                     "UPDATE aktionen SET status='abgelehnt' WHERE status='freigabe' AND arbeit "
                     "IN (SELECT arbeit FROM mitarbeiter_schritte WHERE ablauf=?)",
                     ablauf);
}

// A step marked as running blocks only while its job is alive. If step 2 still says 'laeuft' with
// job 7 but job 7 ended in 'fehler', the answer for job 9 is false and job 9 may go on. A step
// without a job fails the `!=` on NULL and does not count.
Ergebnis<bool> anderer_ablaufschritt_laeuft(Verbindung& v, std::int64_t gespraech,
                                            std::int64_t arbeit) {
    return abfrage_wahr(
        v,
        "SELECT EXISTS(SELECT 1 FROM mitarbeiter_schritte s JOIN mitarbeiter_ablaeufe "
        "p ON p.id=s.ablauf JOIN arbeit b ON b.id=s.arbeit WHERE p.gespraech=? AND "
        "s.status='laeuft' AND s.arbeit!=? AND b.status IN "
        "('wartet','laeuft','freigabe','rueckfrage','stage_wait','budget'))",
        gespraech, arbeit);
}

Ergebnis<bool> ablaufschritt_hat_offene_aktion(Verbindung& v, std::int64_t schritt) {
    return abfrage_wahr(
        v,
        "SELECT EXISTS(SELECT 1 FROM ablauf_aktionen z JOIN aktionen a ON a.id=z.aktion "
        "WHERE z.schritt=? AND a.status IN "
        "('laeuft','ausgang_pruefen','freigabe','bestaetigt'))",
        schritt);
}

// Replaces an earlier binding, so a step that was opened again belongs to the new job and to the
// new starting action from here on.
Ergebnis<void> ablaufschritt_starten(Verbindung& v, std::int64_t schritt, std::int64_t arbeit,
                                     std::int64_t aktions_ab) {
    return schreiben(v,
                     "UPDATE mitarbeiter_schritte SET status='laeuft',arbeit=?,aktions_ab=? "
                     "WHERE id=?",
                     arbeit, aktions_ab, schritt);
}

Ergebnis<void> ablauf_laufend_setzen(Verbindung& v, std::int64_t ablauf) {
    return schreiben(
        v, "UPDATE mitarbeiter_ablaeufe SET status='laeuft',version=version+1 WHERE id=?", ablauf);
}

// There are two kinds of empty: no outer value means the step does not exist, while an empty
// `arbeit` inside means it exists but has no job.
Ergebnis<std::optional<Schrittbindung>> ablaufschritt_bindung_lesen(Verbindung& v,
                                                                    std::int64_t schritt) {
    auto b = v.vorbereiten("SELECT arbeit,aktions_ab,status FROM mitarbeiter_schritte WHERE id=?");
    if (!b) return fehler(b);
    b->binden(schritt);
    auto bindung = b->erste([](const Zeile& z) -> std::expected<Schrittbindung, store::StoreError> {
        auto a = z.i64_opt(0);
        if (!a) return std::unexpected(a.error());
        auto ab = z.i64(1);
        if (!ab) return std::unexpected(ab.error());
        auto s = z.text(2);
        if (!s) return std::unexpected(s.error());
        return Schrittbindung{*a, *ab, std::move(*s)};
    });
    if (!bindung) return fehler(bindung);
    return std::move(*bindung);
}

// The numbered parameters let ?4 stand before ?3 in the text while the values are bound by number.
// Calls of tools whose names begin with 'ablauf.' never count, so a plan call cannot prove a step.
// The step's `aktions_ab` is not looked at here; that bound is for the caller to apply.
Ergebnis<bool> aktion_belegt_schritt(Verbindung& v, std::int64_t aktion, std::int64_t arbeit,
                                     std::int64_t gespraech, std::int64_t schritt) {
    return abfrage_wahr(
        v,
        "SELECT EXISTS(SELECT 1 FROM aktionen WHERE id=?1 AND (arbeit=?2 OR id IN "
        "(SELECT aktion FROM ablauf_aktionen WHERE schritt=?4)) AND gespraech=?3 AND "
        "status='erledigt' AND werkzeug NOT LIKE 'ablauf.%')",
        aktion, arbeit, gespraech, schritt);
}

Ergebnis<void> ablaufschritt_abschliessen(Verbindung& v, std::int64_t schritt,
                                          std::string_view ergebnis, std::string_view belege) {
    return schreiben(v,
                     "UPDATE mitarbeiter_schritte SET status='erledigt',ergebnis=?,belege=? "
                     "WHERE id=?",
                     ergebnis, belege, schritt);
}

// Call it after `ablaufschritt_abschliessen`, because the status is worked out from the steps as
// stored at that moment. With three steps, two 'erledigt' and one 'offen', the plan gets 'laeuft';
// once the third is done it gets 'erledigt'. A plan without steps also counts as done. The plan's
// own earlier status plays no part.
Ergebnis<void> ablauf_nach_schritt_fortschreiben(Verbindung& v, std::int64_t ablauf) {
    return schreiben(v,
                     "UPDATE mitarbeiter_ablaeufe SET version=version+1,status=CASE WHEN "
                     "EXISTS(SELECT 1 FROM mitarbeiter_schritte WHERE ablauf=? AND "
                     "status!='erledigt') THEN 'laeuft' ELSE 'erledigt' END WHERE id=?",
                     ablauf, ablauf);
}

}  // namespace kelvo::mitarbeiter
