#include "shell/mitarbeiter/kelserverbefehle.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "mitarbeiter/kel_server/anmeldung.hpp"
#include "mitarbeiter/kel_server/live.hpp"
#include "mitarbeiter/kel_server/servergespraeche.hpp"
#include "mitarbeiter/kel_server/stand.hpp"
#include "mitarbeiter/kel_server/wissen.hpp"
#include "shell/app_state.hpp"
#include "shell/kel_window.hpp"
#include "shell/mitarbeiter/mitarbeiterbefehle.hpp"

namespace kelvo::shell {

namespace {

mitarbeiter::Ergebnis<void> fenster_pruefen(const platform::Fenster& f) {
    if (f.label == kHauptfenster || f.label == kPersonafenster) return {};
    return kontext::ohne_art(std::string(kNurMitarbeiterfenster));
}

std::shared_ptr<auth::Anmeldespeicher> anmeldespeicher(const AppState& s) {
    return s.microsoft ? s.microsoft->anmeldespeicher : nullptr;
}

// The bridge answers with sorted keys anyway; converted, not printed and read again.
nlohmann::json allgemein(const nlohmann::ordered_json& wert) { return nlohmann::json(wert); }

// The record answers of the settings page's commands.
mitarbeiter::Ergebnis<nlohmann::json> satz(mitarbeiter::Ergebnis<nlohmann::ordered_json> r) {
    if (!r) return std::unexpected(std::move(r.error()));
    return allgemein(*r);
}

mitarbeiter::Ergebnis<nlohmann::json> kel_server_status(Zustand<AppState> state,
                                                        platform::Fenster f) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return satz(mitarbeiter::kel_server_status_lesen(state->datenordner, anmeldespeicher(*state)));
}

mitarbeiter::Ergebnis<nlohmann::json> kel_server_connect(Zustand<AppState> state,
                                                         platform::Fenster f, std::string server,
                                                         std::optional<std::string> key) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return satz(mitarbeiter::kel_server_verbinden(state->datenordner, anmeldespeicher(*state),
                                                  server, key));
}

mitarbeiter::Ergebnis<nlohmann::json> kel_server_sign_in(Zustand<AppState> state,
                                                         platform::Fenster f, std::string server) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return satz(
        mitarbeiter::kel_server_anmelden(state->datenordner, anmeldespeicher(*state), server));
}

mitarbeiter::Ergebnis<nlohmann::json> kel_server_sign_in_cancel(platform::Fenster f) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    mitarbeiter::kel_server_anmeldung_abbrechen();
    return nlohmann::json(nullptr);
}

mitarbeiter::Ergebnis<nlohmann::json> kel_server_disconnect(Zustand<AppState> state,
                                                            platform::Fenster f, bool forgetKey) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return satz(
        mitarbeiter::kel_server_trennen(state->datenordner, anmeldespeicher(*state), forgetKey));
}

mitarbeiter::Ergebnis<nlohmann::json> kel_server_decide(Zustand<AppState> state,
                                                        platform::Fenster f, std::string approval,
                                                        bool approved) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    auto r = mitarbeiter::kel_server_entscheiden(state->datenordner, anmeldespeicher(*state),
                                                 approval, approved);
    if (!r) return std::unexpected(r.error());
    return nlohmann::json(nullptr);
}

mitarbeiter::Ergebnis<std::string> kel_server_mail_answer(Zustand<AppState> state,
                                                          platform::Fenster f, std::string code,
                                                          std::optional<std::uint32_t> choice,
                                                          std::optional<bool> later) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return mitarbeiter::kel_server_mailfrage_beantworten(
        state->datenordner, anmeldespeicher(*state), code, choice, later.value_or(false));
}

mitarbeiter::Ergebnis<std::int64_t> kel_server_fetch_conversation(Zustand<AppState> state,
                                                                  platform::Fenster f,
                                                                  std::string conversation) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return mitarbeiter::kel_server_gespraech_holen(state->datenordner, anmeldespeicher(*state),
                                                   conversation);
}

mitarbeiter::Ergebnis<nlohmann::json> kel_knowledge_sources(Zustand<AppState> state,
                                                            platform::Fenster f) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return satz(mitarbeiter::kel_wissen_quellen(state->datenordner));
}

mitarbeiter::Ergebnis<nlohmann::json> kel_knowledge_preview(Zustand<AppState> state,
                                                            platform::Fenster f,
                                                            std::vector<std::uint64_t> circles) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return satz(
        mitarbeiter::kel_wissen_vorbereiten(state->datenordner, anmeldespeicher(*state), circles));
}

mitarbeiter::Ergebnis<nlohmann::json> kel_knowledge_import(Zustand<AppState> state,
                                                           platform::Fenster f, std::string token) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return satz(
        mitarbeiter::kel_wissen_importieren(state->datenordner, anmeldespeicher(*state), token));
}

mitarbeiter::Ergebnis<nlohmann::json> kel_knowledge_discard(Zustand<AppState> state,
                                                            platform::Fenster f) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return satz(mitarbeiter::kel_wissen_verwerfen(state->datenordner));
}

mitarbeiter::Ergebnis<std::uint64_t> kel_server_subscribe(platform::Fenster f,
                                                          std::optional<std::int64_t> conversation,
                                                          Kanal channel) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return mitarbeiter::kel_live_abonnieren(f.label, conversation.value_or(1), std::move(channel));
}

mitarbeiter::Ergebnis<nlohmann::json> kel_server_unsubscribe(platform::Fenster f,
                                                             std::uint64_t subscription) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    mitarbeiter::kel_live_abbestellen(subscription);
    return nlohmann::json(nullptr);
}

mitarbeiter::Ergebnis<nlohmann::json> kel_server_live(platform::Fenster f,
                                                      std::optional<std::int64_t> conversation) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return allgemein(mitarbeiter::kel_live_antwort(conversation.value_or(1)));
}

}  // namespace

void kelserverbefehle_eintragen(Befehlstabelle& t) {
    t.aufgabe("kel_server_status", &kel_server_status);
    t.aufgabe("kel_server_connect", &kel_server_connect, {"server", "key"});
    t.aufgabe("kel_server_subscribe", &kel_server_subscribe, {"conversation", "channel"});
    t.aufgabe("kel_server_unsubscribe", &kel_server_unsubscribe, {"subscription"});
    t.aufgabe("kel_server_live", &kel_server_live, {"conversation"});
    t.aufgabe("kel_server_sign_in", &kel_server_sign_in, {"server"});
    t.aufgabe("kel_server_sign_in_cancel", &kel_server_sign_in_cancel);
    t.aufgabe("kel_server_disconnect", &kel_server_disconnect, {"forgetKey"});
    t.aufgabe("kel_server_decide", &kel_server_decide, {"approval", "approved"});
    t.aufgabe("kel_server_mail_answer", &kel_server_mail_answer, {"code", "choice", "later"});
    t.aufgabe("kel_server_fetch_conversation", &kel_server_fetch_conversation, {"conversation"});
    t.aufgabe("kel_knowledge_sources", &kel_knowledge_sources);
    t.aufgabe("kel_knowledge_preview", &kel_knowledge_preview, {"circles"});
    t.aufgabe("kel_knowledge_import", &kel_knowledge_import, {"token"});
    t.aufgabe("kel_knowledge_discard", &kel_knowledge_discard);
}

}  // namespace kelvo::shell
