/*
 * Puts three commands of the self-evaluation on the command table and passes them on to
 * mitarbeiter/. Control runs from the table into one function per command, through
 * fenster_pruefen, and from there into a single call on state->datenordner. A refused window
 * therefore returns before the data folder is handed to anyone. Status and control also receive
 * the current time as an argument, read at the moment of the call.
 */
#include "shell/mitarbeiter/evaluationsbefehle.hpp"

#include <cstdint>
#include <string>

#include "core/zeit/zeit.hpp"
#include "mitarbeiter/evaluation/einstellungen.hpp"
#include "mitarbeiter/evaluation/steuerung.hpp"
#include "shell/app_state.hpp"
#include "shell/kel_window.hpp"
#include "shell/mitarbeiter/mitarbeiterbefehle.hpp"

namespace kelvo::shell {

namespace {

// Labels are compared whole, so "compose-1" gets the refusal text. The empty result means the
// command may go on.
mitarbeiter::Ergebnis<void> fenster_pruefen(const platform::Fenster& f) {
    if (f.label == kHauptfenster || f.label == kPersonafenster) return {};
    return kontext::ohne_art(std::string(kNurMitarbeiterfenster));
}

mitarbeiter::Ergebnis<mitarbeiter::Evaluationsbericht> agent_evaluation_status(
    Zustand<AppState> state, platform::Fenster f) {
    // The error is wrapped anew because a void result does not fit a command returning a report;
    // the two void commands below return r as it is.
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return mitarbeiter::evaluation_stand(state->datenordner, core::jetzt_ms());
}

mitarbeiter::Ergebnis<void> agent_evaluation_configure(Zustand<AppState> state, platform::Fenster f,
                                                       mitarbeiter::EvaluationSettings config) {
    if (auto r = fenster_pruefen(f); !r) return r;
    return mitarbeiter::evaluation_konfigurieren(state->datenordner, config);
}

mitarbeiter::Ergebnis<void> agent_evaluation_control(Zustand<AppState> state, platform::Fenster f,
                                                     std::string action,
                                                     std::int64_t expectedProfile) {
    if (auto r = fenster_pruefen(f); !r) return r;
    return mitarbeiter::evaluation_steuern_befehl(state->datenordner, action, expectedProfile,
                                                  core::jetzt_ms());
}

}  // namespace

void evaluationsbefehle_eintragen(Befehlstabelle& t) {
    // The table supplies state and window itself, so this command lists no JSON keys. The lists
    // below name the remaining parameters in their declared order.
    t.aufgabe("agent_evaluation_status", &agent_evaluation_status,
              Abbruchtext::fest("Der Bericht des Prüfkreislaufs ist abgerissen."));
    t.aufgabe("agent_evaluation_configure", &agent_evaluation_configure, {"config"});
    t.aufgabe("agent_evaluation_control", &agent_evaluation_control, {"action", "expectedProfile"});
}

}  // namespace kelvo::shell
