#pragma once

// The shared application state: the one record through which every command,
// background task and shared routine reaches the data and services of the
// running application. It is built once at start and handed to the command
// dispatch as managed state (`Zustand<AppState>`). Its runtime part and the
// lock rules are `app::Betrieb`'s.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/sichten_status.hpp"
#include "app/mail/versand/uebernahme.hpp"
#include "app/mcp/zustand.hpp"
#include "core/laufzeit.hpp"

namespace kelvo::shell {

// State records of services that join the application later; each is
// replaced by its service's own record when that service is built.
struct PluginFreigaben {};  // plugin tool calls waiting for approval
struct Bearbeitungen {};    // editor working copies and recently closed sessions
struct EditorHost {};       // the office editor package, or why it is missing
struct Schriftenstand {};   // the editor font catalogue
struct PluginZustand {};    // installed plugins and their installation status

// The application state: the runtime shared with every use case below the
// shell, and beside it the services that join later.
struct AppState : app::Betrieb {
    // Start-up hands in the shared registry; until then the state has its own.
    AppState() { uebernahmen = std::make_shared<app::UebernahmeVorrat>(); }

    // The local MCP server, for the whole run; its members have their own locks.
    std::shared_ptr<app::McpZustand> mcp = std::make_shared<app::McpZustand>();
    std::shared_ptr<core::Gesperrt<PluginFreigaben>> freigaben;
    std::shared_ptr<core::Gesperrt<Bearbeitungen>> bearbeitungen;
    std::shared_ptr<const EditorHost> editor;
    std::shared_ptr<core::Gesperrt<Schriftenstand>> schriften;
    std::shared_ptr<core::Gesperrt<PluginZustand>> plugins;
    // The timer of the background assessment of new mail, for the whole run.
    std::shared_ptr<core::Zeitgeber> einschaetzung;
};

// The handles that start-up fills in later, created empty: the change stamp
// and the assistant counter at 0, empty slots and lists.
struct Gemeinsames {
    std::shared_ptr<app::McpZustand> mcp = std::make_shared<app::McpZustand>();
    std::shared_ptr<core::Gesperrt<app::SyncFortschrittDto>> fortschritt =
        std::make_shared<core::Gesperrt<app::SyncFortschrittDto>>();
    std::shared_ptr<core::Gesperrt<PluginFreigaben>> freigaben =
        std::make_shared<core::Gesperrt<PluginFreigaben>>();
    std::shared_ptr<std::atomic<std::uint64_t>> stand =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<core::Gesperrt<app::Aufgabengriff>> neue_post_haupt =
        std::make_shared<core::Gesperrt<app::Aufgabengriff>>();
    std::shared_ptr<core::Gesperrt<std::vector<app::Aufgabengriff>>> konten_aufgaben =
        std::make_shared<core::Gesperrt<std::vector<app::Aufgabengriff>>>();
    std::shared_ptr<core::Gesperrt<app::Aufgabengriff>> entdeckung =
        std::make_shared<core::Gesperrt<app::Aufgabengriff>>();
    std::shared_ptr<core::Gesperrt<std::optional<app::StatusDto>>> status_zuletzt =
        std::make_shared<core::Gesperrt<std::optional<app::StatusDto>>>();
    std::shared_ptr<std::atomic<std::uint64_t>> ki_anfragen =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    app::UebernahmeVorratGriff uebernahmen = std::make_shared<app::UebernahmeVorrat>();
    std::shared_ptr<core::Gesperrt<Bearbeitungen>> bearbeitungen =
        std::make_shared<core::Gesperrt<Bearbeitungen>>();
    std::shared_ptr<core::Gesperrt<Schriftenstand>> schriften =
        std::make_shared<core::Gesperrt<Schriftenstand>>();
    std::shared_ptr<core::Gesperrt<PluginZustand>> plugins =
        std::make_shared<core::Gesperrt<PluginZustand>>();
};

}  // namespace kelvo::shell
