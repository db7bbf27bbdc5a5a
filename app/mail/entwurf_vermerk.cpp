#include "app/mail/entwurf_vermerk.hpp"

#include <string>

#include "app/mail/ordner_sicht.hpp"
#include "store/mail/assistenz.hpp"

namespace kelvo::app {

AppResult<std::optional<EntwurfVermerkDto>> entwurf_vermerk_lesen(
    store::Store& store, std::optional<std::string_view> konto, std::string_view id) {
    auto k = konto_oder_ms_konto(store, konto);
    if (!k) return std::unexpected(std::move(k.error()));
    auto ergebnisse = store::store_list_assist_ergebnisse(store, *k, id);
    if (!ergebnisse) return std::unexpected(AppError::store(std::move(ergebnisse.error())));
    for (const auto& e : *ergebnisse) {
        if (e.art != "entwurf") continue;
        auto vermerk = core::json::from_json<EntwurfVermerkDto>(e.inhalt);
        if (!vermerk) return std::optional<EntwurfVermerkDto>{};
        return std::optional<EntwurfVermerkDto>{std::move(*vermerk)};
    }
    return std::optional<EntwurfVermerkDto>{};
}

}  // namespace kelvo::app
