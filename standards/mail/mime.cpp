/*
 * Turns the raw bytes of a mail into a `core::Message`, and reads single attachments, address
 * lists and message ids from such bytes. `nachricht_aus_mime` first tries `einfache_nachricht`;
 * where that gives nothing, GMime parses the bytes and `nachricht_lesen` takes headers,
 * attachments, bodies and inline images from the tree, in that order. Bytes GMime cannot parse
 * still become a message there, while the attachment, saved mail and message id readers return an
 * error. No state is kept between calls: an attachment id is a position in the list `teile_von`
 * builds, which `anhang_aus_mime` builds again from the same bytes.
 */
#include "standards/mail/mime.hpp"

#include <gmime/gmime.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "core/base64url.hpp"
#include "core/html/html_aus_text.hpp"
#include "core/utf8.hpp"
#include "platform/utf8.hpp"
#include "standards/mail/mime_teile.hpp"

namespace kelvo::mail {

namespace {

using namespace mimeteile;

// Longer than a header line may be (RFC 5322: 998 bytes) cannot be the id
// that a `cid:` reference names; it keeps the lookup below short.
constexpr std::size_t content_id_grenze = 998;

// Every "cid:" followed by a Content-ID replaced in one pass: where several
// ids fit (one a prefix of another), the one of the earlier part, as if each
// part had replaced its references in turn. A part without replacement (too
// large) takes no part.
std::string cid_ersetzen(const std::string& html,
                         const std::unordered_map<std::string, std::size_t>& ids,
                         const std::vector<std::string>& ersatz) {
    // A prefix tree over the Content-IDs, one node per character. Children are indices into
    // `baum`, not pointers, because adding a node can move all the others.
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
                // `baum[k]` is looked up again after the new node is added, since growing the
                // vector invalidates earlier references and iterators into it.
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
    // With "a" as part 1 and "ab" as part 0, "cid:abc" first matches "a" with length 5, then "ab"
    // with length 6 and the lower number, so only "c" remains. With the numbers swapped "a" stays
    // the best and "bc" remains.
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
            // `pos` stays where it is, so the unmatched reference is copied unchanged along with
            // the next piece or the tail.
            p += 4;
            continue;
        }
        // The search goes on in `html`, not in `aus`, so inserted data is never scanned for
        // references itself.
        aus.append(html, pos, p - pos).append(ersatz[*bester]);
        p += laenge;
        pos = p;
    }
    aus.append(html, pos);
    return aus;
}

// The last header of that name wins, compared without regard to case. No such header gives
// nullopt, whereas one without a value gives an empty string.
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

// The returned header still belongs to `o` and must not be used after it is gone; nullptr means
// there is none.
GMimeHeader* erster_kopf(GMimeObject* o, const char* name) {
    GMimeHeaderList* liste = g_mime_object_get_header_list(o);
    for (int i = 0; i < g_mime_header_list_get_count(liste); ++i) {
        GMimeHeader* h = g_mime_header_list_get_header_at(liste, i);
        if (g_ascii_strcasecmp(g_mime_header_get_name(h), name) == 0) return h;
    }
    return nullptr;
}

}  // namespace

std::vector<core::Address> adressen_lesen(std::string_view header_wert) {
    gmime_starten();
    std::vector<core::Address> aus;
    // The copy gives the parser the terminating NUL that a string_view does not promise.
    std::string wert(header_wert);
    Adresslage lage;
    gruppen_begrenzen(wert, lage);
    InternetAddressList* liste = internet_address_list_parse(nullptr, wert.c_str());
    adressen_anhaengen(liste, aus);
    // The parsed list belongs to the caller and has to be released; it is null when the parser
    // found no address.
    if (liste != nullptr) g_object_unref(liste);
    return aus;
}

// What follows the six-character prefix is base64url of the category's name: QXJiZWl0 gives
// "Arbeit". A flag that does not decode, or not to valid UTF-8, is left out; order and duplicates
// stay as in `flags`.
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
    // A message has one answer state only, so forwarded wins where both flags are set.
    aus.antwort = hat("$Forwarded")   ? core::Antwortstatus::weitergeleitet
                  : hat("\\Answered") ? core::Antwortstatus::geantwortet
                                      : core::Antwortstatus::keine;
    aus.kategorien = kategorien_aus_flags(flags);
    // The flags are joined by single spaces in the order given. An IMAP flag cannot contain a
    // space, so the text can be split again; without flags the entry exists and is empty.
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
    // The id is left empty because only the flag fields are taken over; `n.id` is not touched.
    auto f = flags_als_aenderung({}, flags);
    n.is_read = f.is_read;
    n.is_flagged = f.is_flagged;
    n.antwort = f.antwort;
    n.kategorien = std::move(f.kategorien);
    // `merge` moves only keys `n` does not have yet, so an extension set earlier keeps its value.
    n.extensions.merge(f.extensions);
}

// The message's own header fields as GMime read them.
Kopfwerte kopfwerte_von(GMimeMessage* m) {
    GMimeObject* kopf = GMIME_OBJECT(m);
    Kopfwerte k;
    adressen_anhaengen(g_mime_message_get_from(m), k.von);
    adressen_anhaengen(g_mime_message_get_to(m), k.an);
    adressen_anhaengen(g_mime_message_get_cc(m), k.kopie);
    // Of two Subject lines the first, as other readers show it.
    if (GMimeHeader* betreff = erster_kopf(kopf, "Subject")) {
        const char* roh = g_mime_header_get_raw_value(betreff);
        k.betreff_roh = roh ? roh : "";
    }
    // GLib counts seconds, the field milliseconds. Without a readable date the field keeps its
    // initial value.
    if (GDateTime* datum = g_mime_message_get_date(m))
        k.datum_ms = g_date_time_to_unix(datum) * 1000;
    if (const char* mid = g_mime_message_get_message_id(m); mid && *mid) k.message_id = mid;
    if (const char* refs = g_mime_object_get_header(kopf, "References")) k.references = refs;
    if (const char* irt = g_mime_object_get_header(kopf, "In-Reply-To")) k.in_reply_to = irt;
    k.return_path = header_letzter(kopf, "Return-Path");
    return k;
}

core::Message nachricht_lesen(GMimeMessage* m, std::string_view konto, std::string id,
                              std::string folder, const std::vector<std::string>& flags,
                              std::int64_t eingang_ms) {
    Kopfwerte kopf = kopfwerte_von(m);
    core::Message n;
    n.account = std::string(konto);
    n.folder = std::move(folder);
    // `id` is still needed here, so it is moved into the message only at the very end.
    kopf_uebernehmen(n, kopf, id, eingang_ms);

    const Teile teile = teile_von(m);
    for (std::size_t i = 0; i < teile.anhaenge.size(); ++i) {
        GMimeObject* t = teile.anhaenge[i];
        core::Attachment a;
        // The position in `teile.anhaenge` is the id `anhang_aus_mime` later looks up, so both
        // must get the parts from `teile_von` in the same order.
        a.id = std::to_string(i);
        a.filename = anhangname(t);
        a.mime_type = mime_typ(t);
        a.size = teilinhalt(t).size();
        n.attachments.push_back(std::move(a));
    }
    n.has_attachments = !n.attachments.empty();

    std::optional<std::string> text =
        teile.text ? std::optional(text_von(teile.alle[*teile.text])) : std::nullopt;
    std::optional<std::string> html = teile.html_inhalt;
    // Further text parts follow the body, each after a blank line, so that none is lost.
    std::string weiter;
    for (const std::size_t i : teile.weitere_texte) {
        std::string t = text_von(teile.alle[i]);
        if (core::utf8::trimmen(t).empty()) continue;
        if (!weiter.empty()) weiter += "\n\n";
        weiter += t;
    }
    if (!weiter.empty()) {
        if (html) {
            // The further texts are converted to a whole HTML document, whose frame is cut off by
            // length so that only its inside goes into the existing body. This relies on
            // `html_aus_text` writing exactly this start and end.
            const std::string zusatz = core::html_aus_text("\n\n" + weiter);
            constexpr std::string_view anfang = "<html><body>", schluss = "</body></html>";
            const std::string_view innen = std::string_view(zusatz).substr(
                anfang.size(), zusatz.size() - anfang.size() - schluss.size());
            // Inserted before the last closing body tag, or at the end where none is found in this
            // spelling.
            const std::size_t ende = html->rfind("</body>");
            html->insert(ende == std::string::npos ? html->size() : ende, innen);
        }
        // An existing text gets the addition too, and with no body at all the addition becomes the
        // text. With HTML alone the text is made from the HTML, which already contains the
        // addition.
        if (text) {
            *text += "\n\n" + weiter;
        } else if (!html) {
            text = std::move(weiter);
        } else {
            text = html_als_text(*html);
        }
    }
    if (html) {
        // Must run before the HTML is moved away on the next line.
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
            // The number stored is the index the next `push_back` fills, so nothing may skip
            // between the two. A repeated id is dropped before its content is decoded, and a part
            // that is no image never claims an id.
            if (!gesehen.emplace(cid, ersatz.size()).second) continue;
            const std::string bytes = teilinhalt(t);
            // An empty string still takes its slot, which keeps the indices aligned, and tells
            // `cid_ersetzen` to leave the reference alone.
            ersatz.push_back(bytes.size() > kInlineBildGrenze
                                 ? std::string{}
                                 : "data:" + typ + ";base64," + core::base64_kodieren(bytes));
        }
        if (!gesehen.empty()) n.body_html = cid_ersetzen(*n.body_html, gesehen, ersatz);
    }

    flags_uebernehmen(n, flags);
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
    // Each NUL becomes U+FFFD, three bytes in UTF-8, so "a", NUL, "b" grows from three bytes to
    // five.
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
    // The message forms a thread of its own; the id is copied here before the next line moves it.
    n.thread = id;
    n.id = std::move(id);
    return n;
}

}  // namespace

core::Message mimeteile::nachricht_durch_gmime(std::string_view konto, std::string id,
                                               std::string folder, std::string_view roh,
                                               const std::vector<std::string>& flags,
                                               std::int64_t eingang_ms) {
    auto m = parsen(roh, Kopffelder::gelesene);
    if (!m)
        return unlesbare_nachricht(konto, std::move(id), std::move(folder), roh, flags, eingang_ms);
    return nachricht_lesen(m.get(), konto, std::move(id), std::move(folder), flags, eingang_ms);
}

core::BackendResult<core::Message> nachricht_aus_mime(std::string_view konto, std::string id,
                                                      std::string folder, std::string_view roh,
                                                      const std::vector<std::string>& flags,
                                                      std::int64_t eingang_ms) {
    // `id` and `folder` are not moved here because the GMime path needs them when this one yields
    // nothing. The flags are not passed, so they are applied afterwards. Neither path returns an
    // error.
    if (auto n = einfache_nachricht(konto, id, folder, roh, eingang_ms)) {
        flags_uebernehmen(*n, flags);
        return std::move(*n);
    }
    return nachricht_durch_gmime(konto, std::move(id), std::move(folder), roh, flags, eingang_ms);
}

core::BackendResult<core::AttachmentContent> anhang_aus_mime(std::string_view roh,
                                                             std::string_view anhang_id) {
    auto m = parsen(roh);
    if (!m) return std::unexpected(core::BackendError::protocol("MIME unlesbar."));
    // `from_chars` accepts no plus sign, so one is removed first; "+" alone leaves nothing and is
    // not found.
    std::string_view ziffern = anhang_id;
    if (ziffern.starts_with('+')) ziffern.remove_prefix(1);
    std::uint32_t pos = 0;
    const auto [p, ec] = std::from_chars(ziffern.data(), ziffern.data() + ziffern.size(), pos);
    const Teile teile = teile_von(m.get());
    // The whole text must be a number that fits and names an existing attachment. "3x" stops
    // before its end, "-1" does not parse as unsigned, and with two attachments "2" is already out
    // of range.
    if (ziffern.empty() || ec != std::errc() || p != ziffern.data() + ziffern.size() ||
        pos >= teile.anhaenge.size()) {
        return std::unexpected(core::BackendError::not_found("Anhang"));
    }
    GMimeObject* t = teile.anhaenge[pos];
    const std::string bytes = teilinhalt(t);
    return core::AttachmentContent{std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                                   mime_typ(t)};
}

core::BackendResult<GespeicherteMail> gespeicherte_mail_lesen(std::string_view roh) {
    auto m = parsen(roh);
    if (!m) return std::unexpected(core::BackendError::other("Ungültige Nachricht."));
    // A saved mail has no account, id, folder, flags or arrival time, so these are empty or 0. All
    // three readers use the same parsed tree, which `m` keeps alive.
    return GespeicherteMail{nachricht_lesen(m.get(), "", "", "", {}, 0),
                            kopfadressen_lesen(m.get()), textkoerper_lesen(m.get())};
}

core::BackendResult<std::optional<std::string>> message_id_aus_mime(std::string_view roh) {
    auto m = parsen(roh);
    if (!m) return std::unexpected(core::BackendError::other("Ungültige Nachricht."));
    const char* mid = g_mime_message_get_message_id(m.get());
    // A missing or empty id is a success without a value; only bytes that cannot be parsed are an
    // error.
    if (mid == nullptr || *mid == '\0') return std::optional<std::string>{};
    return std::optional<std::string>(mid);
}

}  // namespace kelvo::mail
