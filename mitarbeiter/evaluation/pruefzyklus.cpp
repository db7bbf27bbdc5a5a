/*
 * Advances a self-test of the model by at most one case per call and keeps its progress in the
 * database, so a restart continues where the last step stopped. evaluation_lauf picks run, half
 * and case inside one transaction, books the budget, commits, asks the model through
 * mit_frist_fragen and then stores the outcome in a second, short transaction. The number of
 * stored results is the position marker: ergebnis_speichern moves it on, ohne_ergebnis leaves it,
 * so the same case comes again. Returning before the commit undoes what the open transaction
 * wrote.
 */
#include "mitarbeiter/evaluation/pruefzyklus.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/sha256.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/anfrage/anweisungen.hpp"
#include "mitarbeiter/anfrage/modellanfrage.hpp"
#include "mitarbeiter/anfrage/richtlinien.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/evaluation/abschluss.hpp"
#include "mitarbeiter/evaluation/bewertung.hpp"
#include "mitarbeiter/evaluation/einstellungen.hpp"
#include "mitarbeiter/skills/skills.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/evaluation/evaluation.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;
using store::Transaktion;

constexpr std::int64_t kVorfallzeilen = 100;

Ergebnis<void> vorfaelle_einlesen(MitarbeiterDb& db, std::int64_t jetzt) {
    auto cursor = meta_zahl_lesen(db, "evaluationIncidentCursor", 0);
    if (!cursor) return std::unexpected(std::move(cursor.error()));
    auto zeilen = beendete_arbeiten_nach(db, *cursor, kVorfallzeilen);
    if (!zeilen) return std::unexpected(std::move(zeilen.error()));
    if (zeilen->empty()) return {};
    // One transaction for the whole scan: a crash repeats it, and repeating changes nothing.
    auto t = Transaktion::beginnen(db.verbindung, Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error());
    for (const auto& [id, text] : *zeilen) {
        // Text that is not JSON yields no incident and does not stop the scan: the cursor below
        // still moves past it, otherwise the same row would come back in the next step.
        if (auto inhalt = core::json::parse(text))
            if (auto r = evaluation_vorfaelle_erfassen(db, id, *inhalt, jetzt); !r) return r;
        if (auto r = meta_schreiben(db, "evaluationIncidentCursor", std::to_string(id)); !r)
            return r;
    }
    if (auto c = t->commit(); !c) return std::unexpected(c.error());
    return {};
}

struct Antwortlage {
    std::expected<agent::Modellantwort, agent::ModellFehler> antwort;
    bool abgelaufen = false;
};

// The call with its limit: a timer asks the call to stop, which closes its connection.
Antwortlage mit_frist_fragen(const agent::KiVerbindung& ki, const agent::Anfrage& anfrage,
                             std::chrono::milliseconds frist) {
    std::stop_source stopp;
    std::mutex m;
    std::condition_variable cv;
    bool fertig = false;
    // The predicate form of wait_for ignores spurious wakeups and returns false only if fertig is
    // still unset once frist has passed; only then is the stop requested.
    std::thread zeitgeber([&] {
        std::unique_lock l(m);
        if (!cv.wait_for(l, frist, [&] { return fertig; })) stopp.request_stop();
    });
    auto antwort = ki.antwort_holen(anfrage, stopp.get_token());
    {
        // Set without the mutex, fertig could change between the timer's check and its wait; the
        // notify would be lost and join would sit out the whole limit.
        std::lock_guard l(m);
        fertig = true;
    }
    cv.notify_all();
    // Joined before the stop state is read, so the timer can no longer change it, and before the
    // locals the thread refers to go out of scope.
    zeitgeber.join();
    // A reply that arrives just as the timer fires still counts: with a value in antwort the flag
    // stays false even if a stop was requested.
    const bool abgelaufen = !antwort && stopp.stop_requested();
    return Antwortlage{std::move(antwort), abgelaufen};
}

// The result of a step that asked the model: nothing stored besides the error.
Ergebnis<std::optional<Pruefverbrauch>> ohne_ergebnis(MitarbeiterDb& db, std::string_view text) {
    if (auto r = meta_schreiben(db, "evaluationError", text); !r)
        return std::unexpected(std::move(r.error()));
    // An engaged optional with zero tokens means that a model was asked; an empty one would say
    // that no call took place.
    return std::optional<Pruefverbrauch>(Pruefverbrauch{});
}

// Result and trace are committed together: the count of results picks the next case, so a case
// that counts as done must have its trace as well.
Ergebnis<void> ergebnis_speichern(MitarbeiterDb& db, std::int64_t lauf, const EvaluationCase& fall,
                                  std::string_view variante, bool bestanden,
                                  std::string_view detail, const agent::Verbrauch& v,
                                  std::string_view spur) {
    if (auto r = meta_schreiben(db, "evaluationError", ""); !r) return r;
    auto t = Transaktion::beginnen(db.verbindung, Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error());
    if (auto r = evaluation_ergebnis_eintragen(db, lauf, fall.case_id, variante, bestanden, detail,
                                               v.eingabe_token, v.ausgabe_token);
        !r)
        return r;
    if (auto r = evaluation_spur_eintragen(db, lauf, fall.case_id, variante, spur); !r) return r;
    if (auto c = t->commit(); !c) return std::unexpected(c.error());
    return {};
}

}  // namespace

Einstellungen mitarbeiter_einstellungen_standard() { return Einstellungen{}; }

// The run keeps this value, and a later step that computes a different one treats the run as
// stale, so results from different models, settings, heads or suite versions do not mix.
std::string evaluation_signatur(std::string_view modell, std::string_view modelleinstellung,
                                std::string_view kopf) {
    std::string text;
    text.reserve(modell.size() + modelleinstellung.size() + kopf.size() + 8);
    text.append(modell).append("\n").append(modelleinstellung).append("\n").append(kopf);
    text.append("\n").append(std::to_string(kSuitenfassung)).append(":6");
    return core::sha256_hex(text);
}

agent::Anfrage evaluationsanfrage_bauen(const EvaluationCase& fall, std::string_view kopf,
                                        std::span<const std::string> lektionen) {
    json kontext = fall.context;
    kontext["testedExperience"] = evaluation_hinweise_text(lektionen);
    const auto* auftrag = core::json::textfeld(kontext, "nutzerauftrag");
    const auto* auswahl = core::json::feld(kontext, "auswahl");
    // Skills are picked from the case's own order text and from whether a selection object is
    // present; a case without nutzerauftrag counts as an empty order.
    kontext["activeSkills"] =
        skills_auswaehlen(auftrag ? *auftrag : std::string(), auswahl && auswahl->is_object(), {},
                          werkzeugkatalog(werkzeugregister()));
    agent::Anfrage a;
    a.system.reserve(kopf.size() + kPruefhinweis.size());
    a.system.append(kopf).append(kPruefhinweis);
    a.nutzer = core::json::dump(kontext);
    a.schema = antwortschema_mit_followups(false);
    a.max_token = kPruefantwortToken;
    return a;
}

Ergebnis<std::optional<Pruefverbrauch>> evaluation_lauf(MitarbeiterDb& db,
                                                        const agent::KiVerbindung& ki,
                                                        std::int64_t jetzt,
                                                        std::string_view modelleinstellung,
                                                        std::chrono::milliseconds frist) {
    using Schritt = std::optional<Pruefverbrauch>;
    auto einstellungen = evaluation_einstellungen_laden(db);
    if (!einstellungen) return std::unexpected(std::move(einstellungen.error()));
    if (!einstellungen->enabled) return Schritt{};
    if (auto r = vorfaelle_einlesen(db, jetzt); !r) return std::unexpected(std::move(r.error()));
    auto zuletzt = meta_zahl_lesen(db, "evaluationLastAttempt", 0);
    if (!zuletzt) return std::unexpected(std::move(zuletzt.error()));
    // 59,999 ms after the last booked call is too early, 60,000 is enough. A missing key reads as
    // 0, so the first step passes.
    if (jetzt - *zuletzt < kPruefabstandMs) return Schritt{};

    const auto& katalog = werkzeugkatalog(werkzeugregister());
    const std::string kopf =
        persona_prompt_bauen(mitarbeiter_einstellungen_standard().persoenlichkeit, katalog);
    const std::string signatur = evaluation_signatur(ki.modell(), modelleinstellung, kopf);
    const auto suite = evaluationsfaelle_bauen();
    const auto n = static_cast<std::int64_t>(suite.size());

    // Immediate: the run decisions read before they write; a conflicting writer waits.
    auto t = Transaktion::beginnen(db.verbindung, Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error());
    auto laufend = laufender_lauf(db);
    if (!laufend) return std::unexpected(std::move(laufend.error()));
    std::int64_t lauf = 0;
    std::int64_t basis = 0;
    std::vector<std::string> kandidat;
    if (*laufend) {
        const auto aktiv = evaluation_aktives_profil(db);
        // A run is bound to one signature and one base profile. If either has moved on, or the
        // active profile cannot be read, the run is discarded here; a new one starts in a later
        // step, once it is due.
        if ((*laufend)->signatur != signatur || !aktiv || *aktiv != (*laufend)->basis) {
            if (auto r = laufende_laeufe_verwerfen(db, jetzt); !r)
                return std::unexpected(std::move(r.error()));
            if (auto c = t->commit(); !c) return std::unexpected(c.error());
            return Schritt{};
        }
        lauf = (*laufend)->id;
        basis = (*laufend)->basis;
        auto k = lektionen_lesen((*laufend)->kandidat);
        if (!k) return std::unexpected(std::move(k.error()));
        kandidat = std::move(*k);
    } else {
        auto ende = letztes_laufende(db);
        if (!ende) return std::unexpected(std::move(ende.error()));
        auto verlangt = meta_lesen(db, "evaluationRequested");
        if (!verlangt) return std::unexpected(std::move(verlangt.error()));
        const bool angefordert = *verlangt && **verlangt == "true";
        // With 24 hours a run is due 24 * 3,600,000 = 86,400,000 ms after the last end. The hours
        // are widened first, since from 597 hours on the product no longer fits a signed 32-bit
        // number.
        if (!angefordert && jetzt - *ende < std::int64_t{einstellungen->intervalHours} * 3'600'000)
            return Schritt{};
        auto aktiv = evaluation_aktives_profil(db);
        if (!aktiv) return std::unexpected(std::move(aktiv.error()));
        auto lektionen = evaluation_lektionen_laden(db, *aktiv);
        if (!lektionen) return std::unexpected(std::move(lektionen.error()));
        auto neu = evaluation_lauf_anlegen(db, signatur, ki.modell(), *aktiv,
                                           lektionen_text(*lektionen), jetzt);
        if (!neu) return std::unexpected(std::move(neu.error()));
        lauf = *neu;
        basis = *aktiv;
        kandidat = std::move(*lektionen);
        // Cleared in the transaction that creates the run: if the booking below is refused, both
        // go back and the request stays open.
        if (auto r = meta_schreiben(db, "evaluationRequested", "false"); !r)
            return std::unexpected(std::move(r.error()));
    }

    auto c = ergebnisse_zaehlen(db, lauf);
    if (!c) return std::unexpected(std::move(c.error()));
    // Each case is answered once per variant. With 60 cases, counts 0 to 59 belong to the
    // baseline, 60 to 119 to the candidate, and 120 closes the run without asking the model.
    if (*c >= 2 * n) {
        if (auto r = evaluation_abschliessen(db, lauf, basis, kandidat, suite, jetzt,
                                             einstellungen->autoAdopt);
            !r)
            return std::unexpected(std::move(r.error()));
        if (auto k = t->commit(); !k) return std::unexpected(k.error());
        return Schritt{};
    }
    // The count stays at n until the first candidate case has a result, so this block can run in
    // several steps. The search in kandidat keeps a category from entering twice, so a repeat
    // gives the same list.
    if (*c == n) {
        // The baseline half is complete: its failed categories become the candidate's
        // lessons; control cases never contribute.
        for (const auto& fall : suite) {
            if (fall.control_case) continue;
            auto bestanden = fall_bestanden(db, lauf, fall.case_id, "baseline");
            if (!bestanden) return std::unexpected(std::move(bestanden.error()));
            if (!*bestanden &&
                std::find(kandidat.begin(), kandidat.end(), fall.category) == kandidat.end())
                kandidat.emplace_back(fall.category);
        }
        if (auto r = evaluation_kandidat_setzen(db, lauf, lektionen_text(kandidat)); !r)
            return std::unexpected(std::move(r.error()));
    }
    const bool basishaelfte = *c < n;
    const std::string_view variante = basishaelfte ? "baseline" : "candidate";
    const auto& fall = suite[static_cast<std::size_t>(*c % n)];
    std::vector<std::string> lektionen;
    if (basishaelfte) {
        auto l = evaluation_lektionen_laden(db, basis);
        if (!l) return std::unexpected(std::move(l.error()));
        lektionen = std::move(*l);
    } else {
        lektionen = kandidat;
    }

    const std::int64_t tag = jetzt / kBudgettagMs;
    if (auto r = evaluation_budgettag_anlegen(db, tag); !r)
        return std::unexpected(std::move(r.error()));
    const auto anfrage = evaluationsanfrage_bauen(fall, kopf, lektionen);
    // Reserved before the real use is known: the bytes of both texts, not their tokens, plus 700
    // for the reply and 1024 on top. Texts of 20,000 and 3,000 bytes reserve 24,724.
    const auto reservierung = static_cast<std::uint32_t>(
        anfrage.system.size() + anfrage.nutzer.size() + kPruefantwortToken + 1024);
    // A step larger than a whole day's tokens fits on no day. The reason is committed together
    // with the run, which stays open, and no attempt is recorded.
    if (reservierung > einstellungen->dailyTokens) {
        if (auto r = meta_schreiben(
                db, "evaluationError",
                "Das Tokenbudget reicht nicht für einen Prüfschritt. Erforderliche Reservierung: " +
                    std::to_string(reservierung) + " Tokens.");
            !r)
            return std::unexpected(std::move(r.error()));
        if (auto k = t->commit(); !k) return std::unexpected(k.error());
        return Schritt{};
    }
    // Only the evaluation's own budget: the user's daily calls stay for chat work.
    auto gebucht = evaluation_budget_buchen(db, reservierung, tag, einstellungen->dailyCalls,
                                            einstellungen->dailyTokens);
    if (!gebucht) return std::unexpected(std::move(gebucht.error()));
    // No commit here: a run created, a request cleared or a candidate set in this step goes back,
    // and a later step decides afresh.
    if (!*gebucht) return Schritt{};
    // Recorded before the call, so the spacing also holds after an endpoint that failed or
    // stalled.
    if (auto r = meta_schreiben(db, "evaluationLastAttempt", std::to_string(jetzt)); !r)
        return std::unexpected(std::move(r.error()));
    // Committed before the call, so no write lock is held while the model answers. If the process
    // ends in between, the booking stays spent, no result exists and the same case is asked again.
    if (auto k = t->commit(); !k) return std::unexpected(k.error());

    auto lage = mit_frist_fragen(ki, anfrage, frist);
    if (lage.abgelaufen) return ohne_ergebnis(db, kPruefZeitlimit);
    if (!lage.antwort) {
        const auto& f = lage.antwort.error();
        // An unreadable reply is the model's failure: it is stored as a failed case and moves the
        // run on. Any other error leaves the case open for a later step.
        if (f.kind != agent::ModellFehler::Kind::Unlesbar) return ohne_ergebnis(db, kPruefEndpunkt);
        if (auto r = ergebnis_speichern(db, lauf, fall, variante, false, kPruefKeinJson,
                                        f.verbrauch, "");
            !r)
            return std::unexpected(std::move(r.error()));
        return Schritt(Pruefverbrauch{f.verbrauch.eingabe_token, f.verbrauch.ausgabe_token});
    }
    const auto& antwort = *lage.antwort;
    const auto fehler = evaluationsfall_bewerten(fall, antwort.text);
    // Only the stored trace is cut to kPruefspurZeichen characters; the grading above has seen the
    // full text.
    const auto spur = core::utf8::zeichen_anfang(antwort.text, kPruefspurZeichen);
    if (auto r = ergebnis_speichern(db, lauf, fall, variante, !fehler,
                                    fehler ? std::string_view(*fehler) : "Bestanden",
                                    antwort.verbrauch, spur);
        !r)
        return std::unexpected(std::move(r.error()));
    return Schritt(
        Pruefverbrauch{antwort.verbrauch.eingabe_token, antwort.verbrauch.ausgabe_token});
}

}  // namespace kelvo::mitarbeiter
