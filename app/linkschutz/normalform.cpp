/*
 * Brings a link into one canonical spelling and hashes it, so that different spellings of an
 * address can be compared by hash. The text overload checks length and characters, parses, and
 * hands over to the Url overload, which does the actual rewriting. A caller that starts with a Url
 * therefore bypasses the character check.
 */
#include "app/linkschutz/normalform.hpp"

#include "core/utf8.hpp"

namespace kelvo::app {

namespace {

// Controls and the bidirectional embedding, override and isolate marks, which
// could make a link read differently from what it opens.
bool verboten(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

int hexwert(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes from 0x80 up are not in the set, so escaped UTF-8 stays escaped.
bool unreserviert(unsigned char b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
           b == '.' || b == '_' || b == '~';
}

// RFC 3986 6.2.2: escapes of unreserved characters decoded, the others in upper case.
std::string escapes_normalisieren(std::string_view text) {
    static constexpr char ziffern[] = "0123456789ABCDEF";
    std::string aus;
    aus.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "%7e" gives 7 * 16 + 14 = 126 and becomes "~", while "%2f" becomes "%2F". An incomplete
        // or non-hex escape is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hoch = hexwert(text[i + 1]);
            const int tief = hexwert(text[i + 2]);
            if (hoch >= 0 && tief >= 0) {
                const auto wert = static_cast<unsigned char>(hoch * 16 + tief);
                if (unreserviert(wert)) {
                    aus += static_cast<char>(wert);
                } else {
                    aus += '%';
                    aus += ziffern[wert >> 4];
                    aus += ziffern[wert & 15];
                }
                // Skipping the digits keeps this to a single pass: "%257E" stays as it is and is
                // not decoded twice.
                i += 2;
                continue;
            }
        }
        aus += text[i];
    }
    return aus;
}

}  // namespace

std::expected<std::string, std::string> link_normalform(std::string_view link) {
    if (link.size() > kLinkHoechstlaenge) return std::unexpected(std::string(kLinkUngueltig));
    // Runs on the raw text before trimming, so even a trailing line feed refuses the link.
    for (std::size_t pos = 0; pos < link.size();)
        if (verboten(core::utf8::naechstes(link, pos)))
            return std::unexpected(std::string(kLinkUngueltig));
    auto url = core::Url::pruefen(core::utf8::trimmen(link));
    if (!url)
        return std::unexpected(std::string(
            url.error() == core::UrlFehler::AnderesSchema ? kLinkNurHttp : kLinkKeineWebadresse));
    return link_normalform(std::move(*url));
}

std::expected<std::string, std::string> link_normalform(core::Url url) {
    // Measured again, because the parsed text can differ in length from the input.
    if (url.text().size() > kLinkHoechstlaenge) return std::unexpected(std::string(kLinkUngueltig));
    if (url.host().empty()) return std::unexpected(std::string(kLinkNurHttp));
    url.zugang_entfernen();
    // "a.example." and "a.example" must give the same hash, so all trailing dots go.
    if (std::string_view host = url.host(); host.ends_with('.')) {
        while (host.ends_with('.')) host.remove_suffix(1);
        if (!url.host_setzen(host)) return std::unexpected(std::string(kZieldomainUngueltig));
    }
    return escapes_normalisieren(url.text());
}

// Hashes the bytes as given; callers must pass the result of link_normalform.
core::Sha256 link_hash(std::string_view normalform) { return core::sha256(normalform); }

}  // namespace kelvo::app
