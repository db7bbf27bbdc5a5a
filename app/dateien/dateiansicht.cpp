/*
 * Turns a file's name and bytes into what the viewer displays, or into a sentence saying why not.
 * The name's ending selects one reader, its result is wrapped together with the name in the
 * matching variant, and a reader's error becomes text in one place. Media are checked for size,
 * then for content, and encoded only after both. Saved mails go through the mail parser, except
 * for the date, which is found and converted here from the raw header. Nothing is kept between
 * calls.
 */
#include "app/dateien/dateiansicht.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "core/base64url.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "dokument/dateiart.hpp"
#include "dokument/docx.hpp"
#include "dokument/inspektion.hpp"
#include "dokument/klartext/klartext.hpp"
#include "dokument/xlsx/xlsx.hpp"
#include "platform/text.hpp"
#include "standards/mail/mime.hpp"

namespace kelvo::app {

namespace {

using dokument::Officefehler;
constexpr std::uint64_t kMiB = 1'048'576;
// 24 MiB, with 48 and 64 MiB below. The limits are inclusive and apply to the raw bytes; Base64
// adds a third, so a full 24 MiB image travels as 32 MiB of text.
constexpr std::uint64_t kBildGrenze = 25'165'824;
constexpr std::uint64_t kPdfGrenze = 50'331'648;
constexpr std::uint64_t kVideoGrenze = 67'108'864;

std::string base64(const std::vector<std::uint8_t>& b) {
    return core::base64_kodieren(
        std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

// Whole MiB, rounded down: 25'165'825 bytes, one above the image limit, still read "24".
std::string mb(std::uint64_t n) { return std::to_string(n / kMiB); }

// The size is compared first, so an oversized file is neither examined nor encoded. The type comes
// from the bytes and not the name: PNG data called `bild.JPG` is reported as image/png. The last
// field holds the raw size, not the length of the Base64 text.
dokument::Officeergebnis<BildInhalt> bild_ansicht_lesen(const std::vector<std::uint8_t>& b) {
    if (b.size() > kBildGrenze)
        return std::unexpected(
            Officefehler::zu_gross("das Bild — " + mb(b.size()) + " MB, gezeigt werden bis 24 MB"));
    auto art = dokument::bildart_aus_inhalt(b);
    if (!art)
        return std::unexpected(Officefehler::ungueltig(std::string(dokument::kBildAbgelehnt)));
    return BildInhalt{std::move(*art), base64(b), b.size()};
}

dokument::Officeergebnis<PdfInhalt> pdf_ansicht_lesen(const std::vector<std::uint8_t>& b) {
    if (b.size() > kPdfGrenze)
        return std::unexpected(
            Officefehler::zu_gross("das PDF — " + mb(b.size()) + " MB, gezeigt werden bis 48 MB"));
    if (!dokument::ist_pdf_inhalt(b))
        return std::unexpected(Officefehler::ungueltig(std::string(dokument::kPdfAbgelehnt)));
    return PdfInhalt{base64(b), b.size()};
}

dokument::Officeergebnis<VideoInhalt> video_ansicht_lesen(const std::vector<std::uint8_t>& b) {
    if (b.size() > kVideoGrenze)
        return std::unexpected(Officefehler::zu_gross(
            "das Video — " + mb(b.size()) +
            " MB, abgespielt werden bis 64 MB. Grössere Videos gehen über den Knopf daneben ins "
            "Standardprogramm"));
    auto art = dokument::videoart_aus_inhalt(b);
    if (!art)
        return std::unexpected(Officefehler::ungueltig(std::string(dokument::kVideoAbgelehnt)));
    // The url field is left empty here, since the content itself travels along as Base64.
    return VideoInhalt{std::move(*art), base64(b), b.size(), ""};
}

// The last Date header of the header block, unfolded; none without one.
std::optional<std::string> datumskopf(std::string_view roh) {
    std::optional<std::string> wert;
    // Tells whether the header line begun last was a Date, and so whether an indented line
    // continues it. It becomes true only together with a value in `wert`, which is why the append
    // below may dereference it.
    bool im_datum = false;
    std::size_t pos = 0;
    while (pos < roh.size()) {
        auto ende = roh.find('\n', pos);
        // A last line without a line feed runs to the end of the text; `pos` then moves past the
        // end and the loop stops.
        if (ende == std::string_view::npos) ende = roh.size();
        auto zeile = roh.substr(pos, ende - pos);
        // Must happen before the test for an empty line: a blank CRLF line would otherwise still
        // hold the carriage return, and the search would run on into the body.
        if (zeile.ends_with('\r')) zeile.remove_suffix(1);
        // The blank line closes the header block, so "Date:" in the message text is not taken. It
        // also guarantees a first character for the test below.
        if (zeile.empty()) break;
        if (zeile[0] == ' ' || zeile[0] == '\t') {
            if (im_datum) *wert += " " + std::string(zeile);
        } else {
            im_datum = platform::beginnt_ohne_ascii_gross(zeile, "date:");
            // Skips the five characters of "date:". A later Date header replaces an earlier one
            // together with its continuation lines.
            if (im_datum) wert = std::string(zeile.substr(5));
        }
        pos = ende + 1;
    }
    return wert;
}

// "Fri, 15 Mar 2024 10:00:00 +0100" (day name, seconds and comments optional).
std::optional<std::string> datum_rfc3339(std::string_view text) {
    std::vector<std::string> t;
    std::string w;
    // Nesting depth of comments: in "(a (b) c)" the depth returns to 0 only at the last bracket,
    // and nothing up to there reaches a word.
    int klammer = 0;
    for (const char c : text) {
        if (c == '(') ++klammer;
        if (klammer > 0) {
            if (c == ')') --klammer;
            continue;
        }
        if (c == ' ' || c == '\t' || c == ',') {
            // A moved-from string has unspecified contents, so it is cleared before the next word.
            if (!w.empty()) t.push_back(std::move(w)), w.clear();
        } else {
            w.push_back(c);
        }
    }
    if (!w.empty()) t.push_back(std::move(w));
    // Drops a day name, so that the words are day, month, year, time and zone from here on: "Fri,
    // 15 Mar 2024 10:00:00 +0100" leaves five. Words after the fifth are ignored.
    if (!t.empty() && t[0].size() == 3 && !std::isdigit(static_cast<unsigned char>(t[0][0])))
        t.erase(t.begin());
    if (t.size() < 5) return std::nullopt;
    static constexpr std::array<std::string_view, 12> monate{
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    // Accepts one to four digits and nothing else, no sign or space; the value stays at or below
    // 9999 and cannot overflow.
    const auto zahl = [](std::string_view s, int& out) {
        if (s.empty() || s.size() > 4) return false;
        out = 0;
        for (const char c : s) {
            if (c < '0' || c > '9') return false;
            out = out * 10 + (c - '0');
        }
        return true;
    };
    int tag = 0, jahr = 0, h = 0, m = 0, s = 0;
    if (!zahl(t[0], tag) || !zahl(t[2], jahr)) return std::nullopt;
    const auto mon = std::find(monate.begin(), monate.end(), platform::klein_ascii(t[1]));
    if (mon == monate.end()) return std::nullopt;
    const auto monat = static_cast<std::uint32_t>(mon - monate.begin() + 1);
    // Two-digit years: 49 becomes 2049 and 50 becomes 1950. This has to precede the check of the
    // day, which needs the full year for February.
    if (t[2].size() == 2) jahr += jahr < 50 ? 2000 : 1900;
    const auto& uhr = t[3];
    // Only "hh:mm" and "hh:mm:ss" pass, which makes the fixed positions below valid. "9:05" is
    // refused; without seconds `s` stays 0.
    if (uhr.size() != 5 && uhr.size() != 8) return std::nullopt;
    if (uhr[2] != ':' || !zahl(uhr.substr(0, 2), h) || !zahl(uhr.substr(3, 2), m))
        return std::nullopt;
    if (uhr.size() == 8 && (uhr[5] != ':' || !zahl(uhr.substr(6, 2), s))) return std::nullopt;
    // Refuses days the month does not have, such as 31 Feb. Second 60 is let through as a leap
    // second and written as 59 below.
    if (tag < 1 || tag > static_cast<int>(core::tage_im_monat(jahr, monat)) || h > 23 || m > 59 ||
        s > 60)
        return std::nullopt;
    const auto& zone = t[4];
    int versatz = 0;
    if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
        int hh = 0, mm = 0;
        if (!zahl(zone.substr(1, 2), hh) || !zahl(zone.substr(3, 2), mm) || mm > 59)
            return std::nullopt;
        // Offset in seconds with its sign: "-0230" gives (2 * 60 + 30) * 60 = 9000, negated.
        versatz = (hh * 60 + mm) * 60 * (zone[0] == '-' ? -1 : 1);
    } else if (platform::klein_ascii(zone) != "gmt" && platform::klein_ascii(zone) != "ut" &&
               zone != "Z") {
        // Other zone names, such as "EST", give no date rather than a guessed offset.
        return std::nullopt;
    }
    char puffer[64];
    if (versatz == 0) {
        std::snprintf(puffer, sizeof puffer, "%04d-%02u-%02dT%02d:%02d:%02dZ", jahr, monat, tag, h,
                      m, std::min(s, 59));
    } else {
        // The local time stays as written and only the offset is appended. From -9000 the amount
        // 9000 gives 2 hours and a rest of 1800 s, so "-02:30"; an offset of zero took the branch
        // with "Z".
        const int v = versatz < 0 ? -versatz : versatz;
        std::snprintf(puffer, sizeof puffer, "%04d-%02u-%02dT%02d:%02d:%02d%c%02d:%02d", jahr,
                      monat, tag, h, m, std::min(s, 59), versatz < 0 ? '-' : '+', v / 3600,
                      (v % 3600) / 60);
    }
    return std::string(puffer);
}

std::string adressliste_text(const std::vector<core::Address>& liste) {
    std::string out;
    for (const auto& a : liste) {
        if (!out.empty()) out += ", ";
        // An empty name counts as none, so the address then stands without angle brackets.
        const bool mit_name = a.name && !a.name->empty();
        if (mit_name && !a.email.empty()) {
            out += *a.name + " <" + a.email + ">";
        } else if (mit_name) {
            out += *a.name;
        } else {
            out += a.email;
        }
    }
    return out;
}

}  // namespace

dokument::Officeergebnis<Email> email_ansicht_lesen(std::vector<std::uint8_t> bytes,
                                                    const dokument::Paketgrenzen& grenzen) {
    if (bytes.size() > grenzen.max_datei_bytes)
        return std::unexpected(Officefehler::zu_gross("EML-Datei"));
    // Only a view: `bytes` must stay alive and unchanged while it is in use.
    const std::string_view roh(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string kopie;
    const auto begrenzt = mail::fuer_gmime_begrenzen(roh, kopie);
    auto gelesen = mail::gespeicherte_mail_lesen(begrenzt);
    if (!gelesen)
        return std::unexpected(
            Officefehler::nicht_lesbar("Die EML-Datei enthält keine lesbare Nachricht."));
    // Bound by reference, so the moves below take the strings out of `gelesen` instead of copying
    // them.
    auto& [n, adressen, koerper] = *gelesen;
    Email e;
    e.subject = std::move(n.subject);
    e.sender = adressliste_text(adressen.von);
    e.to = adressliste_text(adressen.an);
    e.cc = adressliste_text(adressen.kopie);
    // A missing or unreadable date leaves the field empty and does not reject the mail.
    if (const auto kopf = datumskopf(begrenzt)) e.date = datum_rfc3339(*kopf);
    // Every text body, one line feed between them, cut on a character boundary at the limit.
    const auto grenze = static_cast<std::size_t>(grenzen.max_text_bytes);
    for (auto& text : koerper) {
        // No line feed before the first text, and none when the limit is already reached. An empty
        // second body still gets one: "eins" becomes "eins\n".
        if (!e.body.empty() && e.body.size() < grenze) e.body += '\n';
        // The body never grows beyond `grenze`, counted in bytes, so the subtraction cannot wrap;
        // at the limit `platz` is 0.
        const std::size_t platz = e.body.size() < grenze ? grenze - e.body.size() : 0;
        // With a limit of 8, "eins\n" leaves 3 bytes. "zwäi" needs 5 and the third byte is the
        // first half of "ä", so "zw" is added and the rest dropped, along with later bodies.
        if (text.size() > platz) {
            if (e.body.size() < grenze)
                e.body += text.substr(0, core::utf8::grenze_davor(text, platz));
            e.truncated = true;
            break;
        }
        e.body += text;
    }
    const auto max = static_cast<std::size_t>(grenzen.max_teile);
    // Only the file names are passed on. Names beyond the limit are left out, and the same flag as
    // for a cut text reports it.
    for (std::size_t i = 0; i < n.attachments.size() && i < max; ++i)
        e.attachments.push_back(std::move(n.attachments[i].filename));
    if (n.attachments.size() > max) e.truncated = true;
    return e;
}

std::expected<DateiansichtDto, std::string> datei_ansicht_laden(std::string_view name,
                                                                std::vector<std::uint8_t> bytes) {
    using dokument::Dateiart;
    const auto art = dokument::dateiart_aus_endung(name);
    if (!art)
        return std::unexpected("Für „" + std::string(name) + "“ ist keine Vorschau verfügbar.");
    const auto g = dokument::paketgrenzen_standard();
    // Shared by all branches: std::unexpected with a string converts to the return type, so each
    // reader's error leaves as a sentence.
    const auto fehler = [](const Officefehler& f) {
        return std::unexpected(dokument::officefehler_text(f));
    };
    std::string n(name);
    switch (*art) {
        case Dateiart::email: {
            auto r = email_ansicht_lesen(std::move(bytes), g);
            if (!r) return fehler(r.error());
            return AnsichtEmail{std::move(n), std::move(*r)};
        }
        case Dateiart::text: {
            auto r = dokument::docx_to_text(std::move(bytes), g);
            if (!r) return fehler(r.error());
            return AnsichtText{std::move(n), std::move(*r)};
        }
        case Dateiart::mappe: {
            auto r = dokument::xlsx_to_text(std::move(bytes), g);
            if (!r) return fehler(r.error());
            return AnsichtMappe{std::move(n), std::move(*r)};
        }
        case Dateiart::klartext: {
            auto r = dokument::text_encoding_detect(std::move(bytes), g);
            if (!r) return fehler(r.error());
            return AnsichtKlartext{std::move(n), std::move(*r)};
        }
        case Dateiart::praesentation: {
            auto r = dokument::office_dokument_lesen(std::move(bytes), g);
            if (!r) return fehler(r.error());
            const auto text = dokument::praesentation_vorschau_text(*r);
            // The preview is fed in as the bytes of a text file, so slides reach the viewer in the
            // plain-text variant and under the same limits.
            auto k = dokument::text_encoding_detect({text.begin(), text.end()}, g);
            if (!k) return fehler(k.error());
            return AnsichtKlartext{std::move(n), std::move(*k)};
        }
        case Dateiart::bild: {
            auto r = bild_ansicht_lesen(bytes);
            if (!r) return fehler(r.error());
            return AnsichtBild{std::move(n), std::move(*r)};
        }
        case Dateiart::pdf: {
            auto r = pdf_ansicht_lesen(bytes);
            if (!r) return fehler(r.error());
            return AnsichtPdf{std::move(n), std::move(*r)};
        }
        case Dateiart::video: {
            auto r = video_ansicht_lesen(bytes);
            if (!r) return fehler(r.error());
            return AnsichtVideo{std::move(n), std::move(*r)};
        }
    }
    // Each case above returns, so only a kind without a case gets here. Leaving out `default` lets
    // a compiler warn when one is added.
    return std::unexpected("Für „" + std::string(name) + "“ ist keine Vorschau verfügbar.");
}

}  // namespace kelvo::app
