#include "app/laufzeit/betrieb.hpp"

namespace kelvo::app {

std::uint64_t sync_stand(const Betrieb& b) { return b.stand->load(); }

std::expected<SyncFortschrittDto, std::string> sync_fortschritt(Betrieb& b) {
    auto z = b.fortschritt->sperren();
    if (!z) return std::unexpected(std::string(kFortschrittUnklar));
    return **z;
}

void syncfortschritt_ablegen(core::Gesperrt<SyncFortschrittDto>& platz,
                             SyncFortschrittDto bericht) {
    if (auto z = platz.sperren()) **z = std::move(bericht);
}

}  // namespace kelvo::app
