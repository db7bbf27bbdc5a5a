#pragma once

// The provider steps for note folders that the runtime's entries
// (app/pim/pimaenderungen.hpp) wrap. Only app/ includes this header: every
// other caller goes through the entries, which take the core, raise the
// change stamp and answer the error as its text.

#include "app/pim/notizordner.hpp"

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
