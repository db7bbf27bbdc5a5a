#pragma once

// The refresh after moves and sends: after the outbox executor has carried
// out orders, a moved message still sits in the store under its old id and a
// sent mail or saved draft has not reached the local sent or drafts folder.
// The refresh closes exactly these gaps, working only from the markers the
// executor left in the account settings, and clears a marker only once the
// store and the search index are up to date for it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "store/fehler.hpp"
#include "store/store.hpp"
#include "sync/fehler.hpp"
#include "sync/kontext.hpp"

namespace kelvo::sync {

// The refresh's error: the store's, the search index's (its own text), or
// the sync engine's (a provider call or a collection sync pass).
struct RefreshError {
    enum class Kind { Store, Index, Sync };

    Kind kind = Kind::Store;
    store::StoreError store;  // Store
    std::string index;        // Index
    SyncError sync;           // Sync

    [[nodiscard]] static RefreshError aus_store(store::StoreError e);
    [[nodiscard]] static RefreshError aus_index(std::string text);
    [[nodiscard]] static RefreshError aus_sync(SyncError e);

    [[nodiscard]] std::string text() const;
};

// What the refresh needs of the search index. The application implements it
// over its index writer; nothing here commits except `commit`.
class Suchpflege {
  public:
    virtual ~Suchpflege() = default;

    // Searchable: (re)indexes the stored messages of these ids under
    // "<account>/<id>"; ids the store no longer holds are skipped. Not
    // searchable: removes each document and its embedding-queue entry.
    virtual std::expected<void, RefreshError> nachrichten_aktualisieren(
        store::Store& store, std::string_view account, const std::vector<std::string>& ids,
        bool searchable) = 0;
    // Removes one document; an absent one is no failure.
    virtual std::expected<void, RefreshError> entfernen(std::string_view doc_key) = 0;
    virtual std::expected<void, RefreshError> commit() = 0;
};

// Moved messages fetched per provider request.
inline constexpr std::size_t REFRESH_STUECK = 100;

// Marked messages read again per run.
inline constexpr std::uint32_t NACHLESEN_MAX = 100;

// The steps for the account of `ctx`: the marked messages, then the
// completed moves, then the sent and the drafts folder. The first failure
// of the last two ends the run; the first step's failure keeps neither from
// running. Whatever stays marked is taken up by the next run. Callers drop
// the failure.
[[nodiscard]] std::expected<void, RefreshError> mail_move_refresh(Kontext& ctx, Suchpflege& index,
                                                                  std::int64_t now_ms);

// Messages that orders left marked (discarded, or blocked without their
// effect) are read again from the provider and stored as it has them, the
// user's pending values over its own; a marked id the provider no longer
// delivers leaves the store. The marks go once the provider has answered.
[[nodiscard]] std::expected<void, RefreshError> refresh_marked_messages(Kontext& ctx,
                                                                        Suchpflege& index,
                                                                        std::int64_t now_ms);

[[nodiscard]] std::expected<void, RefreshError> refresh_completed_moves(Kontext& ctx,
                                                                        Suchpflege& index,
                                                                        std::int64_t now_ms);
[[nodiscard]] std::expected<void, RefreshError> refresh_sent_and_drafts(Kontext& ctx,
                                                                        Suchpflege& index,
                                                                        std::int64_t now_ms);

}  // namespace kelvo::sync
