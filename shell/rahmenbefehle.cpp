/*
 * Answers the frame's commands by passing each to the app or platform layer and handing failures
 * back as text for the page. `rahmenbefehle_eintragen` binds the functions to their command names.
 * Reminder settings and feedback circumstances are read under the lock of the shared reader
 * `leser`, while the reminder writes get the data folder instead. The handlers keep no state of
 * their own.
 */
#include "shell/rahmenbefehle.hpp"

#include "app/laufzeit/kontowahl.hpp"
#include "app/rueckmeldung.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/datenverzeichnis.hpp"
#include "shell/dateien/betrachter.hpp"
#include "shell/kel_window.hpp"
#include "shell/medienserver.hpp"
#include "shell/persona_fenster.hpp"
#include "shell/system/systembefehle.hpp"

namespace kelvo::shell {

// Reads the state from the data folder on every call, so a change there shows in the next answer.
// A stored error travels as a field of the answer and does not fail the command.
DatenschutzStandDto datenschutz_stand(Zustand<AppState> state) {
    auto s = platform::efs_stand_lesen(state->datenordner);
    return {s.aktiv, s.angefordert, std::move(s.fehler)};
}

std::expected<void, std::string> datenschutz_anfordern(Zustand<AppState> state) {
    if (auto r = platform::efs_anfordern(state->datenordner); !r) {
        // Most reasons are fragments; the one about an unencrypted drive is
        // whole sentences already.
        std::string grund = r.error().text();
        // A reason that already ends in a full stop gets no second one; "X" becomes "X." and "X."
        // stays, before the next sentence is joined on.
        if (!grund.ends_with('.')) grund += '.';
        return std::unexpected(
            "Der Schutz der lokalen Daten konnte nicht aktiviert werden: " + grund +
            " Bitte die Laufwerksverschlüsselung durch die IT prüfen lassen.");
    }
    return {};
}

std::expected<std::vector<app::Kalendererinnerung>, std::string> erinnerungen_befehl(
    Zustand<AppState> state) {
    auto sammlung = app::erinnerungen_sammeln(state->datenordner, core::jetzt_ms());
    if (!sammlung) return std::unexpected(std::move(sammlung.error()));
    // The list is a member of the result, so without the move it would be copied.
    return std::move(sammlung->liste);
}

namespace {

// A read of the reminders' settings under the program's reader, with the main account read
// there too: a store opened anew for them is a whole open (the index file's attach, the schema
// check) while the user waits.
template <class F>
auto mit_hauptkonto_vom_leser(AppState& state, F lesen)
    -> std::invoke_result_t<F, store::Store&, const std::optional<std::string>&> {
    // The lock is held until this function returns, so `lesen` runs under it and must not keep the
    // store reference it is given. The outer star opens the result, the inner one the lock.
    auto leser = app::sperren_gemessen(*state.leser, app::kWartenLeser);
    if (!leser) return std::unexpected(std::move(leser.error()));
    // Only a failed read ends here. Having no main account is a valid empty value, and `lesen`
    // decides what it means.
    auto haupt = app::hauptkonto_text(**leser);
    if (!haupt) return std::unexpected(haupt.error().text());
    return lesen(**leser, *haupt);
}

}  // namespace

std::expected<std::int32_t, std::string> erinnerung_vorlauf(Zustand<AppState> state,
                                                            std::optional<std::string> konto) {
    return mit_hauptkonto_vom_leser(
        *state, [&](store::Store& leser, const std::optional<std::string>& haupt) {
            return app::erinnerungsvorlauf_lesen(leser, konto, haupt);
        });
}

// The lambda returns the main account by value, so nothing refers to the reader once its lock is
// gone. The range of `minuten` is not checked here but by the setter, which refuses 1441.
std::expected<void, std::string> erinnerung_einstellen(Zustand<AppState> state,
                                                       std::optional<std::string> konto,
                                                       std::int32_t minuten) {
    // The write on its own connection, once the reader is let go.
    auto haupt = mit_hauptkonto_vom_leser(
        *state,
        [](store::Store&, const std::optional<std::string>& h)
            -> std::expected<std::optional<std::string>, std::string> { return h; });
    if (!haupt) return std::unexpected(std::move(haupt.error()));
    return app::erinnerungsvorlauf_setzen(state->datenordner, konto, *haupt, minuten);
}

// Without `schlummer_minuten` the reminder is dismissed, with it snoozed. Zero fits the type and
// is refused further down.
std::expected<void, std::string> erinnerung_quittieren(
    Zustand<AppState> state, std::string konto, std::string schluessel,
    std::optional<std::uint32_t> schlummer_minuten) {
    return app::erinnerung_quittieren_ausfuehren(state->datenordner, konto, schluessel,
                                                 schlummer_minuten, core::jetzt_ms());
}

std::expected<app::RueckmeldungUmstaendeDto, std::string> rueckmeldung_umstaende(
    Zustand<AppState> state) {
    auto leser = app::sperren_gemessen(*state->leser, app::kWartenLeser);
    if (!leser) return std::unexpected(std::move(leser.error()));
    return app::rueckmeldung_umstaende_lesen(**leser);
}

// The names in braces are the JSON keys for the parameters after the state, in the same order;
// swapping two would bind the wrong values. `Zustand` parameters take no name.
void rahmenbefehle_eintragen(Befehlstabelle& t) {
    t.ui("sync_stand", [](Zustand<AppState> s) { return sync_stand(*s); });
    t.ui("sync_fortschritt", [](Zustand<AppState> s) { return sync_fortschritt(*s); });

    t.aufgabe("fenster_oeffnen", &fenster_oeffnen, {"pfad", "titel", "art"});
    t.ui("fenster_schliessen", &fenster_schliessen);
    t.aufgabe("kel_window_open", &kel_window_open, {"payload"});
    t.aufgabe("kel_window_dock", &kel_window_dock, {"payload"});
    t.ui("kel_window_transfer", &kel_window_transfer, {"acknowledge"});
    t.ui("kel_window_events", &kel_window_events);
    t.ui("kel_window_focus", &kel_window_focus, {"conversation"});
    t.ui("kel_window_relay", &kel_window_relay, {"request"});
    t.ui("kel_window_pin", &kel_window_pin, {"pinned"});

    t.ui("datenschutz_stand", &datenschutz_stand);
    t.aufgabe("datenschutz_anfordern", &datenschutz_anfordern);

    t.aufgabe("erinnerungen", &erinnerungen_befehl);
    t.aufgabe("erinnerung_vorlauf", &erinnerung_vorlauf, {"konto"});
    t.aufgabe("erinnerung_einstellen", &erinnerung_einstellen, {"konto", "minuten"});
    t.aufgabe("erinnerung_quittieren", &erinnerung_quittieren,
              {"konto", "schluessel", "schlummerMinuten"});

    t.ui("rueckmeldung_umstaende", &rueckmeldung_umstaende);

    t.ui("hinweis", &hinweis_befehl);
    t.ui("protokoll_marke", &protokoll_marke, {"text"});
    t.ui("protokoll_stand", &protokoll_stand);
    t.ui("protokoll_zeigen", &protokoll_zeigen);
    t.ui("fassung", &fassung_befehl);
    t.ui("ueber", &ueber_befehl);
    t.ui("status", &status_befehl);
    t.ui("bestand", &bestand_befehl, {"konto"});
    t.ui("link_oeffnen", &link_oeffnen, {"url"});

    // The lambda returns nothing, so the command answers null.
    t.ui("medien_sperren", [](std::string url) { medien_sperren(url); }, {"url"});
    t.aufgabe("dokument_lesen", &dokument_lesen, {"pfad"});
}

}  // namespace kelvo::shell
