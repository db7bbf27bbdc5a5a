#pragma once

// Mail of one folder: the sync state `Stand` that travels inside the sync token, the listing of
// a whole folder (Email/query) into its first step, and the sync properties of given emails
// (Email/get) with every completeness check.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.hpp"
#include "core/json.hpp"
#include "standards/jmap/anfrage.hpp"
#include "standards/jmap/sitzung.hpp"

namespace kelvo::jmap {

struct Stand {
    std::string scope;
    std::string folder;                 // the Mailbox id
    std::optional<std::int64_t> min;    // lower bound of receivedAt of the listing
    std::string mail_state;             // where the next Email/changes continues
    std::vector<core::Change> pending;  // found, not yet handed out
    bool more = false;                  // hasMoreChanges of the last Email/changes
    // Pages in a row of this chain of Email/changes without an id it had not handled yet.
    std::uint32_t leerlauf = 0;
    // The newest ids this chain handled (at most `gesehen_hoechstens`); cleared when it ends.
    std::vector<std::string> gesehen = {};

    friend bool operator==(const Stand&, const Stand&) = default;
    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Stand", j::field("scope", &Stand::scope),
                         j::field("folder", &Stand::folder), j::field("min", &Stand::min),
                         j::field("mail_state", &Stand::mail_state),
                         j::field("pending", &Stand::pending, j::defaulted),
                         j::field("more", &Stand::more, j::defaulted),
                         j::field("leerlauf", &Stand::leerlauf, j::defaulted),
                         j::field("gesehen", &Stand::gesehen, j::defaulted));
    }
};

// A server that answers "more to come" this many pages in a row without anything new
// is spinning: the folder's step ends there.
inline constexpr std::uint32_t leerlauf_hoechstens = 3;
inline constexpr std::size_t gesehen_hoechstens = 1000;
// The text of that end.
inline constexpr std::string_view leerlauf_text =
    "Der JMAP-Server meldet immer neue Stände ohne Änderungen. Der Abgleich dieses Ordners endet "
    "hier und wird beim nächsten Abgleich fortgesetzt.";
// The step's error at that end: the sentence alone, for the pass to tell the user as a notice
// while the other folders go on.
[[nodiscard]] core::BackendError leerlauf_fehler();
[[nodiscard]] bool ist_leerlauf(const core::BackendError& e);

// None for anything that is not a whole `Stand`: such a token counts as no token.
[[nodiscard]] std::optional<Stand> stand_lesen(std::string_view text);

// The first 100 pending entries as one step; the rest stays in the written state.
[[nodiscard]] core::BackendResult<core::SyncBatch> stand_stapel_abtrennen(Stand stand,
                                                                          bool neu_begonnen);

// A `Stand` handed out 100 pending entries at a time. The entries are written once; each step's
// token is cut from that text and the next step's entries are read from it, so a listing of n
// mails reads and writes its entries once instead of on every step (n² / 100). What is left per
// step is the copy of the token for the caller and the comparison of the token it brings back.
class Standausgabe {
  public:
    explicit Standausgabe(Stand stand);

    // Everything of the Stand but its pending entries.
    [[nodiscard]] const Stand& kopf() const { return kopf_; }
    // Whether `token` is the one the last step handed out (the whole Stand before any step).
    [[nodiscard]] bool gleich(std::string_view token) const;
    [[nodiscard]] bool leer() const { return ab_ + 1 >= stellen_.size(); }
    [[nodiscard]] core::BackendResult<core::SyncBatch> naechster_schritt(bool neu_begonnen);
    [[nodiscard]] std::size_t bytes() const;

  private:
    [[nodiscard]] std::string_view rest() const;
    Stand kopf_;
    std::string vorn_;                  // the token up to its first pending entry
    std::string hinten_;                // the token after its last pending entry
    std::string eintraege_;             // every pending entry, each followed by a comma
    std::vector<std::size_t> stellen_;  // where each entry begins, and the end
    std::size_t ab_ = 0;                // entries handed out
};

// Every Email id matching the filter, oldest receivedAt first, each once.
[[nodiscard]] core::BackendResult<std::vector<std::string>> jmap_mails_aufzaehlen(
    const JmapZugang& zugang, const JmapSitzung& sitzung, const nlohmann::json& filter);

// id, blobId, threadId, mailboxIds, keywords, receivedAt, size of the emails that still exist.
[[nodiscard]] core::BackendResult<std::vector<nlohmann::json>> jmap_mails_abrufen(
    const JmapZugang& zugang, const JmapSitzung& sitzung, const std::vector<std::string>& ids);

// RFC 3339 in UTC for the "after" filter: milliseconds only when not zero (RFC 8620 §1.4 forbids
// a zero fraction); none outside the years 0000 to 9999.
[[nodiscard]] std::optional<std::string> jmap_after_text(std::int64_t ms);

// A whole folder listed anew: the state first, then every id as the pending entries of the new
// Stand.
[[nodiscard]] core::BackendResult<Stand> jmap_ordnerinhalt_laden(const JmapZugang& zugang,
                                                                 const JmapSitzung& sitzung,
                                                                 std::string_view postfach,
                                                                 std::optional<std::int64_t> seit);

}  // namespace kelvo::jmap
