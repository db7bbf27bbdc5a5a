// The relay feedback on a stored mail: the capabilities, the preview, the execution and the
// one-step report, each a thin adapter over its use case.

#include <nlohmann/json.hpp>

#include "app/relmora/melden.hpp"
#include "shell/mail/mailbefehle.hpp"

namespace kelvo::shell {

namespace {

using Antwort = std::expected<nlohmann::json, std::string>;

Antwort smtp_feedback_capabilities(Zustand<AppState> state, platform::Fenster fenster,
                                   std::optional<std::string> konto) {
    return app::relmora_faehigkeiten_fuer_fenster(*state, app::relmora_betrieb(), fenster.label,
                                                  konto);
}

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

Antwort smtp_feedback_execute(platform::Fenster fenster, std::string action,
                              std::string token, std::string schluessel) {
    return app::relmora_aktion_fuer_fenster(app::relmora_betrieb(), fenster.label, action,
                                            token, schluessel);
}

}  // namespace

void spamfilterbefehle_eintragen(Befehlstabelle& t) {
    t.aufgabe("smtp_feedback_capabilities", &smtp_feedback_capabilities, {"konto"});
    t.aufgabe("smtp_feedback_preview", &smtp_feedback_preview, {"id", "action", "konto"});
    t.aufgabe("smtp_feedback_execute", &smtp_feedback_execute,
              {"action", "actionToken", "idempotencyKey"});
    t.aufgabe("smtp_mail_feedback", &smtp_mail_feedback, {"id", "action", "konto"});
}

}  // namespace kelvo::shell
