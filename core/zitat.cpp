#include "core/zitat.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "platform/text.hpp"

namespace kelvo::core {
namespace {

constexpr std::size_t keiner = std::string_view::npos;

// The searches below run on the text with A to Z lowered (`klein_ascii`):
// the same bytes at the same places otherwise, so a marker found there is the
// one a search without regard to case finds in the text, and one exact search
// per marker replaces a restart at every candidate letter of both cases.

// First position at or after `ab` where the needle occurs.
std::size_t finden(std::string_view text, std::string_view nadel, std::size_t ab = 0) {
    const std::size_t n = nadel.size();
    if (ab > text.size() || n == 0 || n > text.size() - ab) return keiner;
    const char* h = text.data();
    std::size_t i = ab;
#if defined(__SSE2__)
    // Sixteen places at a time whose first and last byte fit, then the bytes
    // between: the markers' letters are common, so few places get that far.
    if (n >= 2) {
        const __m128i erstes = _mm_set1_epi8(nadel.front());
        const __m128i letztes = _mm_set1_epi8(nadel.back());
        for (; i + n - 1 + 16 <= text.size(); i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + n - 1));
            auto maske = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(a, erstes), _mm_cmpeq_epi8(b, letztes))));
            for (; maske != 0; maske &= maske - 1) {
                const auto bit = static_cast<std::size_t>(std::countr_zero(maske));
                if (std::memcmp(h + i + bit + 1, nadel.data() + 1, n - 2) == 0) return i + bit;
            }
        }
    }
#endif
    const void* p = memmem(h + i, text.size() - i, nadel.data(), n);
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - h) : keiner;
}

bool ist_fortsetzungsbyte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A window start `bytes` before `pos`, moved forward onto a character boundary.
std::size_t fenster_anfang(std::string_view text, std::size_t pos, std::size_t bytes) {
    std::size_t anfang = pos > bytes ? pos - bytes : 0;
    while (anfang < pos && ist_fortsetzungsbyte(text[anfang])) ++anfang;
    return anfang;
}

// A window end `bytes` after `pos`, cut to the text and moved back onto a boundary.
std::size_t fenster_ende(std::string_view text, std::size_t pos, std::size_t bytes) {
    return utf8::grenze_davor(text, std::min(text.size(), pos + bytes));
}

// A header such as Von: ... Gesendet: ..., also in the middle of a flattened
// line: the first `a` with either second word not far behind it.
std::optional<std::size_t> kopfzeilen_paar(std::string_view text, std::string_view a,
                                           std::string_view b1, std::string_view b2) {
    for (std::size_t p = finden(text, a); p != keiner; p = finden(text, a, p + 1)) {
        const std::size_t ende = fenster_ende(text, p, 200);
        const std::string_view fenster = text.substr(0, ende);
        if (finden(fenster, b1, p + a.size()) != keiner ||
            finden(fenster, b2, p + a.size()) != keiner)
            return p;
    }
    return std::nullopt;
}

// A line such as -----Ursprüngliche Nachricht-----: a marker with two hyphens
// shortly before it; the candidate starts where the run of dashes and spaces does.
std::optional<std::size_t> trennlinie(std::string_view text) {
    static constexpr std::array<std::string_view, 4> marken{
        "urspr", "weitergeleit", "original message", "forwarded message"};
    std::optional<std::size_t> beste;
    for (const std::string_view marke : marken) {
        for (std::size_t n = finden(text, marke); n != keiner; n = finden(text, marke, n + 1)) {
            const std::size_t anfang = fenster_anfang(text, n, 12);
            if (text.substr(anfang, n - anfang).find("--") == std::string_view::npos) continue;
            std::size_t pos = n;
            while (pos > anfang) {
                const std::size_t davor = utf8::zeichen_davor(text, pos);
                std::size_t weiter = davor;
                const char32_t c = utf8::naechstes(text, weiter);
                if (c != U'-' && !platform::ist_leerraum(c)) break;
                pos = davor;
            }
            if (!beste || pos < *beste) beste = pos;
            break;
        }
    }
    return beste;
}

// A line such as Am 12.03.2024 um 10:15 schrieb Max Muster: — the prefix,
// a digit after it, the verb, and a colon not far behind the verb.
std::optional<std::size_t> zuschreibung_finden(std::string_view text, std::string_view verb,
                                               std::string_view praefix) {
    for (std::size_t v = finden(text, verb); v != keiner; v = finden(text, verb, v + 1)) {
        const std::size_t anfang = fenster_anfang(text, v, 60);
        const std::size_t im_fenster = text.substr(anfang, v - anfang).rfind(praefix);
        if (im_fenster == keiner) continue;
        const std::size_t p = anfang + im_fenster;
        const std::string_view dazwischen = text.substr(p, v - p);
        if (std::none_of(dazwischen.begin(), dazwischen.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        const std::size_t nach_verb = v + verb.size();
        const std::size_t ende = fenster_ende(text, nach_verb, 140);
        if (text.substr(nach_verb, ende - nach_verb).find(':') != std::string_view::npos) return p;
    }
    return std::nullopt;
}

// The first line that, after leading white space, begins with one of the
// markers; the candidate is its first character that is not white space.
template <class Test>
std::optional<std::size_t> erste_zeile(std::string_view text, Test beginnt_mit_marke) {
    std::size_t zeilenanfang = 0;
    while (zeilenanfang <= text.size()) {
        const std::size_t lf = text.find('\n', zeilenanfang);
        const std::size_t zeilenende = lf == std::string_view::npos ? text.size() : lf;
        const std::string_view zeile = text.substr(zeilenanfang, zeilenende - zeilenanfang);
        const std::string_view rest = utf8::trimmen_anfang(zeile);
        if (beginnt_mit_marke(rest)) return zeilenanfang + (zeile.size() - rest.size());
        if (lf == std::string_view::npos) break;
        zeilenanfang = lf + 1;
    }
    return std::nullopt;
}

// `zitat_anfang` of `text` from the copy of it whose A to Z are lowered.
std::optional<std::size_t> zitat_anfang_klein(std::string_view text, std::string_view klein) {
    const std::optional<std::size_t> kandidaten[] = {
        kopfzeilen_paar(klein, "von:", "gesendet:", "datum:"),
        kopfzeilen_paar(klein, "from:", "sent:", "date:"),
        trennlinie(klein),
        zuschreibung_finden(klein, "schrieb", "am "),
        zuschreibung_finden(klein, "wrote", "on "),
        erste_zeile(
            klein,
            [](std::string_view z) { return z.starts_with("von:") || z.starts_with("from:"); }),
        // The quote sign's entity counts in lower case only.
        erste_zeile(text,
                    [](std::string_view z) { return z.starts_with(">") || z.starts_with("&gt;"); }),
    };
    std::optional<std::size_t> kleinste;
    for (const auto& k : kandidaten) {
        if (k && (!kleinste || *k < *kleinste)) kleinste = k;
    }
    return kleinste;
}

std::string_view eigener_text(std::string_view text) {
    const auto anfang = zitat_anfang(text);
    if (!anfang) return text;
    const std::string_view eigen = utf8::trimmen_ende(text.substr(0, *anfang));
    return eigen.empty() ? text : eigen;
}

// eigener_text for a caller that keeps only the first `max_zeichen`
// characters after the leading white space: the quote is looked for in a
// window a little longer than those, so a long mail is not searched to its
// end. Every marker looks less than `rand` bytes ahead of the place it
// reports, so a place within the kept characters is found as in the whole
// text, and any later one leaves them as they are.
std::string_view eigener_text_vorne(std::string_view text, std::size_t max_zeichen) {
    constexpr std::size_t rand = 512;
    const std::size_t anfang = text.size() - utf8::trimmen_anfang(text).size();
    const std::size_t behalten =
        anfang + utf8::zeichen_anfang(text.substr(anfang), max_zeichen).size();
    if (behalten + rand >= text.size()) return eigener_text(text);
    if (const auto zitat = zitat_anfang(text.substr(0, behalten + rand));
        zitat && *zitat <= behalten) {
        const std::string_view eigen = utf8::trimmen_ende(text.substr(0, *zitat));
        return eigen.empty() ? text : eigen;
    }
    // The own text reaches past the kept characters unless they end in white
    // space that the whole text would trim away.
    if (utf8::trimmen_ende(text.substr(0, behalten)).size() != behalten) return eigener_text(text);
    return text.substr(0, behalten);
}

// Skips white space, then a colon; the position after the colon, if there is one.
std::optional<std::size_t> doppelpunkt_nach(std::string_view text, std::size_t pos) {
    const std::string_view rest = utf8::trimmen_anfang(text.substr(pos));
    if (rest.empty() || rest.front() != ':') return std::nullopt;
    return text.size() - rest.size() + 1;
}

// Removes one reply or forward prefix such as "aw:" or "fwd :" with the white
// space after it; a prefix without a colon is a word and stays.
bool antwortpraefix_entfernen(std::string& betreff) {
    static constexpr std::array<std::string_view, 7> praefixe{"re",  "aw",   "wg", "fw",
                                                              "fwd", "antw", "tr"};
    for (const std::string_view praefix : praefixe) {
        if (!betreff.starts_with(praefix)) continue;
        const auto nach = doppelpunkt_nach(betreff, praefix.size());
        if (!nach) continue;
        const std::string_view rest = utf8::trimmen_anfang(std::string_view(betreff).substr(*nach));
        betreff = std::string(rest);
        return true;
    }
    return false;
}

std::string betreff_vorbereiten(std::string_view betreff) {
    std::string aus = klein(utf8::trimmen(betreff), Ungueltige::behalten);
    for (int i = 0; i < 3 && antwortpraefix_entfernen(aus); ++i) {
    }
    return aus;
}

bool marke_mit_doppelpunkt(std::string_view betreff, std::string_view marke) {
    return betreff.starts_with(marke) && doppelpunkt_nach(betreff, marke.size()).has_value();
}

}  // namespace

std::optional<std::size_t> zitat_anfang(std::string_view text) {
    return zitat_anfang_klein(text, platform::klein_ascii(text));
}

std::string text_ohne_zitat(std::string_view text) { return std::string(eigener_text(text)); }

std::string einbettungstext_bauen(std::string_view betreff, std::optional<std::string_view> text,
                                  std::size_t max_zeichen) {
    const std::string_view betreff_getrimmt = utf8::trimmen(betreff);
    std::string aus(betreff_getrimmt);
    if (text) {
        const std::string betreff_klein = klein(betreff_getrimmt, Ungueltige::behalten);
        const bool weiterleitung =
            (betreff_klein.size() > 2 &&
             (betreff_klein.starts_with("wg:") || betreff_klein.starts_with("fw:") ||
              betreff_klein.starts_with("fwd:"))) ||
            betreff_klein.starts_with("weitergeleitet");
        // A forward's substance is the forwarded content, so it stays whole.
        const std::string_view koerper =
            utf8::trimmen(weiterleitung ? *text : eigener_text_vorne(*text, max_zeichen));
        if (!koerper.empty()) {
            aus.push_back('\n');
            aus.append(koerper);
        }
    }
    aus.resize(utf8::zeichen_anfang(aus, max_zeichen).size());
    return aus;
}

std::optional<std::string_view> ist_automatische_nachricht(std::string_view betreff) {
    static constexpr std::array<std::string_view, 27> mit_doppelpunkt{
        "automatische antwort",
        "automatische benachrichtigung",
        "abwesenheitsnotiz",
        "abwesend",
        "autoantwort",
        "automatic reply",
        "auto reply",
        "auto-reply",
        "autoreply",
        "out of office",
        "out of the office",
        "auto",
        "r\u00e9ponse automatique",
        "reponse automatique",
        "risposta automatica",
        "respuesta autom\u00e1tica",
        "respuesta automatica",
        "automatisch antwoord",
        "afwezigheidsassistent",
        "automatyczna odpowied\u017a",
        "automatyczna odpowiedz",
        "automatisk svar",
        "unzustellbar",
        "undeliverable",
        "returned mail",
        "zustellungsbenachrichtigung",
        "unzustellbare nachricht",
    };
    static constexpr std::array<std::string_view, 6> ohne_doppelpunkt{
        "delivery status notification", "mail delivery failed",
        "mail delivery system",         "undelivered mail",
        "delivery has failed",          "failure notice",
    };
    const std::string vorbereitet = betreff_vorbereiten(betreff);
    for (const std::string_view marke : mit_doppelpunkt) {
        if (marke_mit_doppelpunkt(vorbereitet, marke)) return marke;
    }
    for (const std::string_view marke : ohne_doppelpunkt) {
        if (vorbereitet.starts_with(marke)) return marke;
    }
    return std::nullopt;
}

std::optional<std::string_view> ist_empfangsbestaetigung(std::string_view betreff) {
    static constexpr std::array<std::string_view, 14> marken{
        "gelesen",
        "nicht gelesen",
        "lesebest\u00e4tigung",
        "lesebestaetigung",
        "empfangsbest\u00e4tigung",
        "empfangsbestaetigung",
        "zugestellt",
        "\u00fcbermittelt",
        "uebermittelt",
        "read",
        "not read",
        "read receipt",
        "delivered",
        "delivery receipt",
    };
    const std::string vorbereitet = betreff_vorbereiten(betreff);
    std::optional<std::string_view> laengste;
    for (const std::string_view marke : marken) {
        if (marke_mit_doppelpunkt(vorbereitet, marke) &&
            (!laengste || marke.size() > laengste->size())) {
            laengste = marke;
        }
    }
    return laengste;
}

}  // namespace kelvo::core
