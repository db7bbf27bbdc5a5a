#pragma once

// Sending and saving a draft as the commands and tools ask for it: the
// carried-over attachments of a hand-over first, then the uploaded ones; the
// mail queued under the reader (never behind a sync), the stamp raised, the
// hand-over dropped, then the send flush (which reports a refusal through the
// notice slot) or the draft flush.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/komposition/mime.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/mail/versand.hpp"
#include "core/json.hpp"
#include "core/laufzeit.hpp"

namespace kelvo::app {

// A file that the compose window attaches; `daten` is its bytes as Base64.
// The interface also sends `groesse`, which is skipped.
struct AnhangEingang {
    std::string name;
    std::string art;
    std::string daten;

    friend bool operator==(const AnhangEingang&, const AnhangEingang&) = default;
    static constexpr auto json_fields() {
        using T = AnhangEingang;
        return core::json::record("AnhangEingang", core::json::field("name", &T::name),
                                  core::json::field("art", &T::art),
                                  core::json::field("daten", &T::daten));
    }
};

// A mail to queue: the composed mail, the uploaded attachments, the account
// (none or blank: the main account) and the hand-over whose attachments go
// first.
struct Versandauftrag {
    AusgehendeNachricht nachricht;
    std::vector<AnhangEingang> anhaenge;
    std::optional<std::string> konto;
    std::optional<std::string> uebernahme;
};

// The mail with the carried-over attachments first, then its own, then the
// uploaded ones decoded; the first upload that is no Base64 is refused by
// name.
[[nodiscard]] std::expected<AusgehendeNachricht, std::string> nachricht_zusammenstellen(
    AusgehendeNachricht nachricht, const std::vector<AnhangEingang>& anhaenge,
    std::vector<MimeAnhang> uebernommen);

// Queues the mail for sending and starts the send flush.
[[nodiscard]] std::expected<void, std::string> mail_senden(Betrieb& b, core::Laufzeit* laufzeit,
                                                           Versandauftrag auftrag);
// Queues the draft and starts the draft flush.
[[nodiscard]] std::expected<void, std::string> entwurf_speichern(Betrieb& b,
                                                                 core::Laufzeit* laufzeit,
                                                                 Versandauftrag auftrag);

}  // namespace kelvo::app
