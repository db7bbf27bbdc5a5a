#include "shell/mitarbeiter/kelserverbefehle.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "mitarbeiter/kel_server/live.hpp"
#include "mitarbeiter/kel_server/stand.hpp"
#include "shell/app_state.hpp"
#include "shell/kel_window.hpp"
#include "shell/mitarbeiter/mitarbeiterbefehle.hpp"

namespace kelvo::shell {

namespace {

using mitarbeiter::als_text;

std::expected<void, std::string> fenster_pruefen(const platform::Fenster& f) {
    if (f.label == kHauptfenster || f.label == kPersonafenster) return {};
    return std::unexpected(std::string(kNurMitarbeiterfenster));
}

std::shared_ptr<auth::Anmeldespeicher> anmeldespeicher(const AppState& s) {
    return s.microsoft ? s.microsoft->anmeldespeicher : nullptr;
}

// The bridge answers with sorted keys anyway; converted, not printed and read again.
nlohmann::json allgemein(const nlohmann::ordered_json& wert) { return nlohmann::json(wert); }

std::expected<nlohmann::json, std::string> kel_server_status(Zustand<AppState> state,
                                                             platform::Fenster f) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    auto r = als_text(mitarbeiter::kel_server_status_lesen(state->datenordner, anmeldespeicher(*state)));
    if (!r) return std::unexpected(r.error());
    return allgemein(*r);
}

std::expected<nlohmann::json, std::string> kel_server_connect(Zustand<AppState> state,
                                                              platform::Fenster f,
                                                              std::string server,
                                                              std::optional<std::string> key) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    auto r = als_text(mitarbeiter::kel_server_verbinden(state->datenordner, anmeldespeicher(*state),
                                                        server, key));
    if (!r) return std::unexpected(r.error());
    return allgemein(*r);
}

std::expected<std::uint64_t, std::string> kel_server_subscribe(platform::Fenster f,
                                                               std::optional<std::int64_t> conversation,
                                                               Kanal channel) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return mitarbeiter::kel_live_abonnieren(f.label, conversation.value_or(1), std::move(channel));
}

std::expected<nlohmann::json, std::string> kel_server_unsubscribe(platform::Fenster f,
                                                                  std::uint64_t subscription) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    mitarbeiter::kel_live_abbestellen(subscription);
    return nlohmann::json(nullptr);
}

std::expected<nlohmann::json, std::string> kel_server_live(platform::Fenster f,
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
}

}  // namespace kelvo::shell
