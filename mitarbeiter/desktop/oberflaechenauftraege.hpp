#pragma once

// Desktop requests: what only the main window can show or only the user can finish (a settings
// page, a record, a picker, the print dialog, the editor). A tool call is checked, completed with
// what the window needs and queued in one process-wide list kept in memory only; the main window
// fetches the requests, carries them out and reports each outcome, which the model reads with
// `desktop.action_status`. Handing a request over is never a finished user action.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bearbeitung/sitzungen.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "core/gesperrt.hpp"
#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

using kontext::Ergebnis;

inline constexpr std::size_t kOberflaechenauftraegeHoechstens = 128;
inline constexpr std::int64_t kOberflaechenauftragLebensdauerMs = 3'600'000;
inline constexpr std::int64_t kOberflaechenauftragAbholfristMs = 60'000;

inline constexpr std::string_view kAuftragUebergeben =
    "Zur Oberfläche übergeben. desktop.action_status liefert das tatsächliche Ergebnis; ein "
    "offener Dialog ist noch keine abgeschlossene Nutzeraktion.";
inline constexpr std::string_view kAuftragUnbekanntImGespraech =
    "Dieser Oberflächenauftrag ist nicht bekannt oder gehört zu einem anderen Gespräch.";
inline constexpr std::string_view kZuVieleAuftraege =
    "Zu viele offene Oberflächenaufträge. Bitte zuerst die offenen Dialoge abschließen.";
inline constexpr std::string_view kAuftraegeNichtVerfuegbar =
    "Oberflächenaufträge nicht verfügbar.";
inline constexpr std::string_view kAuftragUnbekannt = "Unbekannter Oberflächenauftrag.";
inline constexpr std::string_view kAuftragAbgeschlossen =
    "Dieser Auftrag wurde bereits abgeschlossen.";
inline constexpr std::string_view kNurImHauptfenster =
    "Oberflächenaufträge werden im Kelvo-Hauptfenster bearbeitet.";
inline constexpr std::string_view kKalenderImAbgleich =
    "Kalender wird gerade abgeglichen. Später erneut öffnen.";
inline constexpr std::string_view kKeinLesbarerText =
    "Die Unterlage hat noch keinen lesbaren Text. Zuerst auswerten oder im Editor öffnen.";
inline constexpr std::string_view kEditorNichtBereit = "Der eingebaute Editor steht nicht bereit: ";

// The list of open requests and the request counter, for the whole run; the counter starts at 1.
struct Oberflaechenauftraege {
    core::Gesperrt<std::vector<nlohmann::json>> liste;
    std::atomic<std::uint64_t> zaehler{1};
};

// The process's list.
[[nodiscard]] Oberflaechenauftraege& oberflaechenauftraege();

// Drops the requests whose `conversation` is one of `gespraeche`; the others keep their order.
// The caller holds the list's lock. Inline: a caller that only forgets requests links none of
// the desktop tools.
inline void desktop_auftraege_vergessen(std::vector<nlohmann::json>& liste,
                                        const std::vector<std::int64_t>& gespraeche) {
    std::erase_if(liste, [&](const nlohmann::json& auftrag) {
        const auto g = json_ganzzahl(auftrag, "conversation");
        return g && std::find(gespraeche.begin(), gespraeche.end(), *g) != gespraeche.end();
    });
}

// The office editor as start-up found it: its name and editable extensions, or why it is missing.
struct Editorbereit {
    std::string name;
    std::vector<std::string> endungen;
};
using Editorlage = std::variant<Editorbereit, std::string>;

// What a desktop call needs beyond its conversation: the runtime (the reader of tarvex.db and the
// core), the list, the clock, the editor and the registry of its working copies.
struct Desktopumgebung {
    app::Betrieb& betrieb;
    Oberflaechenauftraege& auftraege = oberflaechenauftraege();
    std::function<std::int64_t()> uhr{};  // none: the system clock
    Editorlage editor = std::string("Der Editor wurde nicht geladen.");
    app::Bearbeitungsablage* bearbeitungen = nullptr;
};

// The twelve tool definitions ({"beschreibung","name","schema"}) in catalogue order.
[[nodiscard]] std::vector<nlohmann::json> desktop_werkzeugdefinitionen();
// The nine tools that make the main window show something, which it brings to the front for.
[[nodiscard]] bool ist_dialog_werkzeug(std::string_view name);

// Runs one desktop call of the conversation of `db` with its schema-checked arguments: the status
// query answers a copy of the request; every other tool is checked, completed and queued and
// answers {"hint","requestId","status":"queued"}. A failed check queues nothing.
[[nodiscard]] Ergebnis<nlohmann::json> desktop_aktion_ausfuehren(MitarbeiterDb& db,
                                                                 Desktopumgebung& u,
                                                                 std::string_view name,
                                                                 const nlohmann::json& argumente);

// The main window's three operations that bring it to the front, in this order.
struct Hauptfensterzugriff {
    std::function<std::expected<void, std::string>()> wiederherstellen;
    std::function<std::expected<void, std::string>()> zeigen;
    std::function<std::expected<void, std::string>()> fokussieren;
};

// Hands the main window every fresh queued request (marked "waiting_user") and marks those it
// asks for too late "expired". The calling window is the caller's check.
[[nodiscard]] Ergebnis<nlohmann::json> oberflaechenauftraege_abholen(
    Oberflaechenauftraege& a, const Hauptfensterzugriff& fenster,
    const std::function<std::int64_t()>& uhr = {});

// Stores the outcome the main window reports for a request it was handed, and for the picker and
// editor requests writes a chat notice into the request's conversation in `datenordner`.
[[nodiscard]] Ergebnis<void> oberflaechenauftrag_abschliessen(
    Oberflaechenauftraege& a, const std::filesystem::path& datenordner, std::uint64_t id,
    const nlohmann::json& ergebnis, const std::function<std::int64_t()>& uhr = {});

}  // namespace kelvo::mitarbeiter
