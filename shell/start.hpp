#pragma once

// The program's entry and its start-up sequence. The sequence prepares, in a
// fixed order, what the windows and commands need: the data directory and
// its protection, the Microsoft sign-in settings, the core (with the
// remembered main mailbox when there is one), the reader, the one-time
// background tasks and the performance log; then it opens the main window,
// starts the background threads and runs the UI loop until the program ends.
//
// Services that join the start later (accounts, model settings, the office
// editor, the co-worker, the MCP server, …) come in through
// `Startanschluesse`; an empty entry means that service is not part of the
// build yet.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/konten/kontoarten.hpp"
#include "core/laufzeit.hpp"
#include "shell/app_state.hpp"
#include "shell/dispatch.hpp"

namespace kelvo::shell {

// Exit status of a fatal start-up failure.
inline constexpr int kAbbruchStatus = 101;

struct Startanschluesse {
    // The kinds of stored accounts that can be connected.
    app::Kontoarten kontoarten;
    // Opens the core with the remembered main mailbox and connects the
    // further accounts and shared mailboxes; none when no mailbox is
    // remembered, else the core or the failure's text.
    std::function<std::optional<std::expected<app::Kernzustand, std::string>>(
        const auth::MsAnmeldung& ms, const std::filesystem::path& datenordner,
        app::Hinweisfach& hinweis)>
        hauptkonto;
    // Applies the stored language-model and embedding settings; answers the
    // connection the assistant uses (none without stored settings).
    std::function<std::shared_ptr<const app::KiVerbindung>(
        app::Kernzustand& kern, const auth::MsAnmeldung& ms,
        const std::filesystem::path& datenordner, app::Hinweisfach& hinweis)>
        modelleinstellungen;
    // Starts the background tasks of the connected accounts.
    std::function<void(AppState& state, core::Laufzeit& laufzeit)> kontenaufgaben;
    // Starts the automatic assessment of new mail.
    std::function<void(AppState& state, core::Laufzeit& laufzeit)> einschaetzung;
    // Further commands of the program.
    std::vector<std::function<void(Befehlstabelle&)>> befehle;
    // Work of the setup step after the watchdog and the reminder thread:
    // MCP server, co-worker, Kel-Server link, retired sign-in clean-up,
    // relay sign-in upkeep, link protection — in this order. A step marked
    // `nach_erster_antwort` begins once the first command has been answered
    // (at the latest a few seconds after the start): it would take the CPUs
    // and SQLite from the first page.
    struct Einrichtungsschritt {
        std::function<void(AppState& state, const App& app, std::stop_token stop)> lauf;
        bool nach_erster_antwort = false;
    };
    std::vector<Einrichtungsschritt> einrichtung;
};

// The services of this build.
[[nodiscard]] Startanschluesse startanschluesse();

// The office editor's pages, documents and uploads under `editor`, served off the UI thread
// from the state's sessions, office requests, package and font catalogue.
void editorschema_eintragen(platform::HostKonfig& konfig, const AppState& state);

// A window asks to close: the main and persona windows' rules decide; a window that closes
// takes its office sessions along, since a destroyed web view runs no page handler.
[[nodiscard]] bool fenster_schliessen_erbeten(platform::Fensterhost& host, app::Bueroablage& buero,
                                              std::string_view label);

// The program's whole command table: the frame's, every group's and those
// of the services in `anschluesse`.
[[nodiscard]] Befehlstabelle befehlstabelle(const Startanschluesse& anschluesse);

// The core for the start: with the remembered mailbox when one opens; a
// mailbox that fails leaves its text as the notice and the core is opened
// from the data directory without it. A damaged tarvex.db is set aside and kept, and the core
// opens on a fresh one filled from what could be read out of it (`neu_angelegt`: this is that
// second opening). Only when tarvex.db cannot be opened otherwise does the core live in memory
// (with a message on standard error and the notice of why, in `stoerung` for the reader's choice).
[[nodiscard]] std::expected<app::Kernzustand, std::string> startkern(
    const Startanschluesse& anschluesse, const auth::MsAnmeldung& ms,
    const std::filesystem::path& datenordner, app::Hinweisfach& hinweis,
    std::optional<app::Ablagestoerung>* stoerung = nullptr, bool neu_angelegt = false);

// The start-up sequence; returns the process's exit status.
[[nodiscard]] int run_app(const Startanschluesse& anschluesse);

// How `main` was called: the contract switch must be the first argument,
// exactly; the path follows it.
struct Aufrufart {
    bool vertrag = false;
    std::optional<std::string> pfad;
};
[[nodiscard]] Aufrufart aufrufart(std::span<char*> argumente);

// `main`: contract report mode for "--check-planning-contract PATH" as the
// first argument, otherwise the start-up sequence.
[[nodiscard]] int programm(std::span<char*> argumente);

}  // namespace kelvo::shell
