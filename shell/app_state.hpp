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

#include "app/bearbeitung/buero.hpp"
#include "app/bearbeitung/sitzungen.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/chatmelder.hpp"
#include "app/laufzeit/sichten_status.hpp"
#include "app/mail/versand/uebernahme.hpp"
#include "app/mcp/zustand.hpp"
#include "app/plugins/holen.hpp"
#include "app/plugins/pluginliste.hpp"
#include "app/plugins/werkzeugaufrufe.hpp"
#include "app/schriftkatalog/zustand.hpp"
#include "core/laufzeit.hpp"
#include "mitarbeiter/chat/standabgleich.hpp"

namespace kelvo::shell {

// The application state: the runtime shared with every use case below the
// shell, and beside it the services that join later.
struct AppState : app::Betrieb {
    // Start-up hands in the shared registry; until then the state has its own.
    AppState() { uebernahmen = std::make_shared<app::UebernahmeVorrat>(); }

    // The local MCP server, for the whole run; its members have their own locks.
    std::shared_ptr<app::McpZustand> mcp = std::make_shared<app::McpZustand>();
    // Plugin tool calls waiting for the user's answer and the folders granted to plugins.
    app::WerkzeugfreigabenGriff werkzeugfreigaben =
        std::make_shared<core::Gesperrt<app::Werkzeugfreigaben>>();
    // The editor's working copies and the reasons of recently ended sessions.
    std::shared_ptr<app::Bearbeitungsablage> bearbeitungen;
    // The co-worker's office requests and the exports their windows uploaded.
    std::shared_ptr<app::Bueroablage> buero;
    // The office editor package as start-up found it, or why it is missing; never changes.
    std::shared_ptr<const app::Editorpaket> editor =
        std::make_shared<const app::Editorpaket>(std::string());
    // The plugins whose pages are served since start.
    std::shared_ptr<const app::PluginsBeimStart> plugins_beim_start =
        std::make_shared<const app::PluginsBeimStart>();
    // The editor's font catalogue in force and the earlier ones.
    std::shared_ptr<core::Gesperrt<app::Schriftkatalogzustand>> schriften;
    // The one plugin installation and its last result.
    app::PluginHolstandGriff plugins;
    // The timer of the background assessment of new mail, for the whole run.
    std::shared_ptr<core::Zeitgeber> einschaetzung;
    // The chat's last state reports, so that a poll is answered what changed since.
    std::shared_ptr<mitarbeiter::Standabgleich> standabgleich =
        std::make_shared<mitarbeiter::Standabgleich>();
    // Tells the open chats that a step of the co-worker changed a conversation.
    std::shared_ptr<app::Chatmelder> chatmelder = std::make_shared<app::Chatmelder>();
    // When this run began, before the bridge took its first command (0: unknown).
    std::int64_t gestartet_ms = 0;
};

// The handles that start-up fills in later, created empty: the change stamp
// and the assistant counter at 0, empty slots and lists.
struct Gemeinsames {
    std::shared_ptr<app::McpZustand> mcp = std::make_shared<app::McpZustand>();
    std::shared_ptr<core::Gesperrt<app::SyncFortschrittDto>> fortschritt =
        std::make_shared<core::Gesperrt<app::SyncFortschrittDto>>();
    std::shared_ptr<std::atomic<std::uint64_t>> stand =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<core::Gesperrt<app::Aufgabengriff>> neue_post_haupt =
        std::make_shared<core::Gesperrt<app::Aufgabengriff>>();
    std::shared_ptr<core::Gesperrt<std::vector<app::Aufgabengriff>>> konten_aufgaben =
        std::make_shared<core::Gesperrt<std::vector<app::Aufgabengriff>>>();
    std::shared_ptr<core::Gesperrt<app::Aufgabengriff>> entdeckung =
        std::make_shared<core::Gesperrt<app::Aufgabengriff>>();
    std::shared_ptr<app::Indexzahlen> indexzahlen = std::make_shared<app::Indexzahlen>();
    std::shared_ptr<std::atomic<std::uint64_t>> ki_anfragen =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    app::UebernahmeVorratGriff uebernahmen = std::make_shared<app::UebernahmeVorrat>();
    std::shared_ptr<app::Bearbeitungsablage> bearbeitungen =
        std::make_shared<app::Bearbeitungsablage>();
    std::shared_ptr<app::Bueroablage> buero = std::make_shared<app::Bueroablage>();
    std::shared_ptr<core::Gesperrt<app::Schriftkatalogzustand>> schriften =
        std::make_shared<core::Gesperrt<app::Schriftkatalogzustand>>();
    app::PluginHolstandGriff plugins = std::make_shared<core::Gesperrt<app::PluginHolstand>>();
};

}  // namespace kelvo::shell
