/*
 * Keeps plans of ordered steps in the database and moves them through their states for the chat
 * jobs of a conversation. A job creates a plan and then starts and completes its steps one after
 * another, while ablauf_steuern pauses, stops or resumes it. ablauf_laden is the read the other
 * operations build on. The plan's version is their shared guard: a change must name the version it
 * read and raises it by one. Changes run in an immediate transaction and are committed only after
 * their checks.
 */
#include "mitarbeiter/arbeit/ablauf.hpp"

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;
using store::Transaktion;
using store::Verbindung;
using store::Zeile;

template <class T>
std::unexpected<std::string> fehler(const std::expected<T, store::StoreError>& r) {
    return std::unexpected(r.error().text());
}

// Binds werte in the order given, so they must follow the placeholders. No row count comes back,
// so a caller cannot learn here whether an UPDATE matched a row.
template <class... T>
Ergebnis<void> schreiben(Verbindung& v, std::string_view sql, const T&... werte) {
    if (auto r = v.ausfuehren(sql, werte...); !r) return fehler(r);
    return {};
}

// Returns a copy, and null for a missing key or a non-object, so callers only test the type. A
// missing key and an explicit null look alike afterwards.
json wert_oder_null(const json& objekt, std::string_view schluessel) {
    if (!objekt.is_object()) return nullptr;
    const auto it = objekt.find(schluessel);
    return it == objekt.end() ? json() : *it;
}

// Two JSON numbers are the same when both are the same integer or the
// same fraction; a text never equals a number.
bool gleicher_wert(const json& a, const json& b) {
    // nlohmann's == converts between number types and would take 2 and 2.0 as equal. Here that
    // pair falls past both same-kind tests and is refused, as is 2 against the text "2" or null.
    if (a.is_number_integer() && b.is_number_integer()) return a == b;
    if (a.is_number_float() && b.is_number_float()) return a == b;
    if (a.is_number() || b.is_number()) return false;
    return a == b;
}

// A missing or non-text value becomes an empty string, which ablauf_anlegen then refuses.
std::string getrimmter_text(const json& objekt, std::string_view schluessel) {
    const auto w = wert_oder_null(objekt, schluessel);
    return w.is_string() ? std::string(core::utf8::trimmen(w.get_ref<const std::string&>()))
                         : std::string();
}

// The first step that is not `erledigt`.
const json* offener_schritt(const json& plan) {
    // First depends on the order by nummer from ablauf_laden. A running step is open too: with
    // erledigt, laeuft, offen the second is returned. The pointer refers into plan and ends with
    // it.
    const auto it = plan.find("schritte");
    if (it == plan.end() || !it->is_array()) return nullptr;
    for (const auto& s : *it)
        if (!(s.contains("status") && s["status"] == "erledigt")) return &s;
    return nullptr;
}

}  // namespace

// Builds the record from three queries: the plan row, its steps and the actions linked to them.
// The id must belong to the conversation, so a plan of another one gives the same kAblaufFremd as
// an unknown id. It opens no transaction; callers that write after reading open theirs first.
Ergebnis<json> ablauf_laden(Verbindung& v, std::int64_t gespraech, std::int64_t ablauf) {
    if (auto k = kontext::gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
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
    if (!*plan) return std::unexpected(std::string(kAblaufFremd));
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
        // Evidence that does not parse becomes null for this step, so one damaged row does not
        // make the whole plan unreadable.
        auto b = core::json::parse(*belege);
        return json{{"id", *id},         {"nummer", *nummer},     {"titel", *titel},
                    {"status", *status}, {"ergebnis", *ergebnis}, {"belege", b ? *b : json()}};
    });
    if (!schritte) return fehler(schritte);
    // Reached through the step and not the job, so linked actions of earlier jobs appear too.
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
    json& r = **plan;
    r["schritte"] = json(std::move(*schritte));
    r["aktionen"] = json(std::move(*aktionen));
    return std::move(r);
}

// Reads the ids first, newest first and at most 50, then loads each plan in full. One plan that
// fails to load fails the whole list; no plans give an empty array.
Ergebnis<json> ablaeufe_des_gespraechs_laden(Verbindung& v, std::int64_t gespraech) {
    if (auto k = kontext::gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto a = v.vorbereiten(
        "SELECT id FROM mitarbeiter_ablaeufe WHERE gespraech=? AND titel!='' ORDER BY id DESC "
        "LIMIT 50");
    if (!a) return fehler(a);
    a->binden(gespraech);
    auto ids = a->alle([](const Zeile& z) { return z.i64(0); });
    if (!ids) return fehler(ids);
    json liste = json::array();
    for (auto id : *ids) {
        auto plan = ablauf_laden(v, gespraech, id);
        if (!plan) return std::unexpected(plan.error());
        liste.push_back(std::move(*plan));
    }
    return liste;
}

// Writes the plan and its steps together and returns them as read back. arbeit is only checked to
// be an unfinished chat job of this conversation; a step gets its job when it is started.
Ergebnis<json> ablauf_anlegen(Verbindung& v, std::int64_t gespraech, const json& argumente,
                              std::int64_t arbeit, std::int64_t jetzt) {
    const auto titel = getrimmter_text(argumente, "titel");
    const auto ziel = getrimmter_text(argumente, "ziel");
    const auto schritte = wert_oder_null(argumente, "schritte");
    if (!schritte.is_array()) return std::unexpected(std::string("Schritte fehlen."));
    // Takes SQLite's write lock at once, so no other connection can end the job between the check
    // below and the commit.
    auto t = Transaktion::beginnen(v, Transaktion::Art::Immediate);
    if (!t) return fehler(t);
    auto chat = abfrage_wahr(
        v,
        "SELECT EXISTS(SELECT 1 FROM arbeit WHERE id=? AND gespraech=? AND art='chat' AND "
        "status NOT IN ('abgebrochen','erledigt','fehler'))",
        arbeit, gespraech);
    if (!chat) return std::unexpected(chat.error());
    // Limits count characters, not bytes. Title and goal are measured after trimming, so a title
    // of spaces is empty here.
    bool gut = *chat && !titel.empty() && core::utf8::zeichen_zahl(titel) <= 200 && !ziel.empty() &&
               core::utf8::zeichen_zahl(ziel) <= 2000 && !schritte.empty() && schritte.size() <= 16;
    // Once false, gut stays false. is_string has to come before get_ref, which throws on another
    // type. A blank step is refused, but a valid one is stored with its outer spaces.
    for (const auto& s : schritte)
        gut = gut && s.is_string() && !core::utf8::ist_leer(s.get_ref<const std::string&>()) &&
              core::utf8::zeichen_zahl(s.get_ref<const std::string&>()) <= 500;
    if (!gut) return std::unexpected(std::string(kAblaufUngueltig));
    if (auto r = schreiben(v,
                           "INSERT INTO mitarbeiter_ablaeufe(gespraech,titel,ziel,zeit) "
                           "VALUES(?,?,?,?)",
                           gespraech, titel, ziel, jetzt);
        !r)
        return std::unexpected(r.error());
    // Must be read before the steps are inserted, because those inserts replace the connection's
    // last row id.
    const auto id = v.letzte_rowid();
    std::int64_t nummer = 0;
    for (const auto& s : schritte)
        if (auto r =
                schreiben(v, "INSERT INTO mitarbeiter_schritte(ablauf,nummer,titel) VALUES(?,?,?)",
                          id, ++nummer, s.get_ref<const std::string&>());
            !r)
            return std::unexpected(r.error());
    if (auto c = t->commit(); !c) return fehler(c);
    return ablauf_laden(v, gespraech, id);
}

// True when the job stands on a step of a paused or stopped plan. This still works after
// ablauf_steuern has cancelled the job, because the step keeps its arbeit; after a resume the same
// job gives false.
Ergebnis<bool> ablauf_der_arbeit_angehalten(Verbindung& v, std::int64_t gespraech,
                                            std::int64_t arbeit) {
    return abfrage_wahr(
        v,
        "SELECT EXISTS(SELECT 1 FROM mitarbeiter_schritte s JOIN mitarbeiter_ablaeufe a ON "
        "a.id=s.ablauf WHERE s.arbeit=? AND a.gespraech=? AND a.status IN "
        "('pausiert','abgebrochen'))",
        arbeit, gespraech);
}

// Moves the plan to a new status and runs the same clean-up for all three actions: unfinished jobs
// on its steps are cancelled, running steps become offen and waiting approvals are refused.
// Finished steps keep their results. Resuming creates no job here; a job has to start the next
// step again.
Ergebnis<void> ablauf_steuern(Verbindung& v, std::int64_t gespraech, std::int64_t ablauf,
                              std::int64_t version, std::string_view aktion) {
    auto t = Transaktion::beginnen(v, Transaktion::Art::Immediate);
    if (!t) return fehler(t);
    auto plan = ablauf_laden(v, gespraech, ablauf);
    if (!plan) return std::unexpected(plan.error());
    // Sending the same request twice fails the second time: the first turned version 2 into 3.
    if (!gleicher_wert((*plan)["version"], json(version)))
        return std::unexpected(std::string(kAblaufInzwischenGeaendert));
    // Pausing and stopping are accepted from any status, even erledigt. Resuming a finished plan
    // is refused, as it would become offen with no step left to do.
    std::string_view neu;
    if (aktion == "pausieren")
        neu = "pausiert";
    else if (aktion == "stoppen")
        neu = "abgebrochen";
    else if (aktion == "fortsetzen" && (*plan)["status"] != "erledigt")
        neu = "offen";
    else
        return std::unexpected(std::string("Ablauf kann so nicht geändert werden."));
    if (auto r =
            schreiben(v, "UPDATE mitarbeiter_ablaeufe SET status=?,version=version+1 WHERE id=?",
                      neu, ablauf);
        !r)
        return r;
    // The status list spares jobs that already ended, so one in erledigt or fehler keeps its
    // outcome although a step still names it.
    if (auto r = schreiben(v,
                           "UPDATE arbeit SET status='abgebrochen' WHERE id IN (SELECT arbeit FROM "
                           "mitarbeiter_schritte WHERE ablauf=?) AND status IN "
                           "('wartet','laeuft','pausiert','budget','stage_wait','rueckfrage',"
                           "'freigabe')",
                           ablauf);
        !r)
        return r;
    // Only the status is reset; arbeit and aktions_ab stay until the next start overwrites them.
    if (auto r = schreiben(v,
                           "UPDATE mitarbeiter_schritte SET status='offen' WHERE ablauf=? AND "
                           "status='laeuft'",
                           ablauf);
        !r)
        return r;
    if (auto r =
            schreiben(v,
                      "UPDATE aktionen SET status='abgelehnt' WHERE status='freigabe' AND arbeit "
                      "IN (SELECT arbeit FROM mitarbeiter_schritte WHERE ablauf=?)",
                      ablauf);
        !r)
        return r;
    if (auto c = t->commit(); !c) return fehler(c);
    return {};
}

std::string fortsetzungstext(std::int64_t ablauf) {
    return "Setze meinen Ablauf " + std::to_string(ablauf) +
           " fort. Lies zuerst seinen aktuellen Stand, prüfe frühere Aktionen und arbeite die "
           "offenen Schritte weiter ab.";
}

namespace {

// Binds the step to the job and sets step and plan to laeuft. It needs the open transaction of
// ablaufschritt_bearbeiten and relies on the version, status and order checks made there.
Ergebnis<void> schritt_starten(Verbindung& v, std::int64_t gespraech, std::int64_t arbeit,
                               std::int64_t ablauf, std::int64_t schritt) {
    // Only one active job works on steps in a conversation, across all its plans. The job's own
    // status is joined in so that a step left laeuft by a failed job does not block the next one.
    auto anderer =
        abfrage_wahr(v,
                     "SELECT EXISTS(SELECT 1 FROM mitarbeiter_schritte s JOIN mitarbeiter_ablaeufe "
                     "p ON p.id=s.ablauf JOIN arbeit b ON b.id=s.arbeit WHERE p.gespraech=? AND "
                     "s.status='laeuft' AND s.arbeit!=? AND b.status IN "
                     "('wartet','laeuft','freigabe','rueckfrage','stage_wait','budget'))",
                     gespraech, arbeit);
    if (!anderer) return std::unexpected(anderer.error());
    if (*anderer)
        return std::unexpected(
            std::string("Ein anderer Auftrag bearbeitet noch einen Ablaufschritt."));
    // Actions linked to the step from an earlier attempt may already have taken effect. With a
    // mail at ausgang_pruefen, working the step again could send it twice.
    auto offen = abfrage_wahr(
        v,
        "SELECT EXISTS(SELECT 1 FROM ablauf_aktionen z JOIN aktionen a ON a.id=z.aktion "
        "WHERE z.schritt=? AND a.status IN "
        "('laeuft','ausgang_pruefen','freigabe','bestaetigt'))",
        schritt);
    if (!offen) return std::unexpected(offen.error());
    if (*offen)
        return std::unexpected(std::string(
            "Ein früherer Aktionsausgang dieses Schritts muss zuerst geklärt werden. Keine neue "
            "Ersatzaktion ausführen."));
    // aktions_ab marks where the step begins: if the job's highest action id is 7, completion
    // examines ids from 8 on. A job without actions gives 0, so all its later ones count.
    auto a = v.vorbereiten("SELECT coalesce(max(id),0) FROM aktionen WHERE arbeit=?");
    if (!a) return fehler(a);
    a->binden(arbeit);
    auto ab = a->erste([](const Zeile& z) { return z.i64(0); });
    if (!ab) return fehler(ab);
    if (auto r = schreiben(v,
                           "UPDATE mitarbeiter_schritte SET status='laeuft',arbeit=?,aktions_ab=? "
                           "WHERE id=?",
                           arbeit, ab->value_or(0), schritt);
        !r)
        return r;
    return schreiben(
        v, "UPDATE mitarbeiter_ablaeufe SET status='laeuft',version=version+1 WHERE id=?", ablauf);
}

// Completes the step once it runs under this job, the job's actions since the start are done, and
// result and evidence hold. It closes the plan as well when no step is left, and needs the
// caller's transaction.
Ergebnis<void> schritt_abschliessen(Verbindung& v, std::int64_t gespraech, std::int64_t arbeit,
                                    std::int64_t ablauf, std::int64_t schritt,
                                    const json& argumente,
                                    const Dokumentpruefung& arbeitsdokument_im_thema) {
    auto b = v.vorbereiten("SELECT arbeit,aktions_ab,status FROM mitarbeiter_schritte WHERE id=?");
    if (!b) return fehler(b);
    b->binden(schritt);
    struct Bindung {
        // Empty for a step without a job, and then unequal to every job id in the check below.
        std::optional<std::int64_t> arbeit;
        std::int64_t ab;
        std::string status;
    };
    auto bindung = b->erste([](const Zeile& z) -> std::expected<Bindung, store::StoreError> {
        auto a = z.i64_opt(0);
        if (!a) return std::unexpected(a.error());
        auto ab = z.i64(1);
        if (!ab) return std::unexpected(ab.error());
        auto s = z.text(2);
        if (!s) return std::unexpected(s.error());
        return Bindung{*a, *ab, std::move(*s)};
    });
    if (!bindung) return fehler(bindung);
    if (!*bindung || (*bindung)->status != "laeuft" || (*bindung)->arbeit != arbeit)
        return std::unexpected(std::string("Schritt zuerst mit diesem Arbeitsauftrag starten."));
    // Any status but erledigt blocks, refused actions included. Tools named ablauf.* are left out,
    // so a plan action that is still running does not prevent completion.
    auto offen = abfrage_wahr(
        v,
        "SELECT EXISTS(SELECT 1 FROM aktionen WHERE arbeit=? AND id>? AND werkzeug NOT "
        "LIKE 'ablauf.%' AND status!='erledigt')",
        arbeit, (*bindung)->ab);
    if (!offen) return std::unexpected(offen.error());
    if (*offen)
        return std::unexpected(std::string(
            "Ein Aktionsausgang ist noch offen oder ungeklärt. Schritt nicht als erledigt "
            "markieren."));
    const auto ergebnis = wert_oder_null(argumente, "ergebnis");
    // The type test must come first, because get_ref throws on anything but a text.
    if (!ergebnis.is_string() || core::utf8::ist_leer(ergebnis.get_ref<const std::string&>()) ||
        core::utf8::zeichen_zahl(ergebnis.get_ref<const std::string&>()) > 4000)
        return std::unexpected(
            std::string("Ein belegtes Ergebnis mit höchstens 4.000 Zeichen angeben."));
    const auto belege = wert_oder_null(argumente, "belege");
    if (!belege.is_array() || belege.empty() || belege.size() > 20)
        return std::unexpected(
            std::string("Mindestens einen echten Dokument- oder Aktionsbeleg angeben."));
    for (const auto& beleg : belege) {
        const auto id = json_ganzzahl(beleg, "id");
        if (!id) return std::unexpected(std::string("Belegkennung fehlt."));
        const auto art = wert_oder_null(beleg, "art");
        // An action counts if this job ran it or if it is linked to this step, and in both cases
        // only when erledigt and from this conversation. aktions_ab plays no part, so an action
        // from an earlier step of the same job is accepted. The numbered placeholders allow ?4 to
        // stand before ?3.
        if (art == "aktion") {
            auto bestaetigt = abfrage_wahr(
                v,
                "SELECT EXISTS(SELECT 1 FROM aktionen WHERE id=?1 AND (arbeit=?2 OR id IN "
                "(SELECT aktion FROM ablauf_aktionen WHERE schritt=?4)) AND gespraech=?3 AND "
                "status='erledigt' AND werkzeug NOT LIKE 'ablauf.%')",
                *id, arbeit, gespraech, schritt);
            if (!bestaetigt) return std::unexpected(bestaetigt.error());
            if (!*bestaetigt) return std::unexpected(std::string(kKeinBeleg));
        } else if (art == "dokument") {
            // The passed-in check decides whether the document may be used here; the status query
            // after it goes by id alone.
            if (auto d = arbeitsdokument_im_thema(v, gespraech, *id); !d) return d;
            auto fertig =
                abfrage_wahr(v, "SELECT status='fertig' FROM arbeitsdokumente WHERE id=?", *id);
            if (!fertig) return std::unexpected(fertig.error());
            if (!*fertig)
                return std::unexpected(
                    std::string("Quelldokument ist noch nicht vollständig ausgewertet."));
        } else {
            return std::unexpected(std::string("Unbekannte Belegart."));
        }
    }
    if (auto r =
            schreiben(v,
                      "UPDATE mitarbeiter_schritte SET status='erledigt',ergebnis=?,belege=? "
                      "WHERE id=?",
                      ergebnis.get_ref<const std::string&>(), core::json::dump(belege), schritt);
        !r)
        return r;
    // Has to follow the step update, so that EXISTS already sees this step as erledigt. With steps
    // 1 and 2 done and 3 just completed, none is left and the plan becomes erledigt.
    return schreiben(v,
                     "UPDATE mitarbeiter_ablaeufe SET version=version+1,status=CASE WHEN "
                     "EXISTS(SELECT 1 FROM mitarbeiter_schritte WHERE ablauf=? AND "
                     "status!='erledigt') THEN 'laeuft' ELSE 'erledigt' END WHERE id=?",
                     ablauf, ablauf);
}

}  // namespace

// Runs the checks that starting and completing share, hands over to the matching function and
// returns the plan reloaded, so the caller has the version its next call must name.
Ergebnis<json> ablaufschritt_bearbeiten(Verbindung& v, std::int64_t gespraech,
                                        const json& argumente, std::int64_t arbeit,
                                        const Dokumentpruefung& arbeitsdokument_im_thema) {
    // Opened before the plan is read, so the version compared below remains current until the
    // commit.
    auto t = Transaktion::beginnen(v, Transaktion::Art::Immediate);
    if (!t) return fehler(t);
    const auto id = json_ganzzahl(argumente, "id");
    if (!id) return std::unexpected(std::string("Ablauf fehlt."));
    auto plan = ablauf_laden(v, gespraech, *id);
    if (!plan) return plan;
    if (!gleicher_wert((*plan)["version"], wert_oder_null(argumente, "version")))
        return std::unexpected(std::string(kAblaufGeaendert));
    const auto& status = (*plan)["status"];
    if (status == "pausiert" || status == "abgebrochen" || status == "erledigt")
        return std::unexpected(std::string(
            "Ablauf ist pausiert, gestoppt oder abgeschlossen. Über die Ablaufkarte fortsetzen."));
    // The job may have been cancelled in the meantime, for instance by ablauf_steuern, and must
    // not take up a step again.
    auto laeuft = abfrage_wahr(
        v,
        "SELECT EXISTS(SELECT 1 FROM arbeit WHERE id=? AND gespraech=? AND status NOT IN "
        "('erledigt','fehler','abgebrochen'))",
        arbeit, gespraech);
    if (!laeuft) return std::unexpected(laeuft.error());
    if (!*laeuft) return std::unexpected(std::string("Arbeitsauftrag wurde beendet."));
    const auto* schritt = offener_schritt(*plan);
    if (!schritt) return std::unexpected(std::string("Keine offenen Schritte."));
    if (!gleicher_wert((*schritt)["id"], wert_oder_null(argumente, "schritt")))
        return std::unexpected(
            std::string("Nur der nächste offene Schritt darf bearbeitet werden."));
    const auto schritt_id = (*schritt)["id"].get<std::int64_t>();
    const auto aktion = wert_oder_null(argumente, "aktion");
    Ergebnis<void> r;
    if (aktion == "starten")
        r = schritt_starten(v, gespraech, arbeit, *id, schritt_id);
    else if (aktion == "abschliessen")
        r = schritt_abschliessen(v, gespraech, arbeit, *id, schritt_id, argumente,
                                 arbeitsdokument_im_thema);
    else
        return std::unexpected(std::string("Unbekannte Schrittaktion."));
    if (!r) return std::unexpected(r.error());
    if (auto c = t->commit(); !c) return fehler(c);
    return ablauf_laden(v, gespraech, *id);
}

// Returns a hint on what to correct, or nullopt if the arguments fit. It changes nothing and does
// not look at aktion, plan status or job, so ablaufschritt_bearbeiten can still refuse what passes
// here.
std::optional<std::string> ablaufschritt_argumente_pruefen(Verbindung& v, std::int64_t gespraech,
                                                           const json& argumente) {
    const auto id = json_ganzzahl(argumente, "id");
    if (!id) return "Ablaufkennung fehlt. Zuerst ablauf.liste lesen; Kennungen nicht erfinden.";
    auto plan = ablauf_laden(v, gespraech, *id);
    if (!plan)
        return "Dieser Ablauf ist im aktuellen Gespräch nicht vorhanden. Zuerst ablauf.liste "
               "lesen. "
               "Ohne vorhandenen Plan normale Büro-Werkzeuge verwenden oder bei einem größeren "
               "Auftrag erst ablauf.planen ausführen; keine Ablauf- oder Schrittkennungen "
               "erfinden.";
    if (!gleicher_wert(wert_oder_null(*plan, "version"), wert_oder_null(argumente, "version")))
        return "Die Ablaufversion ist veraltet. Den aktuellen Stand mit ablauf.liste lesen und die "
               "dort gelieferte Version verwenden.";
    const auto* schritt = offener_schritt(*plan);
    if (!schritt) return "Dieser Ablauf hat keine offenen Schritte.";
    // nummer restarts at 1 in each plan while the id does not, so the two can only agree by
    // chance.
    if (gleicher_wert(wert_oder_null(*schritt, "id"), wert_oder_null(argumente, "schritt")))
        return std::nullopt;
    return "Die Schrittkennung ist nicht der nächste offene Schritt. Die echte id aus ablauf.liste "
           "verwenden, nicht die laufende Nummer.";
}

}  // namespace kelvo::mitarbeiter
