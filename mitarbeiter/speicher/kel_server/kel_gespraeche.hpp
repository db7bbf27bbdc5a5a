#pragma once

// Which conversation on the Kel-Server belongs to which of ours (`kel_server_conversations`) and
// the server conversations this device opened itself (`kel_server_own_conversations`).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// Schema step part: the conversations opened by this device.
[[nodiscard]] Ergebnis<void> kel_eigene_gespraeche_schema(store::Verbindung& v);

// The server conversation of ours on the link; none without.
[[nodiscard]] Ergebnis<std::optional<std::string>> kel_gespraechszuordnung_lesen(
    MitarbeiterDb& db, std::int64_t gespraech, std::string_view server, std::string_view owner);
// Sets it, replacing an earlier one.
[[nodiscard]] Ergebnis<void> kel_gespraechszuordnung_setzen(MitarbeiterDb& db,
                                                            std::int64_t gespraech,
                                                            std::string_view server,
                                                            std::string_view owner,
                                                            std::string_view konversation);
[[nodiscard]] Ergebnis<void> kel_gespraechszuordnung_loeschen(MitarbeiterDb& db,
                                                              std::int64_t gespraech,
                                                              std::string_view server,
                                                              std::string_view owner);
// Our conversation (still there) for the server conversation; none without.
[[nodiscard]] Ergebnis<std::optional<std::int64_t>> kel_lokales_gespraech(
    store::Verbindung& v, std::string_view server, std::string_view owner,
    std::string_view konversation);
// A first mapping of a fetched server conversation.
[[nodiscard]] Ergebnis<void> kel_gespraech_zuordnen(store::Verbindung& v, std::int64_t gespraech,
                                                    std::string_view server, std::string_view owner,
                                                    std::string_view konversation);
// The link's mappings to conversations still there: (server conversation, ours).
[[nodiscard]] Ergebnis<std::vector<std::pair<std::string, std::int64_t>>> kel_gespraechszuordnungen(
    store::Verbindung& v, std::string_view server, std::string_view owner);

// Records the server conversation as opened here, keeping the time of its first record.
[[nodiscard]] Ergebnis<void> kel_eigenes_gespraech_merken(MitarbeiterDb& db,
                                                          std::string_view server,
                                                          std::string_view owner,
                                                          std::string_view konversation,
                                                          std::int64_t zeit);
// The link's own conversations with the time of their record.
[[nodiscard]] Ergebnis<std::vector<std::pair<std::string, std::int64_t>>> kel_eigene_gespraeche(
    store::Verbindung& v, std::string_view server, std::string_view owner);

}  // namespace kelvo::mitarbeiter
