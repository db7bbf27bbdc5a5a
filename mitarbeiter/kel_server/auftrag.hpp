#pragma once

// A chat turn handed to the Kel-Server: unless the conversation is in a dialogue only the local
// co-worker can continue, the message and its run are stored together as a pending run, shown
// in the live state and the link task is woken. Nothing is sent here.

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/chateingang/sendedienste.hpp"
#include "mitarbeiter/kel_server/anlagen.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// None: the turn stays local. Otherwise {conversationId, awaitingTopic false, kelServer true}.
[[nodiscard]] Ergebnis<std::optional<nlohmann::json>> kel_auftrag_abgeben(MitarbeiterDb& db,
                                                                          std::string_view text,
                                                                          const KelAnlagen& anlagen,
                                                                          std::int64_t jetzt);

// The chat's road to the Kel-Server: the turn's context built through the runtime `b` (which
// must outlive the services), then the turn delegated.
[[nodiscard]] Sendedienste kel_sendedienste(app::Betrieb& b);

}  // namespace kelvo::mitarbeiter
