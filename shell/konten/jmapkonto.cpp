#include "shell/konten/jmapkonto.hpp"

#include <utility>

#include "app/konten/jmap_konto.hpp"

namespace kelvo::shell {

std::expected<std::string, app::VerbindungsfehlerDto> jmap_verbinden(
    Zustand<AppState> state, std::string adresse, jmap::JmapEinstellungen einstellungen,
    jmap::JmapGeheimnisse geheimnisse, std::optional<std::uint32_t> aufbewahrung_tage) {
    return app::jmap_verbinden(*state, std::move(adresse), std::move(einstellungen),
                               std::move(geheimnisse), aufbewahrung_tage);
}

}  // namespace kelvo::shell
