#pragma once

// Note folders: created, deleted and renamed at the account's provider, and
// mirrored in `notizordner` once the provider has done its part. Delete and
// rename decide on the provider's current folder list, not on the mirror.

#include <optional>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/pim/sichten_pim.hpp"
#include "core/model.hpp"

namespace kelvo::app {

// The name goes to the provider as given.
[[nodiscard]] AppResult<core::PimOrdner> notizordner_beim_anbieter_anlegen(
    Kern& kern, std::optional<std::string_view> konto, std::string_view name);

[[nodiscard]] AppResult<void> notizordner_beim_anbieter_loeschen(
    Kern& kern, std::optional<std::string_view> konto, std::string_view id);

// The folder must be listed under exactly `konto`; a blank text still reaches
// the main account's provider but matches none of its folders.
[[nodiscard]] AppResult<NotizordnerUmbenennungDto> notizordner_beim_anbieter_umbenennen(
    Kern& kern, std::string_view konto, std::string_view id, std::string_view name);

}  // namespace kelvo::app
