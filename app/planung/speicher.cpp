/*
 * Gives the planning code one process-wide lock, a store connection per call and a tolerant reader
 * for JSON times; a store that fails to open is reported as text.
 */
#include "app/planung/speicher.hpp"

#include <limits>

#include <nlohmann/json.hpp>

namespace kelvo::app {

core::Gesperrt<std::monostate>& planungsspeicher_sperre() {
    static core::Gesperrt<std::monostate> sperre;
    return sperre;
}

std::expected<store::Store, std::string> planning_speicher_oeffnen(
    const std::filesystem::path& datenordner) {
    auto db = store::store_oeffnen(datenordner / "tarvex.db");
    if (!db) return std::unexpected(store::store_fehler_text(db.error()));
    return std::move(*db);
}

std::int64_t planung_zeit_lesen(const nlohmann::json& objekt, std::string_view key) {
    if (!objekt.is_object()) return 0;
    const auto z = objekt.find(key);
    if (z == objekt.end()) return 0;
    // The unsigned case comes first because is_number_integer also holds for unsigned values:
    // 9223372036854775808 would otherwise turn into a negative time.
    if (z->is_number_unsigned()) {
        const auto u = z->get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? 0
                   : static_cast<std::int64_t>(u);
    }
    return z->is_number_integer() ? z->get<std::int64_t>() : 0;
}

}  // namespace kelvo::app
