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
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/mail/versand/versand.hpp"
#include "core/model.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// Queueing in three steps, so that the slow middle one (the MIME text of a
// large message and its payload) holds no lock: what the store gives (checks
// of the recipients, the sender's name, the account's size limit) under the
// caller's connection; the message built without one; the write in one
// transaction with (for a send) the recipients' count.
struct Einreihung {
    std::string konto;
    std::optional<std::string> absendername;
    std::optional<std::uint64_t> groesste;  // the server's limit for a send
    std::int64_t jetzt_ms = 0;
    bool senden = true;
    std::string token;
    std::string payload;
    std::vector<core::Address> empfaenger;
};
[[nodiscard]] AppResult<Einreihung> einreihung_vorbereiten(store::Store& store,
                                                           std::string_view konto,
                                                           const AusgehendeNachricht& nachricht,
                                                           std::int64_t jetzt_ms, bool senden);
[[nodiscard]] AppResult<void> einreihung_bauen(Einreihung& e, const AusgehendeNachricht& nachricht);
[[nodiscard]] AppResult<std::string> einreihung_schreiben(store::Store& store,
                                                          const Einreihung& e);

// The three at once: checks recipients, builds the message and queues it under a new token in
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
