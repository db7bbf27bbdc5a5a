/*
 * Picks the few fields the message passes need out of JSON, without copying the texts; a view must
 * therefore not outlive its message.
 */
#include "mitarbeiter/speicher/eintragsblick.hpp"

#include "core/json_felder.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

Nachrichtenblick nachricht_ansehen(const nlohmann::json& nachricht) {
    // The values fill Nachrichtenblick by position, so their order must follow its members.
    return {core::json::textfeld(nachricht, "rolle"), core::json::textfeld(nachricht, "text"),
            json_ganzzahl(nachricht, "id"), json_ganzzahl(core::json::feld(nachricht, "jobId"))};
}

std::vector<Nachrichtenblick> nachrichten_ansehen(const nlohmann::json& nachrichten) {
    std::vector<Nachrichtenblick> blicke;
    if (!nachrichten.is_array()) return blicke;
    blicke.reserve(nachrichten.size());
    for (const auto& n : nachrichten) blicke.push_back(nachricht_ansehen(n));
    return blicke;
}

}  // namespace kelvo::mitarbeiter
