// Mailbox names and flags as an IMAP server lists them: modified UTF-7
// decoded (and a 7-bit name, as the protocol has them, encodes back to a
// name that decodes the same), shown (always valid UTF-8 for a 7-bit name), and the categories
// carried in keywords.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf8.hpp"
#include "standards/mail/mime.hpp"
#include "standards/mail/namen.hpp"

using namespace kelvo::mail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const bool sieben_bit =
        std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
    if (const auto text = imap_utf7_dekodieren(name); text && sieben_bit) {
        const auto wieder = imap_utf7_dekodieren(imap_utf7_kodieren(*text));
        if (!wieder || *wieder != *text) __builtin_trap();
    }
    // The display form never fails, is always UTF-8, and is the decoded name
    // where that works and is UTF-8.
    const std::string anzeige = imap_utf7_anzeigen(name);
    if (const auto text = imap_utf7_dekodieren(name);
        text && kelvo::platform::utf8_gueltig(*text) && anzeige != *text)
        __builtin_trap();
    if (!kelvo::platform::utf8_gueltig(anzeige)) __builtin_trap();
    std::vector<std::string> flags;
    for (std::size_t a = 0; a <= name.size();) {
        const auto e = std::min(name.find(' ', a), name.size());
        flags.emplace_back(name.substr(a, e - a));
        a = e + 1;
    }
    (void)attribute_klein(flags);
    (void)sync_flags_sammeln(flags);
    (void)kategorien_aus_flags(flags);
    return 0;
}
