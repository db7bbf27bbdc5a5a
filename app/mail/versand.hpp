#pragma once

// Queueing a composed mail: a send or a draft becomes one outbox order of the
// account (the MIME message built here), written together with the count of
// its recipients, so a mail is either queued and counted or not at all. The
// provider is reached later by the outbox flush.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/appfehler.hpp"
#include "app/komposition/mime.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// A composed mail as callers hand it over: one address text per recipient
// (a bare address or "Name <address>"), the body as HTML.
struct AusgehendeNachricht {
    std::vector<std::string> an;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string betreff;
    std::string html;
    std::vector<MimeAnhang> anhaenge;
};

// Client-token prefixes of queued sends and drafts.
inline constexpr std::string_view kVersandPraefix = "kp";
inline constexpr std::string_view kEntwurfPraefix = "kp-entwurf";

// "{prefix}-{ms}-{pid}-{n}" with one counter for sends and drafts, from 0 at
// start. The token is also the Message-ID's local part.
[[nodiscard]] std::string versand_marke_bilden(std::string_view praefix, std::int64_t jetzt_ms);

// Checks recipients, builds the message and queues it under a new token in
// one transaction with (for a send) the recipients' count. Refusals travel in
// the "Ablage" kind.
[[nodiscard]] AppResult<std::string> nachricht_einreihen(store::Store& store,
                                                         std::string_view konto,
                                                         const AusgehendeNachricht& nachricht,
                                                         std::int64_t jetzt_ms, bool senden);

// The account `konto_getrimmt_oder_hauptkonto` gives, then `nachricht_einreihen`.
[[nodiscard]] AppResult<std::string> mail_senden(store::Store& store,
                                                 const std::optional<std::string>& konto,
                                                 const AusgehendeNachricht& nachricht,
                                                 std::int64_t jetzt_ms);
[[nodiscard]] AppResult<std::string> entwurf_im_konto_speichern(
    store::Store& store, const std::optional<std::string>& konto,
    const AusgehendeNachricht& nachricht, std::int64_t jetzt_ms);

}  // namespace kelvo::app
