#pragma once

// Tool cards: the MCP server's own tools: a prepared mail in the compose window, the content of
// an attachment for the client, an attachment saved to a local folder. They stand outside the
// core table: only the MCP catalogue lists them, after the core tools, and each card's `mcp`
// entry serves it.

#include <array>
#include <string_view>

#include "app/mcp/aufruf.hpp"
#include "app/werkzeuge/werkzeugkarte.hpp"

namespace kelvo::app {

// The entries after the call's first admission (anhaenge.cpp).
void mcp_fenster_werkzeug(const std::shared_ptr<const McpUmgebung>& u, nlohmann::json argumente,
                          std::uint64_t stempel, McpFertig fertig, const McpAufrufende& ende);
void mcp_anhang_laden_werkzeug(const std::shared_ptr<const McpUmgebung>& u,
                               nlohmann::json argumente, std::uint64_t stempel, McpFertig fertig,
                               const McpAufrufende& ende);
void mcp_anhang_speichern_werkzeug(const std::shared_ptr<const McpUmgebung>& u,
                                   nlohmann::json argumente, std::uint64_t stempel,
                                   McpFertig fertig, const McpAufrufende& ende);

}  // namespace kelvo::app

namespace kelvo::app::werkzeugruf {

// `rang` is the row among the server's own tools; `folgenreich` that the call waits for the
// user's confirmation in the main window, which the tool asks itself.
inline constexpr std::array<Werkzeugkarte, 3> MCP_KARTEN = {{
    {.rang = 0,
     .name = "mail.fenster",
     .titel = "Mailfenster öffnen",
     .beschreibung =
         R"~(Öffnet eine vorbereitete E-Mail im Fenra Kelvo-Verfassen-Fenster. Empfänger optional; speichert und sendet nichts. Der Nutzer prüft und sendet selbst.)~",
     .schema =
         R"~({"type":"object","properties":{"an":{"type":"array","items":{"type":"string"},"description":"Optional; ohne Empfänger im Fenster ergänzen"},"konto":{"type":"string","description":"Optionales Postfach aus mail.ordner; ohne Auswahl das Hauptpostfach"},"betreff":{"type":"string"},"text":{"type":"string"}},"required":["betreff","text"]})~",
     .recht = Werkzeugrecht::MailSchreiben,
     .folgenreich = false,
     .mcp = mcp_fenster_werkzeug},
    {.rang = 1,
     .name = "mail.anhang_laden",
     .titel = "Anhang laden",
     .beschreibung =
         R"~(Lädt den Inhalt eines vorhandenen Mailanhangs für den KI-Client. Text kommt als UTF-8, andere Inhalte als Base64; maximal 5 MiB. Kennung und Anhang-ID stehen in mail.lesen.)~",
     .schema =
         R"~({"type":"object","properties":{"kennung":{"type":"string","description":"Nachrichtenkennung"},"anhang":{"type":"string","description":"Anhang-ID aus mail.lesen"},"konto":{"type":"string","description":"Optionales Postfach aus mail.suchen"}},"required":["kennung","anhang"]})~",
     .recht = Werkzeugrecht::MailLesen,
     .folgenreich = false,
     .mcp = mcp_anhang_laden_werkzeug},
    {.rang = 2,
     .name = "mail.anhang_speichern",
     .titel = "Mailanhang speichern",
     .beschreibung =
         R"~(Speichert einen vorhandenen Mailanhang in einem lokalen Ordner. Braucht das Recht „Mail schreiben“ und wartet auf die Bestätigung im Fenra Kelvo-Fenster, die Dateiname, Zielordner und Größe zeigt. Überschreibt keine vorhandene Datei; Autostart-, Windows- und Programmordner sowie Netzwerkpfade werden abgelehnt.)~",
     .schema =
         R"~({"type":"object","properties":{"kennung":{"type":"string","description":"Nachrichtenkennung"},"anhang":{"type":"string","description":"Anhang-ID aus mail.lesen"},"konto":{"type":"string","description":"Optionales Postfach aus mail.suchen"},"ordner":{"type":"string","description":"Vorhandener lokaler Zielordner als vollständiger Pfad; wird im Fenra Kelvo-Fenster bestätigt"},"dateiname":{"type":"string","description":"Optionaler neuer Dateiname"}},"required":["kennung","anhang","ordner"]})~",
     .recht = Werkzeugrecht::MailSchreiben,
     .folgenreich = true,
     .mcp = mcp_anhang_speichern_werkzeug},
}};

// The card of exactly this name among the server's own tools.
[[nodiscard]] constexpr const Werkzeugkarte* mcp_karte_finden(std::string_view name) {
    for (const auto& k : MCP_KARTEN)
        if (k.name == name) return &k;
    return nullptr;
}

}  // namespace kelvo::app::werkzeugruf
