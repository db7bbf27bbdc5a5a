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

#include "app/komposition/mime.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "app/mail/versand/versand.hpp"
#include "core/model.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// A mail with its recipients checked and what the store tells about it (the
// sender's name, the account's largest message), ready to build without it.
struct Versandvorlage {
    std::string konto;
    MimeNachricht mime;
    std::string token;
    std::optional<std::uint64_t> groesste;  // a send's limit, when the account knows one
    std::vector<core::Address> empfaenger;  // a send's recipients, to count
    std::int64_t jetzt_ms = 0;
    bool senden = false;
};

// The outbox order built from a `Versandvorlage`: its payload with the MIME text.
struct Versandorder {
    std::string konto;
    std::string token;
    std::string payload;
    std::vector<core::Address> empfaenger;
    std::int64_t jetzt_ms = 0;
};

// The reads of queueing: the recipients checked, the sender and the limit read.
// Refusals travel in the "Ablage" kind.
[[nodiscard]] AppResult<Versandvorlage> versand_vorbereiten(store::Store& store,
                                                            std::string_view konto,
                                                            AusgehendeNachricht nachricht,
                                                            std::int64_t jetzt_ms, bool senden);

// The MIME text and the order's payload, built without the store: the part of
// queueing that grows with the attachments. A send over the limit is refused.
[[nodiscard]] AppResult<Versandorder> versand_bauen(Versandvorlage vorlage);

// The order queued in one short transaction with (for a send) the recipients'
// count; its token.
[[nodiscard]] AppResult<std::string> versand_eintragen(store::Store& store,
                                                       const Versandorder& order);

// The three steps on one store: checks recipients, builds the message and
// queues it under a new token in one transaction with (for a send) the
// recipients' count. Refusals travel in the "Ablage" kind.
[[nodiscard]] AppResult<std::string> nachricht_einreihen(store::Store& store,
                                                         std::string_view konto,
                                                         const AusgehendeNachricht& nachricht,
                                                         std::int64_t jetzt_ms, bool senden);

// The account `konto_getrimmt_oder_hauptkonto` gives, then `nachricht_einreihen`.
[[nodiscard]] AppResult<std::string> nachricht_im_konto_einreihen(
    store::Store& store, const std::optional<std::string>& konto,
    const AusgehendeNachricht& nachricht, std::int64_t jetzt_ms, bool senden);

}  // namespace kelvo::app
