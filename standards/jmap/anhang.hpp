#pragma once

// Messages as blobs (RFC 8620 §6.2): the raw RFC 5322 bytes of one Email through the session's
// downloadUrl, at most 50 MiB, refused before any transfer when the Email says it is larger.

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/backend.hpp"
#include "standards/jmap/anfrage.hpp"
#include "standards/jmap/sitzung.hpp"

namespace kelvo::jmap {

[[nodiscard]] core::BackendResult<std::string> jmap_blob_laden(const JmapZugang& zugang,
                                                               const JmapSitzung& sitzung,
                                                               const nlohmann::json& mail);

// How many downloads run at once: the session's maxConcurrentRequests, at most 8; 4 when the
// session names no usable number.
[[nodiscard]] std::size_t jmap_gleichzeitige_abrufe(const JmapSitzung& sitzung);

// The raw messages of `mails` in the arguments of a Blob/get answer (RFC 9404), by position:
// none for one that the answer leaves out, marks as truncated or badly encoded, or gives with
// another size than its Email's "size".
[[nodiscard]] core::BackendResult<std::vector<std::optional<std::string>>> jmap_blob_stapel_lesen(
    const nlohmann::json& antwort, std::span<const nlohmann::json* const> mails);

// The raw messages of `mails`, up to `jmap_gleichzeitige_abrufe` at once over the client's
// reused connections, several with one Blob/get where the account offers it (what that leaves
// out, or a refused Blob/get, downloaded alone), in rounds of at most 64 MiB by the Emails'
// sizes; after each round
// `verarbeiten` gets each of its messages (position in `mails`, bytes) in order. The first
// failure in that order is the answer; no download starts after a failure. `nebenbei`, when
// given, is one more request that a helper makes first, in the place of a download (the
// session's limit holds for both); its failure is the answer when everything else succeeded.
[[nodiscard]] core::BackendResult<void> jmap_blobs_laden(
    const JmapZugang& zugang, const JmapSitzung& sitzung,
    std::span<const nlohmann::json* const> mails,
    const std::function<core::BackendResult<void>(std::size_t, std::string)>& verarbeiten,
    const std::function<core::BackendResult<void>()>& nebenbei = {});

}  // namespace kelvo::jmap
