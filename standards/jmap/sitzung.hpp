#pragma once

// The JMAP session (RFC 8620 §2): fetched, checked and kept for up to 299 s per adapter; the
// readers of the server's JSON answers that every JMAP module shares; the URL templates.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/backend.hpp"
#include "core/url.hpp"
#include "standards/jmap/anfrage.hpp"

namespace kelvo::jmap {

struct JmapSitzung {
    std::string account_id;
    std::string scope;        // SHA-256 of account, url, user and JMAP account: goes into every id
    nlohmann::json dokument;  // as received
    std::uint64_t max_objects_in_get = 50;
    std::uint64_t max_objects_in_set = 50;
    // The address that answered the session request: relative service addresses resolve
    // against it.
    std::string adresse;
};

class Sitzungscache {
  public:
    using Uhr = std::chrono::steady_clock;
    std::mutex mutex;
    std::optional<std::pair<JmapSitzung, Uhr::time_point>> eintrag;
};

// The cached session while it is at most 299 whole seconds old, else a fresh one.
[[nodiscard]] core::BackendResult<JmapSitzung> jmap_sitzung_laden(const JmapZugang& zugang,
                                                                  Sitzungscache& cache);

// The session of a fetched document `body` that `adresse` answered: the capabilities, the
// account and its write access, the origins of the service addresses, the scope and limits.
[[nodiscard]] core::BackendResult<JmapSitzung> jmap_sitzung_aus_dokument(const JmapZugang& zugang,
                                                                         std::string_view body,
                                                                         std::string adresse);

// A number of the core capability ("maxSizeRequest", "maxConcurrentRequests", …): none when
// it is missing or not a non-negative integer.
[[nodiscard]] std::optional<std::uint64_t> jmap_kernzahl(const nlohmann::json& dokument,
                                                         std::string_view name);

// "maxObjectsInGet" / "maxObjectsInSet" of the core capability: 0 gives 1, above 100 gives
// 100, anything but a non-negative integer 50.
[[nodiscard]] std::uint64_t jmap_objektgrenze(const nlohmann::json& dokument,
                                              std::string_view name);

// RFC 3986 unreserved bytes stay, every other byte as %XX (upper case).
[[nodiscard]] std::string prozent_kodieren(std::string_view text);

// {accountId} and {blobId} percent-encoded, {name} "nachricht.eml", {type} "message%2Frfc822".
[[nodiscard]] std::string jmap_url_vorlage_fuellen(std::string_view vorlage,
                                                   std::string_view account_id,
                                                   std::string_view blob_id);

// The session's service address `name` ("apiUrl", "uploadUrl", "downloadUrl"), templates filled
// with the blob id, resolved against the session's own address and checked for HTTPS and an
// allowed origin.
[[nodiscard]] core::BackendResult<core::Url> jmap_dienst_adresse(const JmapZugang& zugang,
                                                                 const JmapSitzung& sitzung,
                                                                 std::string_view name,
                                                                 std::string_view blob_id = {});

// A text or array member, else Protocol "JMAP: <key> fehlt".
[[nodiscard]] core::BackendResult<std::string> jmap_text_holen(const nlohmann::json& objekt,
                                                               std::string_view key);
[[nodiscard]] core::BackendResult<const nlohmann::json*> jmap_liste_holen(
    const nlohmann::json& objekt, std::string_view key);

// A JSON integer that is not negative; none for anything else (fractions, texts, null).
[[nodiscard]] std::optional<std::uint64_t> nicht_negativ(const nlohmann::json& wert);

// A JSON Pointer reference token (RFC 6901): "~" as "~0", then "/" as "~1".
[[nodiscard]] std::string json_zeiger_maskieren(std::string_view text);

}  // namespace kelvo::jmap
