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

namespace kelvo::app {}  // namespace kelvo::app
