#pragma once

// Background work stays inside the mailboxes with full AI access: the set
// fixed for a job on its first run, the events narrowed to it, and the guards
// a tool call of a job passes before anything runs.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/speicher/vollzugriff.hpp"
#include "store/sqlite.hpp"

namespace kelvo::mitarbeiter {

// Keeps, in their order, the entries of a list whose `konto` is a text in the set.
[[nodiscard]] nlohmann::json ereignisse_auf_konten_beschraenken(const nlohmann::json& liste,
                                                                const Vollzugriff& set);
[[nodiscard]] nlohmann::json vollzugriff_beschreiben(const Vollzugriff& set);

// Fixes the set for the job on its first run and narrows the events; false
// when the set changed (or a job with steps has none), or an event job has
// no event left.
[[nodiscard]] bool automatikzugriff_pruefen(std::string_view art, nlohmann::json& inhalt,
                                            const Vollzugriff& set);

[[nodiscard]] bool alle_konten_erlaubt(const nlohmann::json& wert, const Vollzugriff& set);
[[nodiscard]] std::optional<std::string> automatik_zugriff_pruefen(std::string_view name,
                                                                   const nlohmann::json& argumente,
                                                                   const Vollzugriff& set);

struct Vorpruefung {
    std::string_view name;
    MitarbeiterDb& db;
    const nlohmann::json& argumente;
    const Vollzugriff* set = nullptr;  // background jobs only
    std::string_view art;
    bool proaktiv = false;
    app::Betrieb* betrieb = nullptr;  // tarvex.db for the work plan's sources and conditions
    std::int64_t jetzt = 0;
};
// Workflow steps, the work plan's tools and topic creation; every other call passes.
[[nodiscard]] std::optional<std::string> werkzeugruf_vorpruefen(const Vorpruefung& p);

// A chat job reads a calendar only of a full-access mailbox or of one the
// request names without a negation word.
[[nodiscard]] std::optional<std::string> kalenderpostfach_pruefen(app::Betrieb& b,
                                                                  std::string_view name,
                                                                  const nlohmann::json& argumente,
                                                                  std::string_view auftrag);

}  // namespace kelvo::mitarbeiter
