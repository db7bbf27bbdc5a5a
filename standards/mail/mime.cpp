#include "standards/mail/mime.hpp"

#include <gmime/gmime.h>
#include <gumbo.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "core/base64url.hpp"
#include "core/html/html_aus_text.hpp"
#include "core/html/html_baum.hpp"
#include "core/utf8.hpp"
#include "platform/utf8.hpp"

namespace kelvo::mail {

namespace {

constexpr std::size_t inline_bild_grenze = 2'097'151;

// GMime reads 8-bit header text that is no UTF-8 by trying one charset after
// another, and restarts the conversion after every byte it cannot take: one
// such header line of megabytes keeps it (under the address sanitizer, whose
// check of each restart reads the whole rest) busy for minutes. Like a mail
// server (Postfix discards what passes 100 KB) we cut such a line first;
// UTF-8 and ASCII lines take one pass and stay whole.
constexpr std::size_t kopfzeile_grenze = 16'384;

// Longer than a header line may be (RFC 5322: 998 bytes) cannot be the id
// that a `cid:` reference names; it keeps the lookup below short.
constexpr std::size_t content_id_grenze = 998;

void gmime_starten() {
    static std::once_flag einmal;
    std::call_once(einmal, [] { g_mime_init(); });
}

struct GUnref {
    void operator()(gpointer p) const {
        if (p != nullptr) g_object_unref(p);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GUnref>;

std::string_view zeile_bei(std::string_view roh, std::size_t pos) {
    const auto ende = roh.find('\n', pos);
    return roh.substr(pos,
                      ende == std::string_view::npos ? std::string_view::npos : ende - pos + 1);
}

bool leerzeile(std::string_view z) { return z == "\n" || z == "\r\n"; }

bool zu_lang(std::string_view z) {
    return z.size() > kopfzeile_grenze && !platform::utf8_gueltig(z);
}

// The boundary a header line declares, if any.
std::optional<std::string_view> grenze_in(std::string_view z) {
    static constexpr std::string_view name = "boundary=";
    const auto it = std::search(z.begin(), z.end(), name.begin(), name.end(),
                                [](char a, char b) { return g_ascii_tolower(a) == b; });
    if (it == z.end()) return std::nullopt;
    std::string_view wert = z.substr(static_cast<std::size_t>(it - z.begin()) + name.size());
    if (wert.starts_with('"')) {
        wert.remove_prefix(1);
        return wert.substr(0, wert.find('"'));
    }
    return wert.substr(0, wert.find_first_of("; \t\r\n"));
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

// Where an address field's text stands, across its folded lines.
struct Adresslage {
    int gruppen = 0;
    int kommentar = 0;
    bool zitat = false;
    bool winkel = false;
    bool maskiert = false;
};

// RFC 5322 knows no group inside a group, but GMime descends once per
// "name:" it meets, so a field of some ten thousand of them overflows the
// stack. A group opener beyond `gruppen_grenze` becomes a blank (the bytes
// keep their length); everything shallower stays as written.
constexpr int gruppen_grenze = 32;

// Whether `z` (text of an address field from `ab` on) held an opener too
// many; those are blanked in `z`.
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

}  // namespace

// Header blocks are the message's own, the one after each line of a declared
// boundary and the one after a block that declares an embedded message. In
// one pass; the copy starts at the first line that changes.
std::string_view fuer_gmime_begrenzen(std::string_view roh, std::string& kopie) {
    bool kopiert = false;
    std::string zeile;
    std::unordered_set<std::string_view> grenzen;
    bool im_kopf = true;
    bool nachricht_folgt = false;
    bool im_adressfeld = false;
    Adresslage lage;
    for (std::size_t pos = 0; pos < roh.size();) {
        const auto z = zeile_bei(roh, pos);
        const auto anfang = pos;
        pos += z.size();
        std::string_view aus = z;
        if (im_kopf) {
            if (leerzeile(z)) {
                im_kopf = nachricht_folgt;
                nachricht_folgt = false;
                im_adressfeld = false;
            } else {
                const bool fortsetzung = z.front() == ' ' || z.front() == '\t';
                if (!fortsetzung) {
                    const auto doppelpunkt = z.find(':');
                    im_adressfeld = doppelpunkt != std::string_view::npos &&
                                    adressfeld(core::utf8::trimmen(z.substr(0, doppelpunkt)));
                    lage = {};
                }
                if (z.size() >= 13 && g_ascii_strncasecmp(z.data(), "content-type:", 13) == 0) {
                    const auto wert = core::utf8::trimmen(z.substr(13, 64));
                    nachricht_folgt =
                        wert.size() >= 8 && g_ascii_strncasecmp(wert.data(), "message/", 8) == 0;
                }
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
            }
        } else if (trennzeile(z, grenzen)) {
            im_kopf = true;
            nachricht_folgt = false;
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

namespace {

GPtr<GMimeMessage> parsen(std::string_view roh) {
    gmime_starten();
    std::string kopie;
    roh = fuer_gmime_begrenzen(roh, kopie);
    GPtr<GMimeStream> strom(g_mime_stream_mem_new_with_buffer(roh.data(), roh.size()));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(strom.get()));
    return GPtr<GMimeMessage>(g_mime_parser_construct_message(parser.get(), nullptr));
}

std::string inhalt(GMimePart* teil) {
    GMimeDataWrapper* daten = g_mime_part_get_content(teil);
    if (daten == nullptr) return {};
    GPtr<GMimeStream> ziel(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(daten, ziel.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(ziel.get()));
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

std::string mime_typ(GMimeObject* teil) {
    if (g_mime_object_get_header(teil, "Content-Type") == nullptr)
        return "application/octet-stream";
    GMimeContentType* ct = g_mime_object_get_content_type(teil);
    const char* typ = g_mime_content_type_get_media_type(ct);
    const char* sub = g_mime_content_type_get_media_subtype(ct);
    return std::string(typ ? typ : "application") + "/" + (sub && *sub ? sub : "octet-stream");
}

struct Teile {
    std::vector<GMimeObject*> alle;      // every leaf, in order
    std::vector<bool> ist_anhang;        // beside `alle`
    std::vector<GMimeObject*> anhaenge;  // leaves with disposition attachment
};

void sammeln(GMimeObject* o, Teile& t) {
    if (GMIME_IS_MULTIPART(o)) {
        auto* m = GMIME_MULTIPART(o);
        for (int i = 0; i < g_mime_multipart_get_count(m); ++i)
            sammeln(g_mime_multipart_get_part(m, i), t);
        return;
    }
    t.alle.push_back(o);
    GMimeContentDisposition* d = g_mime_object_get_content_disposition(o);
    const bool anhang = d != nullptr && g_mime_content_disposition_is_attachment(d);
    t.ist_anhang.push_back(anhang);
    if (anhang) t.anhaenge.push_back(o);
}

Teile teile_von(GMimeMessage* m) {
    Teile t;
    if (GMimeObject* wurzel = g_mime_message_get_mime_part(m)) sammeln(wurzel, t);
    return t;
}

std::string teilinhalt(GMimeObject* o) {
    if (GMIME_IS_PART(o)) return inhalt(GMIME_PART(o));
    if (GMIME_IS_MESSAGE_PART(o)) {
        GMimeMessage* innen = g_mime_message_part_get_message(GMIME_MESSAGE_PART(o));
        if (innen == nullptr) return {};
        char* text = g_mime_object_to_string(GMIME_OBJECT(innen), nullptr);
        std::string aus = text ? text : "";
        g_free(text);
        return aus;
    }
    return {};
}

std::string anhangname(GMimeObject* t) {
    const char* datei = nullptr;
    if (GMimeContentDisposition* d = g_mime_object_get_content_disposition(t)) {
        datei = g_mime_content_disposition_get_parameter(d, "filename");
    }
    if ((datei == nullptr || *datei == '\0') &&
        g_mime_object_get_header(t, "Content-Type") != nullptr) {
        datei = g_mime_content_type_get_parameter(g_mime_object_get_content_type(t), "name");
    }
    return datei && *datei ? core::utf8::reparieren(datei) : "Anhang";
}

// Valid text as it is, without the copy a repair makes.
std::string gueltig_oder_repariert(std::string text) {
    if (platform::utf8_gueltig(text)) return text;
    return core::utf8::reparieren(text);
}

// A text part labelled UTF-8 (or US-ASCII) whose decoded bytes are already
// valid UTF-8 (or ASCII) without a NUL: what GMime's iconv pass would give,
// without it (that pass was a fifth of the parse in a first sync).
std::optional<std::string> text_ohne_umwandlung(GMimeObject* o) {
    const char* zeichensatz = g_mime_object_get_content_type_parameter(o, "charset");
    if (zeichensatz == nullptr) return std::nullopt;
    const bool utf8 = g_ascii_strcasecmp(zeichensatz, "utf-8") == 0;
    if (!utf8 && g_ascii_strcasecmp(zeichensatz, "us-ascii") != 0) return std::nullopt;
    std::string t = inhalt(GMIME_PART(o));
    // GMime's text ends at the first NUL.
    if (t.find('\0') != std::string::npos) return std::nullopt;
    const bool passt =
        utf8 ? platform::utf8_gueltig(t) : std::all_of(t.begin(), t.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80;
        });
    if (!passt) return std::nullopt;
    return t;
}

std::string text_von(GMimeObject* o) {
    if (GMIME_IS_TEXT_PART(o)) {
        if (auto t = text_ohne_umwandlung(o)) return std::move(*t);
        char* t = g_mime_text_part_get_text(GMIME_TEXT_PART(o));
        std::string aus = t ? t : "";
        g_free(t);
        return gueltig_oder_repariert(std::move(aus));
    }
    return gueltig_oder_repariert(teilinhalt(o));
}

void adressen_anhaengen(InternetAddressList* liste, std::vector<core::Address>& aus) {
    if (liste == nullptr) return;
    for (int i = 0; i < internet_address_list_length(liste); ++i) {
        InternetAddress* a = internet_address_list_get_address(liste, i);
        if (INTERNET_ADDRESS_IS_GROUP(a)) {
            adressen_anhaengen(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)), aus);
            continue;
        }
        const char* mail = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a));
        if (mail == nullptr || *mail == '\0') continue;
        const char* name = internet_address_get_name(a);
        aus.push_back(
            core::Address{name && *name ? std::optional<std::string>(name) : std::nullopt, mail});
    }
}

std::string base64(std::string_view bytes) {
    gchar* t = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string aus = t ? t : "";
    g_free(t);
    return aus;
}

// Every "cid:" followed by a Content-ID replaced in one pass: where several
// ids fit (one a prefix of another), the one of the earlier part, as if each
// part had replaced its references in turn. A part without replacement (too
// large) takes no part.
std::string cid_ersetzen(const std::string& html,
                         const std::unordered_map<std::string, std::size_t>& ids,
                         const std::vector<std::string>& ersatz) {
    struct Knoten {
        std::unordered_map<char, std::size_t> kinder;
        std::optional<std::size_t> teil;
    };
    std::vector<Knoten> baum(1);
    for (const auto& [id, teil] : ids) {
        if (ersatz[teil].empty()) continue;
        std::size_t k = 0;
        for (char c : id) {
            auto it = baum[k].kinder.find(c);
            if (it == baum[k].kinder.end()) {
                baum.emplace_back();
                it = baum[k].kinder.emplace(c, baum.size() - 1).first;
            }
            k = it->second;
        }
        baum[k].teil = teil;
    }
    std::string aus;
    aus.reserve(html.size());
    std::size_t pos = 0;
    for (std::size_t p = html.find("cid:"); p != std::string::npos; p = html.find("cid:", p)) {
        std::optional<std::size_t> bester;
        std::size_t laenge = 0;
        std::size_t k = 0;
        for (std::size_t i = p + 4; i < html.size(); ++i) {
            const auto it = baum[k].kinder.find(html[i]);
            if (it == baum[k].kinder.end()) break;
            k = it->second;
            if (baum[k].teil && (!bester || *baum[k].teil < *bester)) {
                bester = baum[k].teil;
                laenge = i + 1 - p;
            }
        }
        if (!bester) {
            p += 4;
            continue;
        }
        aus.append(html, pos, p - pos).append(ersatz[*bester]);
        p += laenge;
        pos = p;
    }
    aus.append(html, pos);
    return aus;
}

struct TextSammler {
    std::string aus;
    bool leer_offen = false;

    void text(std::string_view t) {
        for (char c : t) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                leer_offen = true;
                continue;
            }
            if (leer_offen && !aus.empty() && aus.back() != '\n') aus.push_back(' ');
            leer_offen = false;
            aus.push_back(c);
        }
    }
    void zeile() {
        aus.push_back('\n');
        leer_offen = false;
    }
    void knoten(const GumboNode* n) {
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_CDATA ||
            n->type == GUMBO_NODE_WHITESPACE) {
            text(n->v.text.text);
            return;
        }
        if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_DOCUMENT &&
            n->type != GUMBO_NODE_TEMPLATE)
            return;
        if (n->type == GUMBO_NODE_TEMPLATE) return;
        const GumboVector* kinder =
            n->type == GUMBO_NODE_DOCUMENT ? &n->v.document.children : &n->v.element.children;
        if (n->type == GUMBO_NODE_ELEMENT) {
            const GumboTag tag = n->v.element.tag;
            if (tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_SCRIPT ||
                tag == GUMBO_TAG_TEMPLATE)
                return;
            if (tag == GUMBO_TAG_BR) {
                zeile();
                return;
            }
        }
        for (unsigned i = 0; i < kinder->length; ++i)
            knoten(static_cast<const GumboNode*>(kinder->data[i]));
        if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_P) zeile();
    }
};

std::optional<std::string> header_letzter(GMimeObject* o, const char* name) {
    GMimeHeaderList* liste = g_mime_object_get_header_list(o);
    std::optional<std::string> wert;
    for (int i = 0; i < g_mime_header_list_get_count(liste); ++i) {
        GMimeHeader* h = g_mime_header_list_get_header_at(liste, i);
        if (g_ascii_strcasecmp(g_mime_header_get_name(h), name) == 0) {
            const char* v = g_mime_header_get_value(h);
            wert = v ? v : "";
        }
    }
    return wert;
}

std::string ohne_klammern(std::string_view v) {
    v = core::utf8::trimmen(v);
    if (v.size() >= 2 && v.front() == '<' && v.back() == '>') v = v.substr(1, v.size() - 2);
    return std::string(v);
}

}  // namespace

std::string html_als_text(std::string_view html) {
    const core::HtmlBaum baum = core::HtmlBaum::dokument(html);
    TextSammler s;
    s.knoten(baum.dokumentknoten());
    return s.aus;
}

std::vector<core::Address> adressen_lesen(std::string_view header_wert) {
    gmime_starten();
    std::vector<core::Address> aus;
    std::string wert(header_wert);
    Adresslage lage;
    gruppen_begrenzen(wert, lage);
    InternetAddressList* liste = internet_address_list_parse(nullptr, wert.c_str());
    adressen_anhaengen(liste, aus);
    if (liste != nullptr) g_object_unref(liste);
    return aus;
}

std::vector<std::string> kategorien_aus_flags(const std::vector<std::string>& flags) {
    std::vector<std::string> aus;
    for (const auto& f : flags) {
        if (!f.starts_with("Kelvo-")) continue;
        auto name = core::base64url_dekodieren(std::string_view(f).substr(6));
        if (name && platform::utf8_gueltig(*name)) aus.push_back(std::move(*name));
    }
    return aus;
}

core::change::Flags flags_als_aenderung(std::string id, const std::vector<std::string>& flags) {
    const auto hat = [&](std::string_view f) {
        return std::find(flags.begin(), flags.end(), f) != flags.end();
    };
    core::change::Flags aus;
    aus.id = std::move(id);
    aus.is_read = hat("\\Seen");
    aus.is_flagged = hat("\\Flagged");
    aus.antwort = hat("$Forwarded")   ? core::Antwortstatus::weitergeleitet
                  : hat("\\Answered") ? core::Antwortstatus::geantwortet
                                      : core::Antwortstatus::keine;
    aus.kategorien = kategorien_aus_flags(flags);
    std::string alle;
    for (const auto& f : flags) {
        if (!alle.empty()) alle.push_back(' ');
        alle += f;
    }
    aus.extensions.emplace("imap.flags", std::move(alle));
    return aus;
}

namespace {

// What the flags say of a message: read, flagged, answered, its categories, "imap.flags".
void flags_uebernehmen(core::Message& n, const std::vector<std::string>& flags) {
    auto f = flags_als_aenderung({}, flags);
    n.is_read = f.is_read;
    n.is_flagged = f.is_flagged;
    n.antwort = f.antwort;
    n.kategorien = std::move(f.kategorien);
    n.extensions.merge(f.extensions);
}

core::Message nachricht_lesen(GMimeMessage* m, std::string_view konto, std::string id,
                              std::string folder, const std::vector<std::string>& flags,
                              std::int64_t eingang_ms) {
    GMimeObject* kopf = GMIME_OBJECT(m);
    core::Message n;
    n.account = std::string(konto);
    n.folder = std::move(folder);

    std::vector<core::Address> von;
    adressen_anhaengen(g_mime_message_get_from(m), von);
    n.from = von.empty() ? core::Address{} : von.front();
    adressen_anhaengen(g_mime_message_get_to(m), n.to);
    adressen_anhaengen(g_mime_message_get_cc(m), n.cc);
    if (const char* betreff = g_mime_message_get_subject(m))
        n.subject = core::utf8::reparieren(betreff);

    GDateTime* datum = g_mime_message_get_date(m);
    const std::optional<std::int64_t> datum_ms =
        datum != nullptr ? std::optional(g_date_time_to_unix(datum) * 1000) : std::nullopt;
    n.received_at = eingang_ms != 0 ? eingang_ms : datum_ms.value_or(0);

    const char* mid = g_mime_message_get_message_id(m);
    const std::optional<std::string> message_id =
        mid && *mid ? std::optional<std::string>(mid) : std::nullopt;
    n.thread = id;
    if (message_id) n.thread = *message_id;
    if (const char* refs = g_mime_object_get_header(kopf, "References")) {
        GMimeReferences* liste = g_mime_references_parse(nullptr, refs);
        if (liste != nullptr && g_mime_references_length(liste) > 0)
            n.thread = g_mime_references_get_message_id(liste, 0);
        if (liste != nullptr) g_mime_references_free(liste);
    }
    // What a reply to this mail lists before its Message-ID: its References,
    // or else its In-Reply-To (RFC 5322 3.6.4).
    for (const char* feld : {"References", "In-Reply-To"}) {
        const char* wert = g_mime_object_get_header(kopf, feld);
        if (wert == nullptr) continue;
        GMimeReferences* liste = g_mime_references_parse(nullptr, wert);
        if (liste == nullptr) continue;
        std::string bezuege;
        for (int i = 0; i < g_mime_references_length(liste); ++i) {
            const std::string id =
                core::utf8::reparieren(g_mime_references_get_message_id(liste, i));
            if (id.empty() || id.find(' ') != std::string::npos) continue;
            if (!bezuege.empty()) bezuege.push_back(' ');
            bezuege += id;
        }
        g_mime_references_free(liste);
        if (bezuege.empty()) continue;
        n.extensions["mail.references"] = std::move(bezuege);
        break;
    }

    const Teile teile = teile_von(m);
    for (std::size_t i = 0; i < teile.anhaenge.size(); ++i) {
        GMimeObject* t = teile.anhaenge[i];
        core::Attachment a;
        a.id = std::to_string(i);
        a.filename = anhangname(t);
        a.mime_type = mime_typ(t);
        a.size = teilinhalt(t).size();
        n.attachments.push_back(std::move(a));
    }
    n.has_attachments = !n.attachments.empty();

    // The first plain and HTML bodies among the parts that are no attachment.
    std::optional<std::string> text, html;
    for (std::size_t i = 0; i < teile.alle.size(); ++i) {
        if (teile.ist_anhang[i]) continue;
        GMimeObject* t = teile.alle[i];
        const std::string typ = mime_typ(t);
        const bool ohne_typ = g_mime_object_get_header(t, "Content-Type") == nullptr;
        if (!text && (typ == "text/plain" || (ohne_typ && t == teile.alle.front())))
            text = text_von(t);
        if (!html && typ == "text/html") html = text_von(t);
    }
    if (html) {
        if (!text) n.body_text = html_als_text(*html);
        n.body_html = std::move(*html);
    } else if (text) {
        n.body_html = core::html_aus_text(*text);
    }
    if (text) n.body_text = std::move(*text);
    if (n.body_html) {
        // The first image part of each Content-ID decides; too large stays a reference.
        std::unordered_map<std::string, std::size_t> gesehen;
        std::vector<std::string> ersatz;
        for (GMimeObject* t : teile.alle) {
            const char* cid = g_mime_object_get_content_id(t);
            if (cid == nullptr || *cid == '\0' || std::strlen(cid) > content_id_grenze) continue;
            const std::string typ = mime_typ(t);
            if (!typ.starts_with("image/")) continue;
            if (!gesehen.emplace(cid, ersatz.size()).second) continue;
            const std::string bytes = teilinhalt(t);
            ersatz.push_back(bytes.size() > inline_bild_grenze
                                 ? std::string{}
                                 : "data:" + typ + ";base64," + base64(bytes));
        }
        if (!gesehen.empty()) n.body_html = cid_ersetzen(*n.body_html, gesehen, ersatz);
    }

    flags_uebernehmen(n, flags);
    if (message_id) n.extensions["mail.message_id"] = *message_id;
    if (datum_ms)
        n.extensions[std::string(core::kKopfdatumErweiterung)] = std::to_string(*datum_ms);
    if (auto rp = header_letzter(kopf, "Return-Path"); rp && !ohne_klammern(*rp).empty()) {
        n.extensions["mail.return_path"] = ohne_klammern(*rp);
    } else if (!von.empty()) {
        n.extensions["mail.return_path"] = von.front().email;
    }
    n.id = std::move(id);
    return n;
}

// Bytes GMime makes no message of (a digest's text, a broken import): kept
// whole as the text body, so that the folder lists it and the user can read it.
core::Message unlesbare_nachricht(std::string_view konto, std::string id, std::string folder,
                                  std::string_view roh, const std::vector<std::string>& flags,
                                  std::int64_t eingang_ms) {
    core::Message n;
    n.account = std::string(konto);
    n.folder = std::move(folder);
    n.received_at = eingang_ms;
    std::string text = core::utf8::reparieren(roh);
    std::string ohne_nul;
    ohne_nul.reserve(text.size());
    for (const char c : text) {
        if (c == '\0') {
            ohne_nul += "\xEF\xBF\xBD";
        } else {
            ohne_nul.push_back(c);
        }
    }
    n.body_text = std::move(ohne_nul);
    flags_uebernehmen(n, flags);
    n.extensions[std::string(core::kUnlesbarErweiterung)] = "1";
    n.thread = id;
    n.id = std::move(id);
    return n;
}

}  // namespace

core::BackendResult<core::Message> nachricht_aus_mime(std::string_view konto, std::string id,
                                                      std::string folder, std::string_view roh,
                                                      const std::vector<std::string>& flags,
                                                      std::int64_t eingang_ms) {
    auto m = parsen(roh);
    if (!m)
        return unlesbare_nachricht(konto, std::move(id), std::move(folder), roh, flags, eingang_ms);
    return nachricht_lesen(m.get(), konto, std::move(id), std::move(folder), flags, eingang_ms);
}

core::BackendResult<core::AttachmentContent> anhang_aus_mime(std::string_view roh,
                                                             std::string_view anhang_id) {
    auto m = parsen(roh);
    if (!m) return std::unexpected(core::BackendError::protocol("MIME unlesbar."));
    std::string_view ziffern = anhang_id;
    if (ziffern.starts_with('+')) ziffern.remove_prefix(1);
    std::uint32_t pos = 0;
    const auto [p, ec] = std::from_chars(ziffern.data(), ziffern.data() + ziffern.size(), pos);
    const Teile teile = teile_von(m.get());
    if (ziffern.empty() || ec != std::errc() || p != ziffern.data() + ziffern.size() ||
        pos >= teile.anhaenge.size()) {
        return std::unexpected(core::BackendError::not_found("Anhang"));
    }
    GMimeObject* t = teile.anhaenge[pos];
    const std::string bytes = teilinhalt(t);
    return core::AttachmentContent{std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                                   mime_typ(t)};
}

namespace {

bool ist_anhangteil(GMimeObject* o) {
    GMimeContentDisposition* d = g_mime_object_get_content_disposition(o);
    return d != nullptr && g_mime_content_disposition_is_attachment(d);
}

// The body of one leaf, or none when it is no text.
std::optional<std::string> koerper_von(GMimeObject* o, bool wurzel) {
    if (ist_anhangteil(o)) return std::nullopt;
    const std::string typ = mime_typ(o);
    if (typ == "text/plain" || (wurzel && g_mime_object_get_header(o, "Content-Type") == nullptr))
        return text_von(o);
    if (typ == "text/html") return html_als_text(text_von(o));
    return std::nullopt;
}

void koerper_sammeln(GMimeObject* o, bool wurzel, std::vector<std::string>& aus) {
    if (!GMIME_IS_MULTIPART(o)) {
        if (auto k = koerper_von(o, wurzel)) aus.push_back(std::move(*k));
        return;
    }
    auto* m = GMIME_MULTIPART(o);
    const int n = g_mime_multipart_get_count(m);
    if (mime_typ(o) == "multipart/alternative") {
        // One body: the plain alternative, else the first one that gives text.
        std::vector<std::string> erste;
        for (int i = 0; i < n; ++i) {
            GMimeObject* t = g_mime_multipart_get_part(m, i);
            if (!GMIME_IS_MULTIPART(t) && mime_typ(t) == "text/plain" && !ist_anhangteil(t)) {
                aus.push_back(text_von(t));
                return;
            }
        }
        for (int i = 0; i < n && erste.empty(); ++i)
            koerper_sammeln(g_mime_multipart_get_part(m, i), false, erste);
        if (!erste.empty()) aus.push_back(std::move(erste.front()));
        return;
    }
    for (int i = 0; i < n; ++i) koerper_sammeln(g_mime_multipart_get_part(m, i), false, aus);
}

std::vector<std::string> textkoerper_lesen(GMimeMessage* m) {
    std::vector<std::string> aus;
    if (GMimeObject* wurzel = g_mime_message_get_mime_part(m)) koerper_sammeln(wurzel, true, aus);
    return aus;
}

Kopfadressen kopfadressen_lesen(GMimeMessage* m) {
    Kopfadressen k;
    adressen_anhaengen(g_mime_message_get_from(m), k.von);
    adressen_anhaengen(g_mime_message_get_to(m), k.an);
    adressen_anhaengen(g_mime_message_get_cc(m), k.kopie);
    adressen_anhaengen(g_mime_message_get_bcc(m), k.blind);
    return k;
}

}  // namespace

core::BackendResult<std::vector<std::string>> textkoerper_aus_mime(std::string_view roh) {
    auto m = parsen(roh);
    if (!m) return std::unexpected(core::BackendError::other("Ungültige Nachricht."));
    return textkoerper_lesen(m.get());
}

core::BackendResult<Kopfadressen> kopfadressen_aus_mime(std::string_view roh) {
    auto m = parsen(roh);
    if (!m) return std::unexpected(core::BackendError::other("Ungültige Nachricht."));
    return kopfadressen_lesen(m.get());
}

core::BackendResult<GespeicherteMail> gespeicherte_mail_lesen(std::string_view roh) {
    auto m = parsen(roh);
    if (!m) return std::unexpected(core::BackendError::other("Ungültige Nachricht."));
    return GespeicherteMail{nachricht_lesen(m.get(), "", "", "", {}, 0),
                            kopfadressen_lesen(m.get()), textkoerper_lesen(m.get())};
}

core::BackendResult<AbgetrennteNachricht> anhaenge_abtrennen(std::string_view roh,
                                                             std::size_t grenze,
                                                             std::size_t immer_ab) {
    auto m = parsen(roh);
    if (!m) return std::unexpected(core::BackendError::protocol("MIME unlesbar."));
    AbgetrennteNachricht aus;
    GMimeObject* wurzel = g_mime_message_get_mime_part(m.get());
    const char* grenzwort = wurzel && GMIME_IS_MULTIPART(wurzel)
                                ? g_mime_multipart_get_boundary(GMIME_MULTIPART(wurzel))
                                : nullptr;
    if (grenzwort == nullptr || *grenzwort == '\0') {
        aus.rest = std::string(roh);
        return aus;
    }
    auto* mehrteilig = GMIME_MULTIPART(wurzel);
    // The delimiter lines of the top boundary, after the message's header block;
    // a part runs from its delimiter line to the next (RFC 2046: the line break
    // before a delimiter belongs to it, so cutting there leaves the rest whole).
    const std::string trenner = "--" + std::string(grenzwort);
    std::vector<std::size_t> anfaenge;
    std::size_t schluss = std::string_view::npos;
    std::size_t pos = 0;
    bool im_kopf = true;
    while (pos < roh.size()) {
        std::size_t ende = roh.find('\n', pos);
        ende = ende == std::string_view::npos ? roh.size() : ende + 1;
        std::string_view z = roh.substr(pos, ende - pos);
        while (!z.empty() &&
               (z.back() == '\n' || z.back() == '\r' || z.back() == ' ' || z.back() == '\t'))
            z.remove_suffix(1);
        if (im_kopf) {
            im_kopf = !z.empty();
        } else if (z == trenner) {
            anfaenge.push_back(pos);
        } else if (z.size() == trenner.size() + 2 && z.starts_with(trenner) && z.ends_with("--")) {
            schluss = pos;
            break;
        }
        pos = ende;
    }
    const auto anzahl = static_cast<std::size_t>(g_mime_multipart_get_count(mehrteilig));
    if (schluss == std::string_view::npos || anfaenge.size() != anzahl) {
        aus.rest = std::string(roh);
        return aus;
    }
    anfaenge.push_back(schluss);

    struct Kandidat {
        std::size_t teil;
        std::size_t laenge;  // of its bytes in the message
        std::string inhalt;
    };
    std::vector<Kandidat> kandidaten;
    for (std::size_t i = 0; i < anzahl; ++i) {
        GMimeObject* t = g_mime_multipart_get_part(mehrteilig, static_cast<int>(i));
        GMimeContentDisposition* d = g_mime_object_get_content_disposition(t);
        if (!GMIME_IS_PART(t) || d == nullptr || !g_mime_content_disposition_is_attachment(d))
            continue;
        kandidaten.push_back({i, anfaenge[i + 1] - anfaenge[i], inhalt(GMIME_PART(t))});
    }
    std::ranges::stable_sort(kandidaten, std::greater{}, &Kandidat::laenge);
    std::vector<bool> weg(anzahl, false);
    std::size_t groesse = roh.size();
    std::size_t uebrig = anzahl;
    for (const auto& k : kandidaten) {
        // A multipart needs one part left.
        if ((k.inhalt.size() < immer_ab && groesse <= grenze) || uebrig == 1) continue;
        weg[k.teil] = true;
        groesse -= k.laenge;
        --uebrig;
    }
    aus.rest.reserve(groesse);
    aus.rest.append(roh.substr(0, anfaenge.front()));
    for (std::size_t i = 0; i < anzahl; ++i)
        if (!weg[i]) aus.rest.append(roh.substr(anfaenge[i], anfaenge[i + 1] - anfaenge[i]));
    aus.rest.append(roh.substr(schluss));
    std::ranges::sort(kandidaten, {}, &Kandidat::teil);
    for (auto& k : kandidaten) {
        if (!weg[k.teil]) continue;
        GMimeObject* t = g_mime_multipart_get_part(mehrteilig, static_cast<int>(k.teil));
        aus.anhaenge.push_back({anhangname(t), mime_typ(t), std::move(k.inhalt)});
    }
    return aus;
}

core::BackendResult<std::optional<std::string>> message_id_aus_mime(std::string_view roh) {
    auto m = parsen(roh);
    if (!m) return std::unexpected(core::BackendError::other("Ungültige Nachricht."));
    const char* mid = g_mime_message_get_message_id(m.get());
    if (mid == nullptr || *mid == '\0') return std::optional<std::string>{};
    return std::optional<std::string>(mid);
}

}  // namespace kelvo::mail
