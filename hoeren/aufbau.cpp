/*
 * Parses the configuration text into an Aufbau and reduces a parse failure to its message.
 */
#include "hoeren/aufbau.hpp"

namespace kelvo::hoeren {

std::expected<Aufbau, std::string> aufbau_lesen(std::string_view text) {
    auto a = core::json::from_json<Aufbau>(text);
    if (!a) return std::unexpected(a.error().text());
    return std::move(*a);
}

}  // namespace kelvo::hoeren
