#include "standards/mail/mime.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/utf8.hpp"
#include "platform/utf8.hpp"
#include "standards/mail/mime_teile.hpp"

namespace kelvo::mail {

namespace mimeteile {

namespace {

// GMime reads 8-bit header text that is no UTF-8 by trying one charset after
// another, and restarts the conversion after every byte it cannot take: one
// such header line of megabytes keeps it (under the address sanitizer, whose
// check of each restart reads the whole rest) busy for minutes. Like a mail
// server (Postfix discards what passes 100 KB) we cut such a line first;
// UTF-8 and ASCII lines take one pass and stay whole.
constexpr std::size_t kopfzeile_grenze = 16'384;

std::string_view zeile_bei(std::string_view roh, std::size_t pos) {
    const auto ende = roh.find('\n', pos);
    return roh.substr(pos,
                      ende == std::string_view::npos ? std::string_view::npos : ende - pos + 1);
}

bool leerzeile(std::string_view z) { return z == "\n" || z == "\r\n"; }

bool eingerueckt(std::string_view z) { return z.front() == ' ' || z.front() == '\t'; }

// A line that is no header field after some that are ends the block (RFC 5322 2.2): it and
// what follows are the body, as other readers take them. Bytes that begin so hold no header
// block at all and stay unreadable. `felder`: the block's lines before `z`.
bool beginnt_koerper(std::string_view z, int felder) {
    return felder > 0 && !eingerueckt(z) && z.find(':') == std::string_view::npos;
}

bool zu_lang(std::string_view z) {
    return z.size() > kopfzeile_grenze && !platform::utf8_gueltig(z);
}

// Whether a body line opens or closes a part of a declared boundary.
bool trennzeile(std::string_view z, const std::unordered_set<std::string_view>& grenzen) {
    if (!z.starts_with("--") || grenzen.empty()) return false;
    z.remove_prefix(2);
    while (!z.empty() &&
           (z.back() == '\n' || z.back() == '\r' || z.back() == ' ' || z.back() == '\t'))
        z.remove_suffix(1);
    return grenzen.contains(z) ||
           (z.ends_with("--") && grenzen.contains(z.substr(0, z.size() - 2)));
}

// The header fields GMime reads as address lists.
bool adressfeld(std::string_view name) {
    static constexpr std::string_view namen[] = {
        "from",        "sender",        "reply-to",        "to",        "cc",        "bcc",
        "resent-from", "resent-sender", "resent-reply-to", "resent-to", "resent-cc", "resent-bcc"};
    return std::ranges::any_of(namen, [&](std::string_view n) {
        return name.size() == n.size() && g_ascii_strncasecmp(name.data(), n.data(), n.size()) == 0;
    });
}

// A field `nachricht_aus_mime` reads, by its name as written before the colon.
bool gelesenes_feld(std::string_view name) {
    static constexpr std::string_view namen[] = {"subject",     "date",        "message-id",
                                                 "references",  "in-reply-to", "return-path",
                                                 "mime-version"};
    const auto gleich = [&](std::string_view n) {
        return name.size() == n.size() && g_ascii_strncasecmp(name.data(), n.data(), n.size()) == 0;
    };
    return adressfeld(name) || std::ranges::any_of(namen, gleich) ||
           (name.size() >= 8 && g_ascii_strncasecmp(name.data(), "content-", 8) == 0);
}

// RFC 5322 knows no group inside a group, but GMime descends once per
// "name:" it meets, so a field of some ten thousand of them overflows the
// stack. A group opener beyond `gruppen_grenze` becomes a blank (the bytes
// keep their length); everything shallower stays as written.
constexpr int gruppen_grenze = 32;

}  // namespace

std::optional<Kopfende> kopfende(std::string_view roh) {
    int felder = 0;
    for (std::size_t pos = 0; pos < roh.size();) {
        const auto z = zeile_bei(roh, pos);
        if (leerzeile(z)) return Kopfende{pos, pos + z.size()};
        if (beginnt_koerper(z, felder)) return Kopfende{pos, pos};
        // As above: a first line indented by mistake is no field line before the others.
        if (pos != 0 || !eingerueckt(z)) ++felder;
        pos += z.size();
    }
    return std::nullopt;
}

std::optional<std::string_view> feldname(std::string_view z) {
    std::size_t i = 0;
    while (i < z.size() && z[i] != ':') {
        const auto c = static_cast<unsigned char>(z[i]);
        if (c <= ' ' || c >= 0x7f) return std::nullopt;
        ++i;
    }
    if (i == 0 || i == z.size()) return std::nullopt;
    return z.substr(0, i);
}

std::optional<std::string_view> grenze_in(std::string_view z) {
    static constexpr std::string_view name = "boundary=";
    // GLib's tolower is a call a byte; every header line passes here.
    const auto it = std::search(z.begin(), z.end(), name.begin(), name.end(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + ('a' - 'A')) : a) == b;
    });
    if (it == z.end()) return std::nullopt;
    std::string_view wert = z.substr(static_cast<std::size_t>(it - z.begin()) + name.size());
    if (wert.starts_with('"')) {
        wert.remove_prefix(1);
        return wert.substr(0, wert.find('"'));
    }
    return wert.substr(0, wert.find_first_of("; \t\r\n"));
}

bool gleich_ohne_fall(std::string_view a, std::string_view klein) {
    return a.size() == klein.size() &&
           g_ascii_strncasecmp(a.data(), klein.data(), klein.size()) == 0;
}

bool gruppen_begrenzen(std::span<char> z, Adresslage& l) {
    bool geaendert = false;
    for (char& c : z) {
        if (l.maskiert) {
            l.maskiert = false;
        } else if (c == '\\' && (l.zitat || l.kommentar > 0)) {
            l.maskiert = true;
        } else if (l.zitat) {
            l.zitat = c != '"';
        } else if (l.kommentar > 0) {
            l.kommentar += c == '(' ? 1 : c == ')' ? -1 : 0;
        } else if (c == '"') {
            l.zitat = true;
        } else if (c == '(') {
            l.kommentar = 1;
        } else if (c == '<') {
            l.winkel = true;
        } else if (c == '>') {
            l.winkel = false;
        } else if (c == ':' && !l.winkel) {
            if (l.gruppen == gruppen_grenze) {
                c = ' ';
                geaendert = true;
            } else {
                ++l.gruppen;
            }
        } else if (c == ';' && !l.winkel && l.gruppen > 0) {
            --l.gruppen;
        }
    }
    return geaendert;
}

}  // namespace mimeteile

using namespace mimeteile;

// Header blocks are the message's own, the one after each line of a declared
// boundary and the one after a block that declares an embedded message. In
// one pass; the copy starts at the first line that changes.
std::string_view fuer_gmime_begrenzen(std::string_view roh, std::string& kopie, Kopffelder welche) {
    bool kopiert = false;
    std::string zeile;
    std::unordered_set<std::string_view> grenzen;
    bool im_kopf = true;
    bool nachricht_folgt = false;
    bool im_adressfeld = false;
    // A boundary counts only in a multipart's Content-Type (GMime splits no other part), its
    // type perhaps on a folded line; a type this cannot tell counts as one.
    bool im_inhaltstyp = false;
    std::optional<bool> mehrteilig;
    int felder = 0;  // lines of the current header block so far
    // Until the message's own header block ends; the field whose lines are left out.
    bool eigener_kopf = true;
    bool weglassen = false;
    Adresslage lage;
    for (std::size_t pos = 0; pos < roh.size();) {
        // Past the last header block, without a boundary, every line stays as it is.
        if (!im_kopf && grenzen.empty()) {
            if (kopiert) kopie.append(roh.substr(pos));
            break;
        }
        const auto z = zeile_bei(roh, pos);
        const auto anfang = pos;
        pos += z.size();
        std::string_view aus = z;
        if (im_kopf) {
            if (leerzeile(z)) {
                eigener_kopf = false;
                im_kopf = nachricht_folgt;
                nachricht_folgt = false;
                im_adressfeld = false;
                felder = 0;
            } else if (const bool blank = eingerueckt(z); anfang == 0 && blank) {
                // A first line indented by mistake is the header it reads as.
                zeile.assign(core::utf8::trimmen_anfang(z));
                aus = zeile;
            } else if (beginnt_koerper(z, felder)) {
                zeile.assign(z.ends_with("\r\n") ? "\r\n" : "\n").append(z);
                aus = zeile;
                eigener_kopf = false;
                im_kopf = nachricht_folgt;
                nachricht_folgt = false;
                im_adressfeld = false;
                felder = 0;
            } else {
                const bool fortsetzung = blank;
                ++felder;
                if (!fortsetzung) {
                    const auto doppelpunkt = z.find(':');
                    im_adressfeld = doppelpunkt != std::string_view::npos &&
                                    adressfeld(core::utf8::trimmen(z.substr(0, doppelpunkt)));
                    im_inhaltstyp = doppelpunkt != std::string_view::npos &&
                                    gleich_ohne_fall(core::utf8::trimmen(z.substr(0, doppelpunkt)),
                                                     "content-type");
                    mehrteilig.reset();
                    lage = {};
                    const auto name = feldname(z);
                    weglassen = welche == Kopffelder::gelesene && eigener_kopf && felder > 1 &&
                                name && !gelesenes_feld(*name);
                }
                if (z.size() >= 13 && g_ascii_strncasecmp(z.data(), "content-type:", 13) == 0) {
                    const auto wert = core::utf8::trimmen(z.substr(13, 64));
                    nachricht_folgt =
                        wert.size() >= 8 && g_ascii_strncasecmp(wert.data(), "message/", 8) == 0;
                }
                if (im_inhaltstyp && !mehrteilig) {
                    const auto wert = core::utf8::trimmen(
                        fortsetzung ? z : z.substr(std::min(z.size(), z.find(':') + 1)));
                    if (!wert.empty())
                        mehrteilig = !g_ascii_isalnum(wert.front()) ||
                                     (wert.size() >= 9 &&
                                      g_ascii_strncasecmp(wert.data(), "multipart", 9) == 0);
                }
                if (im_inhaltstyp && mehrteilig.value_or(true))
                    if (const auto g = grenze_in(z); g && !g->empty()) grenzen.insert(*g);
                if (zu_lang(z)) {
                    zeile.assign(z.substr(0, kopfzeile_grenze))
                        .append(z.ends_with("\r\n") ? "\r\n"
                                : z.ends_with('\n') ? "\n"
                                                    : "");
                    aus = zeile;
                }
                if (im_adressfeld) {
                    const bool gekuerzt = aus.data() == zeile.data();
                    if (!gekuerzt) zeile.assign(z);
                    const auto ab = fortsetzung ? 0 : zeile.find(':') + 1;
                    if (gruppen_begrenzen(std::span(zeile).subspan(ab), lage) || gekuerzt)
                        aus = zeile;
                }
                if (weglassen && eigener_kopf) aus = {};
            }
        } else if (trennzeile(z, grenzen)) {
            im_kopf = true;
            nachricht_folgt = false;
            felder = 0;
        }
        if (aus.data() != z.data() && !kopiert) {
            kopie.clear();
            kopie.reserve(roh.size());
            kopie.append(roh.substr(0, anfang));
            kopiert = true;
        }
        if (kopiert) kopie.append(aus);
    }
    return kopiert ? std::string_view(kopie) : roh;
}

}  // namespace kelvo::mail
