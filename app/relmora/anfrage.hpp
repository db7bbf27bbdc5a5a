#pragma once

// One authorised request to the relay's mailbox API with every failure as one German text, the
// explanation of a refused action (status 422), and the one-step report of a message.

#include <optional>
#include <string_view>

#include "app/relmora/zugang.hpp"
#include "core/model.hpp"

namespace kelvo::app {

[[nodiscard]] Relmoraergebnis relmora_anfrage(const RelmoraZugriff& zugriff, std::string_view pfad,
                                              bool post, const std::optional<nlohmann::json>& body);
[[nodiscard]] std::string relmora_aktionsfehler_text(const nlohmann::json& antwort);
[[nodiscard]] Relmoraergebnis relmora_nachricht_anfrage(Relmorabetrieb& r, std::string_view aktion,
                                                        std::string_view mailbox,
                                                        const core::Message& nachricht);

}  // namespace kelvo::app
