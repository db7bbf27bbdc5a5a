/*
 * Reads http and https URLs, absolute or against a base, into normalized parts and prints them
 * again. UrlLeser::lesen cleans the text, splits off the scheme and hands the rest to
 * autoritaet_lesen or relativ_lesen, which pass on to the readers of path, query and fragment. A
 * host becomes a bracketed IPv6 address, a dotted IPv4 address or an ASCII domain. Because the
 * parts are stored encoded and normalized, text() only joins them and gleicher_ursprung compares
 * them directly. A step that fails gives up the whole URL.
 */
#include "core/url.hpp"

#include <unicode/uidna.h>

#include <array>
#include <charconv>
#include <vector>

#include "platform/text.hpp"
#include "platform/utf8.hpp"

namespace kelvo::core {
namespace {

constexpr std::string_view hexziffern = "0123456789ABCDEF";

bool ist_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ist_ziffer(char c) { return c >= '0' && c <= '9'; }
bool ist_hex(char c) { return ist_ziffer(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that ist_hex accepts; anything else gives a meaningless number.
int hexwert(char c) {
    if (ist_ziffer(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}
using platform::klein_ascii;
bool ist_schraegstrich(char c) { return c == '/' || c == '\\'; }

// The percent-encode sets of the standard, nested as it defines them. Bytes of non-ASCII
// characters are always encoded.
enum class Menge { fragment, query, special_query, pfad, userinfo };

// "%" is in none of the sets, so an escape already in the text stays as it is: "%41" remains "%41"
// and is not encoded a second time.
bool zu_kodieren(unsigned char c, Menge m) {
    if (c < 0x20 || c > 0x7E) return true;
    auto in = [c](std::string_view zeichen) {
        return zeichen.find(static_cast<char>(c)) != std::string_view::npos;
    };
    switch (m) {
        case Menge::fragment:
            return in(" \"<>`");
        case Menge::query:
            return in(" \"#<>");
        case Menge::special_query:
            return in(" \"#<>'");
        case Menge::pfad:
            return in(" \"#<>?`{}");
        case Menge::userinfo:
            return in(" \"#<>?`{}/:;=@[\\]^|");
    }
    return false;
}

// Works byte by byte and appends to what `aus` already holds; "ü", the bytes C3 BC, becomes
// "%C3%BC".
void kodiert_anhaengen(std::string& aus, std::string_view text, Menge m) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (zu_kodieren(b, m)) {
            aus += '%';
            aus += hexziffern[b >> 4];
            aus += hexziffern[b & 15];
        } else {
            aus += c;
        }
    }
}

// A "%" without two hexadecimal digits behind it is kept as text. Decoding runs once over the
// input: "%2541" gives "%41", not "A".
std::string prozent_dekodieren(std::string_view text) {
    std::string aus;
    aus.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && ist_hex(text[i + 1]) && ist_hex(text[i + 2])) {
            aus += static_cast<char>(hexwert(text[i + 1]) * 16 + hexwert(text[i + 2]));
            i += 2;
        } else {
            aus += text[i];
        }
    }
    return aus;
}

// ---- IPv6 ----------------------------------------------------------------------------------

std::optional<std::array<std::uint16_t, 8>> ipv6_lesen(std::string_view e) {
    std::array<std::uint16_t, 8> adresse{};
    int stueck = 0;
    // Index of the first piece after "::", or -1 as long as none was seen. `stueck` is the index
    // of the next piece to fill.
    int verdichtet = -1;
    std::size_t p = 0;
    // Gives -1 past the end, so the look-ahead below needs no length checks of its own.
    const auto c = [&](std::size_t i) -> int { return i < e.size() ? e[i] : -1; };
    if (c(p) == ':') {
        // An address may begin with "::" but not with a single colon.
        if (c(p + 1) != ':') return std::nullopt;
        p += 2;
        ++stueck;
        verdichtet = stueck;
    }
    while (c(p) != -1) {
        if (stueck == 8) return std::nullopt;
        if (c(p) == ':') {
            // A second "::" would leave open how many zeros each of them stands for.
            if (verdichtet != -1) return std::nullopt;
            ++p;
            ++stueck;
            verdichtet = stueck;
            continue;
        }
        unsigned wert = 0;
        int laenge = 0;
        // Takes at most four digits; a fifth is neither a dot nor a colon and is refused below.
        while (laenge < 4 && c(p) != -1 && ist_hex(e[p])) {
            wert = wert * 16 + static_cast<unsigned>(hexwert(e[p]));
            ++p;
            ++laenge;
        }
        if (c(p) == '.') {
            if (laenge == 0) return std::nullopt;
            // The dot shows that the digits just read open an embedded IPv4 address, so they are
            // read again as decimal. It fills two pieces, hence at most six may come before it.
            p -= static_cast<std::size_t>(laenge);
            if (stueck > 6) return std::nullopt;
            int zahlen = 0;
            while (c(p) != -1) {
                int teil = -1;
                if (zahlen > 0) {
                    if (c(p) == '.' && zahlen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (c(p) == -1 || !ist_ziffer(e[p])) return std::nullopt;
                while (c(p) != -1 && ist_ziffer(e[p])) {
                    const int n = e[p] - '0';
                    if (teil == -1)
                        teil = n;
                    else if (teil == 0)
                        return std::nullopt;
                    else
                        teil = teil * 10 + n;
                    if (teil > 255) return std::nullopt;
                    ++p;
                }
                // Two decimal parts share one 16-bit piece: 192.168 gives 192 * 256 + 168 = 49320,
                // written c0a8. After the second and the fourth part the next piece begins.
                adresse[static_cast<std::size_t>(stueck)] = static_cast<std::uint16_t>(
                    adresse[static_cast<std::size_t>(stueck)] * 0x100 + teil);
                ++zahlen;
                if (zahlen == 2 || zahlen == 4) ++stueck;
            }
            if (zahlen != 4) return std::nullopt;
            break;
        } else if (c(p) == ':') {
            ++p;
            // A single colon at the end has no piece after it.
            if (c(p) == -1) return std::nullopt;
        } else if (c(p) != -1) {
            return std::nullopt;
        }
        adresse[static_cast<std::size_t>(stueck)] = static_cast<std::uint16_t>(wert);
        ++stueck;
    }
    // Moves the pieces after "::" to the end, the last one first, and leaves zeros in the gap. For
    // "1::2" piece 2 holds the 2 and `verdichtet` is 2, so one swap with piece 7 gives
    // 1,0,0,0,0,0,0,2.
    if (verdichtet != -1) {
        int tausch = stueck - verdichtet;
        stueck = 7;
        while (stueck != 0 && tausch > 0) {
            std::swap(adresse[static_cast<std::size_t>(stueck)],
                      adresse[static_cast<std::size_t>(verdichtet + tausch - 1)]);
            --stueck;
            --tausch;
        }
    } else if (stueck != 8) {
        // Without "::" exactly eight pieces are needed.
        return std::nullopt;
    }
    return adresse;
}

// Writes the address in brackets, as host_ stores it: the pieces 1,0,0,0,0,0,0,2 become "[1::2]".
std::string ipv6_schreiben(const std::array<std::uint16_t, 8>& a) {
    // The first longest run of at least two zero pieces becomes "::".
    int verdichtet = -1;
    // Starting at 1 keeps a lone zero piece from being shortened, and the strict comparison below
    // lets the first of two equally long runs win.
    int beste = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && a[static_cast<std::size_t>(j)] == 0) ++j;
        if (j - i > beste) {
            beste = j - i;
            verdichtet = i;
        }
        i = j == i ? i + 1 : j;
    }
    std::string aus = "[";
    bool nullen_auslassen = false;
    for (int i = 0; i < 8; ++i) {
        if (nullen_auslassen && a[static_cast<std::size_t>(i)] == 0) continue;
        nullen_auslassen = false;
        if (verdichtet == i) {
            // Every written piece but the last has already put a colon behind itself, so one more
            // completes the "::"; only at the start are both needed.
            aus += i == 0 ? "::" : ":";
            nullen_auslassen = true;
            continue;
        }
        std::array<char, 8> puffer{};
        const auto [ende, fehler] = std::to_chars(puffer.data(), puffer.data() + puffer.size(),
                                                  a[static_cast<std::size_t>(i)], 16);
        // to_chars writes no terminating zero, so the end pointer sets the length. Digits come in
        // lower case without leading zeros.
        aus.append(puffer.data(), ende);
        if (i != 7) aus += ':';
    }
    aus += ']';
    return aus;
}

// ---- IPv4 ----------------------------------------------------------------------------------

// One part of an IPv4 address (decimal, 0x hexadecimal or 0 octal); values beyond 2^32 are
// kept just above it, which is all the checks need.
std::optional<std::uint64_t> ipv4_zahl(std::string_view t) {
    if (t.empty()) return std::nullopt;
    int basis = 10;
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        basis = 16;
        // A bare "0x" leaves no digits and so counts as 0. A single "0" is too short for either
        // prefix and is read as decimal.
        t.remove_prefix(2);
    } else if (t.size() >= 2 && t[0] == '0') {
        basis = 8;
        t.remove_prefix(1);
    }
    std::uint64_t wert = 0;
    for (const char c : t) {
        int z = -1;
        if (basis == 16 && ist_hex(c))
            z = hexwert(c);
        else if (basis == 10 && ist_ziffer(c))
            z = c - '0';
        else if (basis == 8 && c >= '0' && c <= '7')
            z = c - '0';
        // A digit outside the base refuses the part: "08" begins like an octal number, but 8 is no
        // octal digit.
        if (z < 0) return std::nullopt;
        // The cap keeps long inputs from overflowing: 2^40 * 16 + 15 still fits in 64 bits. The
        // range checks in ipv4_lesen go no higher than 2^32, so a capped value fails them as the
        // full one would.
        wert = std::min<std::uint64_t>(
            wert * static_cast<std::uint64_t>(basis) + static_cast<std::uint64_t>(z),
            std::uint64_t{1} << 40);
    }
    return wert;
}

// Keeps empty parts, "a.b." gives "a", "b" and "", and returns at least one part even for an empty
// text. The callers rely on that when they use back().
std::vector<std::string_view> teile_an_punkten(std::string_view t) {
    std::vector<std::string_view> teile;
    std::size_t anfang = 0;
    for (;;) {
        const auto punkt = t.find('.', anfang);
        if (punkt == std::string_view::npos) {
            teile.push_back(t.substr(anfang));
            return teile;
        }
        teile.push_back(t.substr(anfang, punkt - anfang));
        anfang = punkt + 1;
    }
}

bool endet_mit_zahl(std::string_view host) {
    auto teile = teile_an_punkten(host);
    if (teile.back().empty()) {
        if (teile.size() == 1) return false;
        teile.pop_back();
    }
    const auto letzter = teile.back();
    if (!letzter.empty() && letzter.find_first_not_of("0123456789") == std::string_view::npos) {
        return true;
    }
    return ipv4_zahl(letzter).has_value();
}

// Takes one to four parts and writes the address with four decimal ones.
std::optional<std::string> ipv4_lesen(std::string_view host) {
    auto teile = teile_an_punkten(host);
    if (teile.back().empty() && teile.size() > 1) teile.pop_back();
    if (teile.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> zahlen;
    for (const auto teil : teile) {
        const auto z = ipv4_zahl(teil);
        if (!z) return std::nullopt;
        zahlen.push_back(*z);
    }
    // Each part before the last stands for exactly one byte.
    for (std::size_t i = 0; i + 1 < zahlen.size(); ++i)
        if (zahlen[i] > 255) return std::nullopt;
    const std::size_t n = zahlen.size();
    // The last part fills all bytes that remain: with two parts it must be below 2^24. "127.1" is
    // thus 127 * 2^24 + 1, printed as 127.0.0.1.
    if (zahlen.back() >= (std::uint64_t{1} << (8 * (5 - n)))) return std::nullopt;
    std::uint64_t adresse = zahlen.back();
    for (std::size_t i = 0; i + 1 < n; ++i) adresse += zahlen[i] << (8 * (3 - i));
    std::string aus;
    for (int i = 3; i >= 0; --i) {
        aus += std::to_string((adresse >> (8 * i)) & 0xff);
        if (i > 0) aus += '.';
    }
    return aus;
}

// ---- domains -------------------------------------------------------------------------------

const UIDNA* idna() {
    // Nontransitional processing with the bidi and joiner checks, as the standard asks.
    static const UIDNA* const instanz = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UIDNA* u =
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                            &status);
        // The instance is opened once and kept for the life of the process. If that fails, null is
        // kept as well and domain_zu_ascii refuses each name that needs ICU.
        return U_FAILURE(status) ? nullptr : u;
    }();
    return instanz;
}

// Names in plain ASCII are only lower-cased. Other characters, or a label that begins with "xn--"
// in either case, go through ICU, which maps the name and checks the encoded labels.
std::optional<std::string> domain_zu_ascii(std::string_view domain) {
    bool nur_ascii = true;
    for (const char c : domain) nur_ascii = nur_ascii && static_cast<unsigned char>(c) < 0x80;
    bool mit_xn = false;
    for (const auto teil : teile_an_punkten(domain)) {
        mit_xn = mit_xn || (teil.size() >= 4 && klein_ascii(teil[0]) == 'x' &&
                            klein_ascii(teil[1]) == 'n' && teil[2] == '-' && teil[3] == '-');
    }
    if (nur_ascii && !mit_xn) {
        std::string aus(domain);
        for (auto& c : aus) c = klein_ascii(c);
        return aus;
    }
    // The host was percent-decoded before, so even a URL in valid UTF-8 can bring ill-formed bytes
    // here, for example from "%FF".
    if (!platform::utf8_gueltig(domain)) return std::nullopt;
    const UIDNA* u = idna();
    if (u == nullptr) return std::nullopt;
    std::string aus(domain.size() * 4 + 64, '\0');
    for (int versuch = 0; versuch < 2; ++versuch) {
        // Has to be reset for the second attempt, because ICU does nothing when it is called with
        // a failed status.
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const auto laenge =
            uidna_nameToASCII_UTF8(u, domain.data(), static_cast<int32_t>(domain.size()),
                                   aus.data(), static_cast<int32_t>(aus.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow ICU reports the length it needs, and the second attempt uses it.
            aus.assign(static_cast<std::size_t>(laenge) + 1, '\0');
            continue;
        }
        if (U_FAILURE(status)) return std::nullopt;
        // CheckHyphens and VerifyDnsLength are off in the standard.
        constexpr std::uint32_t erlaubt =
            UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
            UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
        // Apart from the errors let through above, any finding ICU reports in `info` refuses the
        // name, even though the status itself is a success.
        if ((info.errors & ~erlaubt) != 0) return std::nullopt;
        aus.resize(static_cast<std::size_t>(laenge));
        // A name can vanish in the mapping, for instance one made up only of soft hyphens.
        if (aus.empty()) return std::nullopt;
        return aus;
    }
    return std::nullopt;
}

// Turns the host of a URL into its one stored form, or gives none where it is invalid.
std::optional<std::string> host_lesen(std::string_view eingabe) {
    if (eingabe.starts_with('[')) {
        if (!eingabe.ends_with(']') || eingabe.size() < 2) return std::nullopt;
        const auto a = ipv6_lesen(eingabe.substr(1, eingabe.size() - 2));
        if (!a) return std::nullopt;
        return ipv6_schreiben(*a);
    }
    // Decoding comes before the checks, so "ex%61mple.org" and "example.org" give the same host,
    // and a separator hidden as "%2F" is found by the loop below.
    const auto domain = prozent_dekodieren(eingabe);
    auto ascii = domain_zu_ascii(domain);
    if (!ascii) return std::nullopt;
    for (const char c : *ascii) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F ||
            std::string_view("#/:<>?@[\\]^|%").find(c) != std::string_view::npos)
            return std::nullopt;
    }
    // From here on the host can no longer be a domain: "foo.1" ends in a number, fails as an IPv4
    // address and is refused.
    if (endet_mit_zahl(*ascii)) return ipv4_lesen(*ascii);
    return ascii;
}

std::uint16_t standardport(std::string_view schema) { return schema == "https" ? 443 : 80; }

// The escaped dot counts as well, as "%2e" or "%2E", so path segments cannot avoid the dot rules
// by encoding.
bool ist_punkt(std::string_view s) {
    return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && klein_ascii(s[2]) == 'e');
}

bool ist_punktpunkt(std::string_view s) {
    if (s == "..") return true;
    std::string k(s);
    for (auto& c : k) c = klein_ascii(c);
    return k == ".%2e" || k == "%2e." || k == "%2e%2e";
}

}  // namespace

// The working state of one reading. `pfad` holds the encoded segments without slashes until lesen
// joins them into the URL's path, because ".." has to be able to remove the last one.
struct UrlLeser {
    Url url;
    std::vector<std::string> pfad;

    // Path, query and fragment from the text after the host (or after a relative start).
    void pfad_lesen(std::string_view rest) {
        std::size_t p = 0;
        std::string puffer;
        for (;;) {
            const int c = p < rest.size() ? rest[p] : -1;
            if (c == -1 || c == '/' || c == '\\' || c == '?' || c == '#') {
                const bool schraeg = c == '/' || c == '\\';
                // Goes up one segment: "a/../b" leaves only "b". At the root there is nothing to
                // remove, and ".." has no effect.
                if (ist_punktpunkt(puffer)) {
                    if (!pfad.empty()) pfad.pop_back();
                    // A dot segment at the end of the path leaves an empty segment, so that the
                    // slash stays: "a/b/.." becomes "/a/".
                    if (!schraeg) pfad.emplace_back();
                } else if (ist_punkt(puffer)) {
                    if (!schraeg) pfad.emplace_back();
                } else {
                    // Empty segments are kept too: "a//b" has three, and "a/" ends with an empty
                    // one.
                    pfad.push_back(puffer);
                }
                puffer.clear();
                if (c == -1) return;
                if (c == '?') return query_lesen(rest.substr(p + 1));
                if (c == '#') return fragment_lesen(rest.substr(p + 1));
            } else {
                // Encodes as it collects. Dot segments are still recognized, because neither "."
                // nor "%" is encoded.
                kodiert_anhaengen(puffer, rest.substr(p, 1), Menge::pfad);
            }
            ++p;
        }
    }

    // The query ends at the first "#". An empty one is stored as present, so a bare "?" is printed
    // again.
    void query_lesen(std::string_view rest) {
        const auto raute = rest.find('#');
        std::string q;
        kodiert_anhaengen(q, rest.substr(0, raute), Menge::special_query);
        url.query_ = std::move(q);
        if (raute != std::string_view::npos) fragment_lesen(rest.substr(raute + 1));
    }

    void fragment_lesen(std::string_view rest) {
        std::string f;
        kodiert_anhaengen(f, rest, Menge::fragment);
        url.fragment_ = std::move(f);
    }

    // "user:pass@host:port" and what follows.
    bool autoritaet_lesen(std::string_view rest) {
        while (!rest.empty() && ist_schraegstrich(rest.front())) rest.remove_prefix(1);
        const auto ende = std::min(rest.find_first_of("/\\?#"), rest.size());
        std::string_view autoritaet = rest.substr(0, ende);
        // The last "@" ends the user information. Earlier ones belong to it and are encoded:
        // "a@b@c" has the user "a%40b" and the host "c".
        if (const auto at = autoritaet.rfind('@'); at != std::string_view::npos) {
            const auto info = autoritaet.substr(0, at);
            // The first ":" separates user and password; further ones belong to the password and
            // become "%3A".
            const auto doppelpunkt = info.find(':');
            kodiert_anhaengen(url.benutzer_, info.substr(0, doppelpunkt), Menge::userinfo);
            if (doppelpunkt != std::string_view::npos)
                kodiert_anhaengen(url.passwort_, info.substr(doppelpunkt + 1), Menge::userinfo);
            autoritaet.remove_prefix(at + 1);
            if (autoritaet.empty()) return false;
        }
        // The port begins at the first ":" outside brackets.
        std::size_t trenner = std::string_view::npos;
        // Colons inside brackets belong to an IPv6 address: in "[::1]:8080" only the last one
        // starts the port.
        bool klammer = false;
        for (std::size_t i = 0; i < autoritaet.size(); ++i) {
            if (autoritaet[i] == '[')
                klammer = true;
            else if (autoritaet[i] == ']')
                klammer = false;
            else if (autoritaet[i] == ':' && !klammer) {
                trenner = i;
                break;
            }
        }
        const auto host_text = autoritaet.substr(0, trenner);
        if (host_text.empty()) return false;
        auto host = host_lesen(host_text);
        if (!host) return false;
        url.host_ = std::move(*host);
        if (trenner != std::string_view::npos) {
            const auto port = autoritaet.substr(trenner + 1);
            // A colon without digits after it is accepted and means the scheme's standard port.
            if (!port.empty()) {
                std::uint32_t wert = 0;
                for (const char c : port) {
                    if (!ist_ziffer(c)) return false;
                    wert = wert * 10 + static_cast<std::uint32_t>(c - '0');
                    // Checked after every digit, so a long row of digits cannot overflow `wert`.
                    if (wert > 65535) return false;
                }
                if (wert != standardport(url.schema_)) url.port_ = static_cast<std::uint16_t>(wert);
            }
        }
        // Path start: one slash belongs to the path.
        auto danach = rest.substr(ende);
        // pfad_lesen expects the text without its first slash, as lesen puts one before each
        // segment. With nothing left it still adds one empty segment, which gives the path "/".
        if (!danach.empty() && ist_schraegstrich(danach.front())) danach.remove_prefix(1);
        pfad_lesen(danach);
        return true;
    }

    // Takes user, password, host and port from the base in every case, path and query only on
    // request. The base's fragment is never taken over, and the scheme is set by the caller.
    void von_basis(const Url& basis, const std::vector<std::string>& basispfad, bool mit_pfad,
                   bool mit_query) {
        url.benutzer_ = basis.benutzer_;
        url.passwort_ = basis.passwort_;
        url.host_ = basis.host_;
        url.port_ = basis.port_;
        if (mit_pfad) pfad = basispfad;
        if (mit_query) url.query_ = basis.query_;
    }

    bool relativ_lesen(std::string_view rest, const Url& basis) {
        // The printed path is "/" and its segments joined by "/".
        std::vector<std::string> basispfad;
        // Dropping the first character needs a path that is not empty; lesen ensures this by
        // giving every URL at least "/".
        const std::string_view p = std::string_view(basis.pfad_).substr(1);
        for (std::size_t anfang = 0;;) {
            const auto s = p.find('/', anfang);
            if (s == std::string_view::npos) {
                basispfad.emplace_back(p.substr(anfang));
                break;
            }
            basispfad.emplace_back(p.substr(anfang, s - anfang));
            anfang = s + 1;
        }
        // An empty reference means the base itself, without its fragment.
        if (rest.empty()) {
            von_basis(basis, basispfad, true, true);
            return true;
        }
        const char c = rest.front();
        if (ist_schraegstrich(c)) {
            // Two slashes name a new host; only the scheme of the base remains.
            if (rest.size() > 1 && ist_schraegstrich(rest[1])) return autoritaet_lesen(rest);
            von_basis(basis, basispfad, false, false);
            pfad_lesen(rest.substr(1));
            return true;
        }
        if (c == '?') {
            // Keeps the base's path and replaces its query.
            von_basis(basis, basispfad, true, false);
            query_lesen(rest.substr(1));
            return true;
        }
        if (c == '#') {
            von_basis(basis, basispfad, true, true);
            fragment_lesen(rest.substr(1));
            return true;
        }
        von_basis(basis, basispfad, true, false);
        // The last segment of the base gives way to the reference: "c" against "/a/b" gives
        // "/a/c", against "/a/" it gives the same.
        if (!pfad.empty()) pfad.pop_back();
        pfad_lesen(rest);
        return true;
    }

    static std::optional<Url> lesen(std::string_view eingabe, const Url* basis) {
        // Checked once for the whole input, before bytes are removed or encoded singly.
        if (!platform::utf8_gueltig(eingabe)) return std::nullopt;
        // C0 controls and spaces at both ends go, tabs and line breaks anywhere.
        while (!eingabe.empty() && static_cast<unsigned char>(eingabe.front()) <= 0x20)
            eingabe.remove_prefix(1);
        while (!eingabe.empty() && static_cast<unsigned char>(eingabe.back()) <= 0x20)
            eingabe.remove_suffix(1);
        std::string text;
        text.reserve(eingabe.size());
        for (const char c : eingabe)
            if (c != '\t' && c != '\n' && c != '\r') text += c;
        const std::string_view t = text;

        UrlLeser l;
        std::string schema;
        std::size_t nach_schema = 0;
        // Only a letter followed by permitted characters and a ":" counts as a scheme. Otherwise
        // `schema` stays empty and the whole text is taken as relative.
        if (!t.empty() && ist_alpha(t[0])) {
            std::size_t i = 1;
            while (i < t.size() && (ist_alpha(t[i]) || ist_ziffer(t[i]) || t[i] == '+' ||
                                    t[i] == '-' || t[i] == '.'))
                ++i;
            if (i < t.size() && t[i] == ':') {
                for (std::size_t k = 0; k < i; ++k) schema += klein_ascii(t[k]);
                nach_schema = i + 1;
            }
        }
        bool ok = false;
        if (schema.empty()) {
            if (basis == nullptr) return std::nullopt;
            l.url.schema_ = basis->schema_;
            ok = l.relativ_lesen(t, *basis);
        } else {
            if (schema != "http" && schema != "https") return std::nullopt;
            l.url.schema_ = schema;
            const auto rest = t.substr(nach_schema);
            if (basis != nullptr && basis->schema_ == schema &&
                !(rest.size() >= 2 && rest[0] == '/' && rest[1] == '/')) {
                ok = l.relativ_lesen(rest, *basis);
            } else {
                ok = l.autoritaet_lesen(rest);
            }
        }
        if (!ok) return std::nullopt;
        // Guarantees at least one segment and with it a path that begins with "/", which
        // relativ_lesen relies on when this URL serves as a base.
        if (l.pfad.empty()) l.pfad.emplace_back();
        for (const auto& teil : l.pfad) {
            l.url.pfad_ += '/';
            l.url.pfad_ += teil;
        }
        // A member is not moved implicitly on return, so without std::move the URL would be
        // copied.
        return std::move(l.url);
    }
};

std::optional<Url> Url::lesen(std::string_view text) { return UrlLeser::lesen(text, nullptr); }

// Reads the URL and, only if that fails, looks for the reason. "mailto:x" gives AnderesSchema,
// while a faulty http or https address and a text without a scheme give KeineUrl.
std::expected<Url, UrlFehler> Url::pruefen(std::string_view text) {
    if (auto url = lesen(text)) return std::move(*url);
    if (!platform::utf8_gueltig(text)) return std::unexpected(UrlFehler::KeineUrl);
    // The scheme as the standard finds it: after leading C0 controls and spaces, tabs and
    // line breaks skipped, an ASCII letter and then letters, digits, "+", "-" or "." up to ":".
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= 0x20) ++i;
    std::string schema;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // lesen drops these characters wherever they stand, so they are skipped here too, and both
        // see the same scheme.
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (c == ':') break;
        const bool erlaubt = ist_alpha(c) || (!schema.empty() &&
                                              (ist_ziffer(c) || c == '+' || c == '-' || c == '.'));
        if (!erlaubt) return std::unexpected(UrlFehler::KeineUrl);
        schema += klein_ascii(c);
    }
    // Reaching the end of the text means that no ":" was found, so there was no scheme at all.
    if (i == text.size() || schema.empty() || schema == "http" || schema == "https")
        return std::unexpected(UrlFehler::KeineUrl);
    return std::unexpected(UrlFehler::AnderesSchema);
}

// With both parts empty text() leaves out the "@" as well.
void Url::zugang_entfernen() {
    benutzer_.clear();
    passwort_.clear();
}

void Url::fragment_entfernen() { fragment_.reset(); }

// Applies the same rules as reading a URL and changes nothing when the host is refused. Port and
// path stay; a port inside `host` is refused, since ":" is not allowed outside brackets.
bool Url::host_setzen(std::string_view host) {
    if (host.empty()) return false;
    auto neu = host_lesen(host);
    if (!neu || neu->empty()) return false;
    host_ = std::move(*neu);
    return true;
}

std::optional<Url> Url::lesen(std::string_view text, const Url& basis) {
    return UrlLeser::lesen(text, &basis);
}

std::uint16_t Url::port_oder_standard() const { return port_.value_or(standardport(schema_)); }

// Joins the stored parts without encoding anything again. Query and fragment are printed whenever
// they are present, even if empty.
std::string Url::text() const {
    std::string aus = schema_;
    aus += "://";
    // A password without a user name is possible and is printed as ":password@".
    if (!benutzer_.empty() || !passwort_.empty()) {
        aus += benutzer_;
        if (!passwort_.empty()) {
            aus += ':';
            aus += passwort_;
        }
        aus += '@';
    }
    aus += host_;
    if (port_) {
        aus += ':';
        aus += std::to_string(*port_);
    }
    aus += pfad_;
    if (query_) {
        aus += '?';
        aus += *query_;
    }
    if (fragment_) {
        aus += '#';
        aus += *fragment_;
    }
    return aus;
}

// Scheme, host and effective port decide; credentials, path, query and fragment do not count.
// Plain comparison is enough, because scheme and host were normalized when they were read.
bool Url::gleicher_ursprung(const Url& andere) const {
    return schema_ == andere.schema_ && host_ == andere.host_ &&
           port_oder_standard() == andere.port_oder_standard();
}

}  // namespace kelvo::core
