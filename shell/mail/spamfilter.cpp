// The relay feedback on a stored mail: the capabilities, the preview, the execution and the
// one-step report, each a thin adapter over its use case.

#include <nlohmann/json.hpp>

#include "app/relmora/melden.hpp"
#include "app/relmora/quarantaene.hpp"
#include "shell/mail/mailbefehle.hpp"

namespace kelvo::shell {

namespace {

using Antwort = std::expected<nlohmann::json, std::string>;

// The window label goes along unchecked, so whether this window may ask is settled in the use
// case. The same holds for the other commands here.
Antwort smtp_feedback_capabilities(Zustand<AppState> state, platform::Fenster fenster,
                                   std::optional<std::string> konto) {
    return app::relmora_faehigkeiten_fuer_fenster(*state, app::relmora_betrieb(), fenster.label,
                                                  konto);
}

// Shares its use case with smtp_mail_feedback; the Meldeweg value alone tells the two apart, so a
// change to relmora_mail_melden touches both.
Antwort smtp_feedback_preview(Zustand<AppState> state, App app, platform::Fenster fenster,
                              std::string id, std::string action,
                              std::optional<std::string> konto) {
    return app::relmora_mail_melden(*state, app::relmora_betrieb(), *app.laufzeit,
                                    app::Meldeweg::Vorschau, fenster.label, id, action, konto);
}

Antwort smtp_mail_feedback(Zustand<AppState> state, App app, platform::Fenster fenster,
                           std::string id, std::string action, std::optional<std::string> konto) {
    return app::relmora_mail_melden(*state, app::relmora_betrieb(), *app.laufzeit,
                                    app::Meldeweg::Direkt, fenster.label, id, action, konto);
}

// Takes neither the state nor a mail id: action, token and key are all it has to go on. The key
// comes from the caller and is passed on unchanged, so using the same one for a repeat is up to
// the caller.
Antwort smtp_feedback_execute(platform::Fenster fenster, std::string action, std::string token,
                              std::string schluessel) {
    return app::relmora_aktion_fuer_fenster(app::relmora_betrieb(), fenster.label, action, token,
                                            schluessel);
}

// The connection to the relay, from the settings of the main window alone.
Antwort relmora_verbindung(platform::Fenster fenster) {
    // An empty object, not a default json, which would be null: the use case gets an object in all
    // four connection commands.
    return app::relmora_verbindung_einstellen(app::relmora_betrieb(), fenster.label,
                                              app::Quarantaeneaktion::Status,
                                              nlohmann::json::object());
}

Antwort relmora_anmelden(platform::Fenster fenster, std::string server) {
    // The inner braces form a pair led by a string, which nlohmann::json reads as an object:
    // server "a" becomes {"server":"a"}.
    return app::relmora_verbindung_einstellen(app::relmora_betrieb(), fenster.label,
                                              app::Quarantaeneaktion::Anmelden,
                                              {{"server", std::move(server)}});
}

Antwort relmora_verbinden(platform::Fenster fenster, std::string server, std::string token) {
    return app::relmora_verbindung_einstellen(
        app::relmora_betrieb(), fenster.label, app::Quarantaeneaktion::Verbinden,
        {{"server", std::move(server)}, {"token", std::move(token)}});
}

// Names no server, so the use case has to know for itself which connection is meant.
Antwort relmora_trennen(platform::Fenster fenster) {
    return app::relmora_verbindung_einstellen(app::relmora_betrieb(), fenster.label,
                                              app::Quarantaeneaktion::Trennen,
                                              nlohmann::json::object());
}

}  // namespace

void spamfilterbefehle_eintragen(Befehlstabelle& t) {
    t.aufgabe("smtp_feedback_capabilities", &smtp_feedback_capabilities, {"konto"});
    t.aufgabe("smtp_feedback_preview", &smtp_feedback_preview, {"id", "action", "konto"});
    // The names are matched by position, not by spelling: actionToken fills token and
    // idempotencyKey fills schluessel. Reordering either side alone would swap two strings without
    // a compile error.
    t.aufgabe("smtp_feedback_execute", &smtp_feedback_execute,
              {"action", "actionToken", "idempotencyKey"});
    t.aufgabe("smtp_mail_feedback", &smtp_mail_feedback, {"id", "action", "konto"});
    // The window is not a named argument, so a command that takes nothing else is entered without
    // a list.
    t.aufgabe("relmora_verbindung", &relmora_verbindung);
    t.aufgabe("relmora_anmelden", &relmora_anmelden, {"server"});
    t.aufgabe("relmora_verbinden", &relmora_verbinden, {"server", "token"});
    t.aufgabe("relmora_trennen", &relmora_trennen);
}

}  // namespace kelvo::shell
