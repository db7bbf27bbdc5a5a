#pragma once

// One `tools/call` of the outside client: admitted against the applied
// grants, a writing call asked in the main window first, admitted again
// against the same grant stamp, then run: the server's own tools here, the
// core tools through the pool job the plugin pages use too, the planning
// tools through their executor. Nothing of it blocks the caller: the work
// runs on the pool and answers through `fertig`.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/dateien/mailanhang.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/mcp/zustand.hpp"
#include "core/laufzeit.hpp"
#include "platform/fenster/fenster.hpp"

namespace kelvo::app {

// A failure keeps its kind up to the server's edge, which answers its text.
using McpErgebnis = AppResult<nlohmann::json>;
using McpFertig = std::function<void(McpErgebnis)>;
// Registers what runs when the server gives up on the call (cancel, time
// limit, end of the session); it may run at once.
using McpAufrufende = std::function<void(std::function<void()>)>;

// The save step of `mail.anhang_speichern` (folder asked for, folder
// confirmed, file name, bytes, grant stamp): the saved file or why not.
using McpAnhangAblage = std::function<std::expected<std::filesystem::path, std::string>(
    const std::string& ordner, const std::string& bestaetigt, const std::string& dateiname,
    std::vector<std::uint8_t> inhalt, std::uint64_t stempel)>;
// A folder as a target of writes: its resolved form or the refusal.
using McpOrdnerpruefung =
    std::function<std::expected<std::string, std::string>(std::string_view ordner)>;

struct McpUmgebung {
    std::shared_ptr<McpZustand> zustand;
    Betrieb* betrieb = nullptr;
    core::Laufzeit* laufzeit = nullptr;
    platform::Fensterhost* fenster = nullptr;
    McpOrdnerpruefung ordner_pruefen;
    McpAnhangAblage anhang_ablegen;
};

inline constexpr std::string_view kMcpAbgelehnt =
    "Aufruf im Fenra Kelvo-Fenster abgelehnt oder abgebrochen.";

// Work that may block goes to the pool; an exception there is the call's answer.
void mcp_im_pool(const std::shared_ptr<const McpUmgebung>& u, McpFertig fertig,
                 std::function<McpErgebnis()> arbeit);

void mcp_tool_call(std::shared_ptr<const McpUmgebung> u, std::string name, nlohmann::json argumente,
                   McpFertig fertig, McpAufrufende ende = {});

// Registers a question and calls `weiter` with the answer (an empty value
// allows); the question leaves the registry however the wait ends.
void mcp_bestaetigung_abwarten(const std::shared_ptr<const McpUmgebung>& u, std::string text,
                               std::string werkzeug, nlohmann::json argumente,
                               const McpAufrufende& ende,
                               std::function<void(std::expected<void, std::string>)> weiter);
void mcp_rueckfrage_entfernen(McpZustand& zustand, const std::string& marke);

// Whether a core tool may run without asking.
[[nodiscard]] bool mcp_direkt_erlaubt(const std::vector<std::string>& automatisch,
                                      std::string_view name, const nlohmann::json& argumente);

[[nodiscard]] std::expected<std::vector<std::string>, std::string> empfaengerliste_lesen(
    const nlohmann::json& elemente);
[[nodiscard]] std::string mcp_speicherfrage_text(const core::Attachment& anhang,
                                                 std::string_view ordner,
                                                 std::string_view dateiname);

// The content of one attachment for an MCP call, admitted again first.
struct McpAnhanginhalt {
    std::string art;
    std::vector<std::uint8_t> daten;
};
[[nodiscard]] AppResult<McpAnhanginhalt> mcp_anhang_laden(const McpUmgebung& u,
                                                          const Anhangbezug& anhang,
                                                          std::string_view werkzeug,
                                                          std::uint64_t stempel);

}  // namespace kelvo::app
