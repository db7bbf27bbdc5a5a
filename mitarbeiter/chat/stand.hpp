#pragma once

// The co-worker's state report: the one object the chat view polls for a
// conversation — messages, jobs, actions, workflows, rules, settings, the
// model label and the counters — each phase timed, a slow report (250 ms or
// more) noted in the performance log. Sources of later parts of the program
// give their empty forms until they exist.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/chat/standabgleich.hpp"
#include "mitarbeiter/freigabe/belege.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::chrono::milliseconds kLangsamerStand{250};

struct Standanfrage {
    // The data folder and tarvex.db through the runtime's reader.
    app::Betrieb& betrieb;
    std::optional<std::int64_t> gespraech{};  // 1 when none
    std::optional<std::string> modell{};      // the configured model's name
    bool lean = false;
    // Every part built anew, none of the parts kept from earlier polls (what those are compared
    // with).
    bool ganz = false;
    // The receipts of open actions were settled for this poll by `standmarke_lesen` just before;
    // the build reads them as they are.
    bool belege_abgeglichen = false;
};

struct Standumgebung {
    // A monotonic clock (tests inject one).
    std::function<std::chrono::steady_clock::time_point()> uhr = [] {
        return std::chrono::steady_clock::now();
    };
    // One line of the performance log (kind, milliseconds, detail).
    std::function<void(std::string_view, std::uint64_t, std::string_view)> leistung;
    // The request lists the receipts of open actions are checked against.
    Belegquellen belegquellen;
};

[[nodiscard]] Ergebnis<nlohmann::json> chat_stand_bauen(const Standanfrage& anfrage,
                                                        const Standumgebung& umgebung = {});
// The same in pieces: the lists whose entries are kept between polls point to the kept entries
// (with `ganz`, to entries of their own).
[[nodiscard]] Ergebnis<Standstuecke> chat_stand_stuecke(const Standanfrage& anfrage,
                                                        const Standumgebung& umgebung = {});

// What the report of `anfrage` is built from, read before it is: the program's commits
// (`store::schreibstand`), the mail views' change stamp, the day's calls, the model, the
// Kel-Server's state and the connections. A report built under the same mark is the same report,
// so a poll with nothing new builds none. The receipts of open actions are settled first, as
// every poll does.
[[nodiscard]] Ergebnis<std::string> standmarke_lesen(const Standanfrage& anfrage,
                                                     const Standumgebung& umgebung = {});

// The lean answer's rules: finished actions ("erledigt", "abgelehnt",
// "abgelaufen") stay only while one of the five newest or named by an
// approval message; conversations only the shown one and the briefing's.
[[nodiscard]] std::optional<std::int64_t> freigabe_aktion_id(const nlohmann::json& nachricht);
// (`zeit`, `id`), each 0 when it is no 64-bit integer.
[[nodiscard]] std::pair<std::int64_t, std::int64_t> aktion_zeitschluessel(
    const nlohmann::json& aktion);
void abgeschlossene_aktionen_ausduennen(nlohmann::json& aktionen,
                                        const std::unordered_set<std::int64_t>& a,
                                        const std::unordered_set<std::int64_t>& b);
// Both rules of the actions together, sets from the messages and the times.
void aktionen_ausduennen(nlohmann::json& aktionen, const nlohmann::json& nachrichten);
void aktionen_ausduennen(Eintragsliste& aktionen, const Eintragsliste& nachrichten);
void gespraeche_ausduennen(nlohmann::json& gespraeche, std::int64_t gezeigt,
                           std::optional<std::int64_t> briefing);

// False when the action's job is cleaned up (`bereinigt` set), has no row,
// or the query fails: the status tool leaves such actions out.
[[nodiscard]] bool aktion_unbereinigt(store::Verbindung& v, const nlohmann::json& aktion);

// The entries of meta "doing:<conversation>" that belong to the job; null
// when none remain.
[[nodiscard]] Ergebnis<nlohmann::json> arbeitsstand_laden(MitarbeiterDb& db,
                                                          std::optional<std::int64_t> arbeit);

}  // namespace kelvo::mitarbeiter
