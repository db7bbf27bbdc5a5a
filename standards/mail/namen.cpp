/*
 * Converts IMAP folder names between modified UTF-7 and UTF-8, assigns a role to each folder, and
 * builds or filters flag and keyword lists. The strict decoder and the display form share one
 * reader and differ in what happens to a broken run; the encoder is the way back. Role detection
 * expects attributes already in lower case, so attribute_klein belongs before
 * ordnerrolle_bestimmen. The functions share constant tables but no mutable state.
 */
#include "standards/mail/namen.hpp"

#include <algorithm>
#include <array>

#include "core/base64url.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "standards/mail/einstellungen.hpp"

namespace kelvo::mail {

namespace {

// A character's position is its 6-bit value. Modified UTF-7 uses ',' where ordinary base64 has
// '/', and has no '=' padding, so both '/' and '=' count as invalid here.
constexpr std::string_view b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

int b64_wert(char c) {
    const auto p = b64.find(c);
    return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

core::BackendError ungueltig() {
    return core::BackendError::protocol("Ungültiger IMAP-Ordnername.");
}

struct Rolle {
    core::FolderRole rolle;
    std::string_view wort;
    std::array<std::string_view, 5> namen;
};

// Row order is priority, because the lookup returns at the first row that matches. The words and
// names must be lower case to match the lowered input. Unfilled name slots are empty views, which
// the lookup skips.
constexpr std::array<Rolle, 6> rollentabelle{{
    {core::FolderRole::inbox, "inbox", {"inbox"}},
    {core::FolderRole::sent,
     "sent",
     {"sent", "sent items", "sent messages", "gesendet", "gesendete elemente"}},
    {core::FolderRole::drafts, "drafts", {"drafts", "entwürfe"}},
    {core::FolderRole::trash,
     "trash",
     {"trash", "deleted items", "papierkorb", "gelöschte elemente"}},
    {core::FolderRole::junk, "junk", {"junk", "spam", "junk e-mail"}},
    {core::FolderRole::archive, "archive", {"archive", "archiv"}},
}};

}  // namespace

namespace {

// One base64 run between '&' and '-' as UTF-8; false when it is not valid
// modified UTF-7 (bits left over, an odd byte, a lone surrogate).
bool lauf_dekodieren(std::string_view lauf, std::string& aus) {
    std::string bytes;
    std::uint32_t puffer = 0;
    int bits = 0;
    for (char c : lauf) {
        const int w = b64_wert(c);
        if (w < 0) return false;
        puffer = (puffer << 6) | static_cast<std::uint32_t>(w);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((puffer >> bits) & 0xFF));
        }
    }
    // After the loop 0, 2, 4 or 6 bits remain. Six means a surplus character, and fewer must be
    // zero padding. "AOQ" has the values 0, 14, 16: 18 bits give the bytes 00 E4 (ä) and leave two
    // zero bits.
    if (bits >= 6 || (puffer & ((1u << bits) - 1)) != 0 || bytes.size() % 2 != 0) return false;
    // Collected apart from `aus`, so a run that fails halfway leaves the caller's text untouched
    // and can still be copied in raw form.
    std::string text;
    for (std::size_t k = 0; k < bytes.size(); k += 2) {
        char32_t c =
            (static_cast<unsigned char>(bytes[k]) << 8) | static_cast<unsigned char>(bytes[k + 1]);
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (k + 3 >= bytes.size()) return false;
            const char32_t t = (static_cast<unsigned char>(bytes[k + 2]) << 8) |
                               static_cast<unsigned char>(bytes[k + 3]);
            if (t < 0xDC00 || t > 0xDFFF) return false;
            // Joins the surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The extra step of k then skips the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (t - 0xDC00);
            k += 2;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        core::utf8::anhaengen(text, c);
    }
    aus += text;
    return true;
}

// Decodes run by run; a run that does not decode stays as written (with
// `anzeigen`, so that two broken names never show alike), else the whole
// name fails.
std::optional<std::string> utf7_lesen(std::string_view name, bool anzeigen) {
    std::string aus;
    std::size_t i = 0;
    while (i < name.size()) {
        const auto amp = name.find('&', i);
        if (amp == std::string_view::npos) {
            aus.append(name.substr(i));
            break;
        }
        aus.append(name.substr(i, amp - i));
        const auto strich = name.find('-', amp + 1);
        const std::string_view lauf = name.substr(
            amp + 1, strich == std::string_view::npos ? std::string_view::npos : strich - amp - 1);
        // Set before decoding, so that `i - amp` below spans the whole raw run with its '&' and
        // '-'. Without a closing '-' the run reaches to the end of the name and counts as broken.
        i = strich == std::string_view::npos ? name.size() : strich + 1;
        if (strich != std::string_view::npos && lauf.empty()) {
            aus.push_back('&');
            continue;
        }
        if (strich == std::string_view::npos || !lauf_dekodieren(lauf, aus)) {
            if (!anzeigen) return std::nullopt;
            aus += name.substr(amp, i - amp);
        }
    }
    return aus;
}

}  // namespace

core::BackendResult<std::string> imap_utf7_dekodieren(std::string_view name) {
    auto aus = utf7_lesen(name, false);
    if (!aus) return std::unexpected(ungueltig());
    return std::move(*aus);
}

std::string imap_utf7_anzeigen(std::string_view name) {
    // Dereferencing needs no check: with `anzeigen` set, the reader has no path that returns
    // nullopt.
    const std::string text = *utf7_lesen(name, true);
    // Bytes that are no UTF-8 (a server sending its own 8-bit names) as "\xNN".
    std::string aus;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t anfang = i;
        const char32_t c = core::utf8::naechstes(text, i);
        // The replacement character can also stand in the text itself. Only when the source bytes
        // are not its real encoding was the input malformed. Then one byte is escaped and reading
        // resumes right after it, however far the decoder had moved.
        if (c == core::utf8::ersatzzeichen && text.compare(anfang, 3, "\xEF\xBF\xBD") != 0) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            const auto b = static_cast<unsigned char>(text[anfang]);
            aus += "\\x";
            aus += kHex[b >> 4];
            aus += kHex[b & 15];
            i = anfang + 1;
            continue;
        }
        aus.append(text, anfang, i - anfang);
    }
    return aus;
}

std::string imap_utf7_kodieren(std::string_view text) {
    std::string aus;
    std::string puffer;  // UTF-16 big-endian bytes waiting
    // Writes the waiting bytes as one run and empties the buffer; with nothing waiting it writes
    // nothing. For ä the bytes 00 E4 yield the values 0 and 14, and the last four bits, filled up
    // with zeros, yield 16: "&AOQ-".
    auto ausschreiben = [&] {
        if (puffer.empty()) return;
        aus.push_back('&');
        std::uint32_t acc = 0;
        int bits = 0;
        for (unsigned char b : puffer) {
            acc = (acc << 8) | b;
            bits += 8;
            while (bits >= 6) {
                bits -= 6;
                aus.push_back(b64[(acc >> bits) & 0x3F]);
            }
        }
        if (bits > 0) aus.push_back(b64[(acc << (6 - bits)) & 0x3F]);
        aus.push_back('-');
        puffer.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = core::utf8::naechstes(text, i);
        if (c >= 0x20 && c <= 0x7E) {
            // The pending run has to be closed first, or this character would land ahead of the
            // text before it. Neighbouring characters outside printable ASCII thus share one run.
            ausschreiben();
            aus.push_back(static_cast<char>(c));
            if (c == '&') aus.push_back('-');
            continue;
        }
        auto einheit = [&](char32_t u) {
            puffer.push_back(static_cast<char>(u >> 8));
            puffer.push_back(static_cast<char>(u & 0xFF));
        };
        if (c >= 0x10000) {
            einheit(0xD800 + ((c - 0x10000) >> 10));
            einheit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            einheit(c);
        }
    }
    ausschreiben();
    return aus;
}

// The result keeps order and length. Only known attributes lose their backslash: "\Sent" becomes
// "sent", while an unknown "\Foo" becomes "\foo".
std::vector<std::string> attribute_klein(const std::vector<std::string>& attribute) {
    static constexpr std::array<std::string_view, 11> bekannte{
        "noinferiors", "noselect", "marked", "unmarked", "all",  "archive",
        "drafts",      "flagged",  "junk",   "sent",     "trash"};
    std::vector<std::string> aus;
    aus.reserve(attribute.size());
    for (const auto& a : attribute) {
        std::string k = core::klein(a);
        if (k.starts_with('\\') && std::find(bekannte.begin(), bekannte.end(),
                                             std::string_view(k).substr(1)) != bekannte.end()) {
            k.erase(0, 1);
        }
        aus.push_back(std::move(k));
    }
    return aus;
}

// Configured names win over everything and are compared exactly, including case. After that each
// table row tests attributes and then names, so a folder called "Sent" with the attribute "trash"
// is still sent, as that row comes first.
core::FolderRole ordnerrolle_bestimmen(std::string_view voller_name,
                                       const std::vector<std::string>& attribute,
                                       const Einstellungen& e) {
    if (!e.gesendet.empty() && e.gesendet == voller_name) return core::FolderRole::sent;
    if (!e.entwuerfe.empty() && e.entwuerfe == voller_name) return core::FolderRole::drafts;
    if (!e.papierkorb.empty() && e.papierkorb == voller_name) return core::FolderRole::trash;
    const std::string name = core::klein(voller_name);
    for (const Rolle& r : rollentabelle) {
        for (const auto& a : attribute) {
            if (a.find(r.wort) != std::string::npos) return r.rolle;
        }
        for (std::string_view n : r.namen) {
            if (!n.empty() && name == n) return r.rolle;
        }
    }
    return core::FolderRole::other;
}

// \Recent is set by the server for a session and cannot be stored by a client, so it is left out.
// Order and duplicates stay.
std::vector<std::string> sync_flags_sammeln(const std::vector<std::string>& flags) {
    std::vector<std::string> aus;
    for (const auto& f : flags) {
        if (f != "\\Recent") aus.push_back(f);
    }
    return aus;
}

std::vector<std::string> alle_flags_sammeln(const std::vector<std::string>& flags) { return flags; }

// Encoding lets a category with spaces or umlauts fit into an IMAP keyword. The prefix must stay
// the same as the one kategorie_schluesselwoerter looks for.
std::vector<std::string> kategorie_als_schluesselwort(const std::vector<std::string>& kategorien) {
    std::vector<std::string> aus;
    aus.reserve(kategorien.size());
    for (const auto& k : kategorien) aus.push_back("Kelvo-" + core::base64url_kodieren(k));
    return aus;
}

// Flattens the lists in order, with duplicates kept and the keywords still encoded.
std::vector<std::string> kategorie_schluesselwoerter(
    const std::vector<std::vector<std::string>>& flaglisten) {
    std::vector<std::string> aus;
    for (const auto& liste : flaglisten) {
        for (const auto& f : liste) {
            if (f.starts_with("Kelvo-")) aus.push_back(f);
        }
    }
    return aus;
}

// For "Alt" it tries "Alt (entfernt)", then "Alt (entfernt 2)", up to 1000, and returns the first
// that equals no folder id. If all are taken the result is nullopt. Nothing is reserved, so the
// answer holds only for the list passed in.
std::optional<std::string> papierkorb_name_finden(std::string_view basis,
                                                  const std::vector<core::Folder>& ordner) {
    for (int n = 1; n <= 1000; ++n) {
        std::string kandidat =
            std::string(basis) + (n == 1 ? " (entfernt)" : " (entfernt " + std::to_string(n) + ")");
        const bool belegt = std::any_of(ordner.begin(), ordner.end(),
                                        [&](const core::Folder& f) { return f.id == kandidat; });
        if (!belegt) return kandidat;
    }
    return std::nullopt;
}

}  // namespace kelvo::mail
