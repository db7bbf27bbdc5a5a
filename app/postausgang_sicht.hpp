#pragma once

// Local views of the outbox: an account's pending orders, the result of one
// order by its client token, and discarding an order that has not run.
// None of them talks to a provider.

#include <optional>
#include <string_view>
#include <vector>

#include "app/appfehler.hpp"
#include "app/sichten_mail.hpp"
#include "store/outbox.hpp"
#include "store/store.hpp"
#include "sync/postausgang.hpp"

namespace kelvo::app {

// Orders with this many attempts or more are shown as stuck.
inline constexpr std::uint32_t postausgang_haengt_ab = 5;

// The pending orders of the account (trimmed; blank: the main account of
// `ms_konto`), oldest first. `beschreiben` reads a queued mail's subject,
// recipients and text (mail composition).
[[nodiscard]] AppResult<std::vector<PostausgangDto>> outbox_offene_auflisten(
    store::Store& store, std::string_view konto, const sync::Auftragsbeschreiber& beschreiben);

// Completion time and new id of the order; none for an unknown token.
[[nodiscard]] AppResult<std::optional<store::OutboxResult>> outbox_ergebnis_laden(
    store::Store& store, std::string_view client_token);

// True when a pending order was removed. A completed order, an unknown token
// and an order whose outcome at the provider is unconfirmed stay.
[[nodiscard]] AppResult<bool> outbox_auftrag_verwerfen(store::Store& store,
                                                       std::string_view client_token);

}  // namespace kelvo::app
