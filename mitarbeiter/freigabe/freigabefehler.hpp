#pragma once

// An approved action whose execution failed: an inbox rule whose sender is
// refused is `failed` (nothing changed); anything else is `ausgang_pruefen`
// (the user checks with the provider). The proposing job is closed with its
// failure and a job card, together with the action.

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// Why an approved action failed.
enum class Fehlschlag {
    ausgang_unklar,      // the provider may have changed something
    absender_abgelehnt,  // an inbox rule's sender was refused; nothing changed
};

// A failure stored earlier (the action's result): the kind stored beside its
// text, else, for rows written before kinds were stored, the provider's
// refusal as its answer words it.
[[nodiscard]] Fehlschlag gespeicherten_fehlschlag_lesen(std::string_view werkzeug,
                                                        const nlohmann::json& argumente,
                                                        const nlohmann::json& gespeichert);

// A failure just seen: its kind comes from the approved arguments (the rule
// tool checks the sender before the provider is asked), never from its text.
[[nodiscard]] Ergebnis<void> record_approval_failure(store::Verbindung& v, std::int64_t aktion,
                                                     const Mitarbeiterfehler& fehler,
                                                     std::int64_t jetzt);
// A failure stored earlier, recorded again once its job was left waiting.
[[nodiscard]] Ergebnis<void> record_stored_approval_failure(store::Verbindung& v,
                                                            std::int64_t aktion,
                                                            const nlohmann::json& gespeichert,
                                                            std::int64_t jetzt);

}  // namespace kelvo::mitarbeiter
