#pragma once

// The view records of the local MCP server as the settings page shows them:
// the data rights (a vocabulary that plugins share), the server's
// configuration, its tools and a pending question to the user. Written as
// the records of app/mail/sichten_mail.hpp are: every key, in declared order.

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace kelvo::app {

namespace json = core::json;

// The data rights shared by plugins and the MCP server.
enum class Datenrecht : std::uint8_t {
    quarantaene_lesen,
    quarantaene_schreiben,
    mail_lesen,
    mail_schreiben,
    kalender_lesen,
    kalender_schreiben,
    kontakte_lesen,
    kontakte_schreiben,
    aufgaben_lesen,
    aufgaben_schreiben,
    notizen_lesen,
    notizen_schreiben,
    dateien_lesen,
};
constexpr std::array<std::string_view, 13> json_names(Datenrecht) {
    return {"quarantaene-lesen", "quarantaene-schreiben", "mail-lesen",     "mail-schreiben",
            "kalender-lesen",    "kalender-schreiben",    "kontakte-lesen", "kontakte-schreiben",
            "aufgaben-lesen",    "aufgaben-schreiben",    "notizen-lesen",  "notizen-schreiben",
            "dateien-lesen"};
}
[[nodiscard]] constexpr std::string_view datenrecht_wort(Datenrecht recht) {
    return json_names(recht)[static_cast<std::size_t>(recht)];
}

// The MCP server's configuration as the settings page shows it.
struct McpKonfigDto {
    bool aktiv = false;
    std::vector<Datenrecht> rechte;
    std::vector<std::string> automatisch;  // tools that may run without asking

    friend bool operator==(const McpKonfigDto&, const McpKonfigDto&) = default;
    static constexpr auto json_fields() {
        using T = McpKonfigDto;
        return json::record("McpKonfigDto", json::field("aktiv", &T::aktiv),
                            json::field("rechte", &T::rechte),
                            json::field("automatisch", &T::automatisch, json::defaulted));
    }
};

struct McpWerkzeugDto {
    std::string name;
    std::string beschreibung;
    Datenrecht recht = Datenrecht::mail_lesen;
    bool bestaetigung = false;

    friend bool operator==(const McpWerkzeugDto&, const McpWerkzeugDto&) = default;
    static constexpr auto json_fields() {
        using T = McpWerkzeugDto;
        return json::record("McpWerkzeugDto", json::field("name", &T::name),
                            json::field("beschreibung", &T::beschreibung),
                            json::field("recht", &T::recht),
                            json::field("bestaetigung", &T::bestaetigung));
    }
};

// A pending question of the MCP server to the user.
struct McpFrageDto {
    std::string marke;
    std::string werkzeug;
    std::string text;
    nlohmann::json argumente;  // as the outside client sent them

    friend bool operator==(const McpFrageDto&, const McpFrageDto&) = default;
    static constexpr auto json_fields() {
        using T = McpFrageDto;
        return json::record("McpFrageDto", json::field("marke", &T::marke),
                            json::field("werkzeug", &T::werkzeug), json::field("text", &T::text),
                            json::field("argumente", &T::argumente));
    }
};

}  // namespace kelvo::app
