#pragma once

// Mailboxes (RFC 8621 §2): the complete list, the folder record of one mailbox, and the
// mailbox of a role, created when the account has none.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.hpp"
#include "standards/jmap/anfrage.hpp"
#include "standards/jmap/sitzung.hpp"

namespace kelvo::jmap {

// Every Mailbox object: ids by Mailbox/query, objects by Mailbox/get in chunks of the get
// limit; a list that changed or came back incomplete is refused.
[[nodiscard]] core::BackendResult<std::vector<nlohmann::json>> jmap_ordner_laden(
    const JmapZugang& zugang, const JmapSitzung& sitzung);

[[nodiscard]] core::BackendResult<core::Folder> postfach_als_ordner(const JmapSitzung& sitzung,
                                                                    std::string_view konto,
                                                                    const nlohmann::json& postfach);

// The id of the first mailbox whose role is exactly `rolle`; without one a top-level mailbox
// "Papierkorb", "Entwürfe", "Gesendet" (or the role itself) with that role is made.
[[nodiscard]] core::BackendResult<std::string> jmap_rollenordner_holen(const JmapZugang& zugang,
                                                                       const JmapSitzung& sitzung,
                                                                       std::string_view rolle);

}  // namespace kelvo::jmap
