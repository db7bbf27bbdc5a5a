/*
 * Loads a follow-up row by id, adds its reply condition and returns the JSON, passing storage
 * errors through.
 */
#include "mitarbeiter/antwortbedingungen/wiedervorlage.hpp"

#include <string>

#include "mitarbeiter/antwortbedingungen/bedingungen.hpp"
#include "mitarbeiter/speicher/planung/wiedervorlagen.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<nlohmann::json> wiedervorlage_laden(MitarbeiterDb& db, std::int64_t id) {
    auto z = wiedervorlagezeile_laden(db, id);
    if (!z) return std::unexpected(z.error());
    // A missing row is kept apart from a failed read.
    if (!*z) return kontext::ohne_art(std::string(kWiedervorlageFehlt));
    if (auto r = attach_condition(db.verbindung, **z); !r) return std::unexpected(r.error());
    return std::move(**z);
}

}  // namespace kelvo::mitarbeiter
