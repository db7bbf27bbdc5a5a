#pragma once

// What the plan tools' files share: the plan read with its folder, its entries' states written,
// the status answered, the cut-off entries decided and the approved batch.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/zeit/zeit.hpp"
#include "mitarbeiter/dateien/arbeitsordner.hpp"
#include "mitarbeiter/dateien/dateiplaene.hpp"
#include "mitarbeiter/dateien/dateiplanangaben.hpp"
#include "mitarbeiter/dateien/dateischritte.hpp"

namespace kelvo::mitarbeiter::dateiplan {

namespace fs = std::filesystem;

inline constexpr std::string_view kAnwenden = "files.apply_changes";
inline constexpr std::string_view kZuruecknehmen = "files.undo";

inline std::int64_t jetzt() { return std::max<std::int64_t>(core::jetzt_ms(), 0); }

// ---- Plans in the database (dateiplanablage.cpp)

// A plan's header (its `changes` empty: the entries stay in their rows) with its folder.
struct Geladen {
    Plan plan;
    Arbeitsordner ordner;
};

[[nodiscard]] Ergebnis<Plan> plan_lesen(std::string_view text);
// A stored plan: the header with all its entries' rows.
[[nodiscard]] Ergebnis<Plan> plan_aus_ablage(MitarbeiterDb& db, std::string_view text);
// The header of the conversation's plan `id` with its working folder, still granted and the
// same; `datenordner` empty leaves our own data unread. The caller has checked the file tables
// for its call.
[[nodiscard]] Ergebnis<Geladen> kopf_mit_ordner_laden(MitarbeiterDb& db,
                                                      const fs::path& datenordner,
                                                      std::string_view id);

inline constexpr std::size_t kSeitenlaenge = 100;

// The plan's states and first page, kept with the database state they hold for; none when
// they cannot be kept.
[[nodiscard]] Ergebnis<std::shared_ptr<const GemerkteDateiplanseite>> seite_lesen(
    MitarbeiterDb& db, std::string_view plan);

// How a write of entries' states is made. `nachholbar`: durable once the next synced write is,
// not when it returns. `ohne_planzeit`: the plan's time of change is left to the write that
// ends the step.
struct Eintragsschreibart {
    bool nachholbar = false;
    bool ohne_planzeit = false;
};

// The new state of the entries at the places `welche` of `eintraege`, in one transaction;
// durable when it returns unless `art` says otherwise.
[[nodiscard]] Ergebnis<void> eintraege_speichern(MitarbeiterDb& db, std::string_view plan,
                                                 std::span<const Dateiplaneintrag> eintraege,
                                                 const std::vector<std::size_t>& welche,
                                                 Eintragsschreibart art = {});

// ---- The status (dateiplanstand.cpp)

// An entry as a step reports it: its position and its change as recorded at that moment.
struct Bearbeitet {
    std::int64_t index = 0;
    Change change;
    static constexpr auto json_fields() {
        return j::record("Bearbeitet", j::field("index", &Bearbeitet::index),
                         j::field("change", &Bearbeitet::change));
    }
};

[[nodiscard]] Bearbeitet bearbeitet_als(const Dateiplaneintrag& e);

// The status object from the stored rows: the counts of the whole plan, the rows of the page.
[[nodiscard]] Ergebnis<json> stand_aus_ablage(MitarbeiterDb& db, const Plan& kopf,
                                              std::uint64_t offset, std::uint64_t limit);

// What a step answers: the status with its first page, the batch it processed and whether it
// was stopped.
[[nodiscard]] Ergebnis<json> dateiplan_schrittergebnis(MitarbeiterDb& db, const Plan& kopf,
                                                       const std::vector<Bearbeitet>& bearbeitet,
                                                       bool unterbrochen);

// ---- A step cut off with the process (dateiplanabbruch.cpp)

// Decides every cut-off entry of the plan and saves what changed; the caller holds
// `dateiauftrag_sperre`, so no batch of this process is running.
[[nodiscard]] Ergebnis<void> abgebrochene_entscheiden(MitarbeiterDb& db, const Geladen& g);

// A plan loaded for reading or an approval: its cut-off entries decided when no batch runs
// just now (a running one holds the lock and its "started" entry is its own).
[[nodiscard]] Ergebnis<Geladen> kopf_laden_und_entscheiden(MitarbeiterDb& db,
                                                           const fs::path& datenordner,
                                                           std::string_view id);

// ---- The approved batch (dateiplanfreigabe.cpp)

// The batch a tool may take now, with its rows, in the order it takes them.
[[nodiscard]] Ergebnis<std::vector<Dateiplaneintrag>> abschnitt_laden(MitarbeiterDb& db,
                                                                      const Geladen& g,
                                                                      std::string_view werkzeug,
                                                                      std::uint64_t groesse);

// The approved batch: the one the tool would take now, approved for this tool with its rows as
// they are now; and the cancel reference of the approval.
struct Freigegeben {
    std::vector<Dateiplaneintrag> abschnitt;
    std::uint64_t generation = 0;
};
// The stamp against the batch the tool would take now.
[[nodiscard]] Ergebnis<Freigegeben> stempel_pruefen(const Plan& kopf, std::string_view werkzeug,
                                                    std::vector<Dateiplaneintrag> abschnitt,
                                                    const Freigabestempel& s);
[[nodiscard]] Ergebnis<Freigegeben> dateiplan_freigabe_pruefen(MitarbeiterDb& db,
                                                               std::string_view werkzeug,
                                                               const Geladen& g,
                                                               const json& argumente);

// ---- The previews (dateiplanvorschau.cpp)

[[nodiscard]] Ergebnis<json> aenderungen_vorbereiten(MitarbeiterDb& db, const fs::path& datenordner,
                                                     const json& a);
[[nodiscard]] Ergebnis<json> archivierung_vorbereiten(MitarbeiterDb& db,
                                                      const fs::path& datenordner, const json& a);
[[nodiscard]] Ergebnis<json> wiederherstellung_vorbereiten(MitarbeiterDb& db,
                                                           const fs::path& datenordner,
                                                           const json& a);
[[nodiscard]] Ergebnis<json> export_vorbereiten(MitarbeiterDb& db, const fs::path& datenordner,
                                                const json& a);

}  // namespace kelvo::mitarbeiter::dateiplan
