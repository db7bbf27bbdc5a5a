/*
 * Writes, conditionally writes and copies the notice, each under one hold of the slot's lock.
 */
#include "app/laufzeit/hinweis.hpp"

namespace kelvo::app {

void hinweis_setzen(Hinweisfach& fach, std::string text) {
    if (auto z = fach.sperren()) **z = std::move(text);
}

bool hinweis_setzen_wenn_leer(Hinweisfach& fach, std::string text) {
    auto z = fach.sperren();
    // Test and write share one hold, so two callers cannot both find the slot empty.
    if (!z || (**z).has_value()) return false;
    **z = std::move(text);
    return true;
}

std::expected<std::optional<std::string>, std::string> hinweis_lesen(Hinweisfach& fach) {
    auto z = fach.sperren();
    if (!z) return std::unexpected(std::string(kKernUnklar));
    return **z;
}

}  // namespace kelvo::app
