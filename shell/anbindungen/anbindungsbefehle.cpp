/*
 * Puts five connection commands on the dispatch table and sends each one through ausfuehren, which
 * guards them all. That helper refuses a wrong window first and an absent credential store second,
 * and then builds the environment in which the command's lambda runs. The lambda makes the call
 * into app, and its result or error text goes back to the page unchanged. Saving also hands over a
 * check that compares the old and the new configuration.
 */
#include "shell/anbindungen/anbindungsbefehle.hpp"

#include <optional>
#include <string>

#include "app/anbindungen/einstellungen.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/anfrage/mindestfenster.hpp"
#include "shell/app_state.hpp"
#include "shell/kel_window.hpp"
#include "shell/mitarbeiter/mitarbeiterbefehle.hpp"

namespace kelvo::shell {

namespace {

using nlohmann::json;

// The window check, then the use case with the data directory and the credential store.
template <class F>
auto ausfuehren(Zustand<AppState>& state, const platform::Fenster& f, F arbeit)
    -> decltype(arbeit(std::declval<const app::Anbindungsumgebung&>())) {
    // Refusal needs both comparisons to fail, so either label is enough. The tests show "kel-chat"
    // passing and "verfassen-1" being turned away.
    if (f.label != kHauptfenster && f.label != kPersonafenster)
        return std::unexpected(std::string(kNurMitarbeiterfenster));
    // The sign-in pointer is tested before its member is read, and both tests must precede the
    // next step, which dereferences the store.
    if (!state->microsoft || !state->microsoft->anmeldespeicher)
        return std::unexpected(std::string("Der Anmeldespeicher ist nicht verfügbar."));
    // The environment lives on this stack frame, so arbeit has to be finished with it when it
    // returns.
    const app::Anbindungsumgebung u{*state->microsoft->anmeldespeicher, state->datenordner};
    return arbeit(u);
}

std::expected<json, std::string> anbindungen_stand(Zustand<AppState> state, platform::Fenster f) {
    return ausfuehren(state, f, [](const auto& u) { return app::anbindungen_stand(u); });
}

std::expected<void, std::string> anbindung_speichern(Zustand<AppState> state, platform::Fenster f,
                                                     app::Verbindung verbindung,
                                                     std::optional<std::string> schluessel,
                                                     bool schluessel_loeschen) {
    return ausfuehren(state, f, [&](const auto& u) {
        // A connection whose tools would not fit Kel's window is refused with the figure.
        const auto passt = [&](const app::Konfiguration& alt,
                               const app::Konfiguration& neu) -> std::expected<void, std::string> {
            // The fit check fails with a richer error object, of which only the text is kept,
            // because this callback and the command both report plain strings.
            auto r = mitarbeiter::anbindungen_passen_ins_fenster(u.datenordner, alt, neu);
            if (!r) return std::unexpected(r.error().text);
            return {};
        };
        // The record is moved because this lambda runs once and nothing reads it afterwards. The
        // current time is taken here and passed in as an argument.
        return app::anbindung_speichern(u, std::move(verbindung), schluessel, schluessel_loeschen,
                                        core::jetzt_ms(), passt);
    });
}

std::expected<void, std::string> anbindung_entfernen(Zustand<AppState> state, platform::Fenster f,
                                                     std::string kennung) {
    return ausfuehren(state, f,
                      [&](const auto& u) { return app::anbindung_entfernen(u, kennung); });
}

std::expected<json, std::string> anbindung_entdecken(Zustand<AppState> state, platform::Fenster f,
                                                     std::string kennung) {
    return ausfuehren(state, f,
                      [&](const auto& u) { return app::anbindung_entdecken(u, kennung); });
}

std::expected<json, std::string> anbindung_pruefen(Zustand<AppState> state, platform::Fenster f,
                                                   std::string kennung, std::string werkzeug,
                                                   json argumente) {
    return ausfuehren(state, f, [&](const auto& u) {
        return app::anbindung_pruefen(u, kennung, werkzeug, std::move(argumente));
    });
}

}  // namespace

// The keys match the parameters by position, after the state and the window, which have no key.
// "schluesselLoeschen" therefore fills schluessel_loeschen, and a changed parameter order needs
// the same change here.
void anbindungsbefehle_eintragen(Befehlstabelle& t) {
    t.aufgabe("anbindungen_stand", &anbindungen_stand,
              Abbruchtext::fest("Anbindungen konnten nicht geladen werden."));
    t.aufgabe("anbindung_speichern", &anbindung_speichern,
              {"verbindung", "schluessel", "schluesselLoeschen"},
              Abbruchtext::fest("Die Anbindung konnte nicht gespeichert werden."));
    t.aufgabe("anbindung_entfernen", &anbindung_entfernen, {"kennung"},
              Abbruchtext::fest("Die Anbindung konnte nicht entfernt werden."));
    t.aufgabe("anbindung_entdecken", &anbindung_entdecken, {"kennung"},
              Abbruchtext::fest("Die Werkzeugliste konnte nicht geladen werden."));
    t.aufgabe("anbindung_pruefen", &anbindung_pruefen, {"kennung", "werkzeug", "argumente"},
              Abbruchtext::fest("Die Verbindungsprobe ist fehlgeschlagen."));
}

}  // namespace kelvo::shell
