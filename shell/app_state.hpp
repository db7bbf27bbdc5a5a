#pragma once

// The shared application state: the one record through which every command,
// background task and shared routine reaches the data and services of the
// running application. It is built once at start and handed to the command
// dispatch as managed state (`Zustand<AppState>`).
//
// Lock rules: the core and the reader are taken with `sperren_gemessen`
// (a wait of 20 ms or more is logged as "warten"); no code holds the core and
// the reader at once; the small slots are held only while a value is copied
// or replaced. A poisoned lock answers `kKernUnklar`.

#include <atomic>
#include <expected>
#include <type_traits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/mail/uebernahme.hpp"
#include "core/laufzeit.hpp"
#include "shell/dto_status.hpp"
#include "shell/gesperrt.hpp"
#include "shell/hinweis.hpp"
#include "shell/kern.hpp"
#include "shell/kontoarten.hpp"
#include "shell/ms_anmeldung.hpp"
#include "store/store.hpp"

namespace kelvo::shell {

// A running background task of an account (new-mail watcher, shared-mailbox
// discovery); dropping the handle stops it.
class Hintergrundaufgabe {
  public:
    virtual ~Hintergrundaufgabe() = default;
    virtual void abbrechen() = 0;
};
using Aufgabengriff = std::unique_ptr<Hintergrundaufgabe>;

// State records of services that join the application later; each is
// replaced by its service's own record when that service is built.
struct McpZustand {};       // the local MCP server
struct PluginFreigaben {};  // plugin tool calls waiting for approval
struct Bearbeitungen {};    // editor working copies and recently closed sessions
struct EditorHost {};       // the office editor package, or why it is missing
struct Schriftenstand {};   // the editor font catalogue
struct PluginZustand {};    // installed plugins and their installation status

// Outbox flushes that wait for the core, by kind: a change made while one
// waits joins it instead of queueing a second pass behind a long sync.
struct Nachlaeufe {
    std::mutex m;
    std::set<std::string> wartend;
    // The timers on which waiting flushes try the core, by number; each
    // removes its own once its flush has run.
    std::map<std::uint64_t, core::Zeitgeber> uhren;
    std::uint64_t naechste_uhr = 0;
    // Sends (account, client token) whose outcome the next send flush reports.
    std::vector<std::pair<std::string, std::string>> versand;
};

// Downloads one attachment (account or none for the main one, mail id,
// attachment id) through the attachment service, without the core lock.
using Anhangholer = std::function<std::expected<core::AttachmentContent, std::string>(
    const std::optional<std::string>& konto, const std::string& mail_id,
    const std::string& anhang)>;

struct AppState {
    std::shared_ptr<Gesperrt<McpZustand>> mcp;
    std::shared_ptr<Gesperrt<Kern>> kern;
    Anhangsregistergriff anhaenge;  // the very handle the core holds
    std::shared_ptr<Gesperrt<SyncFortschrittDto>> fortschritt;
    std::shared_ptr<const MsAnmeldung> microsoft;
    std::filesystem::path datenordner;
    std::shared_ptr<Gesperrt<store::Store>> speicher;  // may share the reader's handle
    std::shared_ptr<Gesperrt<PluginFreigaben>> freigaben;
    std::shared_ptr<Gesperrt<store::Store>> leser;
    std::shared_ptr<Gesperrt<bool>> modell_bereit;
    std::shared_ptr<Gesperrt<std::shared_ptr<const KiVerbindung>>> modell;
    std::shared_ptr<Hinweisfach> hinweis;
    std::shared_ptr<std::atomic<std::uint64_t>> stand;
    std::shared_ptr<Gesperrt<Aufgabengriff>> neue_post_haupt;
    std::shared_ptr<Gesperrt<std::vector<Aufgabengriff>>> konten_aufgaben;
    std::shared_ptr<Gesperrt<Aufgabengriff>> entdeckung;
    std::shared_ptr<Gesperrt<std::optional<StatusDto>>> status_zuletzt;
    std::shared_ptr<std::atomic<std::uint64_t>> ki_anfragen;
    app::UebernahmeVorratGriff uebernahmen = std::make_shared<app::UebernahmeVorrat>();
    Anhangholer anhang_holen;  // the forwarding loader's downloads
    std::shared_ptr<Gesperrt<Bearbeitungen>> bearbeitungen;
    std::shared_ptr<const EditorHost> editor;
    std::shared_ptr<Gesperrt<Schriftenstand>> schriften;
    std::shared_ptr<Gesperrt<PluginZustand>> plugins;
    std::shared_ptr<Nachlaeufe> nachlaeufe = std::make_shared<Nachlaeufe>();
    // The account kinds of the running program with the watchers' paths and pauses.
    std::shared_ptr<const Kontenbetrieb> kontenbetrieb;
};

// The handles that start-up fills in later, created empty: the change stamp
// and the assistant counter at 0, empty slots and lists.
struct Gemeinsames {
    std::shared_ptr<Gesperrt<McpZustand>> mcp = std::make_shared<Gesperrt<McpZustand>>();
    std::shared_ptr<Gesperrt<SyncFortschrittDto>> fortschritt =
        std::make_shared<Gesperrt<SyncFortschrittDto>>();
    std::shared_ptr<Gesperrt<PluginFreigaben>> freigaben =
        std::make_shared<Gesperrt<PluginFreigaben>>();
    std::shared_ptr<std::atomic<std::uint64_t>> stand =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<Gesperrt<Aufgabengriff>> neue_post_haupt =
        std::make_shared<Gesperrt<Aufgabengriff>>();
    std::shared_ptr<Gesperrt<std::vector<Aufgabengriff>>> konten_aufgaben =
        std::make_shared<Gesperrt<std::vector<Aufgabengriff>>>();
    std::shared_ptr<Gesperrt<Aufgabengriff>> entdeckung =
        std::make_shared<Gesperrt<Aufgabengriff>>();
    std::shared_ptr<Gesperrt<std::optional<StatusDto>>> status_zuletzt =
        std::make_shared<Gesperrt<std::optional<StatusDto>>>();
    std::shared_ptr<std::atomic<std::uint64_t>> ki_anfragen =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    app::UebernahmeVorratGriff uebernahmen = std::make_shared<app::UebernahmeVorrat>();
    std::shared_ptr<Gesperrt<Bearbeitungen>> bearbeitungen =
        std::make_shared<Gesperrt<Bearbeitungen>>();
    std::shared_ptr<Gesperrt<Schriftenstand>> schriften =
        std::make_shared<Gesperrt<Schriftenstand>>();
    std::shared_ptr<Gesperrt<PluginZustand>> plugins = std::make_shared<Gesperrt<PluginZustand>>();
};

// Raises the change stamp by one (a local change the views should show).
inline void stand_erhoehen(AppState& s) { s.stand->fetch_add(1); }

// An application result with its error as text, as the commands answer it.
template <class T, class E>
std::expected<T, std::string> fehler_als_text(std::expected<T, E> r) {
    if (!r) return std::unexpected(r.error().text());
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*r);
}

// One store operation under the reader (`sperren_gemessen`, "leser"); an
// application error becomes its text.
template <class F>
auto unter_leser(AppState& state, F operation)
    -> std::expected<typename std::invoke_result_t<F, store::Store&>::value_type, std::string> {
    auto leser = sperren_gemessen(*state.leser, kWartenLeser);
    if (!leser) return std::unexpected(std::move(leser.error()));
    return fehler_als_text(operation(**leser));
}

// One operation on the application core under the core lock, the wait logged
// (`sperren_gemessen`, "kern"), held for the whole call; an application error
// becomes its text.
template <class F>
auto unter_kern_gemessen(AppState& state, F operation)
    -> std::expected<typename std::invoke_result_t<F, app::Kern&>::value_type, std::string> {
    auto kern = sperren_gemessen(*state.kern, kWartenKern);
    if (!kern) return std::unexpected(std::move(kern.error()));
    return fehler_als_text(operation((*kern)->api));
}

// The command `sync_stand`: the change stamp, read without a lock.
[[nodiscard]] std::uint64_t sync_stand(const AppState& s);
// The command `sync_fortschritt`: a copy of the sync progress.
[[nodiscard]] std::expected<SyncFortschrittDto, std::string> sync_fortschritt(AppState& s);

}  // namespace kelvo::shell
