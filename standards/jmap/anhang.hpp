#pragma once

// Messages as blobs (RFC 8620 §6.2): the raw RFC 5322 bytes of one Email through the session's
// downloadUrl, at most 50 MiB, refused before any transfer when the Email says it is larger.

#include <nlohmann/json.hpp>
#include <string>

#include "core/backend.hpp"
#include "standards/jmap/anfrage.hpp"
#include "standards/jmap/sitzung.hpp"

namespace kelvo::jmap {

[[nodiscard]] core::BackendResult<std::string> jmap_blob_laden(const JmapZugang& zugang, const JmapSitzung& sitzung,
                                                              const nlohmann::json& mail);

}  // namespace kelvo::jmap
