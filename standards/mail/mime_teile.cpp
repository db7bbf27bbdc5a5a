#include "standards/mail/mime_teile.hpp"

#include <algorithm>
#include <mutex>

#include "core/utf8.hpp"
#include "platform/utf8.hpp"

namespace kelvo::mail::mimeteile {

namespace {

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

}  // namespace

void gmime_starten() {
    static std::once_flag einmal;
    std::call_once(einmal, [] { g_mime_init(); });
}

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

}  // namespace kelvo::mail::mimeteile
