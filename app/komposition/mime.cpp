#include "app/komposition/mime.hpp"

#include <nlohmann/json.hpp>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

#include "app/komposition/base64.hpp"
#include "core/docs.hpp"
#include "core/json.hpp"
#include "core/model.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/text.hpp"
#include "platform/utf8.hpp"

namespace kelvo::app {

namespace {

constexpr std::string_view kCrlf = "\r\n";
// RFC 5322 2.1.1: no line may exceed 998 octets without its CR LF.
constexpr std::size_t kZeilengrenze = 998;
// RFC 2047 2: a line holding encoded words is at most 76 characters.
constexpr std::size_t kKodiertZeile = 76;

// Control characters become blanks, so no value can start a new header line.
std::string ohne_steuerzeichen(std::string_view wert) {
    return core::utf8::steuerzeichen_als_leerzeichen(wert);
}

bool ist_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 128; });
}

// A quoted parameter value (RFC 2045 5.1): quotes and backslashes as quoted pairs.
std::string quoted_parameter(std::string_view wert) {
    std::string aus = "\"";
    for (const char c : wert) {
        if (c == '"' || c == '\\') aus.push_back('\\');
        aus.push_back(c);
    }
    return aus + "\"";
}

// A name that goes as one plain parameter: ASCII, and no "=?" that readers
// would take for the start of an encoded word.
bool dateiname_schlicht(std::string_view name) {
    return ist_ascii(name) && name.find("=?") == std::string_view::npos;
}

// The ASCII form of a name for readers that know no RFC 2231 ("Größe – März"
// as "Grosse - Marz"); what has no such form becomes "_".
std::string dateiname_ascii(std::string_view name) {
    static const icu::Transliterator* vorlage = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::Transliterator* t =
            icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status);
        return U_SUCCESS(status) ? t : nullptr;
    }();
    std::string aus;
    if (vorlage != nullptr) {
        // One instance is not to be shared between threads.
        std::unique_ptr<icu::Transliterator> t(vorlage->clone());
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(
            icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
        t->transliterate(u);
        u.toUTF8String(aus);
    } else {
        aus = std::string(name);
    }
    std::string ascii;
    for (std::size_t i = 0; i < aus.size();) {
        const auto c = static_cast<unsigned char>(aus[i]);
        if (c < 0x80) {
            ascii.push_back(aus[i++]);
            continue;
        }
        ascii.push_back('_');
        std::size_t pos = i;
        (void)core::utf8::naechstes(aus, pos);
        i = pos;
    }
    // Never an encoded word either.
    for (std::size_t p; (p = ascii.find("=?")) != std::string::npos;) ascii[p] = '_';
    return ascii;
}

constexpr std::size_t kZeilenlaenge = 78;  // a header line's (RFC 5322 2.1.1)
// RFC 2231 7: attribute characters stay, every other byte as %XX.
std::string prozent_2231(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string aus;
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos) {
            aus.push_back(c);
        } else {
            aus.push_back('%');
            aus.push_back(kHex[u >> 4]);
            aus.push_back(kHex[u & 15]);
        }
    }
    return aus;
}

// "Content-Disposition: <art>; filename=…" for a file name. A plain name
// stays one quoted parameter. Any other goes only as RFC 2231's
// filename*=UTF-8''… (numbered continuations of whole %XX triples, so every
// line stays short): a plain filename beside it is what many readers show
// instead (Python's compat32 reader), and an encoded word there is shown as
// such by others; the plain form of such a name is Content-Type's name.
std::string dispositionskopf(std::string_view art, std::string_view name) {
    const std::string s = ohne_steuerzeichen(name);
    std::string aus = "Content-Disposition: " + std::string(art) + ";";
    // A plain name that would make the line long goes as continuations too (RFC 5322 2.1.1).
    if (dateiname_schlicht(s) && aus.size() + 10 + quoted_parameter(s).size() <= kZeilenlaenge)
        return aus + " filename=" + quoted_parameter(s) + "\r\n";
    const std::string p = prozent_2231(s);
    constexpr std::size_t kStueck = 60;
    if (p.size() <= kStueck) return aus + "\r\n filename*=UTF-8''" + p + "\r\n";
    std::size_t pos = 0;
    for (int n = 0; pos < p.size(); ++n) {
        std::size_t ende = std::min(p.size(), pos + kStueck);
        // Never between '%' and its two digits.
        if (ende < p.size()) {
            if (p[ende - 1] == '%')
                ende -= 1;
            else if (ende >= 2 && p[ende - 2] == '%')
                ende -= 2;
        }
        aus += std::string(n == 0 ? "" : ";") + "\r\n filename*" + std::to_string(n) +
               "*=" + (n == 0 ? "UTF-8''" : "") + p.substr(pos, ende - pos);
        pos = ende;
    }
    return aus + "\r\n";
}

// "Content-Type: <typ>; name=…": the name itself when plain, else its ASCII form; where the
// line would be long, as RFC 2231's numbered continuations of quoted pieces, each on a line
// of its own and never split inside a quoted pair.
std::string typkopf(std::string_view typ, std::string_view name) {
    const std::string s = ohne_steuerzeichen(name);
    const std::string wert = dateiname_schlicht(s) ? s : dateiname_ascii(s);
    std::string aus = "Content-Type: " + std::string(typ) + ";";
    if (aus.size() + 6 + quoted_parameter(wert).size() <= kZeilenlaenge)
        return aus + " name=" + quoted_parameter(wert) + "\r\n";
    for (std::size_t pos = 0, n = 0; pos < wert.size(); pos += 60, ++n)
        aus += std::string(n == 0 ? "" : ";") + "\r\n name*" + std::to_string(n) + "=" +
               quoted_parameter(wert.substr(pos, 60));
    return aus + "\r\n";
}

// RFC 5322 3.2.3: the characters a display name may hold without quotes.
bool ist_atext(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
           std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

// An ASCII display name as a phrase: as written when it is atoms and blanks,
// else one quoted string.
std::string namensphrase(std::string_view name) {
    if (std::all_of(name.begin(), name.end(), [](char c) { return c == ' ' || ist_atext(c); }))
        return std::string(name);
    std::string aus = "\"";
    for (const char c : name) {
        if (c == '"' || c == '\\') aus.push_back('\\');
        aus.push_back(c);
    }
    aus.push_back('"');
    return aus;
}

// The pieces of one address as the header writes them: the display name as
// one phrase (ASCII) or as encoded words of whole characters short enough
// for a 76-character line, then "<address>". A text without a name in front
// of angle brackets stays one piece, as given.
std::vector<std::string> adressteile(std::string_view text) {
    const auto name = core::name_aus_adresstext(text);
    std::string adresse = ohne_steuerzeichen(core::adresse_aus_spitzklammern(text));
    std::string n = name ? std::string(core::utf8::trimmen(ohne_steuerzeichen(*name))) : "";
    if (n.empty() || platform::gleich_ohne_ascii_gross(n, adresse))
        return {name ? std::move(adresse) : ohne_steuerzeichen(text)};
    std::vector<std::string> teile;
    // Readers decode "=?" words even inside quotes: such a name is encoded too.
    if (ist_ascii(n) && n.find("=?") == std::string::npos) {
        teile.push_back(namensphrase(n));
    } else {
        // 42 bytes give 56 Base64 characters: with "=?UTF-8?B?", "?=" and
        // the field name the word stays within the line.
        std::string_view rest = n;
        while (!rest.empty()) {
            std::size_t schnitt =
                core::utf8::grenze_davor(rest, std::min<std::size_t>(42, rest.size()));
            if (schnitt == 0) {
                (void)core::utf8::naechstes(rest, schnitt);
            }
            teile.push_back("=?UTF-8?B?" + base64_kodieren(rest.substr(0, schnitt)) + "?=");
            rest.remove_prefix(schnitt);
        }
    }
    teile.push_back("<" + adresse + ">");
    return teile;
}

// "Name: a, b, …"; folded (CR LF and a blank in place of a blank) where a
// line would pass 998 octets, or 76 characters once it holds an encoded word.
void adresszeile(std::string& aus, std::string_view feld, const std::vector<std::string>& liste) {
    aus += feld;
    aus += ":";
    std::size_t zeile = feld.size() + 1;
    bool kodiert = false;
    if (liste.empty()) aus += ' ';
    for (std::size_t i = 0; i < liste.size(); ++i) {
        if (i > 0) {
            aus += ",";
            ++zeile;
        }
        const auto teile = adressteile(liste[i]);
        for (std::size_t j = 0; j < teile.size(); ++j) {
            const auto& teil = teile[j];
            const bool wort = teil.starts_with("=?");
            const std::size_t grenze = wort || kodiert ? kKodiertZeile : kZeilengrenze;
            // The comma after an address stays on its line.
            const std::size_t komma = j + 1 == teile.size() && i + 1 < liste.size() ? 1 : 0;
            if (zeile > feld.size() + 1 && zeile + 1 + teil.size() + komma > grenze) {
                aus += kCrlf;
                zeile = 0;
                kodiert = false;
            }
            aus += ' ';
            aus += teil;
            zeile += 1 + teil.size();
            kodiert = kodiert || wort;
        }
    }
    aus += kCrlf;
}

// The subject line. One encoded word (or the ASCII text) when the line stays
// within 76 characters (ASCII: 998 octets); otherwise several encoded words
// of whole characters, each on its own line of at most 76 characters.
void betreffzeile(std::string& aus, std::string_view betreff) {
    constexpr std::string_view kName = "Subject: ";
    const std::string wert = ohne_steuerzeichen(betreff);
    const bool ascii = ist_ascii(wert);
    if (ascii && kName.size() + wert.size() <= kZeilengrenze) {
        aus += kName;
        aus += wert;
        aus += kCrlf;
        return;
    }
    const std::string ganz = mime_kopfwert_kodieren(wert);
    if (!ascii && kName.size() + ganz.size() <= kKodiertZeile) {
        aus += kName;
        aus += ganz;
        aus += kCrlf;
        return;
    }
    constexpr std::size_t kRahmen = 12;  // "=?UTF-8?B?" and "?="
    aus += kName;
    std::size_t platz = kKodiertZeile - kName.size();
    std::string_view rest = wert;
    bool erste = true;
    while (!rest.empty() || erste) {
        if (!erste) {
            aus += "\r\n ";
            platz = kKodiertZeile - 1;
        }
        // The largest number of bytes whose Base64 fits, cut back to a
        // character boundary (at least one character, so the loop ends).
        // Some readers (GMime among them) join adjacent words before decoding,
        // so a word that is not the last is cut at a multiple of three bytes
        // where one is near: it then carries no "=" padding.
        const std::size_t bytes = (platz - kRahmen) / 4 * 3;
        std::size_t schnitt = core::utf8::grenze_davor(rest, std::min(bytes, rest.size()));
        if (schnitt < rest.size()) {
            std::size_t dreier = schnitt;
            while (dreier > 0 && dreier % 3 != 0)
                dreier = core::utf8::grenze_davor(rest, dreier - 1);
            if (dreier > 0 && schnitt - dreier <= 12) schnitt = dreier;
        }
        if (schnitt == 0 && !rest.empty()) {
            std::size_t pos = 0;
            (void)core::utf8::naechstes(rest, pos);
            schnitt = pos;
        }
        aus += "=?UTF-8?B?";
        aus += base64_kodieren(rest.substr(0, schnitt));
        aus += "?=";
        rest.remove_prefix(schnitt);
        erste = false;
    }
    aus += kCrlf;
}

// The text split at LF, each piece without its trailing CRs.
template <class F>
void zeilen_durchgehen(std::string_view text, F zeile) {
    std::size_t anfang = 0;
    for (;;) {
        const auto lf = text.find('\n', anfang);
        std::string_view stueck =
            text.substr(anfang, lf == std::string_view::npos ? lf : lf - anfang);
        while (!stueck.empty() && stueck.back() == '\r') stueck.remove_suffix(1);
        zeile(stueck);
        if (lf == std::string_view::npos) return;
        anfang = lf + 1;
    }
}

bool hat_ueberlange_zeile(std::string_view text) {
    bool lang = false;
    zeilen_durchgehen(text, [&](std::string_view z) { lang = lang || z.size() > kZeilengrenze; });
    return lang;
}

// Every line ended by CR LF; a text ending in a line break gets one empty
// line more, and the empty text one empty line.
void text_zeilen_schreiben(std::string& aus, std::string_view text) {
    zeilen_durchgehen(text, [&](std::string_view z) {
        aus += z;
        aus += kCrlf;
    });
}

// The same lines quoted-printable (RFC 2045 6.7): at most 76 characters per
// line, soft breaks "=" inside a long line, blanks at a line's end encoded.
void qp_zeilen_schreiben(std::string& aus, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    zeilen_durchgehen(text, [&](std::string_view z) {
        std::size_t breite = 0;
        for (std::size_t i = 0; i < z.size(); ++i) {
            const auto b = static_cast<unsigned char>(z[i]);
            const bool letztes = i + 1 == z.size();
            const bool woertlich =
                (b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !letztes);
            const std::size_t laenge = woertlich ? 1 : 3;
            // Room for the "=" of a soft break, except after the line's last byte.
            const std::size_t grenze = letztes ? kKodiertZeile : kKodiertZeile - 1;
            if (breite + laenge > grenze) {
                aus += "=\r\n";
                breite = 0;
            }
            if (woertlich) {
                aus.push_back(static_cast<char>(b));
            } else {
                aus.push_back('=');
                aus.push_back(kHex[b >> 4]);
                aus.push_back(kHex[b & 15]);
            }
            breite += laenge;
        }
        aus += kCrlf;
    });
}

void textteil(std::string& aus, std::string_view grenze, std::string_view typ,
              std::string_view inhalt) {
    aus += "--";
    aus += grenze;
    aus += kCrlf;
    aus += "Content-Type: ";
    aus += typ;
    aus += "; charset=utf-8\r\n";
    // 8-bit as long as every line fits the 998-octet limit; relays refuse or
    // break longer lines, so such a part goes quoted-printable.
    if (hat_ueberlange_zeile(inhalt)) {
        aus += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
        qp_zeilen_schreiben(aus, inhalt);
    } else {
        aus += "Content-Transfer-Encoding: 8bit\r\n\r\n";
        text_zeilen_schreiben(aus, inhalt);
    }
}

void alternative(std::string& aus, std::string_view token, std::string_view text,
                 std::string_view html) {
    const std::string grenze = "grenze-" + std::string(token) + "-alt";
    aus += "Content-Type: multipart/alternative; boundary=\"" + grenze + "\"\r\n\r\n";
    textteil(aus, grenze, "text/plain", text);
    textteil(aus, grenze, "text/html", html);
    aus += "--" + grenze + "--\r\n";
}

void verwandt(std::string& aus, std::string_view token, std::string_view text,
              const InlineBilder& bilder) {
    if (bilder.bilder.empty()) {
        alternative(aus, token, text, bilder.html);
        return;
    }
    const std::string grenze = "grenze-" + std::string(token) + "-verwandt";
    aus += "Content-Type: multipart/related; boundary=\"" + grenze +
           "\"; type=\"multipart/alternative\"\r\n\r\n";
    aus += "--" + grenze + "\r\n";
    alternative(aus, token, text, bilder.html);
    for (const auto& b : bilder.bilder) {
        aus += "--" + grenze + "\r\n";
        aus += "Content-Type: " + mime_inhaltstyp_pruefen(b.art) + "\r\n";
        aus += "Content-Transfer-Encoding: base64\r\n";
        aus += "Content-ID: <" + b.content_id + ">\r\n";
        aus += dispositionskopf("inline", b.dateiname) + "\r\n";
        mime_base64_zeilen_anhaengen(aus, b.daten);
    }
    aus += "--" + grenze + "--\r\n";
}

std::string_view endung(std::string_view art) {
    if (art == "image/png") return "png";
    if (art == "image/jpeg" || art == "image/jpg") return "jpg";
    if (art == "image/gif") return "gif";
    if (art == "image/webp") return "webp";
    if (art == "image/svg+xml") return "svg";
    return "img";
}

bool ist_leerraum_ascii(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The bytes of an image `data:` address, or none when it is not one.
std::optional<std::pair<std::string_view, std::string>> bild_aus_adresse(std::string_view wert) {
    if (wert.size() < 5 || !wert.starts_with("data:")) return std::nullopt;
    const std::string_view rest = wert.substr(5);
    const auto marke = rest.find(";base64,");
    if (marke == std::string_view::npos) return std::nullopt;
    const std::string_view art = rest.substr(0, marke);
    if (art.size() < 6 || art.size() > 40 || !art.starts_with("image/")) return std::nullopt;
    const std::string_view inhalt = rest.substr(marke + 8);
    std::optional<std::string> daten;
    if (std::none_of(inhalt.begin(), inhalt.end(), ist_leerraum_ascii)) {
        daten = base64_dekodieren(inhalt);
    } else {
        std::string b64;
        b64.reserve(inhalt.size());
        for (const char c : inhalt)
            if (!ist_leerraum_ascii(c)) b64.push_back(c);
        daten = base64_dekodieren(b64);
    }
    if (!daten || daten->empty()) return std::nullopt;
    return std::pair{art, std::move(*daten)};
}

// One msg-id's inside as it may travel between "<" and ">".
bool kennung_tauglich(std::string_view id) {
    if (id.empty() || id.size() > kZeilengrenze - 16) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b > 32 && b < 127 && c != '<' && c != '>';
    });
}

}  // namespace

std::string mime_antwortkopf(const Antwortbezug& bezug) {
    if (!kennung_tauglich(bezug.message_id)) return {};
    std::vector<std::string_view> kette;
    for (const auto& r : bezug.references)
        if (kennung_tauglich(r) && r != bezug.message_id) kette.push_back(r);
    kette.push_back(bezug.message_id);

    constexpr std::string_view kName = "References:";
    // The unfolded field: the name, then " <id>" per id.
    std::size_t laenge = kName.size();
    for (const auto id : kette) laenge += id.size() + 3;
    std::size_t erstes = 0;
    while (laenge > kZeilengrenze) laenge -= kette[erstes++].size() + 3;

    std::string aus = "In-Reply-To: <" + bezug.message_id + ">\r\n";
    aus += kName;
    std::size_t zeile = kName.size();
    for (std::size_t i = erstes; i < kette.size(); ++i) {
        const std::size_t breite = kette[i].size() + 3;
        // Folded before an id that would pass 78 characters (RFC 5322 2.1.1).
        if (i > erstes && zeile + breite > 78) {
            aus += "\r\n";
            zeile = 0;
        }
        aus += " <";
        aus += kette[i];
        aus += '>';
        zeile += breite;
    }
    aus += kCrlf;
    return aus;
}

std::string mime_kopfwert_kodieren(std::string_view wert) {
    std::string s = ohne_steuerzeichen(wert);
    if (ist_ascii(s)) return s;
    return "=?UTF-8?B?" + base64_kodieren(s) + "?=";
}

std::string mime_inhaltstyp_pruefen(std::string_view art) {
    bool gut = ist_ascii(art) && art.find('/') != std::string_view::npos;
    for (const char c : art)
        if (static_cast<unsigned char>(c) < 32 || c == '"' || c == 127) gut = false;
    return gut ? std::string(art) : std::string("application/octet-stream");
}

InlineBilder mime_inline_bilder_entnehmen(std::string_view html, std::string_view token) {
    InlineBilder aus;
    aus.html.reserve(html.size());
    std::size_t pos = 0;
    for (;;) {
        const auto src = html.find("src=", pos);
        if (src == std::string_view::npos) {
            aus.html.append(html.substr(pos));
            return aus;
        }
        aus.html.append(html.substr(pos, src - pos));
        aus.html += "src=";
        pos = src + 4;
        if (pos >= html.size() || (html[pos] != '"' && html[pos] != '\'')) continue;
        const char quote = html[pos];
        const auto zu = html.find(quote, pos + 1);
        if (zu == std::string_view::npos) continue;
        const std::string_view wert = html.substr(pos + 1, zu - pos - 1);
        aus.html.push_back(quote);
        if (auto bild = bild_aus_adresse(wert)) {
            const std::string n = std::to_string(aus.bilder.size() + 1);
            MimeBild b;
            b.content_id = "bild" + n + "-" + std::string(token) + "@tarvex";
            b.dateiname = "bild" + n + "." + std::string(endung(bild->first));
            b.art = std::string(bild->first);
            b.daten = std::move(bild->second);
            aus.html += "cid:" + b.content_id;
            aus.bilder.push_back(std::move(b));
        } else {
            aus.html.append(wert);
        }
        aus.html.push_back(quote);
        pos = zu + 1;
    }
}

std::string mime_build_mixed(const MimeNachricht& n, std::int64_t datum_ms,
                             std::string_view token) {
    const InlineBilder bilder = mime_inline_bilder_entnehmen(n.html, token);

    // Long lines go quoted-printable, about a quarter longer; past its guess the buffer doubles.
    std::size_t schaetzung = 4096 + (n.text.size() + bilder.html.size()) * 5 / 4;
    for (const auto& b : bilder.bilder) schaetzung += b.daten.size() / 57 * 78 + 160;
    for (const auto& a : n.anhaenge)
        schaetzung += a.daten.size() / 57 * 78 + 160 + 2 * a.name.size();
    std::string aus;
    aus.reserve(schaetzung);

    adresszeile(aus, "From", {n.von});
    adresszeile(aus, "To", n.an);
    if (!n.cc.empty()) adresszeile(aus, "Cc", n.cc);
    if (!n.bcc.empty()) adresszeile(aus, "Bcc", n.bcc);
    betreffzeile(aus, n.betreff);
    aus += "Date: " + core::rfc2822_datum(datum_ms) + "\r\n";
    aus += "Message-ID: <" + std::string(token) + "@tarvex>\r\n";
    if (n.antwort) aus += mime_antwortkopf(*n.antwort);
    aus += "MIME-Version: 1.0\r\n";

    if (n.anhaenge.empty()) {
        verwandt(aus, token, n.text, bilder);
        return aus;
    }
    const std::string grenze = "grenze-" + std::string(token) + "-misch";
    aus += "Content-Type: multipart/mixed; boundary=\"" + grenze + "\"\r\n\r\n";
    aus += "--" + grenze + "\r\n";
    verwandt(aus, token, n.text, bilder);
    for (const auto& a : n.anhaenge) {
        aus += "--" + grenze + "\r\n";
        aus += typkopf(mime_inhaltstyp_pruefen(a.art), a.name);
        aus += dispositionskopf("attachment", a.name);
        aus += "Content-Transfer-Encoding: base64\r\n\r\n";
        mime_base64_zeilen_anhaengen(aus, a.daten);
    }
    aus += "--" + grenze + "--\r\n";
    return aus;
}

// ---------------------------------------------------------------------------
// Reading a queued message back

namespace {

std::string_view kopfblock(std::string_view roh) {
    const auto ende = roh.find("\r\n\r\n");
    return ende == std::string_view::npos ? roh : roh.substr(0, ende);
}

std::vector<std::string_view> crlf_zeilen(std::string_view text) {
    std::vector<std::string_view> zeilen;
    std::size_t anfang = 0;
    for (;;) {
        const auto ende = text.find(kCrlf, anfang);
        if (ende == std::string_view::npos) {
            zeilen.push_back(text.substr(anfang));
            return zeilen;
        }
        zeilen.push_back(text.substr(anfang, ende - anfang));
        anfang = ende + 2;
    }
}

std::string_view ascii_trimmen(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Decodes a value made only of "=?UTF-8?B?…?=" words separated by blanks
// (RFC 2047 6.2: the blanks between adjacent encoded words are dropped).
std::optional<std::string> kodierte_woerter(std::string_view wert) {
    std::string bytes;
    bool eines = false;
    std::size_t pos = 0;
    while (pos < wert.size()) {
        while (pos < wert.size() && (wert[pos] == ' ' || wert[pos] == '\t')) ++pos;
        if (pos == wert.size()) break;
        auto ende = wert.find_first_of(" \t", pos);
        if (ende == std::string_view::npos) ende = wert.size();
        const std::string_view wort = wert.substr(pos, ende - pos);
        if (wort.size() < 12 || !wort.starts_with("=?UTF-8?B?") || !wort.ends_with("?="))
            return std::nullopt;
        auto teil = base64_dekodieren(wort.substr(10, wort.size() - 12));
        if (!teil) return std::nullopt;
        bytes += *teil;
        eines = true;
        pos = ende;
    }
    if (!eines || !platform::utf8_gueltig(bytes)) return std::nullopt;
    return bytes;
}

struct Teil {
    std::string_view kopf;
    std::string_view inhalt;
};

std::optional<std::string_view> kopf_finden(std::string_view kopf, std::string_view name_klein) {
    for (const auto zeile : crlf_zeilen(kopf))
        if (platform::beginnt_ohne_ascii_gross(zeile, name_klein)) return zeile;
    return std::nullopt;
}

std::optional<Teil> klartext_teil(std::string_view text) {
    const auto trenner = text.find("\r\n\r\n");
    if (trenner == std::string_view::npos) return std::nullopt;
    const Teil teil{text.substr(0, trenner), text.substr(trenner + 4)};
    const auto typ = kopf_finden(teil.kopf, "content-type:");
    if (!typ) return teil;
    const std::string klein = platform::klein_ascii(*typ);
    const auto b = klein.find("boundary=");
    if (klein.find("multipart/") != std::string::npos && b != std::string::npos) {
        std::string_view grenze = typ->substr(b + 9);
        if (grenze.starts_with('"')) {
            grenze.remove_prefix(1);
            grenze = grenze.substr(0, grenze.find('"'));
        } else {
            grenze = grenze.substr(0, grenze.find_first_of(" \t;"));
        }
        if (!grenze.empty()) {
            const std::string trennzeile = "--" + std::string(grenze);
            std::size_t pos = teil.inhalt.find(trennzeile);
            while (pos != std::string_view::npos) {
                const std::size_t anfang = pos + trennzeile.size();
                const auto naechste = teil.inhalt.find(trennzeile, anfang);
                std::string_view stueck = teil.inhalt.substr(
                    anfang, naechste == std::string_view::npos ? naechste : naechste - anfang);
                if (stueck.starts_with("--")) return std::nullopt;
                if (stueck.starts_with(kCrlf)) stueck.remove_prefix(2);
                if (auto gefunden = klartext_teil(stueck)) return gefunden;
                pos = naechste;
            }
            return std::nullopt;
        }
    }
    if (klein.find("text/plain") != std::string::npos) return teil;
    return std::nullopt;
}

int hexwert(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// RFC 2045 6.7: "=" CR LF is a soft break, "=XX" a byte; anything else stays.
std::string qp_dekodieren(std::string_view text) {
    std::string aus;
    aus.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            aus.push_back(text[i]);
            continue;
        }
        if (text.substr(i + 1).starts_with(kCrlf)) {
            i += 2;
            continue;
        }
        if (i + 2 < text.size() && hexwert(text[i + 1]) >= 0 && hexwert(text[i + 2]) >= 0) {
            aus.push_back(static_cast<char>(hexwert(text[i + 1]) * 16 + hexwert(text[i + 2])));
            i += 2;
            continue;
        }
        aus.push_back('=');
    }
    return aus;
}

bool ist_qp(std::string_view kopf) {
    const auto zeile = kopf_finden(kopf, "content-transfer-encoding:");
    if (!zeile) return false;
    return platform::klein_ascii(ascii_trimmen(zeile->substr(26))) == "quoted-printable";
}

}  // namespace

std::optional<std::string> mime_kopfzeile_lesen(std::string_view roh, std::string_view name) {
    if (!platform::utf8_gueltig(roh)) return std::nullopt;
    const auto zeilen = crlf_zeilen(kopfblock(roh));
    const std::string anfang = std::string(name) + ": ";
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        if (!platform::beginnt_ohne_ascii_gross(zeilen[i], anfang)) continue;
        // RFC 5322 2.2.3: unfolding removes the CR LF before a blank or tab.
        std::string wert(zeilen[i].substr(anfang.size()));
        for (std::size_t j = i + 1;
             j < zeilen.size() && (zeilen[j].starts_with(' ') || zeilen[j].starts_with('\t')); ++j)
            wert += zeilen[j];
        const std::string_view getrimmt = core::utf8::trimmen(wert);
        if (auto dekodiert = kodierte_woerter(getrimmt)) return dekodiert;
        return std::string(getrimmt);
    }
    return std::nullopt;
}

std::string mime_klartext_auszug(std::string_view roh) {
    if (!platform::utf8_gueltig(roh)) return {};
    const auto teil = klartext_teil(roh);
    if (!teil) return {};
    std::string inhalt =
        ist_qp(teil->kopf) ? qp_dekodieren(teil->inhalt) : std::string(teil->inhalt);
    if (!platform::utf8_gueltig(inhalt)) inhalt = core::utf8::reparieren(inhalt);
    std::string text;
    text.reserve(inhalt.size());
    for (std::size_t i = 0; i < inhalt.size(); ++i) {
        if (inhalt[i] == '\r' && i + 1 < inhalt.size() && inhalt[i + 1] == '\n') continue;
        text.push_back(inhalt[i]);
    }
    const std::string_view kurz = core::utf8::zeichen_anfang(text, 2000);
    return std::string(core::utf8::trimmen_ende(kurz));
}

sync::Auftragstexte outbox_auftrag_zusammenfassen(std::string_view payload) {
    auto m = core::json::from_json<core::Mutation>(payload);
    if (!m) return {"(unlesbarer Auftrag)", "", ""};
    struct Titel {
        sync::Auftragstexte operator()(const core::mutation::MarkRead&) const {
            return {"Gelesen-Markierung", "", ""};
        }
        sync::Auftragstexte operator()(const core::mutation::Flag&) const {
            return {"Merker setzen", "", ""};
        }
        sync::Auftragstexte operator()(const core::mutation::MarkAnswered&) const {
            return {"Antwortvermerk", "", ""};
        }
        sync::Auftragstexte operator()(const core::mutation::SetCategories&) const {
            return {"Kategorien setzen", "", ""};
        }
        sync::Auftragstexte operator()(const core::mutation::Move&) const {
            return {"Nachricht verschieben", "", ""};
        }
        sync::Auftragstexte operator()(const core::mutation::Delete&) const {
            return {"Nachricht löschen", "", ""};
        }
        sync::Auftragstexte operator()(const core::mutation::SaveDraft&) const {
            return {"Entwurf ablegen", "", ""};
        }
        sync::Auftragstexte operator()(const core::mutation::Send& s) const {
            const std::string_view roh(reinterpret_cast<const char*>(s.raw_mime.data()),
                                       s.raw_mime.size());
            return {mime_kopfzeile_lesen(roh, "Subject").value_or("(ohne Betreff)"),
                    mime_kopfzeile_lesen(roh, "To").value_or(""), mime_klartext_auszug(roh)};
        }
    };
    return std::visit(Titel{}, *m);
}

nlohmann::json anhang_als_json(const MimeAnhang& anhang) {
    return nlohmann::json{{"name", anhang.name},
                          {"art", anhang.art},
                          {"groesse", anhang.daten.size()},
                          {"daten", base64_kodieren(anhang.daten)}};
}

}  // namespace kelvo::app
