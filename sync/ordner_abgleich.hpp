#pragma once

// The collection sync pass: brings one mail folder of one account up to date
// from the provider's change feed, page by page with the stored state token;
// keeps a baseline of the ids a complete listing reports and, at the end of
// such a listing, removes the stored messages the provider no longer has;
// fills placeholder messages (stubs) and queues written mail for embedding.
//
// The pass knows nothing of folder roles or of the search index: the caller
// says whether the folder is searchable and brings the index up to date from
// the ids of the outcome.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sync/fehler.hpp"
#include "sync/kontext.hpp"

namespace kelvo::sync {

// Page requests per run; a longer feed is continued by the next run.
inline constexpr std::uint32_t MAX_SEITEN = 1000;
// The notice of a run that stopped there.
inline constexpr std::string_view seitengrenze_text =
    "Dieser Ordner hat mehr Änderungen, als ein Abgleich auf einmal holt; der Rest folgt beim "
    "nächsten Abgleich.";
// Changes of consecutive pages applied together, after one fetch of the mail
// they name.
inline constexpr std::size_t AENDERUNGEN_JE_STAPEL = 500;
// Changes of whole pages written in one transaction at most; a look handed in
// is let in after the transaction's commit. A whole stapel: each commit flushes
// the full-text index's pending terms into segments of their own, which later
// merges write again (in the first-sync bench's pairs 5-7 % less processor time
// a mail than at 100 or 250 a transaction; FTS5 alone, measured interleaved, showed
// no difference).
inline constexpr std::size_t AENDERUNGEN_JE_TRANSAKTION = AENDERUNGEN_JE_STAPEL;
// The first stapel of a run holds this many, each next one twice as many up
// to AENDERUNGEN_JE_STAPEL.
inline constexpr std::size_t ERSTER_STAPEL = 100;
// Mail of a stapel asked in one request at most: a run that gives way waits
// for the request in flight, not for the whole stapel's mail.
inline constexpr std::size_t ABRUF_JE_ANFRAGE = 100;
// Changes whose pages are read ahead in one go, before the mail of the
// first of them is fetched.
inline constexpr std::size_t VORLAUF_AENDERUNGEN = 2'000;
// Changes of a stapel at most once the pages read ahead reach the feed's end. The full-text
// index thread takes a stapel's mail only after its commit and was the last to finish: the last
// stapels of 500 left it waiting for each whole stapel's fetch and write, and then for the last
// one alone (at 2,000 mails some 70 ms from the last fetch until the last mail was found,
// against some 55 at stapels of 200). Stapels of 200 throughout cost the writer more at 20,000
// mails than they gained, so only the end of a feed is cut so.
inline constexpr std::size_t AENDERUNGEN_AM_ENDE = 200;
// Bytes of the page tokens a read-ahead keeps to cut its stapels at the end of the feed; a
// listing whose tokens are larger (a large folder's, early in its feed) is not cut again.
inline constexpr std::size_t STAENDE_BYTES = std::size_t{1} << 20;
// Bytes of mail a stapel is cut for: where the mail fetched last says the
// next size would hold more, the next stapels are cut smaller (never below
// one page).
inline constexpr std::size_t STAPEL_BYTES = std::size_t{8} << 20;
// Bytes of mail fetched ahead and not yet taken by the store: the next fetch
// waits while they reach this, so large mails do not pile up behind a slow
// store.
inline constexpr std::size_t VORAUS_BYTES = std::size_t{16} << 20;
// Ids of a finished listing removed per transaction.
inline constexpr std::int64_t GRUNDLINIE_JE_HALT = 5'000;
// Stubs filled per run, lowest ids first.
inline constexpr std::uint32_t MAX_PLATZHALTER = 100;
// Characters of the text queued for embedding.
inline constexpr std::size_t EINBETTUNG_ZEICHEN = 2000;

struct SyncOutcome {
    // Every id the pass removed from the store and did not write again
    // afterwards, once each, in the order of removal: by a Delete change of
    // the feed or by the vanished-item check. The caller removes the search
    // document of each; removals and re-indexing may come in either order.
    std::vector<std::string> removed_ids;
    // The ids of all messages written, in the order of writing (the change's
    // id, a filled stub's own id); an id can occur twice.
    std::vector<std::string> stored_ids;
    std::uint64_t stored = 0;      // messages written (changes and stubs)
    std::uint64_t flags_only = 0;  // stored messages whose flags alone were set
    // Stored messages removed by Delete changes and vanished ids removed; a
    // Delete of an id the store never held counts nothing.
    std::uint64_t removed = 0;
    std::uint64_t filled = 0;  // stubs written
    std::uint32_t pages = 0;   // pages received
    // Messages written marked `core::kUnlesbarErweiterung` that the store did
    // not hold so marked before: each is reported once, by the run that brought it.
    std::uint64_t unlesbar = 0;
    // The run stopped at its page requests before the feed's end: `seitengrenze_text`.
    std::optional<std::string> hinweis;
    // The run ended early because `Kontext::abgeben` asked it to.
    bool abgegeben = false;
    // The run reached the feed's end and marked the collection complete.
    bool vollstaendig = false;
};

// A token this small goes with every page.
inline constexpr std::size_t TOKEN_STETS_BYTES = 64 * 1024;
// A larger one waits until the changes applied since the last stored token
// are worth this many bytes each of its size.
inline constexpr std::size_t TOKEN_BYTES_JE_AENDERUNG = 1024;

// When a page's state token is stored with the page. A provider that keeps a
// whole listing in its token (every UID with its flags, the changes still to
// hand out) returns a token of a few MB on every page; storing each of them
// made a pass's token writes grow with pages × token size. Here they grow
// with the changes applied, and a crash costs at most a bounded number of
// changes received and applied again (which a page allows: it is safe to
// replay). Every other way out of a run stores the last applied token.
class TokenTakt {
  public:
    // `vorhanden`: the collection already has a stored token.
    explicit TokenTakt(bool vorhanden) : vorhanden_(vorhanden) {}
    // Whether the page with `aenderungen` changes and a token of `groesse`
    // bytes stores its token; `letzte`: the feed ends with it.
    [[nodiscard]] bool mit_seite(std::size_t groesse, std::size_t aenderungen, bool letzte);

  private:
    bool vorhanden_;
    std::size_t guthaben_ = 0;  // bytes earned by changes since the last stored token
};

// The account setting `aufbewahrung_tage` read as whole days: an optional
// leading "+" and ASCII digits only, at most 4,294,967,295; none otherwise.
[[nodiscard]] std::optional<std::uint32_t> tageszahl_lesen(std::string_view text);
// The retention cut-off `tage` days before `now_ms`; none for 0 days.
[[nodiscard]] std::optional<std::int64_t> aufbewahrung_cutoff(std::uint32_t tage,
                                                              std::int64_t now_ms);

// One run for the folder `collection`. Messages received before `cutoff_ms`
// are not written. With `searchable` every written message is queued for
// embedding under "<account>/<id>". `now_ms` stamps the state token,
// `completed_at` and the queue entries.
//
// A stapel's pages are applied in transactions of whole pages (up to
// AENDERUNGEN_JE_TRANSAKTION changes), the last together with the stapel's
// state token as `TokenTakt` decides, so a page is either applied or received
// again by the next run; a run that ends (also by a failure) after a page
// applied without its token stores that token then. `completed_at` is set only when the feed was
// read to its end and the stub fill and the vanished-item check succeeded; a run that reaches its
// limit (page count, stop, deadline) ends successfully without it.
[[nodiscard]] SyncResult<SyncOutcome> sync_folder_step(std::optional<std::int64_t> cutoff_ms,
                                                       Kontext& ctx, std::string_view collection,
                                                       std::int64_t now_ms, bool searchable);

}  // namespace kelvo::sync
