// A raw message from a server (or a draft, a co-worker tool) read with
// GMime as the provider reads it, and prepared for sending: the bytes sent
// keep no header that the reader would take as Bcc, and the same text bodies. Bytes that hold no
// message still give one, marked, with a text body. A plain mail read without GMime's
// message reads as GMime's message reads it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "standards/mail/mime.hpp"
#include "standards/mail/mime_teile.hpp"
#include "standards/mail/umschlag.hpp"

using namespace kelvo::mail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view roh(reinterpret_cast<const char*>(data), size);
    auto nachricht = nachricht_aus_mime("konto", "ID", "INBOX", roh, {"\\Seen", "Kelvo-Um90"}, 0);
    if (!nachricht) __builtin_trap();
    if (nachricht->extensions.contains(std::string(kelvo::core::kUnlesbarErweiterung)) &&
        (!nachricht->body_text || !nachricht->from.email.empty()))
        __builtin_trap();
    if (std::string id = "ID", ordner = "INBOX";
        mimeteile::einfache_nachricht("konto", id, ordner, roh, 0)) {
        const auto gmime = mimeteile::nachricht_durch_gmime("konto", "ID", "INBOX", roh,
                                                            {"\\Seen", "Kelvo-Um90"}, 0);
        if (kelvo::core::json::to_json(*nachricht) != kelvo::core::json::to_json(gmime))
            __builtin_trap();
    }
    // The reading's fields leave out whole lines of what every field would give, never add any.
    std::string alle, gelesene;
    if (fuer_gmime_begrenzen(roh, gelesene, Kopffelder::gelesene).size() >
        fuer_gmime_begrenzen(roh, alle).size())
        __builtin_trap();
    for (const char* anhang : {"0", "1", "+2"}) (void)anhang_aus_mime(roh, anhang);
    (void)message_id_aus_mime(roh);
    if (auto teile = anhaenge_abtrennen(roh, 64, 16)) {
        // The rest is never larger, and whole when nothing was taken out.
        if (teile->rest.size() > roh.size()) __builtin_trap();
        if (teile->anhaenge.empty() && teile->rest != roh) __builtin_trap();
    }
    (void)kopfadressen_aus_mime(roh);
    if (auto versand = versandumschlag_aus_mime(roh)) {
        const auto gesendet = kopfadressen_aus_mime(versand->bytes);
        if (gesendet && !gesendet->blind.empty()) __builtin_trap();
        // What the recipients read as the text is what the reader read.
        if (textkoerper_aus_mime(versand->bytes) != textkoerper_aus_mime(roh)) __builtin_trap();
    }
    return 0;
}
