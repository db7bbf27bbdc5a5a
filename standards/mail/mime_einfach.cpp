#include <gmime/gmime.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "core/html/html_aus_text.hpp"
#include "core/utf8.hpp"
#include "platform/utf8.hpp"
#include "standards/mail/mime_teile.hpp"

namespace kelvo::mail::mimeteile {

namespace {

struct GFrei {
    void operator()(char* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFrei>;
struct BezuegeFrei {
    void operator()(GMimeReferences* p) const { g_mime_references_free(p); }
};
using Bezuege = std::unique_ptr<GMimeReferences, BezuegeFrei>;

Bezuege bezuege_lesen(const std::optional<std::string>& wert) {
    return Bezuege(wert ? g_mime_references_parse(nullptr, wert->c_str()) : nullptr);
}

// The message ids of a list that a reply can name, blank-separated.
std::string als_liste(GMimeReferences* liste) {
    std::string aus;
    for (int i = 0; liste != nullptr && i < g_mime_references_length(liste); ++i) {
        const std::string ref = core::utf8::reparieren(g_mime_references_get_message_id(liste, i));
        if (ref.empty() || ref.find(' ') != std::string::npos) continue;
        if (!aus.empty()) aus.push_back(' ');
        aus += ref;
    }
    return aus;
}

// A field's value as GMime keeps it: its folded lines as one.
std::string entfaltet(std::string_view roh) {
    const std::string z(roh);
    GText t(g_mime_utils_header_unfold(z.c_str()));
    return t ? std::string(t.get()) : std::string{};
}

}  // namespace

void kopf_uebernehmen(core::Message& n, Kopfwerte& kopf, const std::string& id,
                      std::int64_t eingang_ms) {
    n.from = kopf.von.empty() ? core::Address{} : kopf.von.front();
    n.to = std::move(kopf.an);
    n.cc = std::move(kopf.kopie);
    if (kopf.betreff_roh) {
        GText zeile(g_mime_utils_header_unfold(kopf.betreff_roh->c_str()));
        GText text(g_mime_utils_header_decode_text(nullptr, zeile.get()));
        n.subject = core::utf8::reparieren(core::utf8::trimmen(text ? text.get() : ""));
    }
    n.received_at = eingang_ms != 0 ? eingang_ms : kopf.datum_ms.value_or(0);

    const Bezuege references = bezuege_lesen(kopf.references);
    n.thread = id;
    if (kopf.message_id) n.thread = *kopf.message_id;
    if (references && g_mime_references_length(references.get()) > 0)
        n.thread = g_mime_references_get_message_id(references.get(), 0);
    // What a reply to this mail lists before its Message-ID: its References, or else its
    // In-Reply-To (RFC 5322 3.6.4).
    std::string bezuege = als_liste(references.get());
    if (bezuege.empty()) bezuege = als_liste(bezuege_lesen(kopf.in_reply_to).get());
    if (!bezuege.empty()) n.extensions["mail.references"] = std::move(bezuege);
    if (kopf.message_id) n.extensions["mail.message_id"] = *kopf.message_id;
    if (kopf.datum_ms)
        n.extensions[std::string(core::kKopfdatumErweiterung)] = std::to_string(*kopf.datum_ms);
    const auto ohne_klammern = [](std::string_view v) {
        v = core::utf8::trimmen(v);
        if (v.size() >= 2 && v.front() == '<' && v.back() == '>') v = v.substr(1, v.size() - 2);
        return std::string(v);
    };
    if (kopf.return_path && !ohne_klammern(*kopf.return_path).empty()) {
        n.extensions["mail.return_path"] = ohne_klammern(*kopf.return_path);
    } else if (!kopf.von.empty()) {
        n.extensions["mail.return_path"] = n.from.email;
    }
}

namespace {

// The fields the simple reading looks at; each may stand once at most (several of one kind
// are left to GMime's own rules).
enum Feld : std::size_t {
    von,
    an,
    kopie,
    betreff,
    datum,
    kennung,
    bezuege,
    antwort_auf,
    inhaltstyp,
    kodierung,
    rueckweg,
    anzahl
};

constexpr std::array<std::string_view, anzahl> feldnamen = {
    "from",       "to",         "cc",          "subject",      "date",
    "message-id", "references", "in-reply-to", "content-type", "content-transfer-encoding",
    "return-path"};

// A header line longer than this may be cut before GMime reads it (mime_begrenzung.cpp).
constexpr std::size_t lange_zeile = 16'384;

struct Kopfblock {
    std::array<std::optional<std::string_view>, anzahl> felder;  // raw values, after the colon
    std::size_t koerper = 0;                                     // where the body begins
};

// The message's own header block when every line of it is plain: a field name of visible
// ASCII right before its colon or a folded line, each line ending in LF or CR LF, no NUL, no
// CR elsewhere, no line long enough to be cut, no boundary named, ended by an empty line; the
// fields read at most once each, of the Content- fields only Content-Type and
// Content-Transfer-Encoding, the read fields in ASCII. None otherwise.
std::optional<Kopfblock> kopfblock(std::string_view roh) {
    Kopfblock k;
    std::optional<std::size_t> offen;  // the field whose lines are being read
    std::size_t feld_anfang = 0;
    bool gelesen = false;
    const auto schliessen = [&](std::size_t ende) {
        if (offen) k.felder[*offen] = roh.substr(feld_anfang, ende - feld_anfang);
        offen.reset();
    };
    for (std::size_t pos = 0;;) {
        const std::size_t lf = roh.find('\n', pos);
        if (lf == std::string_view::npos) return std::nullopt;
        const std::string_view z = roh.substr(pos, lf + 1 - pos);
        if (z.size() > lange_zeile) return std::nullopt;
        const std::size_t cr = z.find('\r');
        if (cr != std::string_view::npos && cr + 2 != z.size()) return std::nullopt;
        if (z.find('\0') != std::string_view::npos) return std::nullopt;
        if (z == "\n" || z == "\r\n") {
            if (pos == 0) return std::nullopt;
            schliessen(pos);
            k.koerper = lf + 1;
            return k;
        }
        if (z.front() == ' ' || z.front() == '\t') {
            if (pos == 0) return std::nullopt;
        } else {
            schliessen(pos);
            const auto feld = feldname(z);
            if (!feld) return std::nullopt;
            const std::string_view name = *feld;
            gelesen = false;
            for (std::size_t f = 0; f < anzahl; ++f) {
                if (!gleich_ohne_fall(name, feldnamen[f])) continue;
                // Return-Path: the last one counts, as the full reading takes it.
                if (k.felder[f] && f != rueckweg) return std::nullopt;
                offen = f;
                feld_anfang = pos + name.size() + 1;
                gelesen = true;
                break;
            }
            if (!gelesen && name.size() >= 8 &&
                g_ascii_strncasecmp(name.data(), "content-", 8) == 0)
                return std::nullopt;
        }
        if (gelesen && std::any_of(z.begin(), z.end(),
                                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            return std::nullopt;
        // A boundary named in any field makes the limits read the body's lines too.
        if (grenze_in(z)) return std::nullopt;
        pos = lf + 1;
    }
}

bool hat_kodierte_woerter(std::string_view v) { return v.find("=?") != std::string_view::npos; }

}  // namespace

std::optional<core::Message> einfache_nachricht(std::string_view konto, std::string& id,
                                                std::string& folder, std::string_view roh,
                                                std::int64_t eingang_ms) {
    auto block = kopfblock(roh);
    if (!block) return std::nullopt;
    auto& f = block->felder;
    if (!f[inhaltstyp]) return std::nullopt;
    for (const Feld s : {datum, kennung, bezuege, antwort_auf, inhaltstyp, kodierung, rueckweg})
        if (f[s] && hat_kodierte_woerter(*f[s])) return std::nullopt;
    if (f[kodierung]) {
        const std::string k = entfaltet(*f[kodierung]);
        const auto t = core::utf8::trimmen(k);
        if (!gleich_ohne_fall(t, "7bit") && !gleich_ohne_fall(t, "8bit") &&
            !gleich_ohne_fall(t, "binary"))
            return std::nullopt;
    }
    bool utf8 = false;
    {
        gmime_starten();
        const std::string wert(*f[inhaltstyp]);
        GPtr<GMimeContentType> typ(g_mime_content_type_parse(nullptr, wert.c_str()));
        if (!typ) return std::nullopt;
        const char* haupt = g_mime_content_type_get_media_type(typ.get());
        const char* unter = g_mime_content_type_get_media_subtype(typ.get());
        if (haupt == nullptr || unter == nullptr || g_ascii_strcasecmp(haupt, "text") != 0 ||
            g_ascii_strcasecmp(unter, "plain") != 0)
            return std::nullopt;
        const char* zeichensatz = g_mime_content_type_get_parameter(typ.get(), "charset");
        if (zeichensatz == nullptr) return std::nullopt;
        utf8 = g_ascii_strcasecmp(zeichensatz, "utf-8") == 0;
        if (!utf8 && g_ascii_strcasecmp(zeichensatz, "us-ascii") != 0) return std::nullopt;
    }
    const std::string_view inhalt = roh.substr(block->koerper);
    // GMime's text ends at the first NUL: that mail takes the full reading.
    if (inhalt.find('\0') != std::string_view::npos) return std::nullopt;

    Kopfwerte kopf;
    for (const auto& [feld, liste] :
         {std::pair{von, &kopf.von}, std::pair{an, &kopf.an}, std::pair{kopie, &kopf.kopie}}) {
        if (!f[feld]) continue;
        std::string wert(*f[feld]);
        Adresslage lage;
        gruppen_begrenzen(wert, lage);
        GPtr<InternetAddressList> l(internet_address_list_parse(nullptr, wert.c_str()));
        adressen_anhaengen(l.get(), *liste);
    }
    if (f[betreff]) kopf.betreff_roh = std::string(*f[betreff]);
    if (f[datum]) {
        const std::string wert = entfaltet(*f[datum]);
        if (GDateTime* d = g_mime_utils_header_decode_date(wert.c_str())) {
            kopf.datum_ms = g_date_time_to_unix(d) * 1000;
            g_date_time_unref(d);
        }
    }
    if (f[kennung]) {
        const std::string wert = entfaltet(*f[kennung]);
        GText mid(g_mime_utils_decode_message_id(wert.c_str()));
        if (mid && *mid) kopf.message_id = mid.get();
    }
    if (f[bezuege]) kopf.references = entfaltet(*f[bezuege]);
    if (f[antwort_auf]) kopf.in_reply_to = entfaltet(*f[antwort_auf]);
    if (f[rueckweg]) kopf.return_path = entfaltet(*f[rueckweg]);

    core::Message n;
    n.account = std::string(konto);
    n.folder = std::move(folder);
    kopf_uebernehmen(n, kopf, id, eingang_ms);
    const bool passt = utf8 ? platform::utf8_gueltig(inhalt)
                            : std::all_of(inhalt.begin(), inhalt.end(), [](char c) {
                                  return static_cast<unsigned char>(c) < 0x80;
                              });
    std::string text = passt ? std::string(inhalt) : utf8_sonst_latin1(inhalt);
    n.body_html = core::html_aus_text(text);
    n.body_text = std::move(text);
    n.id = std::move(id);
    return n;
}

}  // namespace kelvo::mail::mimeteile
