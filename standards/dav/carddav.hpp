// All contacts of one address book: one PROPFIND listing, then addressbook-multiget REPORTs of
// 40 cards each. Every answer is checked; the load delivers every contact or fails as a whole.
#pragma once

#include <string_view>
#include <vector>

#include "core/backend.hpp"
#include "core/model.hpp"
#include "standards/dav/erkennung.hpp"

namespace kelvo::dav {

inline constexpr std::size_t kMultigetGroesse = 40;

// No CardDAV access: no contacts and no request. An empty id takes the first address book.
[[nodiscard]] core::BackendResult<std::vector<core::Contact>> carddav_kontakte_laden(
    const DavTeil& teil, std::string_view adressbuch);

}  // namespace kelvo::dav
