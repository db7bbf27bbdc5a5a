#pragma once

// The store step of queueing a composed mail, for app/ alone (every other
// caller goes through the entry in `versandauftrag.hpp`, which takes the
// lock, raises the stamp and starts the flush): a send or a draft becomes
// one outbox order of the account (the MIME message built here), written
// together with the count of its recipients, so a mail is either queued and
// counted or not at all. The provider is reached later by the outbox flush.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "app/mail/versand/versand.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// Checks recipients, builds the message and queues it under a new token in
// one transaction with (for a send) the recipients' count. Refusals travel in
// the "Ablage" kind.
[[nodiscard]] AppResult<std::string> nachricht_einreihen(store::Store& store,
                                                         std::string_view konto,
                                                         const AusgehendeNachricht& nachricht,
                                                         std::int64_t jetzt_ms, bool senden);

// The account `konto_getrimmt_oder_hauptkonto` gives, then `nachricht_einreihen`.
[[nodiscard]] AppResult<std::string> nachricht_im_konto_einreihen(
    store::Store& store, const std::optional<std::string>& konto,
    const AusgehendeNachricht& nachricht, std::int64_t jetzt_ms, bool senden);

}  // namespace kelvo::app
