// The zone a calendar's TZID names: an IANA name, or a Windows zone name as Exchange and
// Outlook write them ("W. Europe Standard Time"), mapped by Unicode CLDR's table kept here.
#pragma once

#include <optional>
#include <string_view>

#include "core/zeit/zeitzone.hpp"

namespace kelvo::formats {

// The IANA zone CLDR gives a Windows zone name for the world ("001"); none for other names.
[[nodiscard]] std::optional<std::string_view> iana_fuer_windowszone(std::string_view name);

// The IANA zone of that name (also behind libical's "/freeassociation.sourceforge.net/"), else
// of that Windows name; none for any other text.
[[nodiscard]] std::optional<core::Zeitzone> kalenderzone(std::string_view tzid);

}  // namespace kelvo::formats
