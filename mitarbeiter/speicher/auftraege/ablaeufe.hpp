#pragma once

// The co-worker's workflow plans: plans (`mitarbeiter_ablaeufe`), their steps
// (`mitarbeiter_schritte`) and the actions a step ran (`ablauf_aktionen`). Plans and steps
// come as the JSON records the tools answer; the checks and their order stay with the caller,
// which holds the transaction.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// The titled plan of the conversation: id, titel, ziel, status, version.
[[nodiscard]] Ergebnis<std::optional<nlohmann::json>> ablaufkopf_lesen(store::Verbindung& v,
                                                                       std::int64_t ablauf,
                                                                       std::int64_t gespraech);
// The plan's steps by number, their proofs parsed (null when unreadable).
[[nodiscard]] Ergebnis<std::vector<nlohmann::json>> ablaufschritte_lesen(store::Verbindung& v,
                                                                         std::int64_t ablauf);
// The actions the plan's steps ran, by id.
[[nodiscard]] Ergebnis<std::vector<nlohmann::json>> ablaufaktionen_lesen(store::Verbindung& v,
                                                                         std::int64_t ablauf);
// The conversation's 50 newest titled plans.
[[nodiscard]] Ergebnis<std::vector<std::int64_t>> ablaeufe_des_gespraechs(store::Verbindung& v,
                                                                          std::int64_t gespraech);
[[nodiscard]] Ergebnis<std::int64_t> ablauf_einfuegen(store::Verbindung& v, std::int64_t gespraech,
                                                      std::string_view titel, std::string_view ziel,
                                                      std::int64_t jetzt);
[[nodiscard]] Ergebnis<void> ablaufschritt_einfuegen(store::Verbindung& v, std::int64_t ablauf,
                                                     std::int64_t nummer, std::string_view titel);
// Whether the job started a step of a paused or stopped plan.
[[nodiscard]] Ergebnis<bool> ablauf_der_arbeit_angehalten(store::Verbindung& v,
                                                          std::int64_t gespraech,
                                                          std::int64_t arbeit);

// ---- Control: a new status moves the version; the plan's jobs that have not finished are
// cancelled, its running steps open again and its waiting approvals are refused.
[[nodiscard]] Ergebnis<void> ablaufstatus_setzen(store::Verbindung& v, std::int64_t ablauf,
                                                 std::string_view status);
[[nodiscard]] Ergebnis<void> ablaufarbeiten_abbrechen(store::Verbindung& v, std::int64_t ablauf);
[[nodiscard]] Ergebnis<void> laufende_ablaufschritte_oeffnen(store::Verbindung& v,
                                                             std::int64_t ablauf);
[[nodiscard]] Ergebnis<void> ablauffreigaben_ablehnen(store::Verbindung& v, std::int64_t ablauf);

// ---- Steps
// Whether another job of the conversation still works on a running step.
[[nodiscard]] Ergebnis<bool> anderer_ablaufschritt_laeuft(store::Verbindung& v,
                                                          std::int64_t gespraech,
                                                          std::int64_t arbeit);
// Whether an action the step ran runs, waits or has an outcome still to check.
[[nodiscard]] Ergebnis<bool> ablaufschritt_hat_offene_aktion(store::Verbindung& v,
                                                             std::int64_t schritt);
// The step runs with this job; its actions count from `aktions_ab` on.
[[nodiscard]] Ergebnis<void> ablaufschritt_starten(store::Verbindung& v, std::int64_t schritt,
                                                   std::int64_t arbeit, std::int64_t aktions_ab);
[[nodiscard]] Ergebnis<void> ablauf_laufend_setzen(store::Verbindung& v, std::int64_t ablauf);
// The job a step runs with, the action it counts from and its status.
struct Schrittbindung {
    std::optional<std::int64_t> arbeit;
    std::int64_t ab;
    std::string status;
};
[[nodiscard]] Ergebnis<std::optional<Schrittbindung>> ablaufschritt_bindung_lesen(
    store::Verbindung& v, std::int64_t schritt);
// Whether the action is a done action of the job or of the step that proves the step.
[[nodiscard]] Ergebnis<bool> aktion_belegt_schritt(store::Verbindung& v, std::int64_t aktion,
                                                   std::int64_t arbeit, std::int64_t gespraech,
                                                   std::int64_t schritt);
// The step is done with its result and its proofs (JSON text).
[[nodiscard]] Ergebnis<void> ablaufschritt_abschliessen(store::Verbindung& v, std::int64_t schritt,
                                                        std::string_view ergebnis,
                                                        std::string_view belege);
// The plan's version moves; it is done once every step is.
[[nodiscard]] Ergebnis<void> ablauf_nach_schritt_fortschreiben(store::Verbindung& v,
                                                               std::int64_t ablauf);

}  // namespace kelvo::mitarbeiter
