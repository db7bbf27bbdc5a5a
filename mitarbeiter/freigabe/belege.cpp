/*
 * Turns the result JSON of an assistant action into a status word and keeps the receipt inside
 * that JSON in step with what became of the change. A result that is only queued first gets a
 * receipt naming the request, or the account and tokens, by which its outcome can be looked up.
 * The reconcile pass later loads unconfirmed actions, looks up each receipt, forms a verdict from
 * it, may add a chat line, and stores state, proof and status together. The same JSON object
 * travels through all these steps, so fields written early, such as the queued flags, steer later
 * decisions.
 */
#include "mitarbeiter/freigabe/belege.hpp"

#include <optional>
#include <vector>

#include "app/mail/versand/postausgang_nachlauf.hpp"
#include "app/werkzeugruf/aktionsstand.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/freigabe/aktionsjournal.hpp"
#include "mitarbeiter/freigabe/freigabefehler.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/auftraege/warteschlange.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "store/mail/ausgangsfehler.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

// Accepts null, so the result of a field lookup can be passed straight in; a missing field simply
// does not match.
bool ist_text(const json* w, std::string_view text) { return w && w->is_string() && *w == text; }
// Only the JSON boolean true counts; the number 1 or the string "true" does not.
bool ist_wahr(const json* w) { return w && w->is_boolean() && w->get<bool>(); }

// Null means either that there is no receipt or that it lacks the field; callers do not tell the
// two apart.
const json* beleg_feld(const json& ergebnis, std::string_view schluessel) {
    const auto* beleg = core::json::feld(ergebnis, "receipt");
    return beleg ? core::json::feld(*beleg, schluessel) : nullptr;
}

// The operations that confirm a mail tool's change.
bool vorgang_passt(std::string_view werkzeug, const json& vorgang) {
    if (!vorgang.is_string()) return false;
    const auto& v = vorgang.get_ref<const std::string&>();
    const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(werkzeug);
    if (!karte) return false;
    // Empty entries are unused slots. Skipping them keeps an empty operation string from counting
    // as a match.
    for (auto erwartet : karte->belegvorgaenge)
        if (!erwartet.empty() && erwartet == v) return true;
    return false;
}

// The first slot of `belegvorgaenge` decides, so a tool's operations have to be filled in from the
// front. `mailwerkzeuge_json` applies the same test; the two must agree, because one feeds the row
// query and the other treats the rows it returns.
bool ist_mailwerkzeug(std::string_view w) {
    const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(w);
    return karte && !karte->belegvorgaenge.front().empty();
}

// The names of the mail tools as a JSON array, for a statement's `json_each`.
const std::string& mailwerkzeuge_json() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::string namen = [] {
        json liste = json::array();
        for (const auto& k : app::werkzeugruf::KERN_WERKZEUGE)
            if (!k.belegvorgaenge.front().empty()) liste.push_back(k.name);
        return core::json::dump(liste);
    }();
    return namen;
}

// The verdict on one receipt. `zustand` becomes the receipt's `state`, `status` the action's
// stored status and `nachweis` the receipt's `proof`. The first two can differ: a confirmed mail
// change whose result carries a `fehler` text is "confirmed" but "failed".
struct Urteil {
    std::string zustand, status;
    json nachweis;
};

// A request of the interface or the editor, by its record's status.
Urteil auftrag_beurteilen(const std::optional<json>& auftrag, std::string_view fort, bool office) {
    // No record, or no lookup function to ask, leaves the outcome open: the action is marked for
    // checking rather than failed, with the text in `fort` as its proof.
    if (!auftrag) return {"unknown", "ausgang_pruefen", json{{"error", fort}}};
    const auto* s = core::json::feld(*auftrag, "status");
    if (ist_text(s, "failed") || ist_text(s, "expired")) return {"failed", "failed", *auftrag};
    if (ist_text(s, "completed")) return {"confirmed", "erledigt", *auftrag};
    if (ist_text(s, "cancelled")) return {"cancelled", "cancelled", *auftrag};
    // Only office records know an uncertain outcome; the same status on a desktop record falls
    // through to queued.
    if (office && (ist_text(s, "unknown") || ist_text(s, "uncertain")))
        return {"uncertain", "ausgang_pruefen", *auftrag};
    // Any other status, a missing one included, counts as still open.
    return {"queued", "queued", *auftrag};
}

// The action as the user asked for it, with what it concerns: "E-Mail senden (Betreff …)".
std::string aktionstitel(std::string_view werkzeug, const json& argumente) {
    const auto was = aktionsgegenstand(argumente);
    return std::string(handlungsbezeichnung(werkzeug)) +
           (was.empty() ? std::string() : " (" + was + ")");
}

// The chat line once the outbox sent a handed-over mail or the server refused it, with the key
// that stands for it in the receipt (`gemeldet`), so that each outcome is said once per order.
std::optional<std::pair<std::string, std::string>> versandmeldung(std::string_view werkzeug,
                                                                  const json& argumente,
                                                                  const Urteil& u) {
    const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(werkzeug);
    // Compares addresses, not contents: a tool counts as a sending tool only if its table entry
    // points at this very object.
    if (!karte || karte->worte != &app::werkzeugruf::kVersandworte) return std::nullopt;
    const auto titel = aktionstitel(werkzeug, argumente);
    // Both fields are needed, since a confirmed state can come with the status "failed".
    if (u.zustand == "confirmed" && u.status == "erledigt")
        return std::pair{std::string("gesendet"),
                         "Gesendet: " + titel + " — der Mailserver hat die Nachricht angenommen."};
    if (!u.nachweis.is_array()) return std::nullopt;
    // Takes the first error with readable text of its own. Blank errors and those recognised as a
    // specific outbox error kind are passed over, so they yield no line.
    for (const auto& n : u.nachweis) {
        const auto* fehler = core::json::feld(n, "error");
        if (!fehler || !fehler->is_string()) continue;
        const auto& text = fehler->get_ref<const std::string&>();
        if (core::utf8::ist_leer(text) ||
            store::ausgangsfehler_lesen(text) != store::Ausgangsfehler::sonstig)
            continue;
        std::string grund = journaltext_bereinigen(core::utf8::trimmen(text));
        if (!grund.ends_with('.')) grund += '.';
        // One line per order for its refusal, whatever text a later attempt brings.
        return std::pair{std::string("nicht_gesendet"),
                         "Nicht gesendet: " + titel + " — " + grund +
                             (u.status == "failed" ? "" : " Der Auftrag wartet im Postausgang.")};
    }
    return std::nullopt;
}

// The line for a change whose outcome came after the final answer, keyed by that outcome.
std::pair<std::string, std::string> spaetmeldung(std::string_view werkzeug, const json& argumente,
                                                 const Urteil& u) {
    const auto titel = aktionstitel(werkzeug, argumente);
    if (u.status == "erledigt")
        return {"erledigt", "Erledigt: " + titel + " — jetzt bestätigt ausgeführt."};
    // Stays in place when no error text is found. Desktop and office verdicts always end here, as
    // their proof is the request record, an object and not an array.
    std::string grund = "fehlgeschlagen.";
    if (u.nachweis.is_array())
        for (const auto& n : u.nachweis)
            if (const auto* f = core::json::textfeld(n, "error"); f && !core::utf8::ist_leer(*f)) {
                grund = journaltext_bereinigen(core::utf8::trimmen(*f));
                if (!grund.ends_with('.')) grund += '.';
                break;
            }
    return {"failed", nicht_ausgefuehrt_satz(werkzeug, argumente, grund)};
}

}  // namespace

// Checks run from strongest to weakest evidence: the receipt's state, then cancellation, queued
// flags and error fields. A receipt state of "queued" decides nothing by itself; the flags and
// `status` below do, so they must stay in the result after a receipt is attached.
std::string receipt_action_status(const json& e) {
    const auto* zustand = beleg_feld(e, "state");
    if (ist_text(zustand, "failed")) return "failed";
    if (ist_text(zustand, "running")) return "queued";
    if (ist_text(zustand, "unknown") || ist_text(zustand, "uncertain")) return "ausgang_pruefen";
    if (ist_text(zustand, "cancelled")) return "cancelled";
    const auto* fehler = core::json::feld(e, "fehler");
    // The change is confirmed, but a `fehler` text still makes the action as a whole failed.
    if (ist_text(zustand, "confirmed"))
        return fehler && fehler->is_string() ? "failed" : "erledigt";
    const auto* status = core::json::feld(e, "status");
    if (ist_wahr(core::json::feld(e, "cancelled")) || ist_text(status, "cancelled"))
        return "cancelled";
    // Comes before the error check, so {"queued": true, "error": "x"} yields "queued".
    if (ist_wahr(core::json::feld(e, "eingereiht")) ||
        ist_wahr(core::json::feld(e, "entfernenEingereiht")) ||
        ist_wahr(core::json::feld(e, "queued")))
        return "queued";
    if (ist_text(status, "waiting_user") || ist_text(status, "queued") ||
        ist_text(status, "laeuft"))
        return "queued";
    // Only strings count as errors; a null or boolean in these fields is ignored.
    const auto* error = core::json::feld(e, "error");
    if ((fehler && fehler->is_string()) || (error && error->is_string()) ||
        ist_text(status, "failed"))
        return "failed";
    // A result without any sign to the contrary, even an empty object, counts as done.
    return "erledigt";
}

Ergebnis<void> aktion_status_setzen(MitarbeiterDb& db, std::int64_t aktion, std::string_view status,
                                    const nlohmann::json& ergebnis) {
    // Only a claimed "erledigt" is checked against the result: with {"queued": true} it is stored
    // as "queued". Other status words are taken as given.
    const std::string wort =
        status == "erledigt" ? receipt_action_status(ergebnis) : std::string(status);
    return aktion_mit_ergebnis_setzen(db, aktion, wort, json_kompakt(ergebnis));
}

void attach_queued_receipt(const json& argumente, json& ergebnis) {
    if (receipt_action_status(ergebnis) != "queued" || !ergebnis.is_object()) return;
    // An office receipt already names its own request and must not be overwritten.
    if (ist_text(beleg_feld(ergebnis, "kind"), "office")) return;
    // A numeric `requestId` marks a request to the interface; everything else queued is treated as
    // mail.
    if (const auto* anfrage = core::json::feld(ergebnis, "requestId");
        anfrage && anfrage->is_number()) {
        ergebnis["receipt"] = {{"kind", "desktop"}, {"requestId", *anfrage}, {"state", "queued"}};
    } else {
        // Gathers the entries of `tokens` and then a single `marke`: tokens ["a", "b"] with marke
        // "c" give ["a", "b", "c"]. An empty list is stored too, and reconciling then judges the
        // action uncertain.
        json marken = json::array();
        if (const auto* t = core::json::feld(ergebnis, "tokens"); t && t->is_array())
            for (const auto& m : *t) marken.push_back(m);
        if (const auto* m = core::json::feld(ergebnis, "marke"); m && m->is_string())
            marken.push_back(*m);
        // Without `konto` the account is null. Such a receipt starts no flush and is later judged
        // uncertain.
        const auto* konto = core::json::feld(argumente, "konto");
        ergebnis["receipt"] = {{"kind", "mail"},
                               {"account", konto ? *konto : json()},
                               {"tokens", std::move(marken)},
                               {"state", "queued"}};
    }
    // A queued move has not happened yet. The key is only corrected where it exists, not added.
    if (ergebnis.contains("verschoben")) ergebnis["verschoben"] = false;
}

// Relabels a failed office action as a validation failure when its proof shows that no change was
// begun. It reads `state` and `proof`, so both must already be in the receipt.
void normalize_office_receipt(json& ergebnis) {
    if (!ist_text(beleg_feld(ergebnis, "kind"), "office") ||
        !ist_text(beleg_feld(ergebnis, "state"), "failed"))
        return;
    const auto* nachweis = beleg_feld(ergebnis, "proof");
    const auto* ergebnis_feld = nachweis ? core::json::feld(*nachweis, "result") : nullptr;
    const auto* begonnen =
        ergebnis_feld ? core::json::feld(*ergebnis_feld, "mutationStarted") : nullptr;
    // Only an explicit false will do. If the field is missing, a change may have begun and the
    // result stays as it is.
    if (!begonnen || *begonnen != false) return;
    ergebnis["failureKind"] = "validation";
    ergebnis["ausgefuehrt"] = false;
}

void flush_queued_mail_receipt(app::Betrieb& b, core::Laufzeit* laufzeit, const json& ergebnis) {
    if (receipt_action_status(ergebnis) != "queued" ||
        !ist_text(beleg_feld(ergebnis, "kind"), "mail"))
        return;
    const auto* konto = beleg_feld(ergebnis, "account");
    // Without an account there is no outbox to flush.
    if (!konto || !konto->is_string() || konto->get_ref<const std::string&>().empty()) return;
    app::stand_erhoehen(b);
    // Joins a flush of that account already waiting for the core.
    app::konto_nachlauf_starten(b, laufzeit, konto->get<std::string>());
}

Ergebnis<void> reconcile_action_receipts(MitarbeiterDb& db, app::Betrieb& b, std::int64_t jetzt,
                                         const Belegquellen& quellen) {
    auto& v = db.verbindung;
    // Failed approvals whose proposing job was left waiting.
    auto fehlgeschlagen = liegengebliebene_fehlschlaege_laden(v);
    if (!fehlgeschlagen) return std::unexpected(fehlgeschlagen.error());
    for (const auto& [id, text] : *fehlgeschlagen) {
        auto fehler = json_lesen(text);
        if (!fehler) return std::unexpected(fehler.error());
        if (auto r = record_stored_approval_failure(v, id, *fehler, jetzt); !r) return r;
    }
    // Refused workflow-step calls changed nothing: settle them before the outbox look.
    if (auto r = abgewiesene_ablaufschritte_bereinigen(db, kartenname(Weg::Ablaufschritt)); !r)
        return r;
    auto zeilen = unbestaetigte_aktionen_laden(db, mailwerkzeuge_json());
    if (!zeilen) return std::unexpected(zeilen.error());
    for (const auto& z : *zeilen) {
        auto argumente = json_lesen(z.argumente);
        if (!argumente) return std::unexpected(argumente.error());
        auto ergebnis = json_lesen(z.ergebnis);
        if (!ergebnis) return std::unexpected(ergebnis.error());
        // Only an object can hold a receipt; other results are left as stored.
        if (!ergebnis->is_object()) continue;
        const auto* beleg = core::json::feld(*ergebnis, "receipt");
        if (!beleg || beleg->is_null()) {
            // Gives a mail action without a receipt what `attach_queued_receipt` needs: the flag
            // makes it read as queued, and the draft stands in for a missing token. So {"entwurf":
            // "d7"} becomes a mail receipt with the tokens ["d7"].
            if (ist_mailwerkzeug(z.werkzeug)) {
                (*ergebnis)["eingereiht"] = true;
                const auto* marke = core::json::feld(*ergebnis, "marke");
                const auto* entwurf = core::json::feld(*ergebnis, "entwurf");
                if ((!marke || marke->is_null()) && entwurf && entwurf->is_string())
                    (*ergebnis)["marke"] = *entwurf;
            }
            attach_queued_receipt(*argumente, *ergebnis);
        }
        const auto* art = beleg_feld(*ergebnis, "kind");
        // A missing, non-integer or negative id becomes 0; -3, for example, is looked up as 0.
        const auto auftrag_id = [&] {
            const auto id = json_ganzzahl(beleg_feld(*ergebnis, "requestId"));
            return id && *id >= 0 ? *id : 0;
        };
        Urteil u;
        if (ist_text(art, "office")) {
            std::optional<json> auftrag;
            if (quellen.office_auftrag_nachschlagen)
                auftrag = quellen.office_auftrag_nachschlagen(z.gespraech, auftrag_id());
            u = auftrag_beurteilen(auftrag, kOfficeFort, true);
        } else if (ist_text(art, "desktop")) {
            std::optional<json> auftrag;
            if (quellen.desktop_request_lookup)
                auftrag = quellen.desktop_request_lookup(z.gespraech, auftrag_id());
            u = auftrag_beurteilen(auftrag, kOberflaecheFort, false);
        } else if (ist_text(art, "mail")) {
            const auto* konto = beleg_feld(*ergebnis, "account");
            const std::string kontotext =
                konto && konto->is_string() ? konto->get<std::string>() : "";
            const auto* marken = beleg_feld(*ergebnis, "tokens");
            json nachweise = json::array();
            // Without an account or at least one token nothing can be proven. `alle_bestaetigt`
            // would stay true over an empty list, which is why `passt` is tested first below.
            bool passt = !kontotext.empty() && marken && marken->is_array() && !marken->empty();
            bool fehlgeschlagen = false, alle_bestaetigt = true, laeuft = false;
            // The reader only for this receipt's look-ups, not for the whole pass.
            std::optional<Leserzugriff> speicher;
            // The loop below dereferences `speicher` for each token, so the reader has to be taken
            // whenever the list is not empty.
            if (marken && marken->is_array() && !marken->empty()) {
                auto gesperrt = leser_sperren(b);
                if (!gesperrt) return std::unexpected(gesperrt.error());
                speicher.emplace(std::move(*gesperrt));
            }
            if (marken && marken->is_array())
                for (const auto& m : *marken) {
                    auto stand = app::werkzeugruf::aktionsstand_lesen(
                        **speicher, kontotext,
                        m.is_string() ? m.get_ref<const std::string&>() : "");
                    if (!stand) return kontext::ohne_art(app::appfehler_text(stand.error()));
                    const auto& zustand = (*stand)["state"];
                    // One token with a foreign operation or an unclear state spoils the match for
                    // the whole receipt.
                    passt = passt && vorgang_passt(z.werkzeug, stand->value("operation", json())) &&
                            zustand != "uncertain" && zustand != "unknown";
                    fehlgeschlagen = fehlgeschlagen || zustand == "failed";
                    laeuft = laeuft || zustand == "running";
                    alle_bestaetigt = alle_bestaetigt && (*stand)["confirmed"] == true;
                    // Moved last, because `zustand` refers into `*stand`.
                    nachweise.push_back(std::move(*stand));
                }
            const auto* fehler = core::json::feld(*ergebnis, "fehler");
            // The order ranks the outcomes over all tokens: unclear beats failed, and failed beats
            // confirmed. With one token failed and one confirmed the action is failed; with one
            // running and one confirmed it stays queued.
            if (!passt)
                u = {"uncertain", "ausgang_pruefen", {}};
            else if (fehlgeschlagen)
                u = {"failed", "failed", {}};
            else if (alle_bestaetigt)
                u = {"confirmed", fehler && fehler->is_string() ? "failed" : "erledigt", {}};
            else if (laeuft)
                u = {"running", "queued", {}};
            else
                u = {"queued", "queued", {}};
            u.nachweis = std::move(nachweise);
        } else {
            // A receipt of another kind, or none at all, leaves the row untouched.
            continue;
        }
        // This reference stays valid while keys are added to the result below, since nlohmann's
        // default object is a std::map.
        auto& r = (*ergebnis)["receipt"];
        auto meldung = versandmeldung(z.werkzeug, *argumente, u);
        // Another change that settles after the job's final answer said it was open: one line.
        if (!meldung && (u.status == "erledigt" || u.status == "failed") &&
            (z.status == "queued" || z.status == "ausgang_pruefen")) {
            auto offen = aktion_nach_endantwort(v, z.id);
            if (!offen) return std::unexpected(offen.error());
            if (*offen) meldung = spaetmeldung(z.werkzeug, *argumente, u);
        }
        // Only the last reported key is kept: a repeated refusal stays silent, while "gesendet"
        // after "nicht_gesendet" adds a second line.
        if (meldung && r.value("gemeldet", std::string()) != meldung->first) {
            // The message belongs to the action's conversation, not the current one. The old value
            // is put back before the error check, so a failed insert does not leave the handle
            // switched.
            const auto gespraech = db.gespraech;
            db.gespraech = z.gespraech;
            auto n = nachricht_einfuegen(db, "assistent", meldung->second, jetzt);
            db.gespraech = gespraech;
            if (!n) return std::unexpected(n.error());
            r["gemeldet"] = meldung->first;
        }
        // A refusal the outbox stored is the action's reason, so that its line names it.
        if (u.status == "failed" && ist_text(art, "mail") &&
            !core::json::textfeld(*ergebnis, "fehler"))
            for (const auto& n : u.nachweis)
                if (const auto* f = core::json::textfeld(n, "error");
                    f && !core::utf8::ist_leer(*f)) {
                    (*ergebnis)["fehler"] = *f;
                    break;
                }
        r["state"] = u.zustand;
        // The verdict gives up its proof only here, after the chat lines and the `fehler` text
        // have read it.
        r["proof"] = std::move(u.nachweis);
        normalize_office_receipt(*ergebnis);
        if (u.zustand == "confirmed") (*ergebnis)["receipt"]["checkedAt"] = jetzt;
        // For moves this flag follows the verdict, replacing the false set while the move was
        // queued.
        if (kernzusageform(z.werkzeug) == app::werkzeugruf::Zusageform::Verschieben)
            (*ergebnis)["verschoben"] = u.status == "erledigt";
        // Saved even when the status is unchanged, so that state and proof are current.
        if (auto w =
                aktionsausgang_speichern(v, z.id, z.gespraech, u.status, json_kompakt(*ergebnis));
            !w)
            return w;
        // The revision moves only when an action newly reaches one of these statuses: queued to
        // "erledigt" writes it, queued to queued does not.
        if (u.status != z.status && (u.status == "failed" || u.status == "erledigt" ||
                                     u.status == "cancelled" || u.status == "ausgang_pruefen")) {
            if (auto m = meta_schreiben(db, "receiptRevision", std::to_string(jetzt)); !m) return m;
        }
    }
    // Runs after the loop, when the new statuses of all handled actions are stored.
    if (auto r = finalize_pending_action_jobs(v); !r) return r;
    return gedaechtnisfehler_aufheben(db);
}

}  // namespace kelvo::mitarbeiter
