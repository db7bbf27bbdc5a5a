// The check run when an account with CardDAV or CalDAV is connected: each configured access
// must work and lead to at least one address book or calendar.
#pragma once

#include "core/backend.hpp"
#include "standards/dav/erkennung.hpp"

namespace kelvo::dav {

// CardDAV first, then CalDAV; the first failure ends the check.
[[nodiscard]] core::BackendResult<void> dav_zugang_pruefen(const DavTeil& teil);

}  // namespace kelvo::dav
