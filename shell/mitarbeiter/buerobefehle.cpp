/*
 * Binds the page of an editor window to the office requests of the co-worker. Each handler first
 * turns the calling window into a caller record with label and address, then passes it on with the
 * shared office state and the session named by the page. Registering needs a known edit session as
 * well, and completing also needs the data folder. One function enters the four handlers into the
 * command table.
 */
#include "shell/mitarbeiter/buerobefehle.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/bearbeitung/bearbeitung.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/buero/buero.hpp"
#include "shell/app_state.hpp"

namespace kelvo::shell {

namespace {

// The address starts out as an error and is replaced only when a window host exists and can name
// it. A missing host or an unknown window therefore reaches the checks as a readable refusal and
// not as an empty address.
mitarbeiter::Aufruferfenster aufrufer(const App& app, const platform::Fenster& fenster) {
    mitarbeiter::Aufruferfenster f{
        fenster.label,
        std::unexpected(std::string("Die Adresse des Editorfensters ist nicht lesbar."))};
    if (app.fenster)
        if (auto adresse = app.fenster->fenster_adresse(fenster.label))
            f.adresse = std::move(*adresse);
    return f;
}

// The window is checked against the session before the edit session is looked up, so a window that
// does not belong to it learns nothing about whether it exists. The document's name comes from
// that registry and not from the page.
mitarbeiter::Ergebnis<void> agent_office_register(App app, platform::Fenster fenster,
                                                  Zustand<AppState> state, std::string session,
                                                  nlohmann::json capabilities, bool focused) {
    const auto f = aufrufer(app, fenster);
    if (auto nein = mitarbeiter::editorfenster_pruefen(f, session)) return kontext::ohne_art(*nein);
    // The edit-session registry's lock is released before the office state's is taken.
    auto stand = app::bearbeitung_stand(*state->bearbeitungen, session);
    if (!stand) return kontext::ohne_art(stand.error().text());
    return mitarbeiter::office_anmelden(*state->buero, f, session, stand->name, capabilities,
                                        focused, core::jetzt_ms());
}

mitarbeiter::Ergebnis<void> agent_office_unregister(App app, platform::Fenster fenster,
                                                    Zustand<AppState> state, std::string session) {
    return mitarbeiter::office_abmelden(*state->buero, aufrufer(app, fenster), session);
}

mitarbeiter::Ergebnis<nlohmann::json> agent_office_requests(App app, platform::Fenster fenster,
                                                            Zustand<AppState> state,
                                                            std::string session) {
    auto r = mitarbeiter::office_auftraege_holen(*state->buero, aufrufer(app, fenster), session,
                                                 core::jetzt_ms());
    if (!r) return std::unexpected(std::move(r.error()));
    return std::move(*r);
}

// A task: filing an export opens mitarbeiter.db and stores up to 25 MiB.
mitarbeiter::Ergebnis<void> agent_office_complete(App app, platform::Fenster fenster,
                                                  Zustand<AppState> state, std::string session,
                                                  std::uint64_t id, nlohmann::json result) {
    // The outcome is moved, not copied, since it can carry a whole export.
    return mitarbeiter::office_auftrag_abschliessen(*state->buero, aufrufer(app, fenster), session,
                                                    id, std::move(result), state->datenordner,
                                                    core::jetzt_ms());
}

}  // namespace

// The names in each list follow the handler's own parameters after app, window and state, in the
// same order: "session", "id", "result" for completing. Change a signature and its list together.
void buerobefehle_eintragen(Befehlstabelle& t) {
    t.ui("agent_office_register", &agent_office_register, {"session", "capabilities", "focused"});
    t.ui("agent_office_unregister", &agent_office_unregister, {"session"});
    t.ui("agent_office_requests", &agent_office_requests, {"session"});
    t.aufgabe("agent_office_complete", &agent_office_complete, {"session", "id", "result"},
              Abbruchtext::fest("Das Bestätigen des Office-Auftrags ist abgerissen."));
}

}  // namespace kelvo::shell
