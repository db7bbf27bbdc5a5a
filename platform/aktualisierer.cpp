/*
 * Set-up ends in the fixed reason text; no `Aktualisierer` is created here.
 */
#include "platform/aktualisierer.hpp"

namespace kelvo::platform {

std::expected<std::unique_ptr<Aktualisierer>, std::string> aktualisierer_einrichten() {
    return std::unexpected(std::string(kKeinAktualisierungsweg));
}

}  // namespace kelvo::platform
