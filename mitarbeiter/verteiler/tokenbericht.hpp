#pragma once

// The co-worker's answer about its own language-model consumption: the tool
// `agent.token_usage` reads the local usage ledger in tarvex.db for the
// whole profile or the current conversation, over a preset period or local
// date boundaries in the user's time zone, and adds the standing notes on
// what the numbers do not prove. It only reads.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "core/zeit/zeitzone.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// {"beschreibung","name","schema"}: the catalogue's entry and the schema the call is checked
// against.
[[nodiscard]] nlohmann::json tokenverbrauch_werkzeugdefinition();

// `db` gives the current conversation and the co-worker settings (the default time zone);
// the ledger is read under the runtime's reader; `jetzt_ms` is the router's time of the call.
[[nodiscard]] Ergebnis<nlohmann::json> tokenverbrauch_auswerten(MitarbeiterDb& db, app::Betrieb& b,
                                                                const nlohmann::json& argumente,
                                                                std::int64_t jetzt_ms);

// A local boundary "JJJJ-MM-TT", "JJJJ-MM-TTTHH:MM" or "JJJJ-MM-TTTHH:MM:SS" in the zone, as the
// one instant it names.
[[nodiscard]] Ergebnis<std::int64_t> ortsgrenze_lesen(const core::Zeitzone& zone,
                                                      std::string_view text);

}  // namespace kelvo::mitarbeiter
