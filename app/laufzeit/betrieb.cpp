/*
 * Moves small shared values in and out of their slots, holding each lock for one exchange; the
 * change stamp is an atomic and needs none. Only the progress read reports a poisoned slot to its
 * caller, while the outcome functions do nothing or answer an empty record.
 */
#include "app/laufzeit/betrieb.hpp"

namespace kelvo::app {

std::uint64_t sync_stand(const Betrieb& b) { return b.stand->load(); }

void abgleichausgang_ablegen(Betrieb& b, std::optional<std::string> fehler,
                             std::optional<std::string> teil_fehler) {
    if (!b.abgleichausgang) return;
    auto z = b.abgleichausgang->sperren();
    if (!z) return;
    AbgleichAusgangDto& a = **z;
    // Counted up under the lock, so two passes with the same outcome still differ for a reader.
    a.nr += 1;
    // A pass that failed names no shared mailbox: the failure is the whole outcome.
    a.teilFehler = fehler ? std::nullopt : std::move(teil_fehler);
    a.fehler = std::move(fehler);
}

AbgleichAusgangDto abgleichausgang(const Betrieb& b) {
    if (!b.abgleichausgang) return {};
    auto z = b.abgleichausgang->sperren();
    return z ? **z : AbgleichAusgangDto{};
}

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
