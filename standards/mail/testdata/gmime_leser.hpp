/*
 * Turns one raw mail into plain C++ values. gmime_lesen makes sure the library is started, has
 * GMime build a message from the bytes, copies out the header fields and then lets teil walk the
 * part tree recursively. Strings are copied before the GMime object that owns them is released, so
 * a GNachricht stays usable after the parse.
 */
#pragma once

// For the tests: GMime 3 as an independent reader of mail bytes. The tree of parts with each
// part's transfer-decoded content (and a text part's content converted to UTF-8 as GMime does
// it), the header fields the tests compare.

#include <gmime/gmime.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::mail::test {

struct GTeil {
    std::string typ;                  // "multipart/mixed", "text/plain", …
    std::string inhalt;               // transfer-decoded content (empty for multiparts)
    // nullopt means the part is not text; a text part for which GMime returns no string has ""
    // here.
    std::optional<std::string> text;  // a text part's content as GMime converts it to UTF-8
    std::string kodierung;            // the Content-Transfer-Encoding GMime saw, "" for none
    std::string dateiname;            // decoded
    std::string content_id;
    // Filled for multiparts only, in the order of the parts in the mail. A vector of the still
    // incomplete GTeil is allowed since C++17.
    std::vector<GTeil> kinder;
};

struct GNachricht {
    std::string betreff;
    std::vector<std::string> an, cc, bcc;
    std::vector<std::string> von_namen, an_namen;      // decoded display names, "" for none
    std::vector<std::string> in_reply_to, references;  // ids as GMime reads them
    GTeil wurzel;
};

namespace gmime_detail {

// The initialiser of a function-local static runs once even when several threads arrive together,
// so each parse can call this first.
inline void einmal_starten() {
    static const bool gestartet = [] {
        g_mime_init();
        return true;
    }();
    (void)gestartet;
}

// Takes mailboxes only: a group entry is skipped, and its members are not looked into. A To field
// with one group and one mailbox thus gives one address but two entries from namen, so don't pair
// the two lists by index.
inline std::vector<std::string> adressen(InternetAddressList* liste) {
    std::vector<std::string> aus;
    if (!liste) return aus;
    for (int i = 0; i < internet_address_list_length(liste); ++i) {
        InternetAddress* a = internet_address_list_get_address(liste, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(a))
            aus.emplace_back(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)));
    }
    return aus;
}

inline std::vector<std::string> namen(InternetAddressList* liste) {
    std::vector<std::string> aus;
    if (!liste) return aus;
    for (int i = 0; i < internet_address_list_length(liste); ++i) {
        const char* n = internet_address_get_name(internet_address_list_get_address(liste, i));
        aus.emplace_back(n ? n : "");
    }
    return aus;
}

// Calls itself for the children of a multipart, so the nesting of GTeil mirrors that of the mail.
inline GTeil teil(GMimeObject* objekt) {
    GTeil t;
    GMimeContentType* ct = g_mime_object_get_content_type(objekt);
    char* typ = g_mime_content_type_get_mime_type(ct);
    t.typ = typ;
    // This string is a fresh allocation that the caller must free, unlike the const char* results
    // below, which stay owned by the part.
    g_free(typ);
    if (GMIME_IS_MULTIPART(objekt)) {
        GMimeMultipart* m = GMIME_MULTIPART(objekt);
        for (int i = 0; i < g_mime_multipart_get_count(m); ++i)
            t.kinder.push_back(teil(g_mime_multipart_get_part(m, i)));
        return t;
    }
    // An embedded message/rfc822 is neither multipart nor part to GMime: it keeps its typ, with no
    // content and no children.
    if (!GMIME_IS_PART(objekt)) return t;
    GMimePart* p = GMIME_PART(objekt);
    if (const char* n = g_mime_part_get_filename(p)) t.dateiname = n;
    if (const char* c = g_mime_part_get_content_id(p)) t.content_id = c;
    // No name for a part without (or with an unknown) transfer encoding.
    if (const char* k = g_mime_content_encoding_to_string(g_mime_part_get_content_encoding(p)))
        t.kodierung = k;
    if (GMimeDataWrapper* w = g_mime_part_get_content(p)) {
        GMimeStream* mem = g_mime_stream_mem_new();
        g_mime_data_wrapper_write_to_stream(w, mem);
        GByteArray* b = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
        // The byte array belongs to the memory stream, so the copy has to come before the unref.
        t.inhalt.assign(reinterpret_cast<const char*>(b->data), b->len);
        g_object_unref(mem);
    }
    if (GMIME_IS_TEXT_PART(objekt)) {
        char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(objekt));
        t.text = text ? text : "";
        g_free(text);
    }
    return t;
}

}  // namespace gmime_detail

inline std::optional<GNachricht> gmime_lesen(std::string_view roh) {
    gmime_detail::einmal_starten();
    GMimeStream* strom = g_mime_stream_mem_new_with_buffer(roh.data(), roh.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(strom);
    GMimeMessage* m = g_mime_parser_construct_message(parser, nullptr);
    // Released before the null check so that both outcomes free them; the message holds its own
    // references to what it still needs.
    g_object_unref(parser);
    g_object_unref(strom);
    if (!m) return std::nullopt;
    GNachricht n;
    if (const char* s = g_mime_message_get_subject(m)) n.betreff = s;
    n.an = gmime_detail::adressen(g_mime_message_get_to(m));
    n.cc = gmime_detail::adressen(g_mime_message_get_cc(m));
    n.bcc = gmime_detail::adressen(g_mime_message_get_bcc(m));
    n.von_namen = gmime_detail::namen(g_mime_message_get_from(m));
    n.an_namen = gmime_detail::namen(g_mime_message_get_to(m));
    // Both fields go through the same steps; one that is missing or yields no list leaves its
    // vector empty. Two ids in References give two entries in header order, without their angle
    // brackets.
    for (auto [kopf, ziel] :
         {std::pair{"In-Reply-To", &n.in_reply_to}, std::pair{"References", &n.references}}) {
        const char* wert = g_mime_object_get_header(GMIME_OBJECT(m), kopf);
        if (!wert) continue;
        GMimeReferences* liste = g_mime_references_parse(nullptr, wert);
        if (!liste) continue;
        for (int i = 0; i < g_mime_references_length(liste); ++i)
            ziel->push_back(g_mime_references_get_message_id(liste, i));
        g_mime_references_free(liste);
    }
    // The part is borrowed from the message, so teil must finish before the unref. Without a part,
    // wurzel keeps its empty typ.
    if (GMimeObject* w = g_mime_message_get_mime_part(m)) n.wurzel = gmime_detail::teil(w);
    g_object_unref(m);
    return n;
}

}  // namespace kelvo::mail::test
