/*
 * Lets the main window list and answer the questions of waiting MCP calls, and hands a prepared
 * mail to its compose window. The window label is checked before any shared state is locked.
 * Answers and window contents are taken out of their maps under the lock, so each can be used
 * once.
 */
#include "app/mcp/rueckfragen.hpp"

#include <algorithm>
#include <optional>

namespace kelvo::app {

std::expected<std::vector<McpFrageDto>, std::string> mcp_fragen(McpZustand& zustand,
                                                                std::string_view fenster) {
    if (fenster != "main") return std::unexpected(std::string(kMcpNurHauptfenster));
    auto r = zustand.rueckfragen.sperren();
    if (!r) return std::unexpected(std::string(kMcpKernUnklar));
    // Pointers into the map, valid because the lock `r` is held until the return; the result gets
    // copies.
    std::vector<const McpRueckfrage*> reihe;
    for (const auto& [marke, f] : **r) reihe.push_back(&f);
    // The map is keyed by `marke`, so the order of the questions has to be restored from `folge`.
    std::ranges::sort(reihe, {}, &McpRueckfrage::folge);
    std::vector<McpFrageDto> aus;
    for (const auto* f : reihe) aus.push_back({f->marke, f->werkzeug, f->text, f->argumente});
    return aus;
}

std::expected<void, std::string> mcp_antworten(McpZustand& zustand, std::string_view fenster,
                                               const std::string& marke, bool ja) {
    if (fenster != "main") return std::unexpected(std::string(kMcpNurHauptfenster));
    // Carries the question out of the locked block, so that the answer is sent after the lock is
    // released.
    std::optional<McpRueckfrage> frage;
    {
        auto r = zustand.rueckfragen.sperren();
        if (!r) return std::unexpected(std::string(kMcpKernUnklar));
        auto it = (*r)->find(marke);
        if (it == (*r)->end())
            return std::unexpected(
                std::string("Die MCP-Rückfrage ist abgelaufen oder bereits beantwortet."));
        // Taken out before sending: a second answer with the same `marke` finds nothing and gets
        // the error above.
        frage.emplace(std::move(it->second));
        (*r)->erase(it);
    }
    if (!frage->antwort.senden(ja))
        return std::unexpected(std::string("Der MCP-Aufruf wurde inzwischen abgebrochen."));
    return {};
}

std::expected<nlohmann::json, std::string> mcp_fensterinhalt(McpZustand& zustand,
                                                             std::string_view fenster,
                                                             const std::string& token) {
    // Both tests are needed. Token "mcp-7" fits the window "verfassen-mcp-7"; token "7" would
    // match "verfassen-7", but that label lacks the MCP prefix.
    if (!fenster.starts_with("verfassen-mcp-") || fenster != "verfassen-" + token)
        return std::unexpected(
            std::string("MCP-Fensterinhalt ist nur im zugehörigen Verfassen-Fenster verfügbar."));
    auto a = zustand.fensterinhalte.sperren();
    if (!a) return std::unexpected(std::string(kMcpKernUnklar));
    auto it = (*a)->find(token);
    if (it == (*a)->end())
        return std::unexpected(std::string("Der vorbereitete Fensterinhalt ist nicht mehr da."));
    // Moved out first, as erasing the entry destroys it; a second request from the same window
    // gets the error above.
    auto inhalt = std::move(it->second.inhalt);
    (*a)->erase(it);
    return inhalt;
}

}  // namespace kelvo::app
