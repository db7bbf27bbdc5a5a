// Attachment content of the Exchange adapter and the parts of signed
// envelopes ("multipart/signed" items), opened with GMime. The envelopes'
// signatures are not checked: their parts are listed as plain attachments,
// never as signed or verified.

#include <gmime/gmime.h>

#include <mutex>

#include <fmt/format.h>

#include "core/docs.hpp"
#include "core/utf8.hpp"
#include "ews/backend.hpp"
#include "platform/text.hpp"
#include "platform/utf8.hpp"
#include "standards/mail/mime.hpp"

namespace kelvo::ews {

namespace {

using core::BackendError;
using core::BackendResult;

// Fetches attachment bytes with GetAttachment and reaches the parts inside a signed envelope,
// which the server holds as one attachment. Listing parses the envelope with GMime, gives each
// part it shows an id made of this prefix, the part's index and the envelope's own id in Base64,
// and can put inline images into the mail's HTML. `fetch_attachment` takes such an id apart, loads
// the envelope again and picks the part by that index. No parsed envelope is kept between calls,
// so both passes must collect the parts in the same order.
constexpr std::string_view kPraefix = "ews-signed-v1:";

void gmime_bereit() {
    static std::once_flag einmal;
    std::call_once(einmal, [] { g_mime_init(); });
}

struct Teil {
    GMimeObject* objekt = nullptr;  // owned by the message
    std::string medientyp;          // as `ews_teil_medientyp` gives it
    std::string name;
    std::optional<std::string> cid;
    std::optional<std::string> inhalt;  // none: the transfer encoding could not be decoded
};

// Writes the decoded content into a memory stream and copies it out. A part without a content
// object counts as empty, whereas a failed write gives none, so callers can tell an empty
// attachment from a damaged one.
std::optional<std::string> dekodiert(GMimePart* teil) {
    GMimeDataWrapper* w = g_mime_part_get_content(teil);
    if (!w) return std::string();
    GMimeStream* s = g_mime_stream_mem_new();
    const auto n = g_mime_data_wrapper_write_to_stream(w, s);
    std::optional<std::string> aus;
    if (n >= 0) {
        // The byte array belongs to the stream, so its bytes must be copied before the unref
        // below.
        GByteArray* b = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(s));
        aus = std::string(reinterpret_cast<const char*>(b->data), b->len);
    }
    g_object_unref(s);
    return aus;
}

// A parsed envelope: its leaf parts in order, the attachment parts among them and its HTML body.
struct Huelle {
    GMimeMessage* nachricht = nullptr;
    // Positions in this vector are the indexes inside attachment ids. It also keeps the parts that
    // `gelistet` hides, so hiding one does not shift the others.
    std::vector<Teil> anhaenge;
    std::vector<Teil> alle;
    std::optional<std::string> html;
    bool text_gesehen = false;
    bool html_gesehen = false;

    Huelle() = default;
    Huelle(const Huelle&) = delete;
    // Emptying the source's pointer makes sure the message is released once. The `objekt` pointers
    // stay valid, because the GMime objects themselves do not move.
    Huelle(Huelle&& o) noexcept
        : nachricht(std::exchange(o.nachricht, nullptr)),
          anhaenge(std::move(o.anhaenge)),
          alle(std::move(o.alle)),
          html(std::move(o.html)),
          text_gesehen(o.text_gesehen),
          html_gesehen(o.html_gesehen) {}
    ~Huelle() {
        if (nachricht) g_object_unref(nachricht);
    }
};

// A type without a subtype, say `image`, becomes `image/octet-stream`. Upper and lower case are
// not unified here, so comparisons have to ignore case themselves.
std::string teil_medientyp(GMimeObject* o) {
    GMimeContentType* ct = g_mime_object_get_content_type(o);
    if (!ct) return "application/octet-stream";
    const char* typ = g_mime_content_type_get_media_type(ct);
    const char* sub = g_mime_content_type_get_media_subtype(ct);
    if (!typ) return "application/octet-stream";
    return std::string(typ) + "/" + (sub && *sub ? sub : "octet-stream");
}

// Callback of `g_mime_message_foreach`. Multiparts and embedded messages are not `GMimePart`
// objects and are passed over; GMime itself descends into the multiparts.
void sammeln(GMimeObject* eltern, GMimeObject* teil, gpointer daten) {
    (void)eltern;
    auto* h = static_cast<Huelle*>(daten);
    if (!GMIME_IS_PART(teil)) return;
    auto* part = GMIME_PART(teil);
    Teil t;
    t.objekt = teil;
    t.medientyp = teil_medientyp(teil);
    GMimeContentType* ct = g_mime_object_get_content_type(teil);
    GMimeContentDisposition* cd = g_mime_object_get_content_disposition(teil);
    const char* dateiname = cd ? g_mime_content_disposition_get_parameter(cd, "filename") : nullptr;
    const char* name = ct ? g_mime_content_type_get_parameter(ct, "name") : nullptr;
    t.name = dateiname ? dateiname : name ? name : "Anhang";
    if (const char* cid = g_mime_object_get_content_id(teil)) t.cid = cid;
    t.inhalt = dekodiert(part);
    const std::string klein = platform::klein_ascii(t.medientyp);
    const bool anhang = cd && g_mime_content_disposition_is_attachment(cd);
    // The first plain and the first HTML text not marked as attachments are the bodies.
    bool koerper = false;
    // For the unmarked parts text/plain, text/html, text/plain, the first two become bodies and
    // the third lands in `anhaenge` with index 0.
    if (!anhang && klein == "text/plain" && !h->text_gesehen) {
        koerper = h->text_gesehen = true;
    } else if (!anhang && klein == "text/html" && !h->html_gesehen) {
        koerper = h->html_gesehen = true;
        h->html = t.inhalt.value_or("");
    }
    h->alle.push_back(t);
    if (!koerper) h->anhaenge.push_back(std::move(t));
}

BackendResult<Huelle> huelle_lesen(std::string_view inhalt) {
    // The size is checked before the content is copied or parsed, so an oversized envelope costs
    // no further memory.
    if (inhalt.size() > kHuellenGrenze)
        return std::unexpected(
            backendfehler_protokoll("Die signierte Nachrichtenhülle ist zu groß."));
    gmime_bereit();
    // The view returned below may point into `kopie`, so this buffer has to live until the memory
    // stream has taken its own copy.
    std::string kopie;
    inhalt = mail::fuer_gmime_begrenzen(inhalt, kopie);
    GMimeStream* s = g_mime_stream_mem_new_with_buffer(inhalt.data(), inhalt.size());
    GMimeParser* p = g_mime_parser_new_with_stream(s);
    GMimeMessage* m = g_mime_parser_construct_message(p, nullptr);
    g_object_unref(p);
    g_object_unref(s);
    if (!m)
        return std::unexpected(
            backendfehler_protokoll("Die signierte Nachrichtenhülle ist nicht lesbar."));
    Huelle h;
    // Ownership passes to `h` before the type check, so the early return there releases the
    // message as well.
    h.nachricht = m;
    GMimeObject* wurzel = g_mime_message_get_mime_part(m);
    GMimeContentType* ct = wurzel ? g_mime_object_get_content_type(wurzel) : nullptr;
    const char* typ = ct ? g_mime_content_type_get_media_type(ct) : nullptr;
    const char* sub = ct ? g_mime_content_type_get_media_subtype(ct) : nullptr;
    if (!typ || !sub || !platform::gleich_ohne_ascii_gross(typ, "multipart") ||
        !platform::gleich_ohne_ascii_gross(sub, "signed"))
        return std::unexpected(
            backendfehler_protokoll("Diese signierte Nachrichtenhülle wird nicht unterstützt."));
    g_mime_message_foreach(m, sammeln, &h);
    return h;
}

// Hides detached signatures and images that the envelope's HTML body refers to by cid; an image
// with an unreferenced Content-ID stays listed. Listing and download both ask here, so the index
// of a hidden part leads to "not found".
bool gelistet(const Teil& t, const Huelle& h) {
    const std::string klein = platform::klein_ascii(t.medientyp);
    if (klein == "application/pkcs7-signature" || klein == "application/x-pkcs7-signature")
        return false;
    if (klein.starts_with("image/") && t.cid && h.html &&
        h.html->find("cid:" + *t.cid) != std::string::npos)
        return false;
    return true;
}

}  // namespace

// `multipart/signed; micalg=sha-256` is cut at the semicolon; without one, `find` gives npos and
// `substr` keeps the whole text. The name smime.p7m is enough on its own, but `huelle_lesen` still
// refuses content whose root is not multipart/signed.
bool ews_ist_signiert(std::string_view medientyp, std::string_view dateiname) {
    const auto typ = core::utf8::trimmen(medientyp.substr(0, medientyp.find(';')));
    if (platform::gleich_ohne_ascii_gross(typ, "multipart/signed")) return true;
    return platform::gleich_ohne_ascii_gross(dateiname, "smime.p7m");
}

// Index 2 and envelope id `AAMk` give `ews-signed-v1:2:QUFNaw==`. Base64 contains no colon and
// neither does the number, so the first colon after the prefix ends the index.
std::string ews_signierte_anhang_id(std::uint64_t index, std::string_view huelle) {
    return fmt::format("{}{}:{}", kPraefix, index, ews_base64_schreiben(huelle));
}

// Has three outcomes: none for an ordinary id without the prefix, an error for a malformed id with
// it, and otherwise index and envelope id. Callers must check the error first and the optional
// second.
BackendResult<std::optional<SignierteKennung>> ews_signierte_anhang_id_lesen(std::string_view id) {
    if (id.size() < kPraefix.size() || !id.starts_with(kPraefix)) return std::nullopt;
    const auto falsch = [] {
        return std::unexpected(
            backendfehler_protokoll("Ungültige Kennung für einen signierten Anhang."));
    };
    std::string_view rest = id.substr(kPraefix.size());
    const auto doppelpunkt = rest.find(':');
    if (doppelpunkt == std::string_view::npos) return falsch();
    auto index = ews_zahl_lesen(rest.substr(0, doppelpunkt));
    if (!index) return falsch();
    auto huelle = ews_base64_lesen(rest.substr(doppelpunkt + 1));
    // The decoded text is sent to the server as an attachment id, so it must be non-empty, valid
    // UTF-8. A nested signed id is refused because `fetch_attachment` unpacks one level and asks
    // the server for what it finds there.
    if (!huelle || huelle->empty() || !platform::utf8_gueltig(*huelle) ||
        huelle->starts_with(kPraefix))
        return falsch();
    return SignierteKennung{std::move(*huelle), *index};
}

// A listed part that could not be decoded fails the whole call. That happens before the second
// loop, so `html` is then still unchanged.
BackendResult<std::vector<core::Attachment>> ews_signierte_anhaenge_auflisten(
    std::string_view huelle_id, std::string_view inhalt, std::optional<std::string>& html) {
    auto h = huelle_lesen(inhalt);
    if (!h) return std::unexpected(std::move(h.error()));
    std::vector<core::Attachment> aus;
    for (std::size_t i = 0; i < h->anhaenge.size(); ++i) {
        const auto& t = h->anhaenge[i];
        // `i` counts hidden parts too. With an image shown in the HTML, a PDF and a signature at
        // 0, 1 and 2, the PDF alone is listed, and its id carries index 1.
        if (!gelistet(t, *h)) continue;
        if (!t.inhalt)
            return std::unexpected(
                backendfehler_protokoll("Ein Anhang der signierten Nachricht ist beschädigt."));
        aus.push_back(
            {ews_signierte_anhang_id(i, huelle_id), t.name, t.medientyp, t.inhalt->size()});
    }
    if (html) {
        // Only the data of the images goes into the mail's own HTML, which the mail body's
        // sanitiser still reads before it is shown.
        for (const auto& t : h->alle) {
            if (!t.inhalt || !t.cid || t.cid->empty() || t.inhalt->size() > kBildGrenze) continue;
            if (!platform::klein_ascii(t.medientyp).starts_with("image/")) continue;
            const std::string verweis = "cid:" + *t.cid;
            if (html->find(verweis) == std::string::npos) continue;
            const std::string daten =
                "data:" + t.medientyp + ";base64," + ews_base64_schreiben(*t.inhalt);
            // The search resumes behind the inserted data: a reference at 10 replaced by 500
            // characters continues at 510, so the inserted text is not scanned again.
            for (auto p = html->find(verweis); p != std::string::npos;
                 p = html->find(verweis, p + daten.size()))
                html->replace(p, verweis.size(), daten);
        }
    }
    return aus;
}

// An index past the end and the index of a hidden part both end as "not found", while a part that
// could not be decoded is a protocol error.
BackendResult<core::AttachmentContent> ews_signierten_anhang_lesen(std::string_view inhalt,
                                                                   std::uint64_t index) {
    auto h = huelle_lesen(inhalt);
    if (!h) return std::unexpected(std::move(h.error()));
    if (index >= h->anhaenge.size() || !gelistet(h->anhaenge[index], *h))
        return std::unexpected(BackendError::not_found("Anhang der signierten Nachricht"));
    const auto& t = h->anhaenge[index];
    if (!t.inhalt)
        return std::unexpected(
            backendfehler_protokoll("Der Anhang der signierten Nachricht ist beschädigt."));
    return core::AttachmentContent{std::vector<std::uint8_t>(t.inhalt->begin(), t.inhalt->end()),
                                   t.medientyp};
}

// Expects a plain server id, not one with the signed prefix. MIME content is requested because an
// attached item, unlike a file, has no `Content` element and is delivered as the source of a
// message.
BackendResult<core::AttachmentContent> ews_anhang_holen(const EwsAdapter& a,
                                                        std::string_view anhang_id) {
    constexpr std::string_view label = "Anhang (GetAttachment)";
    auto antwort =
        ews_aufruf(a, label,
                   "<m:GetAttachment><m:AttachmentShape><t:IncludeMimeContent>true"
                   "</t:IncludeMimeContent></m:AttachmentShape><m:AttachmentIds>"
                   "<t:AttachmentId Id=\"" +
                       core::xml_maskieren(anhang_id) + "\"/></m:AttachmentIds></m:GetAttachment>");
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    const auto nachrichten = ews_xml_elemente_sammeln(*antwort, "GetAttachmentResponseMessage");
    if (nachrichten.empty())
        return std::unexpected(
            backendfehler_protokoll("Anhang (GetAttachment): keine Antwortmeldung"));
    const auto& n = *nachrichten.front();
    if (ews_xml_attribut(n, "ResponseClass") == "Error")
        return std::unexpected(ews_antwort_pruefen(n, label, a.postfach()));
    std::optional<std::string> inhalt;
    std::string typ;
    if (const auto* anhaenge = ews_xml_kind(n, "Attachments")) {
        // A file without a content type is given application/octet-stream. An attached item other
        // than a `Message` leaves `inhalt` unset and ends in the "no content" error below.
        if (const auto* datei = ews_xml_kind(*anhaenge, "FileAttachment")) {
            inhalt = ews_xml_kindtext(*datei, "Content");
            auto ct = ews_xml_kindtext(*datei, "ContentType");
            typ = ct && !ct->empty() ? *ct : "application/octet-stream";
        } else if (const auto* item = ews_xml_kind(*anhaenge, "ItemAttachment")) {
            if (const auto* m = ews_xml_kind(*item, "Message"))
                inhalt = ews_xml_kindtext(*m, "MimeContent");
            typ = "message/rfc822";
        }
    }
    if (!inhalt)
        return std::unexpected(backendfehler_protokoll(
            "Anhang (GetAttachment): Der Server hat keinen Inhalt geliefert."));
    auto bytes = ews_base64_lesen(*inhalt);
    if (!bytes)
        return std::unexpected(backendfehler_protokoll(
            "Anhang (GetAttachment): Der Inhalt ist kein lesbares Base64."));
    return core::AttachmentContent{std::vector<std::uint8_t>(bytes->begin(), bytes->end()),
                                   std::move(typ)};
}

// An id without the prefix goes to the server unchanged. For a signed one the whole envelope is
// downloaded and parsed on each call, even if several of its parts are fetched in a row.
BackendResult<core::AttachmentContent> EwsAdapter::fetch_attachment(
    std::string_view, std::string_view attachment_id) {
    auto kennung = ews_signierte_anhang_id_lesen(attachment_id);
    if (!kennung) return std::unexpected(std::move(kennung.error()));
    if (!*kennung) return ews_anhang_holen(*this, attachment_id);
    auto huelle = ews_anhang_holen(*this, (*kennung)->huelle);
    if (!huelle) return std::unexpected(std::move(huelle.error()));
    const std::string_view inhalt(reinterpret_cast<const char*>(huelle->bytes.data()),
                                  huelle->bytes.size());
    return ews_signierten_anhang_lesen(inhalt, (*kennung)->index);
}

}  // namespace kelvo::ews
