/*
 * Takes the text bodies and the address lists out of a mail. The two functions at the end parse
 * raw bytes and pass the message to textkoerper_lesen or kopfadressen_lesen, which work on one
 * already parsed. For the text, koerper_sammeln walks the MIME tree in part order and koerper_von
 * decides on each leaf. HTML leaves go through html_als_text, where TextSammler walks the element
 * tree. Nothing is kept between calls.
 */
#include "standards/mail/mime.hpp"

#include <gumbo.h>

#include <optional>
#include <string>
#include <vector>

#include "core/html/html_baum.hpp"
#include "standards/mail/mime_teile.hpp"

namespace kelvo::mail {

namespace {

using namespace mimeteile;

struct TextSammler {
    std::string aus;
    // A blank was seen but not yet written. It is written only before the next visible character,
    // and not at the start or after a line end; it outlives a text node, so "a  " followed by " b"
    // gives "a b".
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
        // Comments end here. The node's data is a union, so its type must be settled before the
        // children are read.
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
        // Comes after the children, so the line end closes the paragraph's text. Only this and a
        // line break write one; neighbouring line ends are not merged.
        if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_P) zeile();
    }
};

}  // namespace

std::string html_als_text(std::string_view html) {
    const core::HtmlBaum baum = core::HtmlBaum::dokument(html);
    TextSammler s;
    s.knoten(baum.dokumentknoten());
    return s.aus;
}

namespace mimeteile {

namespace {

bool ist_anhangteil(GMimeObject* o) {
    GMimeContentDisposition* d = g_mime_object_get_content_disposition(o);
    return d != nullptr && g_mime_content_disposition_is_attachment(d);
}

// The body of one leaf, or none when it is no text.
std::optional<std::string> koerper_von(GMimeObject* o, bool wurzel) {
    // Asked before the type, so that an attached text file does not become a body.
    if (ist_anhangteil(o)) return std::nullopt;
    const std::string typ = mime_typ(o);
    // Only the root counts as text when it has no Content-Type at all.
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
        // Reached when no direct part is usable plain text. Stops at the first part that gives a
        // body; a nested multipart may give several, of which only the first is kept.
        for (int i = 0; i < n && erste.empty(); ++i)
            koerper_sammeln(g_mime_multipart_get_part(m, i), false, erste);
        if (!erste.empty()) aus.push_back(std::move(erste.front()));
        return;
    }
    for (int i = 0; i < n; ++i) koerper_sammeln(g_mime_multipart_get_part(m, i), false, aus);
}

}  // namespace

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

}  // namespace mimeteile

core::BackendResult<std::vector<std::string>> textkoerper_aus_mime(std::string_view roh) {
    // Bytes that do not parse give an error, while a mail without text gives an empty list.
    auto m = parsen(roh);
    if (!m) return std::unexpected(core::BackendError::other("Ungültige Nachricht."));
    return textkoerper_lesen(m.get());
}

core::BackendResult<Kopfadressen> kopfadressen_aus_mime(std::string_view roh) {
    auto m = parsen(roh);
    if (!m) return std::unexpected(core::BackendError::other("Ungültige Nachricht."));
    return kopfadressen_lesen(m.get());
}

}  // namespace kelvo::mail
