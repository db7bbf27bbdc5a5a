// WebDAV multistatus answers (RFC 4918 section 13, with the CalDAV and CardDAV properties) read
// into one entry per resource. Failed resources and unreadable property groups end the reading.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.hpp"
#include "standards/dav/zugang.hpp"

namespace kelvo::dav {

struct MultistatusEintrag {
    std::string href;  // as written
    std::string anzeigename;
    std::optional<std::string> etag;
    std::optional<std::string> daten;  // calendar-data or address-data
    std::optional<std::string> prinzipal;
    std::optional<std::string> heimat;
    bool ist_sammlung = false;  // a calendar (calendar mode) or an address book
    bool vcard4 = false;  // an address book that offers its cards as vCard 4.0 (RFC 6352 6.2.2)
    friend bool operator==(const MultistatusEintrag&, const MultistatusEintrag&) = default;
};

// The code of a status line ("HTTP/1.1 200 OK" -> 200); 0 when there is none.
[[nodiscard]] std::uint16_t dav_status_lesen(std::string_view zeile);

// Protocol errors only; a document with a DTD is refused.
[[nodiscard]] core::BackendResult<std::vector<MultistatusEintrag>> dav_multistatus_lesen(
    std::string_view text, DavArt modus);

}  // namespace kelvo::dav
