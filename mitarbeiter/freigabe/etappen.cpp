/*
 * Builds the progress report of a long job and pauses the job with a question between stages.
 * etappenbericht_erstellen gathers finished work, open steps and problems from the dialog, the
 * action journal and the work plans. etappe_fuer_nutzer rewords that report for the user, and
 * etappenfrage_stellen combines both in one transaction that posts the question and stores the
 * waiting state. Evaluations of stored results can be kept in a process-wide map, which a mutex
 * guards together with its byte count.
 */
#include "mitarbeiter/freigabe/etappen.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/ablauf/ablauf.hpp"
#include "mitarbeiter/freigabe/aktionsjournal.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;
using store::Zeile;

// Also serves as a marker: etappe_fuer_nutzer finds this entry by comparing the text and swaps it
// for a shorter sentence.
constexpr std::string_view kOhneTeilplan =
    "Der vollständige Auftrag ist noch nicht als erledigt bestätigt; ein vollständiger "
    "Teilaufgabenplan liegt noch nicht vor.";

// A missing or non-boolean value is neither true nor false here, so {"ok": 0} does not count as a
// failure.
bool ist_wahr(const json* w) { return w && w->is_boolean() && w->get<bool>(); }
bool ist_falsch(const json* w) { return w && w->is_boolean() && !w->get<bool>(); }

// A non-negative integer of the payload, else `sonst`.
std::int64_t zaehler(const json& inhalt, std::string_view schluessel, std::int64_t sonst) {
    const auto* w = core::json::feld(inhalt, schluessel);
    if (!w || !w->is_number_integer()) return sonst;
    // Unsigned values are checked first, because one above INT64_MAX would turn negative in the
    // conversion. For example, 9223372036854775808 yields `sonst`.
    if (w->is_number_unsigned())
        return w->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)
                   ? sonst
                   : static_cast<std::int64_t>(w->get<std::uint64_t>());
    return w->get<std::int64_t>() < 0 ? sonst : w->get<std::int64_t>();
}

// A list that takes each text once.
struct Einmalliste {
    std::vector<std::string> texte;
    void dazu(std::string t) {
        // The linear search keeps the order of first appearance, which is the order the report
        // shows.
        if (std::find(texte.begin(), texte.end(), t) == texte.end()) texte.push_back(std::move(t));
    }
};

// What one result adds to the report: a done text (true) or a problem (false), or nothing.
using Auswertung = std::optional<std::pair<bool, std::string>>;

// Tests the queued forms before the plain done wording, so work merely handed over is not reported
// as finished. A failure without a text in "fehler", such as {"ok": false}, yields nothing and
// leaves no trace in the report.
Auswertung bewerten(std::string_view werkzeug, const json& ergebnis) {
    if (werkzeugergebnis_ist_erfolg(ergebnis)) {
        const auto* status = core::json::feld(ergebnis, "status");
        const auto* anfrage = core::json::feld(ergebnis, "requestId");
        if (status && *status == "queued" && anfrage && anfrage->is_number())
            return std::pair{true,
                             std::string("An die Oberfläche übergeben – Ergebnis noch offen")};
        if (ist_wahr(core::json::feld(ergebnis, "eingereiht")) ||
            ist_wahr(core::json::feld(ergebnis, "queued"))) {
            // The card may have its own wording for queued work; an unknown tool or an empty
            // wording gets the general one.
            const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(werkzeug);
            const std::string art(karte && !karte->vorgemerkt.empty() ? karte->vorgemerkt
                                                                      : "Änderung vorgemerkt");
            return std::pair{true, art + " – eingereiht, Serverausgang noch zu prüfen"};
        }
        return std::pair{true, std::string(erledigt_bezeichnung(werkzeug))};
    }
    if (const auto* f = core::json::feld(ergebnis, "fehler"); f && f->is_string())
        return std::pair{
            false, std::string(core::utf8::zeichen_anfang(f->get_ref<const std::string&>(), 350))};
    return std::nullopt;
}

void eintragen(const Auswertung& a, Einmalliste& erledigt, Einmalliste& probleme) {
    if (a) (a->first ? erledigt : probleme).dazu(a->second);
}

// The stored result of a confirmed change is read again at every poll of a long job's report
// (a file plan's batches: tens of kilobytes each), so what it adds is kept by its bytes.
constexpr std::size_t kBewertungenHoechstens = 8 << 20;  // bytes of the kept results
// Guards both the map and its byte count, which must change together.
std::mutex bewertungen_sperre;
std::unordered_map<std::string, Auswertung> bewertungen;
std::size_t bewertungen_bytes = 0;

// The key is the tool name, a marker byte and the raw result. The name belongs in it because the
// wording depends on the tool; the marker keeps a missing result apart from an empty one. This
// holds only as long as bewerten() depends on nothing but these two inputs.
Auswertung gespeichert_bewerten(std::string_view werkzeug,
                                const std::optional<std::string>& ergebnis) {
    std::string schluessel(werkzeug);
    schluessel += ergebnis ? '\1' : '\0';
    if (ergebnis) schluessel += *ergebnis;
    {
        std::lock_guard sperre(bewertungen_sperre);
        if (auto da = bewertungen.find(schluessel); da != bewertungen.end()) return da->second;
    }
    // Parsing runs outside the lock, so a large result does not hold up other callers. Two threads
    // may evaluate the same result; the later one then stores an equal value.
    auto a = bewerten(werkzeug, json_oder_null(ergebnis));
    std::lock_guard sperre(bewertungen_sperre);
    // When the next key would exceed the limit, the whole map is dropped instead of single
    // entries. With 8,388,000 bytes held, a key of 1,000 passes 8,388,608, so the map starts again
    // with that key alone. A single key above the limit is still stored after clearing.
    if (bewertungen_bytes + schluessel.size() > kBewertungenHoechstens) {
        bewertungen.clear();
        bewertungen_bytes = 0;
    }
    bewertungen_bytes += schluessel.size();
    bewertungen.insert_or_assign(std::move(schluessel), a);
    return a;
}

}  // namespace

bool werkzeugergebnis_ist_erfolg(const json& e) {
    // The mere presence of "fehler" means failure, even with a null value. A result that is not an
    // object is no success either.
    if (!e.is_object() || e.contains("fehler")) return false;
    if (ist_falsch(core::json::feld(e, "ausgefuehrt")) ||
        ist_wahr(core::json::feld(e, "abgelehnt")) || ist_falsch(core::json::feld(e, "success")) ||
        ist_falsch(core::json::feld(e, "ok")))
        return false;
    // Only the listed words mean failure; other statuses such as "queued" pass, and bewerten()
    // tells them apart afterwards.
    if (const auto* s = core::json::feld(e, "status"); s && s->is_string())
        for (std::string_view schlecht : {"error", "fehler", "failed", "abgelehnt", "abgelaufen",
                                          "ausgang_pruefen", "ausgang_unbekannt"})
            if (*s == schlecht) return false;
    return true;
}

bool ergebnis_hat_offene_schritte(const json& e) {
    if (!werkzeugergebnis_ist_erfolg(e)) return false;
    const auto* s = core::json::feld(e, "schritte");
    if (!s || !s->is_array()) return false;
    // A step without a status counts as open. An empty list has no open steps.
    return std::any_of(s->begin(), s->end(), [](const json& schritt) {
        const auto* st = core::json::feld(schritt, "status");
        return !(st && *st == "erledigt");
    });
}

// Both texts are also compared in etappe_fuer_nutzer to tell a general follow-up from a real plan
// step, so wording and comparison must come from here.
std::string_view etappen_folgetext(bool hat_schritte) {
    return hat_schritte ? "Die Ergebnisse abschließend prüfen und die Gesamtantwort erstellen."
                        : "Den ursprünglichen Auftrag anhand der vorhandenen Ergebnisse "
                          "weiterbearbeiten. Noch offene Teilaufgaben zuerst im Arbeitsplan "
                          "konkretisieren.";
}

std::string_view erledigt_bezeichnung(std::string_view w) {
    // The core table decides first: a card found there with an empty wording gives the general
    // text, and the second table is not asked.
    if (const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(w))
        return karte->erledigt.empty() ? "Werkzeugergebnis liegt vor" : karte->erledigt;
    if (const auto* karte = mitarbeiterkarte_finden(w); karte && !karte->erledigt.empty())
        return karte->erledigt;
    return "Werkzeugergebnis liegt vor";
}

Ergebnis<json> etappenbericht_erstellen(const Werkzeugregister& register_, MitarbeiterDb& db,
                                        std::int64_t arbeit, const json& inhalt, bool vorrat) {
    Einmalliste erledigt, probleme;
    const auto* dialog = core::json::feld(inhalt, "dialog");
    if (dialog && dialog->is_array()) {
        // A call and its result are neighbours, so entry i is read with i + 1. Writing i + 1 <
        // size keeps an empty dialog from wrapping around and leaves out a last call that has no
        // result yet.
        for (std::size_t i = 0; i + 1 < dialog->size(); ++i) {
            const auto* werkzeug = core::json::feld((*dialog)[i], "werkzeug");
            if (!werkzeug || !werkzeug->is_string()) continue;
            const auto& name = werkzeug->get_ref<const std::string&>();
            auto ergebnis = dialogergebnis_lesen((*dialog)[i + 1]);
            if (!ergebnis) continue;
            // For a tool that changes something, the journal decides and not the dialog; a reading
            // tool is judged by the dialog's result.
            if (!eingebautes_werkzeug_ist_lesend(register_, name)) {
                const auto* a = core::json::feld((*dialog)[i], "argumente");
                // An approved call carries its action's number: the model's copy
                // of its arguments lacks the host's annotations.
                const auto nummer = json_ganzzahl((*dialog)[i], "aktion");
                auto satz = juengste_aktion_laden(db, arbeit, name, json_kompakt(a ? *a : json()),
                                                  nummer.value_or(-1));
                if (!satz) return std::unexpected(satz.error());
                // No journal row means no proof of execution, so the call becomes a problem even
                // if the dialog shows a success.
                if (!*satz) {
                    probleme.dazu(std::string(werkzeug_bezeichnung(name)) +
                                  ": keine bestätigte Ausführung protokolliert");
                    continue;
                }
                if ((*satz)->status != "erledigt") {
                    probleme.dazu(std::string(werkzeug_bezeichnung(name)) + ": " +
                                  std::string(aktionsstatus_bezeichnung((*satz)->status)));
                    continue;
                }
                // Takes the result from the row, since reconciliation may have updated it after
                // the dialog was written. The cache is used only on request and only for these
                // stored results.
                eintragen(vorrat ? gespeichert_bewerten(name, (*satz)->ergebnis)
                                 : bewerten(name, json_oder_null((*satz)->ergebnis)),
                          erledigt, probleme);
                continue;
            }
            eintragen(bewerten(name, *ergebnis), erledigt, probleme);
        }
    }
    auto plaene = arbeitsplaene_der_arbeit(db, arbeit, kartenname(Weg::Ablaufplan));
    if (!plaene) return std::unexpected(plaene.error());
    std::vector<std::string> fertig, offen;
    for (auto id : *plaene) {
        auto plan = ablauf_laden(db.verbindung, db.gespraech, id);
        if (!plan) return std::unexpected(plan.error());
        for (const auto& schritt : (*plan)["schritte"]) {
            const auto* t = core::json::feld(schritt, "titel");
            std::string titel = t && t->is_string() ? t->get<std::string>() : std::string();
            // Starts as true, so a step without action receipts rests on its status alone.
            // Receipts of other kinds are skipped below.
            bool belegt = true;
            if (const auto* belege = core::json::feld(schritt, "belege");
                belege && belege->is_array())
                for (const auto& b : *belege) {
                    const auto* art = core::json::feld(b, "art");
                    if (!art || *art != "aktion") continue;
                    const std::int64_t aktion = json_ganzzahl(b, "id").value_or(0);
                    auto da = aktion_erledigt(db, aktion);
                    if (!da) return std::unexpected(da.error());
                    // One unfinished action is enough to leave the step open, however many others
                    // are done.
                    belegt = belegt && *da;
                }
            // A step marked "erledigt" whose action is not confirmed goes to the open list.
            const auto* status = core::json::feld(schritt, "status");
            (status && *status == "erledigt" && belegt ? fertig : offen)
                .push_back(std::move(titel));
        }
    }
    const bool hat_schritte = !fertig.empty() || !offen.empty();
    json bericht;
    json completed = erledigt.texte;
    for (auto& f : fertig) completed.push_back(f);
    bericht["completed"] = std::move(completed);
    // With open steps B and C, next is B and remaining is B, C. With every step finished, next
    // asks for the final check and remaining names it. Without any step, next asks to continue the
    // job and remaining says that the plan is missing.
    bericht["next"] = offen.empty() ? std::string(etappen_folgetext(hat_schritte)) : offen.front();
    json remaining = offen;
    if (!hat_schritte)
        remaining.push_back(kOhneTeilplan);
    else if (offen.empty())
        remaining.push_back("Abschließende Prüfung und Gesamtantwort.");
    bericht["remaining"] = std::move(remaining);
    bericht["issues"] = probleme.texte;
    bericht["number"] = zaehler(inhalt, "stageNumber", 1);
    // Calls made since the stage began: 57 calls with stageStart 40 give 17. A start beyond the
    // count is clamped to 0.
    bericht["stepsUsed"] = std::max<std::int64_t>(
        0, werkzeugaufrufe_zaehlen(inhalt) - zaehler(inhalt, "stageStart", 0));
    bericht["stepLimit"] = kEtappenSchritte;
    const auto* frage = core::json::feld(inhalt, "stageQuestion");
    bericht["waiting"] = frage && frage->is_object();
    return bericht;
}

Ergebnis<json> etappe_fuer_nutzer(MitarbeiterDb& db, std::int64_t arbeit, json bericht,
                                  std::string_view status) {
    auto aktionen = aktionsausgaenge_laden(db, arbeit);
    if (!aktionen) return std::unexpected(aktionen.error());
    // Several waiting actions with the same label are named once.
    Einmalliste freigaben;
    for (const auto& a : *aktionen)
        if (a.status == "freigabe") freigaben.dazu(std::string(handlungsbezeichnung(a.werkzeug)));
    const auto* next = core::json::feld(bericht, "next");
    // Only a text differing from both general follow-ups is a plan step that may be shown to the
    // user word for word.
    const bool planschritt = next && next->is_string() && *next != etappen_folgetext(true) &&
                             *next != etappen_folgetext(false);
    std::string weiter;
    // A pending approval comes before everything else, even a job status that says it ended.
    // Labels A and B give "Wartet auf deine Freigabe: A, B."
    if (!freigaben.texte.empty()) {
        weiter = "Wartet auf deine Freigabe: ";
        for (std::size_t i = 0; i < freigaben.texte.size(); ++i)
            weiter += (i ? ", " : "") + freigaben.texte[i];
        weiter += ".";
    } else if (status == "stage_wait") {
        weiter = "Wartet auf deine Antwort im Chat, ob ich mit der nächsten Etappe weitermache.";
    } else if (status == "fehler" || status == "erledigt" || status == "abgebrochen") {
        // A job that ended goes no further; a failure says why on its own.
    } else if (planschritt) {
        weiter = next->get<std::string>();
    } else {
        // Reached when next is missing or general. A missing next takes the second sentence.
        weiter = next && *next == etappen_folgetext(true)
                     ? "Ich prüfe die Ergebnisse und schreibe die Antwort."
                     : "Ich arbeite mit den bisherigen Ergebnissen am Auftrag weiter.";
    }
    bericht["next"] = std::move(weiter);
    if (bericht.is_object() && bericht.contains("remaining") && bericht["remaining"].is_array())
        for (auto& punkt : bericht["remaining"])
            if (punkt == kOhneTeilplan)
                punkt = "Der Auftrag ist noch nicht als erledigt bestätigt.";
    return bericht;
}

// Posts the question and sets the job to waiting in one step, so that neither exists without the
// other.
Ergebnis<void> etappenfrage_stellen(const Werkzeugregister& register_, MitarbeiterDb& db,
                                    std::int64_t arbeit, const json& inhalt, std::int64_t jetzt) {
    // An immediate transaction takes the write lock before the activity check, so no other writer
    // can end the job between the check and the inserts.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    auto aktiv = arbeit_aktiv(db, arbeit);
    if (!aktiv) return std::unexpected(aktiv.error());
    // A job that is no longer active gets no question, and this counts as success.
    if (!*aktiv) return {};
    auto bericht = etappenbericht_erstellen(register_, db, arbeit, inhalt);
    if (!bericht) return std::unexpected(bericht.error());
    const auto* text = core::json::feld(inhalt, "text");
    const std::string auftrag(core::utf8::zeichen_anfang(
        text && text->is_string() ? text->get_ref<const std::string&>() : "Hintergrundauftrag",
        240));
    // The question reads the user's words; the history keeps the report the model reads.
    auto fuer_nutzer = etappe_fuer_nutzer(db, arbeit, *bericht, "laeuft");
    if (!fuer_nutzer) return std::unexpected(fuer_nutzer.error());
    // The report was rendered with "laeuft" on purpose: with "stage_wait" this text would be the
    // waiting sentence instead of the coming step.
    const auto& next = (*fuer_nutzer)["next"];
    const std::string danach =
        next.is_string() ? next.get<std::string>() : "Den Auftrag fortsetzen.";
    const std::string frage =
        "Für „" + auftrag +
        "“ habe ich eine Etappe bearbeitet. Den bisherigen Stand und die offenen Punkte siehst du "
        "in der Auftragskarte. Als Nächstes: " +
        danach +
        "\n\nSoll ich mit der nächsten Etappe weitermachen?\n```vorschlaege\n[\"Ja, mach mit der "
        "nächsten Etappe weiter.\",\"Später, bitte pausieren.\"]\n```";
    // The job message goes in before the question, and the question's id is needed below to link
    // it to the payload.
    if (auto r = nachricht_zur_arbeit_einfuegen(db, arbeit, "job",
                                                json_kompakt({{"jobId", arbeit}}), jetzt);
        !r)
        return std::unexpected(r.error());
    auto m = nachricht_zur_arbeit_einfuegen(db, arbeit, "stage_question", frage, jetzt);
    if (!m) return std::unexpected(m.error());
    json neu = inhalt.is_object() ? inhalt : json::object();
    // A missing or wrongly typed history is replaced by an empty list, because push_back on an
    // object, for instance, would throw.
    if (!neu.contains("stageHistory") || !neu["stageHistory"].is_array())
        neu["stageHistory"] = json::array();
    // Moves the report away, so this has to come after its last use; etappe_fuer_nutzer worked on
    // its own copy.
    neu["stageHistory"].push_back(std::move(*bericht));
    neu["stageQuestion"] = {{"messageId", *m}, {"time", jetzt}, {"answered", false}};
    // A failure noted earlier must not stay in the payload of a job that is now merely paused.
    neu.erase("failure");
    if (auto r = arbeit_etappe_abwarten(db, arbeit, json_kompakt(neu)); !r) return r;
    if (auto r =
            meta_schreiben(db, "status", "Etappe pausiert – ich warte auf deine Antwort im Chat.");
        !r)
        return r;
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return {};
}

}  // namespace kelvo::mitarbeiter
