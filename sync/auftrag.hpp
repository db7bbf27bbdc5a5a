#pragma once

// Outbox orders: the stored text of a queued `Mutation` and the queueing of a
// local mail change as an order under its client token.
//
// The stored text is the compact JSON of the core's record layer
// ({"Move":{"id":"42","to":"Archiv"}}); it is the only form in which an order
// survives a restart, and the store's outbox queries look into it by JSON path.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/model.hpp"
#include "store/fehler.hpp"
#include "store/store.hpp"

namespace kelvo::sync {

// The stored text of a mutation; never fails.
[[nodiscard]] std::string mutation_als_json(const core::Mutation& mutation);

// The mutation a stored text describes, or the reader's message (with its
// line and column where the reader gives one).
[[nodiscard]] std::expected<core::Mutation, std::string> mutation_aus_json(std::string_view text);

// True for the variants that carry a message id (all but SaveDraft and Send).
[[nodiscard]] bool traegt_nachrichten_id(const core::Mutation& mutation);
// The message id of those variants; empty for SaveDraft and Send.
[[nodiscard]] const std::string& nachrichten_id(const core::Mutation& mutation);

// The kind words at the start of a queued change's client token.
namespace art {
inline constexpr std::string_view lese = "lese";        // MarkRead
inline constexpr std::string_view stern = "stern";      // Flag
inline constexpr std::string_view antwort = "antwort";  // MarkAnswered
inline constexpr std::string_view etikett = "etikett";  // SetCategories
inline constexpr std::string_view ruecke = "ruecke";    // Move
inline constexpr std::string_view weg = "weg";          // Move to the trash or Delete
}  // namespace art

// "<art>-<created_at>-<process id>-<counter>"; the counter is process-wide,
// starts at 0 and is taken before it is increased, so no two calls of one
// process share a token.
[[nodiscard]] std::string postausgang_token_bilden(std::string_view art, std::int64_t created_at);

// Queues the mutation as an order of the account and answers its client
// token. A row with the same token is left as it is (the token is still the
// answer). The caller has already changed the local copy of the message; it
// passes the time of that change as `created_at`.
[[nodiscard]] std::expected<std::string, store::StoreError> outbox_mutation_einreihen(
    store::Store& store, std::string_view art, std::string_view account,
    const core::Mutation& mutation, std::int64_t created_at);

}  // namespace kelvo::sync
