#pragma once

// One JMAP method call per request (RFC 8620 §3): the arguments with the session's accountId,
// posted to apiUrl; the arguments of the matching answer after checking call id, method error
// and account.

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "core/backend.hpp"
#include "standards/jmap/anfrage.hpp"
#include "standards/jmap/sitzung.hpp"

namespace kelvo::jmap {

[[nodiscard]] core::BackendResult<nlohmann::json> jmap_methode_aufrufen(const JmapZugang& zugang,
                                                                        const JmapSitzung& sitzung,
                                                                        std::string_view name,
                                                                        nlohmann::json argumente);

// The capability under which the account reads several blobs with one Blob/get: RFC 9404's,
// or Cyrus's form of it before that; none when the session offers neither for the account.
[[nodiscard]] std::optional<std::string_view> jmap_blob_faehigkeit(const JmapSitzung& sitzung);

// The arguments of the answer to `name` in a request body as the server sent it: the call's
// own invocation, no method error, the account of the session.
[[nodiscard]] core::BackendResult<nlohmann::json> jmap_antwort_auswerten(
    std::string_view body, std::string_view name, std::string_view account_id);

// The texts of one paged "/query" listing.
struct Abfragetexte {
    std::string_view geaendert;       // Network: the queryState changed between pages
    std::string_view gesamt;          // "total" no non-negative integer
    std::string_view position;        // "position" not the number collected
    std::string_view kennung;         // an id that is no text
    std::string_view widerspruch;     // more ids than "total", or more than `hoechstens`
    std::string_view unvollstaendig;  // an empty page before "total"
    std::size_t hoechstens = 0;
};

// Every id of a "/query" (Mailbox/query, Email/query) page by page, 100 a page, with the same
// queryState throughout; `argumente` go unchanged with every page.
[[nodiscard]] core::BackendResult<std::vector<std::string>> jmap_abfrage_seiten(
    const JmapZugang& zugang, const JmapSitzung& sitzung, std::string_view methode,
    const nlohmann::json& argumente, const Abfragetexte& texte);

}  // namespace kelvo::jmap
