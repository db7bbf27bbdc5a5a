/*
 * Takes a job through one step. ausfuehren first tries the exits that need no model, from
 * cancelled through waiting and paused to outdated context, then commits the running marks and
 * picks one way on: approval, stage question, deferred decision or model step. arbeitsgang hands
 * this to the loop as callbacks for the work and for recording a failure. The free helpers decide
 * which side runs a tool, call it, and compute limits and payload fields.
 */
#include "mitarbeiter/lauf/verarbeitung.hpp"
#include "mitarbeiter/briefing/tagesbriefing.hpp"
#include "mitarbeiter/buero/buero.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "app/anbindungen/katalog.hpp"
#include "app/arbeitsplatz/arbeitsplatz.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "app/werkzeugruf/zustaendigkeit.hpp"
#include "core/json_felder.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/anfrage/anweisungen.hpp"
#include "mitarbeiter/anfrage/richtlinien.hpp"
#include "mitarbeiter/arbeit/auftraege.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/chat/protokollanfrage.hpp"
#include "mitarbeiter/chateingang/ignoriert.hpp"
#include "mitarbeiter/dokumente/unterlagen.hpp"
#include "mitarbeiter/freigabe/etappen.hpp"
#include "mitarbeiter/kalender_chat/kalenderhinweise.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/lauf/arbeitshilfen.hpp"
#include "mitarbeiter/lauf/automatik.hpp"
#include "mitarbeiter/lauf/lauf.hpp"
#include "mitarbeiter/mail/mailbezug.hpp"
#include "mitarbeiter/mail/pruefung.hpp"
#include "mitarbeiter/mail/vorbereitung.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/verteiler/verteiler.hpp"
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"
#include "store/sqlite.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

std::string argumentfehler_text(std::string_view fehler) {
    return "Ungültige Werkzeugargumente: " + std::string(fehler);
}

std::uint32_t antworttoken(std::uint32_t antwort, std::uint32_t fenster,
                           std::uint64_t formatversuche) {
    // The first attempt gets the configured limit as it stands; neither cap below applies to it.
    if (formatversuche == 0) return antwort;
    // The shift stops at 2, so the factor is at most 4: 2,000 gives 8,000 after two retries and
    // also after seven. 64 bits are needed because 4,000,000,000 times 4 does not fit in 32.
    const std::uint64_t mal = std::uint64_t{antwort} << std::min<std::uint64_t>(formatversuche, 2);
    const std::uint64_t gross =
        std::min<std::uint64_t>(mal, std::numeric_limits<std::uint32_t>::max());
    // The smallest of the three wins: 6,000 after two retries in a window of 16,384 is min(24,000,
    // 5,461, 16,384) = 5,461. The cast loses nothing, as the result is at most 16,384.
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>({gross, std::uint64_t{fenster} / 3, 16'384}));
}

Ergebnis<void> naechsten_schritt_einreihen(MitarbeiterDb& db, std::int64_t arbeit, json& inhalt,
                                           json dialog) {
    inhalt["dialog"] = std::move(dialog);
    // A time of 0 makes the job due at once and clears a wait left by a retry.
    inhalt["bereitMs"] = 0;
    // A decision left here would be taken up again by the next ausfuehren in place of a new model
    // step.
    inhalt.erase("ausstehend");
    return arbeit_erneut_einreihen(db, arbeit, inhalt);
}

// Reads a counter from a payload that may lack it: a missing key, a negative number, a fraction or
// another type counts as 0, so 5 gives 5 and -3 gives 0.
std::uint64_t zaehler(const json& inhalt, const char* schluessel) {
    const auto it = inhalt.find(schluessel);
    if (it == inhalt.end()) return 0;
    // Unsigned comes first because is_number_integer is also true for unsigned values, and one
    // above the int64 range must not pass through the signed branch.
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return 0;
}

// The keys are those of `ausstehend`, so a deferred decision can be stored in the payload and
// picked up by a later run.
json entscheidung_als_wert(const Entscheidung& e) {
    return {{"antwort", e.antwort}, {"werkzeug", e.werkzeug}, {"argumente", e.argumente}};
}

bool ausfuehrbar(const Werkzeugregister& r, std::string_view name) {
    // A connection's tool has no registry entry; the router carries it.
    if (ist_anbindung_werkzeugname(name)) return true;
    const auto* e = r.finden(name);
    // Both the pointer and the callable behind it must be set; an entry with neither way to run is
    // known but not executable.
    return e && ((e->koerper && *e->koerper) || (e->verteiler && *e->verteiler));
}

// An entry that has both a body and a router counts here too, although werkzeug_rufen then takes
// the body.
bool vom_verteiler(const Werkzeugregister& r, std::string_view name) {
    if (ist_anbindung_werkzeugname(name)) return true;
    const auto* e = r.finden(name);
    return e && e->verteiler && *e->verteiler;
}

// Three outcomes: a value, an error, or null JSON with k.nicht_jetzt set. The caller must look at
// that flag before it uses the value.
Ergebnis<json> werkzeug_rufen(const Registereintrag* e, Werkzeugkontext& k, std::string_view name,
                              const json& argumente) {
    if (e && e->koerper && *e->koerper) return (*e->koerper)(k, name, argumente);
    const auto& u = k.umgebung;
    const bool anbindung = !e && ist_anbindung_werkzeugname(name);
    // This check must stay ahead of the context below, which dereferences betrieb, delegaten and
    // schale. laufzeit and stopp are handed on unchecked.
    if ((!anbindung && (!e || !e->verteiler || !*e->verteiler)) || !u.betrieb || !u.delegaten ||
        !u.schale)
        return kontext::ohne_art(std::string("Werkzeug nicht verfügbar."));
    Verteilerkontext vk{.db = k.db,
                        .betrieb = *u.betrieb,
                        .delegaten = *u.delegaten,
                        .schale = *u.schale,
                        .laufzeit = u.laufzeit,
                        .stopp = u.stopp};
    auto ausgang = anbindung ? werkzeugruf_verteilen(vk, name, argumente)
                             : (*e->verteiler)(vk, name, argumente);
    if (const auto* w = ausgang.als_wert()) return *w;
    if (const auto* f = ausgang.als_fehler()) return std::unexpected(*f);
    // Neither value nor error means that the call could not run now; the null returned next is no
    // result.
    k.nicht_jetzt = true;
    return json();
}

// A name without a core definition gives false, so the responsibility is asked for known tools
// alone.
bool kernseitig(std::string_view name) {
    return app::werkzeugruf::kern_werkzeugdefinition_finden(name) != nullptr &&
           app::werkzeugruf::werkzeug_zustaendigkeit(name) !=
               app::werkzeugruf::Zustaendigkeit::Huelle;
}

Ergebnis<void> Lauf::ausfuehren() {
    if (!inhalt_.is_object()) inhalt_ = json::object();
    // Cancellation is checked before the steps that write a status, so a cancelled job keeps its
    // status and payload, even with a decision still deferred.
    auto ab = abgebrochen();
    if (!ab) return std::unexpected(ab.error());
    if (*ab) return {};
    auto wartet = office_ergebnis_abwarten(db_, arbeit_, inhalt_, u_.buero.get(), jetzt());
    if (!wartet) return std::unexpected(wartet.error());
    if (*wartet) return {};
    auto halt = angehalten();
    if (!halt) return std::unexpected(halt.error());
    if (*halt) return arbeit_status_setzen(db_, arbeit_, "pausiert");
    if (chat()) {
        auto beantwortet =
            protokollanfrage_bearbeiten(db_, protokollwerkzeuge(), arbeit_, inhalt_, jetzt());
        if (!beantwortet) return std::unexpected(beantwortet.error());
        if (*beantwortet) return {};
    }
    auto e = mitarbeiter_einstellungen_laden(db_);
    if (!e) return std::unexpected(e.error());
    einstellungen_ = std::move(*e);
    if (chat())
        if (const auto rev = json_ganzzahl(inhalt_, "gedaechtnisRevision"); rev && *rev >= 0) {
            auto aktuell = kontext::gedaechtnis_revision_lesen(db_.verbindung);
            if (!aktuell) return std::unexpected(aktuell.error());
            if (*aktuell != *rev) return gedaechtnis_auffrischen(db_, arbeit_, inhalt_, *aktuell);
        }
    // A briefing result that names a mailbox no longer released is rebuilt before the model
    // sees the dialog again.
    if (u_.betrieb) {
        auto erneuert = briefing_ergebnis_erneuern(db_, *u_.betrieb, inhalt_);
        if (!erneuert) return std::unexpected(erneuert.error());
        // The changed payload goes back to the queue, and the next run starts again from the entry
        // checks.
        if (*erneuert) return arbeit_erneut_einreihen(db_, arbeit_, inhalt_);
    }
    // Background work is whatever is neither chat nor approval. With the co-worker switched off it
    // pauses, while a chat still gets its answer.
    const bool automatik = art_ != "chat" && art_ != "freigabe";
    if (automatik && !einstellungen_.aktiv) return arbeit_status_setzen(db_, arbeit_, "pausiert");
    // The job's marks as running commit together and wait for no device: a restart clears them,
    // and the step's next synced commit carries them.
    auto laufend = store::Transaktion::beginnen(db_.verbindung, store::Transaktion::Art::Immediate,
                                                store::Transaktion::Sicherung::Aufgeschoben);
    if (!laufend) return kontext::aus_speicher(laufend.error());
    if (auto r = arbeit_status_setzen(db_, arbeit_, "laeuft"); !r) return r;
    if (auto r = meta_schreiben(db_, "runningJob", std::to_string(arbeit_)); !r) return r;
    if (auto r = meta_schreiben(db_, "runningConversation", std::to_string(db_.gespraech)); !r)
        return r;
    if (auto r = status(chat() ? "Kel bearbeitet deinen Auftrag …" : "Kel prüft neue Einträge …");
        !r)
        return r;
    // The marks are committed before the work starts, so this transaction is not held open during
    // a model call or a tool.
    if (auto c = laufend->commit(); !c) return kontext::aus_speicher(c.error());
    // An approval leaves here, ahead of the access check, the stage change and the model step.
    if (art_ == "freigabe") return freigabe_ausfuehren();
    if (automatik) {
        auto set = ki_zugriff_laden(*u_.betrieb);
        if (!set) return std::unexpected(set.error());
        vollzugriff_ = std::move(*set);
        // Background work whose recorded accounts no longer match the current access is cancelled:
        // a job noted for a and b ends here once that set has changed.
        if (!automatikzugriff_pruefen(art_, inhalt_, *vollzugriff_))
            return arbeit_status_setzen(db_, arbeit_, "abgebrochen");
        if (art_ == "ereignis") {
            // Ignored events go first, so the calendar hints are prepared for the remaining ones;
            // with none left the job is cancelled.
            auto uebrig = ignorierte_ereignisse_entfernen(db_, *u_.betrieb, inhalt_, r_);
            if (!uebrig) return std::unexpected(uebrig.error());
            if (!*uebrig) return arbeit_status_setzen(db_, arbeit_, "abgebrochen");
            if (auto r = kalenderhinweise_vorbereiten(*u_.betrieb, inhalt_,
                                                      einstellungen_.briefing.zeitzone, jetzt());
                !r)
                return r;
        }
    }
    (void)dialog();
    if (etappe_wechseln(inhalt_)) return etappenfrage_stellen(r_, db_, arbeit_, inhalt_, jetzt());
    // A deferred decision is carried out without asking the model again. The stage change above
    // takes precedence over it.
    if (const auto* aus = core::json::feld(inhalt_, "ausstehend")) {
        auto e = entscheidung_aus_wert(*aus);
        if (!e) return std::unexpected(e.error());
        return entscheidung_behandeln(*e);
    }
    return modellschritt();
}

// Saves the payload in the middle of a step without waiting for the device, as with the running
// marks.
Ergebnis<void> Lauf::inhalt_vormerken() {
    auto t = store::Transaktion::beginnen(db_.verbindung, store::Transaktion::Art::Immediate,
                                          store::Transaktion::Sicherung::Aufgeschoben);
    if (!t) return kontext::aus_speicher(t.error());
    if (auto r = inhalt_schreiben(); !r) return r;
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return {};
}

Protokollwerkzeuge Lauf::protokollwerkzeuge() const {
    Protokollwerkzeuge p;
    p.arbeitsdokument_erstellen = [](MitarbeiterDb& db, const json& argumente) {
        return arbeitsunterlage_anlegen(db.verbindung, db.gespraech, argumente);
    };
    // Without delegates the desktop slot stays empty, and the caller gets document creation alone.
    if (!u_.delegaten) return p;
    if (u_.delegaten->desktop && u_.betrieb && u_.schale)
        p.desktop_aktion_ausfuehren = [this](MitarbeiterDb& db, std::string_view name,
                                             const json& argumente) {
            Verteilerkontext vk{.db = db,
                                .betrieb = *u_.betrieb,
                                .delegaten = *u_.delegaten,
                                .schale = *u_.schale,
                                .laufzeit = u_.laufzeit};
            return u_.delegaten->desktop(vk, name, argumente);
        };
    return p;
}

Ergebnis<void> arbeit_verarbeiten(const Arbeitsumgebung& umgebung, MitarbeiterDb& db,
                                  std::int64_t arbeit, std::string_view art, json& inhalt) {
    // The Lauf lives for this one call, so what the next run needs must be in the payload or the
    // database by then.
    return Lauf(umgebung, db, arbeit, art, inhalt).ausfuehren();
}

Arbeitsgang arbeitsgang(std::shared_ptr<const Arbeitsumgebung> umgebung) {
    Arbeitsgang gang;
    // The captured shared_ptr keeps the environment alive as long as the callback exists.
    gang.verarbeiten = [umgebung](MitarbeiterDb& db, const GewaehlteArbeit& g,
                                  std::int64_t jetzt) -> Ergebnis<void> {
        // The picked job is const, so the run works on a copy, and the evaluation below gets that
        // same object.
        json inhalt = g.inhalt;
        // A failed run skips the evaluation here; fehler_vermerken passes the same evaluation
        // function along when it records the error.
        if (auto r = arbeit_verarbeiten(*umgebung, db, g.id, g.art, inhalt); !r) return r;
        // The self-evaluation counts what the job ran into, with its current content.
        return evaluation_vorfaelle_erfassen(db, g.id, inhalt, jetzt);
    };
    // This callback returns nothing, so if the failure itself cannot be recorded, stderr is the
    // last place to report it.
    gang.fehler_vermerken = [](MitarbeiterDb& db, std::int64_t arbeit,
                               const Mitarbeiterfehler& fehler, std::int64_t jetzt) {
        if (auto r =
                arbeitsfehler_vermerken(db, arbeit, fehler, jetzt, &evaluation_vorfaelle_erfassen);
            !r)
            std::fprintf(stderr, "Mitarbeiter: %s\n", r.error().text.c_str());
    };
    return gang;
}

}  // namespace kelvo::mitarbeiter
