#pragma once

// The runs the Kel-Server carries out for a conversation (`kel_server_runs`).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// A run that has not ended yet.
struct OffenerLauf {
    std::int64_t id = 0;
    std::string status, answer;
    std::int64_t cursor = 0;
    std::optional<std::string> notice;
};

// The conversation's first run on the server for the owner that has not ended; none without.
[[nodiscard]] Ergebnis<std::optional<OffenerLauf>> offener_kel_lauf(MitarbeiterDb& db,
                                                                    std::int64_t gespraech,
                                                                    std::string_view server,
                                                                    std::string_view owner);
// How many of them have not ended.
[[nodiscard]] Ergebnis<std::int64_t> offene_kel_laeufe_zaehlen(MitarbeiterDb& db,
                                                               std::int64_t gespraech,
                                                               std::string_view server,
                                                               std::string_view owner);

}  // namespace kelvo::mitarbeiter
