#pragma once

// The follow-ups and commitments of a conversation: one row each in `wiedervorlagen`, a snapshot
// per version in `wiedervorlagen_versionen`, written only on a direct order of a running chat job
// of the same open conversation; a change names the version it read. The due report announces
// each version of an open, due entry once as a 'wiedervorlagen' message of its conversation.

#include <cstdint>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "core/json.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kWiedervorlageGeaendert =
    "Die Wiedervorlage wurde inzwischen geändert. Bitte erneut lesen.";
inline constexpr std::string_view kWiedervorlagenHinweis =
    "Hinweise erscheinen bei laufendem Kelvo und aktiver Hintergrundarbeit. Archivierte Gespräche "
    "pausieren ihre Wiedervorlagen.";
// The last millisecond of the calendar's last year, 262142.
inline constexpr std::int64_t kLetzteFaelligkeit = 8'210'266'876'799'999;

// The arguments of a save as they were given: a key given as null is there, and clears what it
// names (a condition, a source).
struct Wiedervorlageangaben {
    std::optional<std::int64_t> id;
    std::optional<nlohmann::json> version;
    std::optional<nlohmann::json> titel;
    std::optional<nlohmann::json> art;
    std::optional<nlohmann::json> faelligMs;
    std::optional<nlohmann::json> status;
    std::optional<nlohmann::json> quelle;
    std::optional<nlohmann::json> condition;
    static constexpr auto json_fields() {
        namespace j = core::json;
        using W = Wiedervorlageangaben;
        constexpr auto gegeben = j::null_is_given;
        return j::record(
                   "Wiedervorlageangaben", j::field("id", &W::id),
                   j::field("version", &W::version, gegeben), j::field("titel", &W::titel, gegeben),
                   j::field("art", &W::art, gegeben), j::field("faelligMs", &W::faelligMs, gegeben),
                   j::field("status", &W::status, gegeben), j::field("quelle", &W::quelle, gegeben),
                   j::field("condition", &W::condition, gegeben))
            .lenient();
    }
    [[nodiscard]] bool erledigt() const { return status && *status == "erledigt"; }
    [[nodiscard]] const nlohmann::json* bedingung() const {
        return condition ? &*condition : nullptr;
    }
};

// Up to 100 entries above `nach_id`, each with its need of review.
[[nodiscard]] Ergebnis<nlohmann::json> wiedervorlagen_seite(MitarbeiterDb& db, bool auch_erledigte,
                                                            std::int64_t nach_id);
// Creates or changes an entry for the chat job `arbeit` in one immediate transaction.
[[nodiscard]] Ergebnis<nlohmann::json> wiedervorlage_speichern(MitarbeiterDb& db, app::Betrieb& b,
                                                               const nlohmann::json& argumente,
                                                               std::int64_t arbeit,
                                                               std::int64_t jetzt);
// The newest 'briefing' or 'wiedervorlagen' message of each open conversation.
[[nodiscard]] Ergebnis<nlohmann::json> arbeitsplan_hinweise_laden(MitarbeiterDb& db);

// Checks the due conditions, then announces what is due and not yet announced; answers the
// number announced (0 while background work is off).
[[nodiscard]] Ergebnis<std::int64_t> wiedervorlagen_melden(MitarbeiterDb& db, app::Betrieb& b,
                                                           std::int64_t jetzt);

}  // namespace kelvo::mitarbeiter
