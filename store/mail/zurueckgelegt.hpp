#pragma once

// Mails taken out of the local view while their move or delete waits in the
// outbox, kept on this connection only (a TEMP table): withdrawing the
// order puts the mail back as it was, without asking a provider that may be
// out of reach. They live as long as the connection, which is longer than
// the undo that needs them; a kept mail whose order is no longer pending is
// dropped with the next one kept.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "store/fehler.hpp"
#include "store/store.hpp"

namespace kelvo::store {

// Keeps the message row under the order's client token; call it before the
// row is deleted, after the order is queued. A missing row keeps nothing.
[[nodiscard]] std::expected<void, StoreError> store_nachricht_zuruecklegen(
    Store& store, std::string_view client_token, std::string_view account, std::string_view id);

// Puts the mail kept under the token back, unless a row of the same id is
// there again (a sync brought it); true when a kept mail was found.
[[nodiscard]] std::expected<bool, StoreError> store_nachricht_zurueckholen(
    Store& store, std::string_view client_token);

// The subject of the mail kept under the token.
[[nodiscard]] std::expected<std::optional<std::string>, StoreError> store_zurueckgelegter_betreff(
    Store& store, std::string_view client_token);

}  // namespace kelvo::store
