#pragma once

// The automatic reply of one account, read and written straight at its
// provider; the words of the view record map to the provider's values both ways.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/laufzeit/sichten_abwesenheit.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "core/backend.hpp"

namespace kelvo::app {

[[nodiscard]] AbwesenheitDto abwesenheit_dto_bauen(const core::Abwesenheit& a);

[[nodiscard]] AppResult<AbwesenheitDto> abwesenheit_abrufen(Kern& kern,
                                                            std::optional<std::string_view> konto);

// Checks the words and, unless the reply is off, that the inside text is not
// blank, before the provider is asked. The period is passed on unchecked.
[[nodiscard]] AppResult<void> abwesenheit_beim_anbieter_setzen(
    Kern& kern, std::optional<std::string_view> konto, const AbwesenheitDto& neu);

struct Betrieb;

// The change as the running application makes it, under the core
// (`sperren_gemessen`, "kern"). The reply lives at the provider alone, so no
// view needs the change stamp.
[[nodiscard]] AppResult<void> abwesenheit_setzen(Betrieb& b, std::optional<std::string_view> konto,
                                                 const AbwesenheitDto& neu);

}  // namespace kelvo::app
