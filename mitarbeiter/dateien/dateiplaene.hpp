#pragma once

// File plans of the co-worker: every change of a file in a working folder is first a stored
// plan with the fingerprints of its sources, shown as a preview; the user approves one batch
// of it at a time; execution never overwrites a file, records every step before and after it
// and never repeats an unclear one; completed changes can be taken back.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dateien/sichten_dateien.hpp"
#include "core/json.hpp"
#include "mitarbeiter/speicher/dokumente/dateibereiche.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// A plan. It is stored as a header row and one row per entry, so that a step writes only the
// entry it changed.
struct Plan {
    std::string id;
    std::string scopeId;
    std::string root;
    std::int64_t createdAt = 0;
    std::vector<app::Change> changes;

    friend bool operator==(const Plan&, const Plan&) = default;
    static constexpr auto json_fields() {
        using T = Plan;
        return core::json::record(
            "Plan", core::json::field("id", &T::id), core::json::field("scopeId", &T::scopeId),
            core::json::field("root", &T::root), core::json::field("createdAt", &T::createdAt),
            core::json::field("changes", &T::changes));
    }
};

inline constexpr std::string_view kFreigabeschluessel = "_filePlanApproval";
// An undo that would take nothing asks for no card.
inline constexpr std::string_view kNichtsZurueckzunehmen =
    "Es gibt nichts zurückzunehmen: Keine ausgeführte Änderung dieses Plans lässt sich noch sicher "
    "zurücknehmen. Eine Kopie, deren Quelle fehlt oder sich geändert hat, bleibt stehen.";
inline constexpr std::string_view kFreigabeVeraltet =
    "Der Dateiauftrag hat sich seit dieser Freigabe geändert oder die konkrete Vorschau fehlt. "
    "Bitte den aktuellen Stand lesen und den nächsten Abschnitt neu bestätigen.";
inline constexpr std::string_view kAbschnittGestoppt =
    "Der laufende Abschnitt wurde gestoppt. Bestätigte Einzeldateien bleiben protokolliert; "
    "offene Dateien wurden nicht begonnen. Nur nach einem neuen direkten Auftrag denselben Plan "
    "mit neuer Vorschau fortsetzen.";

// The digest an approval is bound to: SHA-256 of the plan's header and the rows of the batch's
// entries as they are stored (position, change, the source's identity), 64 lowercase hex
// digits. The plan's other entries do not enter it, so it does not grow with the plan.
[[nodiscard]] std::string dateiplan_pruefsumme(const Plan& plan,
                                               std::span<const Dateiplaneintrag> abschnitt);

// The plan of this conversation, its working folder still granted and unchanged.
[[nodiscard]] Ergebnis<Plan> dateiplan_laden(MitarbeiterDb& db, std::string_view id);
// Writes the header and every entry's row in place of the stored ones; durable when it returns.
[[nodiscard]] Ergebnis<void> dateiplan_speichern(MitarbeiterDb& db, const Plan& plan);

// The status object of a plan with the entries from `offset`, at most `limit`.
[[nodiscard]] nlohmann::json dateiplan_stand(const Plan& plan, std::uint64_t offset,
                                             std::uint64_t limit);

// The status object of a plan's JSON text without its `changes`; the reader's text when it is
// no plan.
[[nodiscard]] Ergebnis<nlohmann::json> dateiplan_kurzstand(std::string_view payload);

// The confirmation preview of `files.apply_changes` and `files.undo` (nothing for any other
// tool): binds the approval to the plan's digest, one batch and the cancel generation, and
// replaces the generic operation preview by the batch's rows.
[[nodiscard]] Ergebnis<void> dateiplan_freigabe_vorbereiten(MitarbeiterDb& db,
                                                            std::string_view werkzeug,
                                                            nlohmann::json& argumente);

// At start, before any batch: every entry a killed process left "started" decided from its
// folder (done, not done, or unclear when the folder cannot tell).
[[nodiscard]] Ergebnis<void> dateiplaene_nach_neustart_entscheiden(
    MitarbeiterDb& db, const std::filesystem::path& datenordner);

// True for the tools of the file plans.
[[nodiscard]] bool dateiplanwerkzeug(std::string_view name);

// True for the plan tools that sync their entries as begun before they touch a file, so that
// the sync carries whatever the caller committed before it.
[[nodiscard]] bool dateiplan_sichert_vor_dem_ersten_schritt(std::string_view name);

// One call of a plan tool (previews, apply, undo, status, cancel, history).
[[nodiscard]] Ergebnis<nlohmann::json> dateiplanwerkzeug_ausfuehren(
    MitarbeiterDb& db, const std::filesystem::path& datenordner, std::string_view name,
    const nlohmann::json& argumente);

}  // namespace kelvo::mitarbeiter
