#include "standards/mail/mime_teile.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "core/utf8.hpp"
#include "platform/utf8.hpp"

namespace kelvo::mail::mimeteile {

namespace {

// Valid text as it is, without the copy a repair makes.
std::string gueltig_oder_repariert(std::string text) {
    if (platform::utf8_gueltig(text)) return text;
    return core::utf8::reparieren(text);
}

// Whether content declared base64 is: only its alphabet, "=" and line breaks (RFC 2045 6.8).
// Plain text under that label (spaces, punctuation) is shown as written, as other readers do.
bool ist_base64(std::string_view roh) {
    for (std::size_t i = 0; i < roh.size(); ++i) {
        const char c = roh[i];
        if (g_ascii_isalnum(c) || c == '+' || c == '/' || c == '=' || c == '\r' || c == '\n')
            continue;
        // Blanks only at a line's end.
        if ((c == ' ' || c == '\t') &&
            roh.find_first_not_of(" \t", i) == roh.find_first_of("\r\n", i))
            continue;
        return false;
    }
    return true;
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
    // Bytes that are not what the label says: each one the Latin-1 letter it is there, as the
    // headers fall back, never dropped.
    if (!passt) return utf8_sonst_latin1(t);
    return t;
}

// Media types are matched without regard to case (RFC 2045 5.1).
std::string klein(std::string t) {
    for (char& c : t) c = static_cast<char>(g_ascii_tolower(c));
    return t;
}

// The type a part is sorted by: a part without Content-Type is plain text (RFC 2045 5.2),
// though its listed type stays the one `mime_typ` gives.
std::string einordnungstyp(GMimeObject* o) {
    if (g_mime_object_get_header(o, "Content-Type") == nullptr && !GMIME_IS_MESSAGE_PART(o))
        return "text/plain";
    return klein(mime_typ(o));
}

bool als_anhang_gekennzeichnet(GMimeObject* o) {
    GMimeContentDisposition* d = g_mime_object_get_content_disposition(o);
    return d != nullptr && g_mime_content_disposition_is_attachment(d);
}

bool hat_namen(GMimeObject* o) {
    if (GMimeContentDisposition* d = g_mime_object_get_content_disposition(o)) {
        const char* datei = g_mime_content_disposition_get_parameter(d, "filename");
        if (datei != nullptr && *datei != '\0') return true;
    }
    if (g_mime_object_get_header(o, "Content-Type") == nullptr) return false;
    const char* name = g_mime_content_type_get_parameter(g_mime_object_get_content_type(o), "name");
    return name != nullptr && *name != '\0';
}

// Every leaf in order, each with its innermost multipart/alternative (none outside one).
// A multipart without parts (no boundary line in its body) is a leaf: its text is shown.
void blaetter(GMimeObject* o, GMimeObject* alternative, std::vector<GMimeObject*>& alle,
              std::vector<GMimeObject*>& gruppe) {
    if (GMIME_IS_MULTIPART(o) && g_mime_multipart_get_count(GMIME_MULTIPART(o)) > 0) {
        if (klein(mime_typ(o)) == "multipart/alternative") alternative = o;
        auto* m = GMIME_MULTIPART(o);
        for (int i = 0; i < g_mime_multipart_get_count(m); ++i)
            blaetter(g_mime_multipart_get_part(m, i), alternative, alle, gruppe);
        return;
    }
    alle.push_back(o);
    gruppe.push_back(alternative);
}

// The Content-IDs the HTML shows: each "cid:" up to the quote, bracket or blank that ends it.
std::unordered_set<std::string_view> gezeigte_ids(const std::optional<std::string>& html) {
    std::unordered_set<std::string_view> ids;
    if (!html) return ids;
    const std::string_view h = *html;
    for (std::size_t p = h.find("cid:"); p != std::string_view::npos; p = h.find("cid:", p)) {
        p += 4;
        const std::size_t ende = h.find_first_of("\"'<>() \t\r\n", p);
        ids.insert(h.substr(p, ende == std::string_view::npos ? h.size() - p : ende - p));
    }
    return ids;
}

// A report's status and returned headers read as text, as mail programs show them.
bool ist_berichtstext(std::string_view typ) {
    return typ == "message/delivery-status" || typ == "message/disposition-notification" ||
           typ == "text/rfc822-headers" || typ == "message/global-delivery-status" ||
           typ == "message/global-headers";
}

}  // namespace

std::string utf8_sonst_latin1(std::string_view t) {
    std::string aus;
    aus.reserve(t.size() + t.size() / 8);
    for (std::size_t i = 0; i < t.size();) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c < 0x80) {
            aus.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        const std::size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                              : c >= 0xE0 && c <= 0xEF ? 3
                              : c >= 0xF0 && c <= 0xF4 ? 4
                                                       : 0;
        if (n != 0 && i + n <= t.size() && platform::utf8_gueltig(t.substr(i, n))) {
            aus.append(t.substr(i, n));
            i += n;
            continue;
        }
        aus.push_back(static_cast<char>(0xC0 | (c >> 6)));
        aus.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        ++i;
    }
    return aus;
}

std::optional<std::string> base64_ohne_base64(GMimePart* teil) {
    if (g_mime_part_get_content_encoding(teil) != GMIME_CONTENT_ENCODING_BASE64)
        return std::nullopt;
    GMimeDataWrapper* daten = g_mime_part_get_content(teil);
    GMimeStream* strom = daten != nullptr ? g_mime_data_wrapper_get_stream(daten) : nullptr;
    if (strom == nullptr) return std::nullopt;
    GPtr<GMimeStream> ziel(g_mime_stream_mem_new());
    g_mime_stream_reset(strom);
    g_mime_stream_write_to_stream(strom, ziel.get());
    g_mime_stream_reset(strom);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(ziel.get()));
    std::string roh(reinterpret_cast<const char*>(bytes->data), bytes->len);
    if (ist_base64(roh)) return std::nullopt;
    return roh;
}

void gmime_starten() {
    static std::once_flag einmal;
    std::call_once(einmal, [] { g_mime_init(); });
}

Geparst::Geparst(std::string_view roh, Kopffelder felder) {
    gmime_starten();
    roh = fuer_gmime_begrenzen(roh, kopie_, felder);
    // GMime only reads them; the length as GMime's own copy took it.
    bytes_ = g_byte_array_new_take(reinterpret_cast<guint8*>(const_cast<char*>(roh.data())),
                                   static_cast<guint>(roh.size()));
    GPtr<GMimeStream> strom(g_mime_stream_mem_new_with_byte_array(bytes_));
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(strom.get()), FALSE);
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(strom.get()));
    nachricht_.reset(g_mime_parser_construct_message(parser.get(), nullptr));
}

Geparst::~Geparst() {
    // The message and its parts' streams first; then the array, not the bytes.
    nachricht_.reset();
    g_byte_array_free(bytes_, FALSE);
}

Geparst parsen(std::string_view roh, Kopffelder felder) { return Geparst(roh, felder); }

namespace {

// Content of an encoding that needs no decoding, read from its stream as it stands: what
// GMime's own write gives (through a filter stream without a filter), without that stream,
// the target stream and the copy between them. None when its length is not known.
std::optional<std::string> ohne_dekodieren(GMimeDataWrapper* daten) {
    switch (g_mime_data_wrapper_get_encoding(daten)) {
        case GMIME_CONTENT_ENCODING_BASE64:
        case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE:
        case GMIME_CONTENT_ENCODING_UUENCODE:
            return std::nullopt;
        default:
            break;
    }
    GMimeStream* strom = g_mime_data_wrapper_get_stream(daten);
    if (strom == nullptr || g_mime_stream_reset(strom) == -1) return std::nullopt;
    const gint64 laenge = g_mime_stream_length(strom);
    if (laenge < 0) return std::nullopt;
    std::string aus(static_cast<std::size_t>(laenge), '\0');
    std::size_t gelesen = 0;
    while (gelesen < aus.size()) {
        const ssize_t n = g_mime_stream_read(strom, aus.data() + gelesen, aus.size() - gelesen);
        if (n <= 0) break;
        gelesen += static_cast<std::size_t>(n);
    }
    g_mime_stream_reset(strom);
    if (gelesen != aus.size()) return std::nullopt;
    return aus;
}

}  // namespace

std::string inhalt(GMimePart* teil) {
    GMimeDataWrapper* daten = g_mime_part_get_content(teil);
    if (daten == nullptr) return {};
    if (auto roh = ohne_dekodieren(daten)) return std::move(*roh);
    if (const auto roh = base64_ohne_base64(teil)) return *roh;
    GPtr<GMimeStream> ziel(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(daten, ziel.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(ziel.get()));
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

std::string mime_typ(GMimeObject* teil) {
    // A digest's part is a mail without saying so (RFC 2046 5.1.5).
    if (g_mime_object_get_header(teil, "Content-Type") == nullptr)
        return GMIME_IS_MESSAGE_PART(teil) ? "message/rfc822" : "application/octet-stream";
    GMimeContentType* ct = g_mime_object_get_content_type(teil);
    const char* typ = g_mime_content_type_get_media_type(ct);
    const char* sub = g_mime_content_type_get_media_subtype(ct);
    return std::string(typ ? typ : "application") + "/" + (sub && *sub ? sub : "octet-stream");
}

Teile teile_von(GMimeMessage* m) {
    Teile t;
    std::vector<GMimeObject*> gruppe;
    if (GMimeObject* wurzel = g_mime_message_get_mime_part(m))
        blaetter(wurzel, nullptr, t.alle, gruppe);
    for (std::size_t i = 0; i < t.alle.size(); ++i) {
        GMimeObject* o = t.alle[i];
        if (als_anhang_gekennzeichnet(o)) continue;
        const std::string typ = einordnungstyp(o);
        if (!t.text && (typ == "text/plain" || GMIME_IS_MULTIPART(o))) t.text = i;
        if (!t.html && typ == "text/html") t.html = i;
    }
    if (t.html) t.html_inhalt = text_von(t.alle[*t.html]);
    const auto koerpergruppe = [&](std::size_t i) {
        return gruppe[i] != nullptr && ((t.text && gruppe[*t.text] == gruppe[i]) ||
                                        (t.html && gruppe[*t.html] == gruppe[i]));
    };
    const auto gezeigt = gezeigte_ids(t.html_inhalt);
    std::unordered_set<std::string> eingebettet;
    t.ist_anhang.assign(t.alle.size(), false);
    for (std::size_t i = 0; i < t.alle.size(); ++i) {
        if (i == t.text || i == t.html) continue;
        GMimeObject* o = t.alle[i];
        bool anhang = true;
        if (!als_anhang_gekennzeichnet(o)) {
            const std::string typ = einordnungstyp(o);
            const bool text = typ == "text/plain" || typ == "text/html";
            if (text && koerpergruppe(i)) {
                anhang = false;  // another form of the body
            } else if (typ.starts_with("image/")) {
                // Shown by the HTML (the first part of its id): inline, unless too large to be
                // put into it.
                const char* cid = g_mime_object_get_content_id(o);
                anhang =
                    !(cid != nullptr && gezeigt.contains(cid) &&
                      teilinhalt(o).size() <= kInlineBildGrenze && eingebettet.insert(cid).second);
            } else if ((typ == "text/plain" && !hat_namen(o)) || ist_berichtstext(typ) ||
                       GMIME_IS_MULTIPART(o)) {
                anhang = false;
                t.weitere_texte.push_back(i);
            }
        }
        t.ist_anhang[i] = anhang;
        if (anhang) t.anhaenge.push_back(o);
    }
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
    if (datei != nullptr && *datei != '\0') return core::utf8::reparieren(datei);
    if (GMIME_IS_MESSAGE_PART(t)) {
        GMimeMessage* innen = g_mime_message_part_get_message(GMIME_MESSAGE_PART(t));
        const char* betreff = innen != nullptr ? g_mime_message_get_subject(innen) : nullptr;
        std::string name = core::utf8::reparieren(betreff != nullptr ? betreff : "");
        // A file name: no path separators or control characters, no blanks at the ends.
        for (char& c : name)
            if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
        name = std::string(core::utf8::trimmen(name));
        return (name.empty() ? std::string("Anhang") : name) + ".eml";
    }
    return "Anhang";
}

std::string text_von(GMimeObject* o) {
    if (GMIME_IS_TEXT_PART(o)) {
        // Plain text under a base64 label: GMime's text would decode it.
        if (auto roh = base64_ohne_base64(GMIME_PART(o))) {
            const char* zeichensatz = g_mime_object_get_content_type_parameter(o, "charset");
            if (zeichensatz != nullptr && g_ascii_strcasecmp(zeichensatz, "utf-8") != 0 &&
                g_ascii_strcasecmp(zeichensatz, "us-ascii") != 0) {
                gchar* t = g_convert(roh->data(), static_cast<gssize>(roh->size()), "UTF-8",
                                     zeichensatz, nullptr, nullptr, nullptr);
                if (t != nullptr) {
                    std::string aus(t);
                    g_free(t);
                    return gueltig_oder_repariert(std::move(aus));
                }
            }
            return utf8_sonst_latin1(*roh);
        }
    }
    if (GMIME_IS_MULTIPART(o)) {
        const char* vor = g_mime_multipart_get_prologue(GMIME_MULTIPART(o));
        const char* nach = g_mime_multipart_get_epilogue(GMIME_MULTIPART(o));
        return gueltig_oder_repariert(std::string(vor ? vor : "") + (nach ? nach : ""));
    }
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

}  // namespace kelvo::mail::mimeteile
