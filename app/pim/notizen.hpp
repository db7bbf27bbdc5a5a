#pragma once

// Notes. A note lives at the account's provider under the provider's id, or
// only on this computer under a local id ("n…-…") when it was saved as local
// only or while the account had no provider that keeps notes; that id is
// never handed to a provider.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/pim/sichten_pim.hpp"
#include "core/model.hpp"

namespace kelvo::app {

[[nodiscard]] NotizDto notiz_dto_bauen(core::Note notiz);

}  // namespace kelvo::app
