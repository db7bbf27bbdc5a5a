#pragma once

// Drafts and sends reach the server at most once: every job (client token, draft or send, for
// one connection) has a journal file beside a lock file; each step whose outcome could get lost
// is written durably before it starts, and a repeated job continues from the last confirmed
// step, ends at once when complete, looks up at the server what a step whose answer got lost
// did, and refuses when the server cannot tell.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/backend.hpp"
#include "core/json.hpp"
#include "standards/jmap/anfrage.hpp"
#include "standards/jmap/sitzung.hpp"

namespace kelvo::jmap {

inline constexpr std::size_t jmap_nachrichtgrenze = 50u * 1024 * 1024;

// The journal record of one job.
struct Versand {
    std::string digest;  // SHA-256 of the message given first
    std::optional<std::string> email;
    bool import_offen = false;
    bool versand_offen = false;
    bool fertig = false;

    friend bool operator==(const Versand&, const Versand&) = default;
    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Versand", j::field("digest", &Versand::digest),
                         j::field("email", &Versand::email),
                         j::field("import_offen", &Versand::import_offen),
                         j::field("versand_offen", &Versand::versand_offen),
                         j::field("fertig", &Versand::fertig));
    }
};

// The largest message the server takes: the session's "maxSizeUpload" and
// the submission server's SIZE, whichever is smaller; none where neither is named.
[[nodiscard]] std::optional<std::uint64_t> jmap_groesste_nachricht(const JmapSitzung& sitzung);

// "jmap-" and the SHA-256 of scope, NUL, token, NUL and "true" (send) or "false" (draft).
[[nodiscard]] std::filesystem::path jmap_journaldatei(const std::filesystem::path& ordner,
                                                      std::string_view scope,
                                                      std::string_view token, bool senden);

// The first identity whose `email` equals `absender`, ASCII letters compared without case.
[[nodiscard]] const nlohmann::json* jmap_identitaet_suchen(const nlohmann::json& identitaeten,
                                                           std::string_view absender);

// One draft (`senden` false) or send job. The id of the stored message, or none when the
// journal shows the job complete from an earlier run (nothing was sent now).
[[nodiscard]] core::BackendResult<std::optional<std::string>> jmap_versand_ausfuehren(
    const JmapZugang& zugang, const JmapSitzung& sitzung,
    const std::filesystem::path& journalordner, std::string_view token, std::string_view nachricht,
    bool senden);

}  // namespace kelvo::jmap
