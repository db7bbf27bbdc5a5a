#pragma once

// A composed mail as the outbox takes it, and the client tokens of its
// orders. Queueing itself is the entry in `versandauftrag.hpp`; the store
// step behind it is in `versand_intern.hpp`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/komposition/mime.hpp"
#include "app/laufzeit/appfehler.hpp"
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
    std::optional<Antwortbezug> antwort;  // a reply: the thread lines it writes
};

// Client-token prefixes of queued sends and drafts.
inline constexpr std::string_view kVersandPraefix = "kp";
inline constexpr std::string_view kEntwurfPraefix = "kp-entwurf";

// "{prefix}-{ms}-{pid}-{n}" with one counter for sends and drafts, from 0 at
// start. The token is also the Message-ID's local part.
[[nodiscard]] std::string versand_marke_bilden(std::string_view praefix, std::int64_t jetzt_ms);

}  // namespace kelvo::app
