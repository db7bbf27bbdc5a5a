#pragma once

// A chat message of the user on its way into the co-worker: checked, the
// selected mail resolved, the conversation titled, then handed to the
// Kel-Server or stored with its chat job. Answers the conversation that
// holds the message.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/chateingang/sendedienste.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// The local road without topics: the message answers what the conversation
// waits for or becomes its chat job.
[[nodiscard]] Ergebnis<nlohmann::json> nachricht_im_gespraech_ablegen(
    MitarbeiterDb& db, std::string_view text, const std::optional<nlohmann::json>& kontext,
    std::int64_t jetzt, const std::optional<std::string>& fingerabdruck = std::nullopt);

// The checks that need no database, in their order: the selected mail
// resolved against tarvex.db under the runtime's reader (in place), then the
// text's length.
[[nodiscard]] Ergebnis<void> chatnachricht_pruefen(app::Betrieb& b, Chatnachricht& nachricht);

// The blocking part: conversation, title, Kel-Server or the local road.
[[nodiscard]] Ergebnis<nlohmann::json> chatnachricht_ablegen(
    const std::filesystem::path& datenordner, const Chatnachricht& nachricht,
    const Modellgriff& modell, const Sendedienste& dienste, std::int64_t jetzt);

// The whole road: the checks, then the model client (taken only once they
// passed; a poisoned slot answers its text), then the blocking part.
using Modellquelle = std::function<Ergebnis<Modellgriff>()>;
[[nodiscard]] Ergebnis<nlohmann::json> chatnachricht_senden(app::Betrieb& b,
                                                            Chatnachricht nachricht,
                                                            const Modellquelle& modell,
                                                            const Sendedienste& dienste);

}  // namespace kelvo::mitarbeiter
