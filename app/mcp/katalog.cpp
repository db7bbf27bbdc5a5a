#include "app/mcp/katalog.hpp"

#include <algorithm>
#include <vector>

#include "app/werkzeugruf/rueckfrage.hpp"

namespace kelvo::app {

namespace {

using Json = nlohmann::json;
using werkzeugruf::KernWerkzeug;

Json eigenes_schema(std::string_view name) {
    const auto text = [](std::string_view beschreibung) {
        Json p = {{"type", "string"}};
        if (!beschreibung.empty()) p["description"] = std::string(beschreibung);
        return p;
    };
    if (name == "mail.fenster")
        return {{"type", "object"},
                {"properties",
                 {{"an",
                   {{"type", "array"},
                    {"items", {{"type", "string"}}},
                    {"description", "Optional; ohne Empfänger im Fenster ergänzen"}}},
                  {"konto", text("Optionales Postfach aus mail.ordner; ohne Auswahl das "
                                 "Hauptpostfach")},
                  {"betreff", text("")},
                  {"text", text("")}}},
                {"required", {"betreff", "text"}}};
    Json p = {{"kennung", text("Nachrichtenkennung")},
              {"anhang", text("Anhang-ID aus mail.lesen")},
              {"konto", text("Optionales Postfach aus mail.suchen")}};
    if (name == "mail.anhang_laden")
        return {{"type", "object"}, {"properties", p}, {"required", {"kennung", "anhang"}}};
    p["ordner"] = text(
        "Vorhandener lokaler Zielordner als vollständiger Pfad; wird im Fenra Kelvo-Fenster "
        "bestätigt");
    p["dateiname"] = text("Optionaler neuer Dateiname");
    return {{"type", "object"}, {"properties", p}, {"required", {"kennung", "anhang", "ordner"}}};
}

Json eigene_beschreibung(const McpEigenesWerkzeug& w) {
    return {{"name", std::string(w.name)},
            {"description", std::string(w.beschreibung)},
            {"inputSchema", eigenes_schema(w.name)},
            {"annotations",
             {{"readOnlyHint", w.recht == Recht::mail_lesen}, {"destructiveHint", false}}}};
}

// The table is constant: each row's descriptor is read once, on first use.
const std::expected<Json, std::string>& beschreibung_der_zeile(const KernWerkzeug& zeile) {
    static const auto alle = [] {
        std::vector<std::expected<Json, std::string>> v;
        for (const auto& z : werkzeugruf::KERN_WERKZEUGE) v.push_back(kernwerkzeug_beschreibung(z));
        return v;
    }();
    return alle[static_cast<std::size_t>(&zeile - werkzeugruf::KERN_WERKZEUGE.data())];
}

bool gewaehrt(const Konfig& k, Recht r) {
    return std::find(k.rechte.begin(), k.rechte.end(), r) != k.rechte.end();
}

}  // namespace

const std::array<McpEigenesWerkzeug, 3> MCP_EIGENE_WERKZEUGE = {{
    {"mail.fenster",
     "Öffnet eine vorbereitete E-Mail im Fenra Kelvo-Verfassen-Fenster. Empfänger optional; "
     "speichert und sendet nichts. Der Nutzer prüft und sendet selbst.",
     Recht::mail_schreiben, false},
    {"mail.anhang_laden",
     "Lädt den Inhalt eines vorhandenen Mailanhangs für den KI-Client. Text kommt als UTF-8, "
     "andere Inhalte als Base64; maximal 5 MiB. Kennung und Anhang-ID stehen in mail.lesen.",
     Recht::mail_lesen, false},
    {"mail.anhang_speichern",
     "Speichert einen vorhandenen Mailanhang in einem lokalen Ordner. Braucht das Recht „Mail "
     "schreiben“ und wartet auf die Bestätigung im Fenra Kelvo-Fenster, die Dateiname, "
     "Zielordner und Größe zeigt. Überschreibt keine vorhandene Datei; Autostart-, Windows- und "
     "Programmordner sowie Netzwerkpfade werden abgelehnt.",
     Recht::mail_schreiben, true},
}};

std::expected<Json, std::string> kernwerkzeug_beschreibung(const KernWerkzeug& zeile) {
    Json schema;
    try {
        schema = Json::parse(zeile.schema);
    } catch (const Json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    return Json{{"name", std::string(zeile.name)},
                {"description", std::string(zeile.beschreibung)},
                {"inputSchema", std::move(schema)},
                {"annotations",
                 {{"readOnlyHint", werkzeugruf::eingebautes_werkzeug_ist_lesend(zeile)},
                  {"destructiveHint", zeile.folgenreich}}}};
}

std::expected<Json, std::string> mcp_tool_list(McpZustand& zustand) {
    auto e = zustand.einstellungen.sperren();
    if (!e) return std::unexpected(std::string(kMcpKernUnklar));
    const Konfig& k = (*e)->config;
    if (!k.aktiv) return std::unexpected(std::string("MCP ist ausgeschaltet."));
    std::vector<werkzeugruf::Werkzeugrecht> rechte;
    for (const auto r : k.rechte)
        if (ist_postfachrecht(r)) rechte.push_back(als_werkzeugrecht(r));
    Json liste = Json::array();
    for (const auto* zeile : werkzeugruf::werkzeuge_mit_rechten(rechte)) {
        const auto& d = beschreibung_der_zeile(*zeile);
        if (!d) return std::unexpected(d.error());
        liste.push_back(*d);
    }
    for (const auto& w : MCP_EIGENE_WERKZEUGE)
        if (gewaehrt(k, w.recht)) liste.push_back(eigene_beschreibung(w));
    return liste;
}

std::expected<std::uint64_t, std::string> mcp_werkzeug_zulassen(McpZustand& zustand,
                                                                std::string_view name,
                                                                bool stempel_pruefen,
                                                                std::uint64_t stempel) {
    auto e = zustand.einstellungen.sperren();
    if (!e) return std::unexpected(std::string(kMcpKernUnklar));
    const auto& s = **e;
    if (!s.config.aktiv || (stempel_pruefen && stempel != s.stempel))
        return std::unexpected(std::string(kMcpFreigabeAufgehoben));
    for (const auto& w : MCP_EIGENE_WERKZEUGE) {
        if (w.name != name) continue;
        if (gewaehrt(s.config, w.recht)) return s.stempel;
        return std::unexpected(std::string("Das erforderliche MCP-Mailrecht fehlt."));
    }
    std::vector<werkzeugruf::Werkzeugrecht> rechte;
    for (const auto r : s.config.rechte) rechte.push_back(als_werkzeugrecht(r));
    auto zeile = werkzeugruf::werkzeug_recht_pruefen(name, rechte);
    if (!zeile) return std::unexpected(werkzeugruf::werkzeug_recht_fehler_text(zeile.error()));
    if (ist_postfachrecht(static_cast<Recht>((*zeile)->recht))) return s.stempel;
    return std::unexpected(std::string("Dieses Werkzeug wird nicht über MCP angeboten."));
}

}  // namespace kelvo::app
