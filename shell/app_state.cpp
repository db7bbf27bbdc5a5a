/*
 * Reads two shared handles of the state: an atomic counter, and a progress record copied out under
 * its lock.
 */
#include "shell/app_state.hpp"

namespace kelvo::shell {

std::uint64_t sync_stand(const AppState& s) { return s.stand->load(); }

std::expected<SyncFortschrittDto, std::string> sync_fortschritt(AppState& s) {
    auto z = s.fortschritt->sperren();
    if (!z) return std::unexpected(std::string(kFortschrittUnklar));
    return **z;
}

}  // namespace kelvo::shell
