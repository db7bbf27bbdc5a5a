#include "mitarbeiter/werkzeuge/pc_sitzung.hpp"

#include <utility>
#include "core/zeit/zeit.hpp"

namespace kelvo::mitarbeiter {

PcSitzungsslot& pc_sitzung_slot() {
    static PcSitzungsslot slot;
    return slot;
}

nlohmann::json pc_sitzung_status(PcSitzungsslot& slot, bool filter, std::int64_t gespraech,
                                 std::int64_t jetzt_ms) {
    const nlohmann::json inaktiv{{"active", false}};
    auto z = slot.sperren();
    if (!z || !**z) return inaktiv;
    const auto& lauf = ***z;
    if (filter && lauf.gespraech != gespraech) return inaktiv;
    const bool gestoppt = lauf.stopp && lauf.stopp->load();
    if (gestoppt || jetzt_ms >= lauf.ende_ms) return inaktiv;
    return {{"active", true},
            {"conversationId", lauf.gespraech},
            {"expiresAt", lauf.ende_ms},
            {"sessionId", lauf.lauf_id},
            {"title", lauf.titel}};
}

void aktive_pc_sitzung_beenden(PcSitzungsslot& slot) {
    auto z = slot.sperren();
    if (!z) return;
    auto lauf = std::exchange(**z, std::nullopt);
    if (lauf && lauf->stopp) lauf->stopp->store(true);
}

nlohmann::json pc_sitzung_status(bool filter, std::int64_t gespraech) {
    return pc_sitzung_status(pc_sitzung_slot(), filter, gespraech, core::jetzt_ms());
}

}  // namespace kelvo::mitarbeiter
