/*
 * Creates multi-step plans for a conversation, pauses, stops or resumes them, and lets a job work
 * through their steps one at a time. The writing entry points open a transaction, check, write
 * through the store helpers and commit last, so a refused check returns before the commit. Whoever
 * changes an existing plan must name the version they read; a differing one is refused.
 * ablauf_laden is the common read path: it checks the conversation first, and the later checks
 * judge the JSON it returns. Starting a step records a mark among the job's actions, which closing
 * that step reads back.
 */
#include "mitarbeiter/ablauf/ablauf.hpp"

#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;
using store::Transaktion;
using store::Verbindung;

template <class T>
std::unexpected<kontext::Mitarbeiterfehler> fehler(const std::expected<T, store::StoreError>& r) {
    return std::unexpected(kontext::Mitarbeiterfehler(r.error()));
}

// A non-object, a missing key and a stored null all come back as null, so callers need to test
// only for the type they want.
json wert_oder_null(const json& objekt, std::string_view schluessel) {
    if (!objekt.is_object()) return nullptr;
    const auto it = objekt.find(schluessel);
    return it == objekt.end() ? json() : *it;
}

// Two JSON numbers are the same when both are the same integer or the
// same fraction; a text never equals a number.
bool gleicher_wert(const json& a, const json& b) {
    if (a.is_number_integer() && b.is_number_integer()) return a == b;
    if (a.is_number_float() && b.is_number_float()) return a == b;
    // A number that gets this far is half of a mixed pair. The library's own == would convert and
    // take 3 and 3.0 for equal; here they differ.
    if (a.is_number() || b.is_number()) return false;
    return a == b;
}

std::string getrimmter_text(const json& objekt, std::string_view schluessel) {
    return std::string(core::utf8::trimmen(core::json::text_oder_leer(objekt, schluessel)));
}

// The first step that is not `erledigt`.
const json* offener_schritt(const json& plan) {
    // The result points into `plan`, so the plan must outlive it and stay unchanged. Null means
    // either no step list or no step left to do. A step without a status counts as open, and so
    // does one that is `laeuft`.
    const auto it = plan.find("schritte");
    if (it == plan.end() || !it->is_array()) return nullptr;
    for (const auto& s : *it)
        if (!(s.contains("status") && s["status"] == "erledigt")) return &s;
    return nullptr;
}

}  // namespace

Ergebnis<json> ablauf_laden(Verbindung& v, std::int64_t gespraech, std::int64_t ablauf) {
    if (auto k = kontext::gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto plan = ablaufkopf_lesen(v, ablauf, gespraech);
    if (!plan) return std::unexpected(std::move(plan.error()));
    // Two layers: a failed read was returned above, while an empty optional means that no plan was
    // found for this id and conversation.
    if (!*plan)
        return std::unexpected(
            Mitarbeiterfehler(Fehlerart::werkzeugdaten, std::string(kAblaufFremd)));
    auto schritte = ablaufschritte_lesen(v, ablauf);
    if (!schritte) return std::unexpected(std::move(schritte.error()));
    auto aktionen = ablaufaktionen_lesen(v, ablauf);
    if (!aktionen) return std::unexpected(std::move(aktionen.error()));
    json& r = **plan;
    r["schritte"] = json(std::move(*schritte));
    r["aktionen"] = json(std::move(*aktionen));
    // `r` is a reference into `plan`, so without the move the whole JSON tree would be copied.
    return std::move(r);
}

Ergebnis<json> ablaeufe_des_gespraechs_laden(Verbindung& v, std::int64_t gespraech) {
    if (auto k = kontext::gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto ids = ablaeufe_des_gespraechs(v, gespraech);
    if (!ids) return std::unexpected(std::move(ids.error()));
    json liste = json::array();
    for (auto id : *ids) {
        auto plan = ablauf_laden(v, gespraech, id);
        if (!plan) return std::unexpected(plan.error());
        liste.push_back(std::move(*plan));
    }
    return liste;
}

Ergebnis<json> ablauf_anlegen(Verbindung& v, std::int64_t gespraech, const json& argumente,
                              std::int64_t arbeit, std::int64_t jetzt) {
    const auto titel = getrimmter_text(argumente, "titel");
    const auto ziel = getrimmter_text(argumente, "ziel");
    const auto schritte = wert_oder_null(argumente, "schritte");
    if (!schritte.is_array()) return kontext::ohne_art(std::string("Schritte fehlen."));
    auto t = Transaktion::beginnen(v, Transaktion::Art::Immediate);
    if (!t) return fehler(t);
    auto chat = chatarbeit_unbeendet(v, arbeit, gespraech);
    if (!chat) return std::unexpected(chat.error());
    // Title and goal are measured after trimming, in characters: 1 to 200 and 1 to 2000, with 1 to
    // 16 steps. A job that chatarbeit_unbeendet does not confirm gets the same refusal as a bad
    // length.
    bool gut = *chat && !titel.empty() && core::utf8::zeichen_zahl(titel) <= 200 && !ziel.empty() &&
               core::utf8::zeichen_zahl(ziel) <= 2000 && !schritte.empty() && schritte.size() <= 16;
    // `gut` leads the chain, so get_ref runs only on strings; on another type it would throw. A
    // step may have 500 characters, counted untrimmed.
    for (const auto& s : schritte)
        gut = gut && s.is_string() && !core::utf8::ist_leer(s.get_ref<const std::string&>()) &&
              core::utf8::zeichen_zahl(s.get_ref<const std::string&>()) <= 500;
    if (!gut) return kontext::ohne_art(std::string(kAblaufUngueltig));
    auto eingefuegt = ablauf_einfuegen(v, gespraech, titel, ziel, jetzt);
    if (!eingefuegt) return std::unexpected(std::move(eingefuegt.error()));
    const auto id = *eingefuegt;
    // Numbers start at 1 in the order given: ["A", "B"] becomes step 1 "A" and step 2 "B".
    std::int64_t nummer = 0;
    for (const auto& s : schritte)
        if (auto r = ablaufschritt_einfuegen(v, id, ++nummer, s.get_ref<const std::string&>()); !r)
            return std::unexpected(r.error());
    if (auto c = t->commit(); !c) return fehler(c);
    // Read back after the commit, so the caller gets the stored ids and the version that later
    // calls must name.
    return ablauf_laden(v, gespraech, id);
}

Ergebnis<void> ablauf_steuern(Verbindung& v, std::int64_t gespraech, std::int64_t ablauf,
                              std::int64_t version, std::string_view aktion) {
    auto t = Transaktion::beginnen(v, Transaktion::Art::Immediate);
    if (!t) return fehler(t);
    auto plan = ablauf_laden(v, gespraech, ablauf);
    if (!plan) return std::unexpected(plan.error());
    // The plan was read inside the transaction, so the version compared belongs to the state the
    // writes below act on. If the caller saw version 3 and the plan is at 4, nothing is written.
    if (!gleicher_wert((*plan)["version"], json(version)))
        return kontext::ohne_art(std::string(kAblaufInzwischenGeaendert));
    std::string_view neu;
    if (aktion == "pausieren")
        neu = "pausiert";
    else if (aktion == "stoppen")
        neu = "abgebrochen";
    else if (aktion == "fortsetzen" && (*plan)["status"] != "erledigt")
        neu = "offen";
    else
        return kontext::ohne_art(std::string("Ablauf kann so nicht geändert werden."));
    // All three actions, `fortsetzen` included, go through the same four calls. They share one
    // transaction, so a failure in a later call returns before the commit.
    if (auto r = ablaufstatus_setzen(v, ablauf, neu); !r) return r;
    if (auto r = ablaufarbeiten_abbrechen(v, ablauf); !r) return r;
    if (auto r = laufende_ablaufschritte_oeffnen(v, ablauf); !r) return r;
    if (auto r = ablauffreigaben_ablehnen(v, ablauf); !r) return r;
    if (auto c = t->commit(); !c) return fehler(c);
    return {};
}

std::string fortsetzungstext(std::int64_t ablauf) {
    return "Setze meinen Ablauf " + std::to_string(ablauf) +
           " fort. Lies zuerst seinen aktuellen Stand, prüfe frühere Aktionen und arbeite die "
           "offenen Schritte weiter ab.";
}

namespace {

Ergebnis<void> schritt_starten(Verbindung& v, std::int64_t gespraech, std::int64_t arbeit,
                               std::int64_t ablauf, std::int64_t schritt) {
    auto anderer = anderer_ablaufschritt_laeuft(v, gespraech, arbeit);
    if (!anderer) return std::unexpected(anderer.error());
    if (*anderer)
        return kontext::ohne_art(
            std::string("Ein anderer Auftrag bearbeitet noch einen Ablaufschritt."));
    // An earlier attempt at this step may have left an action whose outcome is unknown. Starting
    // again could carry it out twice, so the step stays blocked until that is settled.
    auto offen = ablaufschritt_hat_offene_aktion(v, schritt);
    if (!offen) return std::unexpected(offen.error());
    if (*offen)
        return kontext::ohne_art(std::string(
            "Ein früherer Aktionsausgang dieses Schritts muss zuerst geklärt werden. Keine neue "
            "Ersatzaktion ausführen."));
    // The job's highest action so far is stored with the step as its mark. If that is 40,
    // schritt_abschliessen later asks for open actions after 40, so earlier actions of the same
    // job do not block this step.
    auto ab = hoechste_aktion_der_arbeit(v, arbeit);
    if (!ab) return std::unexpected(std::move(ab.error()));
    if (auto r = ablaufschritt_starten(v, schritt, arbeit, *ab); !r) return r;
    return ablauf_laufend_setzen(v, ablauf);
}

Ergebnis<void> schritt_abschliessen(Verbindung& v, std::int64_t gespraech, std::int64_t arbeit,
                                    std::int64_t ablauf, std::int64_t schritt,
                                    const json& argumente,
                                    const Dokumentpruefung& arbeitsdokument_im_thema) {
    auto bindung = ablaufschritt_bindung_lesen(v, schritt);
    if (!bindung) return std::unexpected(std::move(bindung.error()));
    // The step must be running and bound to this very job; one started by another job cannot be
    // closed here, even with valid proofs.
    if (!*bindung || (*bindung)->status != "laeuft" || (*bindung)->arbeit != arbeit)
        return kontext::ohne_art(std::string("Schritt zuerst mit diesem Arbeitsauftrag starten."));
    auto offen = arbeit_hat_offene_aktion_nach(v, arbeit, (*bindung)->ab);
    if (!offen) return std::unexpected(offen.error());
    if (*offen)
        return kontext::ohne_art(std::string(
            "Ein Aktionsausgang ist noch offen oder ungeklärt. Schritt nicht als erledigt "
            "markieren."));
    const auto ergebnis = wert_oder_null(argumente, "ergebnis");
    if (!ergebnis.is_string() || core::utf8::ist_leer(ergebnis.get_ref<const std::string&>()) ||
        core::utf8::zeichen_zahl(ergebnis.get_ref<const std::string&>()) > 4000)
        return kontext::ohne_art(
            std::string("Ein belegtes Ergebnis mit höchstens 4.000 Zeichen angeben."));
    const auto belege = wert_oder_null(argumente, "belege");
    if (!belege.is_array() || belege.empty() || belege.size() > 20)
        return kontext::ohne_art(
            std::string("Mindestens einen echten Dokument- oder Aktionsbeleg angeben."));
    // Every proof must hold: the first that fails ends the call before anything is written, so a
    // good proof does not make up for a bad one.
    for (const auto& beleg : belege) {
        const auto id = json_ganzzahl(beleg, "id");
        if (!id) return kontext::ohne_art(std::string("Belegkennung fehlt."));
        const auto art = wert_oder_null(beleg, "art");
        if (art == "aktion") {
            // The id alone is not enough: job, conversation and step go into the check too.
            auto bestaetigt = aktion_belegt_schritt(v, *id, arbeit, gespraech, schritt);
            if (!bestaetigt) return std::unexpected(bestaetigt.error());
            if (!*bestaetigt) return kontext::ohne_art(std::string(kKeinBeleg));
        } else if (art == "dokument") {
            if (auto d = arbeitsdokument_im_thema(v, gespraech, *id); !d) return d;
            auto fertig = arbeitsdokument_fertig(v, *id);
            if (!fertig) return std::unexpected(fertig.error());
            if (!*fertig)
                return kontext::ohne_art(
                    std::string("Quelldokument ist noch nicht vollständig ausgewertet."));
        } else {
            return kontext::ohne_art(std::string("Unbekannte Belegart."));
        }
    }
    // The proofs are stored as JSON text, extra fields included. The plan is carried forward only
    // after its step is closed.
    if (auto r = ablaufschritt_abschliessen(v, schritt, ergebnis.get_ref<const std::string&>(),
                                            core::json::dump(belege));
        !r)
        return r;
    return ablauf_nach_schritt_fortschreiben(v, ablauf);
}

}  // namespace

// Plan version, plan status, job and step are checked in that order before the step action is
// chosen. Loading and writing share one transaction, which is committed here and not in the two
// step functions.
Ergebnis<json> ablaufschritt_bearbeiten(Verbindung& v, std::int64_t gespraech,
                                        const json& argumente, std::int64_t arbeit,
                                        const Dokumentpruefung& arbeitsdokument_im_thema) {
    auto t = Transaktion::beginnen(v, Transaktion::Art::Immediate);
    if (!t) return fehler(t);
    const auto id = json_ganzzahl(argumente, "id");
    if (!id) return kontext::ohne_art(std::string("Ablauf fehlt."));
    auto plan = ablauf_laden(v, gespraech, *id);
    if (!plan) return plan;
    if (!gleicher_wert((*plan)["version"], wert_oder_null(argumente, "version")))
        return kontext::ohne_art(std::string(kAblaufGeaendert));
    const auto& status = (*plan)["status"];
    if (status == "pausiert" || status == "abgebrochen" || status == "erledigt")
        return kontext::ohne_art(std::string(
            "Ablauf ist pausiert, gestoppt oder abgeschlossen. Über die Ablaufkarte fortsetzen."));
    auto laeuft = arbeit_unbeendet(v, arbeit, gespraech);
    if (!laeuft) return std::unexpected(laeuft.error());
    if (!*laeuft) return kontext::ohne_art(std::string("Arbeitsauftrag wurde beendet."));
    // Steps go strictly in order. With the statuses erledigt, laeuft, offen the second is picked,
    // so `abschliessen` finds the step that `starten` put to work.
    const auto* schritt = offener_schritt(*plan);
    if (!schritt) return kontext::ohne_art(std::string("Keine offenen Schritte."));
    if (!gleicher_wert((*schritt)["id"], wert_oder_null(argumente, "schritt")))
        return kontext::ohne_art(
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
        return kontext::ohne_art(std::string("Unbekannte Schrittaktion."));
    if (!r) return std::unexpected(r.error());
    if (auto c = t->commit(); !c) return fehler(c);
    return ablauf_laden(v, gespraech, *id);
}

// Tests the arguments without opening a transaction and writes nothing itself. Nullopt means they
// fit; otherwise the text tells the caller what is wrong. Plan status, job and `aktion` are not
// looked at, and the plan may change afterwards, so ablaufschritt_bearbeiten does its own checks.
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
    // The expected value is the step's stored id, not its place in the list: a second step with id
    // 57 needs 57, not 2.
    if (gleicher_wert(wert_oder_null(*schritt, "id"), wert_oder_null(argumente, "schritt")))
        return std::nullopt;
    return "Die Schrittkennung ist nicht der nächste offene Schritt. Die echte id aus ablauf.liste "
           "verwenden, nicht die laufende Nummer.";
}

}  // namespace kelvo::mitarbeiter
