#pragma once

// Sending and saving a draft, the one entry of every caller (the compose
// window's commands, the core tools over MCP and plugin pages, the
// co-worker): the body with the account's signature when the core composes
// it, the carried-over attachments of a hand-over first, then the mail's
// own, then the uploaded ones; the mail queued on the connection of sends
// (never behind a sync or a background batch, the reader kept free while
// its MIME text is built), the stamp raised (by the caller instead when it says so,
// `Aufrufer::stand_beim_aufrufer`), the hand-over dropped, then the send
// flush (which reports a refusal through the notice slot) or the draft
// flush.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/komposition/mime.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/aufrufer.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/mail/versand/versand.hpp"
#include "core/json.hpp"

namespace kelvo::app {

// A file that the compose window attaches; `daten` is its bytes as Base64.
// The interface also sends `groesse`, which is skipped. `dekodiert` holds the
// bytes when the bridge already decoded `daten` (then empty).
struct AnhangEingang {
    std::string name;
    std::string art;
    std::string daten;
    std::optional<std::string> dekodiert;

    friend bool operator==(const AnhangEingang&, const AnhangEingang&) = default;
    static constexpr auto json_fields() {
        using T = AnhangEingang;
        return core::json::record("AnhangEingang", core::json::field("name", &T::name),
                                  core::json::field("art", &T::art),
                                  core::json::field("daten", &T::daten));
    }
};

// A body the core composes from a tool's text: the account's signature
// (`signatur_waehlen` for the sending account, a reply's default first)
// put into the text or its HTML form.
struct Signaturwahl {
    std::string text;
    std::optional<std::string> html;
    bool antwort = false;
    std::optional<std::string> gewuenscht;
};

// The stored mail a reply answers (account none or blank: the sending
// account): its Message-ID and References become the reply's thread lines.
struct Antwortquelle {
    std::optional<std::string> konto;
    std::string id;
};

// A mail to queue: the composed mail, the uploaded attachments, the account
// (none or blank: the main account), the hand-over whose attachments go
// first, the signature when the body is still to be composed (then
// `nachricht.html` is replaced), the caller's time for the client token
// (none: now), and for a reply the mail it answers (a forward names none).
struct Versandauftrag {
    AusgehendeNachricht nachricht;
    std::vector<AnhangEingang> anhaenge;
    std::optional<std::string> konto;
    std::optional<std::string> uebernahme;
    std::optional<Signaturwahl> signatur;
    std::optional<std::int64_t> jetzt_ms;
    std::optional<Antwortquelle> antwort_auf;
};

// The queued order: the sending account and the client token.
struct Eingereiht {
    std::string konto;
    std::string marke;
};

// The mail with the carried-over attachments first, then its own, then the
// uploaded ones decoded; the first upload that is no Base64 is refused by
// name.
[[nodiscard]] std::expected<AusgehendeNachricht, std::string> nachricht_zusammenstellen(
    AusgehendeNachricht nachricht, std::vector<AnhangEingang> anhaenge,
    std::vector<MimeAnhang> uebernommen);

// Queues the mail for sending and starts the send flush.
[[nodiscard]] AppResult<Eingereiht> mail_senden(Betrieb& b, Versandauftrag auftrag,
                                                const Aufrufer& aufrufer);
// Queues the draft and starts the draft flush.
[[nodiscard]] AppResult<Eingereiht> entwurf_speichern(Betrieb& b, Versandauftrag auftrag,
                                                      const Aufrufer& aufrufer);

}  // namespace kelvo::app
