/*
 * Assembles the services of the co-worker's thread and then enters its loop. Two objects are
 * filled: betrieb, which the loop receives, and umgebung, which the work step inside betrieb takes
 * over. They are linked, as umgebung points back at the delegates and the shell hooks of betrieb.
 * Most entries are small adapters that bind the application state or the tool registry to the
 * signature the co-worker expects.
 */
#include "shell/mitarbeiter/mitarbeiterlauf.hpp"

#include <memory>
#include <utility>

#include "app/laufzeit/leistung.hpp"
#include "app/laufzeit/modellzugang.hpp"
#include "app/werkzeuge/quarantaene.hpp"
#include "mitarbeiter/arbeit/schleife.hpp"
#include "mitarbeiter/arbeitsbereich/arbeitsbereich.hpp"
#include "mitarbeiter/arbeitsplan/briefingplan.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/buero/buero.hpp"
#include "mitarbeiter/evaluation/pruefzyklus.hpp"
#include "mitarbeiter/freigabe/belege.hpp"
#include "mitarbeiter/freigabe/etappen.hpp"
#include "mitarbeiter/lauf/verarbeitung.hpp"
#include "mitarbeiter/themen/themen.hpp"
#include "mitarbeiter/werkzeuge/anbindungswerkzeuge.hpp"
#include "mitarbeiter/werkzeuge/pc_sitzung.hpp"
#include "shell/mitarbeiter/mitarbeiterbefehle.hpp"

namespace kelvo::shell {

// Callbacks keep state by reference and laufzeit as a plain pointer, so both must outlive the
// loop.
void mitarbeiter_laufen(AppState& state, core::Laufzeit* laufzeit, std::stop_token stop) {
    // Must stay in place once its addresses have been handed out below; moving it would leave
    // umgebung with dangling pointers.
    mitarbeiter::Mitarbeiterbetrieb betrieb;
    betrieb.start_ms = state.gestartet_ms;
    // The capture copies the notifier as it is now, so a later exchange in state would not reach
    // this callback.
    betrieb.gespraech_geaendert = [melder = state.chatmelder](std::int64_t gespraech) {
        melder->melden(gespraech);
    };
    auto umgebung = std::make_shared<mitarbeiter::Arbeitsumgebung>();
    // Job processing reaches tarvex.db and the core only through the runtime.
    umgebung->betrieb = &state;
    // The model connection is asked for on each call and not kept from the start of the thread.
    umgebung->modell = [&state] { return kontext::als_ergebnis(app::ki_verbindung_holen(state)); };
    umgebung->eingereihte_mail_anstossen = [&state, laufzeit](const nlohmann::json& ergebnis) {
        mitarbeiter::flush_queued_mail_receipt(state, laufzeit, ergebnis);
    };
    // A copy, because the token itself is moved into the loop at the end. Both share one stop
    // state, so a single request reaches the loop and the work step.
    umgebung->stopp = stop;
    // The one entry of topic creation, for the follow-ups and for the model's tool.
    umgebung->thema_anlegen = &mitarbeiter::thema_anlegen;
    betrieb.delegaten.thema_anlegen = [](mitarbeiter::Verteilerkontext& k, store::Store& s,
                                         const nlohmann::json& a, std::int64_t jetzt) {
        return mitarbeiter::themenwerkzeug_ausfuehren(k.db, s, a, jetzt);
    };
    // The router's families run with the thread's services.
    umgebung->delegaten = &betrieb.delegaten;
    umgebung->buero = state.buero;
    // Only the address is stored, so the leistung hook set further down is still seen by the work
    // step.
    umgebung->schale = &betrieb.schale;
    umgebung->laufzeit = laufzeit;
    // Ownership of umgebung passes to the work step here, so its own fields have to be complete by
    // now.
    betrieb.arbeitsgang = mitarbeiter::arbeitsgang(std::move(umgebung));
    betrieb.zyklus.evaluation_lauf =
        [](mitarbeiter::MitarbeiterDb& db, const agent::KiVerbindung& ki, std::int64_t jetzt,
           std::string_view modell) { return mitarbeiter::evaluation_lauf(db, ki, jetzt, modell); };
    betrieb.etappenpause = [](mitarbeiter::MitarbeiterDb& db, std::int64_t arbeit,
                              const nlohmann::json& inhalt, std::int64_t jetzt) {
        return mitarbeiter::etappenfrage_stellen(mitarbeiter::werkzeugregister(), db, arbeit,
                                                 inhalt, jetzt);
    };
    betrieb.schale.leistung = [](std::string_view art, std::uint64_t ms, std::string_view detail) {
        app::perf_log_entry(art, ms, detail);
    };
    // The PC-control tools: only the status answers, the others rest with the session.
    betrieb.delegaten.computer_definitionen = [] {
        return mitarbeiter::computer_werkzeugdefinitionen();
    };
    betrieb.delegaten.desktop_definitionen = [] {
        return mitarbeiter::desktop_werkzeugdefinitionen();
    };
    betrieb.delegaten.desktop = desktop_delegat(state);
    mitarbeiter::anbindungsdelegaten_setzen(betrieb.delegaten);
    // The return type is spelled out because the two returns differ in type. The error of the
    // quarantine tool is wrapped into the co-worker's error type, and the result is moved out
    // without a copy.
    betrieb.delegaten.quarantaene =
        [](mitarbeiter::Verteilerkontext&, std::string_view name,
           const nlohmann::json& a) -> mitarbeiter::Ergebnis<nlohmann::json> {
        auto r = app::werkzeugruf::quarantaene_ausfuehren(app::relmora_betrieb(), name, a);
        if (!r) return std::unexpected(mitarbeiter::Mitarbeiterfehler{std::move(r.error())});
        return std::move(*r);
    };
    betrieb.delegaten.office = mitarbeiter::office_delegat(state.buero);
    betrieb.belegquellen.office_auftrag_nachschlagen =
        mitarbeiter::office_auftragssuche(state.buero);
    // The editor state is derived once, at this point, so state.editor must already be set when
    // the thread starts.
    betrieb.delegaten.arbeitsbereich = mitarbeiter::arbeitsbereich_delegat(
        mitarbeiter::editorstand_aus(*state.editor), mitarbeiter::werkzeugregister());
    mitarbeiter::arbeitsplan_dienste_setzen(betrieb.zyklus, state);
    // Comes last, since the loop works with whatever betrieb holds by now.
    mitarbeiter::mitarbeiter_schleife(state, std::move(stop), betrieb);
}

}  // namespace kelvo::shell
