// What orders mails of one arrival second, read from what providers hand
// over: the UID out of a message id (the bytes as an id and, so that the
// record reader is reached, base64url-encoded as a standard account's id
// is) and the Date header's milliseconds out of the extension's text.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base64url.hpp"
#include "store/mail/nachrichten.hpp"

using namespace kelvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& id : {std::string(text), core::base64url_kodieren(text)}) {
        const auto uid = store::store_mail_uid(id);
        if (uid < 0 || uid > 4294967295) std::abort();
    }
    core::Extensions e{{std::string(core::kKopfdatumErweiterung), std::string(text)}};
    const auto ms = store::store_kopfdatum(e);
    std::int64_t gelesen = 0;
    const auto [p, fehler] = std::from_chars(text.data(), text.data() + text.size(), gelesen);
    const bool zahl = fehler == std::errc() && p == text.data() + text.size();
    if (ms !=
        (zahl && gelesen != store::kKopfdatumUnbekannt ? gelesen : store::kKopfdatumUnbekannt))
        std::abort();
    return 0;
}
