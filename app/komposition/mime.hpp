#pragma once

// The outgoing message: one RFC 5322 message with MIME structure, written
// here line by line (no MIME library), UTF-8 with CR LF throughout. Also the
// small toolkit around it: header values, content types, inline images taken
// out of the HTML, and reading a queued message back for the outbox view.
//
// Body tree, outermost first (levels without content are left out):
//   multipart/mixed        "grenze-{token}-misch"     attachments
//   multipart/related      "grenze-{token}-verwandt"  inline images
//   multipart/alternative  "grenze-{token}-alt"       text/plain, text/html

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sync/postausgang.hpp"

namespace kelvo::app {

struct MimeAnhang {
    std::string name;
    std::string art;    // the MIME type the caller names
    std::string daten;  // the bytes

    friend bool operator==(const MimeAnhang&, const MimeAnhang&) = default;
};

// An attachment loaded whole for a prepared co-worker mail (file name,
// content type, bytes): what goes into the message as it stands.
using GeladenerAnhang = MimeAnhang;

// What a reply names of the mail it answers (ids without angle brackets):
// its Message-ID and the ids it referred to, oldest first.
struct Antwortbezug {
    std::string message_id;
    std::vector<std::string> references;

    friend bool operator==(const Antwortbezug&, const Antwortbezug&) = default;
};

struct MimeNachricht {
    // Addresses, each bare or "Name <address>": a name is quoted or encoded
    // as the header needs, a bare text is written as given (control
    // characters become blanks).
    std::string von;
    std::vector<std::string> an;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;  // kept in the message; the senders strip it on the wire
    std::string betreff;
    std::string text;
    std::vector<MimeAnhang> anhaenge;
    std::string html;  // always present, may be empty
    // A reply (or reply to all) writes In-Reply-To and References; a forward
    // and a new mail have none.
    std::optional<Antwortbezug> antwort;
};

// An image taken out of a `data:` address in the HTML.
struct MimeBild {
    std::string content_id;  // without angle brackets
    std::string dateiname;
    std::string art;  // the media type as written in the address
    std::string daten;

    friend bool operator==(const MimeBild&, const MimeBild&) = default;
};

struct InlineBilder {
    std::string html;
    std::vector<MimeBild> bilder;  // in document order
};

// The whole message. `token` (ASCII letters, digits, hyphens; unique per
// message) names the Message-ID, the boundaries and the Content-IDs. Never
// fails: what cannot be used is degraded, not refused.
[[nodiscard]] std::string mime_build_mixed(const MimeNachricht& nachricht, std::int64_t datum_ms,
                                           std::string_view token);

// Every `src="data:image/…;base64,…"` (or single-quoted) whose Base64 decodes
// to something becomes `src="cid:bild{n}-{token}@tarvex"`; the rest stays.
[[nodiscard]] InlineBilder mime_inline_bilder_entnehmen(std::string_view html,
                                                        std::string_view token);

// The In-Reply-To and References lines of a reply (RFC 5322 3.6.4), each
// ended by CR LF: References holds the answered mail's ids and then its
// Message-ID, the oldest dropped first until the field fits 998 octets, and
// is folded between ids. Ids that could not travel as one msg-id (blanks,
// control characters, angle brackets, non-ASCII) are left out; without a
// usable Message-ID nothing is written.
[[nodiscard]] std::string mime_antwortkopf(const Antwortbezug& bezug);

// Control characters become blanks; non-ASCII text becomes one encoded word
// "=?UTF-8?B?…?=" however long (used for file names inside quotes).
[[nodiscard]] std::string mime_kopfwert_kodieren(std::string_view wert);
// The type itself when it is ASCII with a "/" and without control characters
// or double quotes, else "application/octet-stream".
[[nodiscard]] std::string mime_inhaltstyp_pruefen(std::string_view art);

// A header's value from a raw message: continuation lines joined, adjacent
// UTF-8 encoded words decoded; none when absent or the bytes are not UTF-8.
[[nodiscard]] std::optional<std::string> mime_kopfzeile_lesen(std::string_view roh,
                                                              std::string_view name);
// The first 2,000 characters of the first text/plain part, LF line ends,
// trailing white space removed; empty when there is none.
[[nodiscard]] std::string mime_klartext_auszug(std::string_view roh);

// Title, recipients and excerpt of an outbox payload (a stored `Mutation`);
// the outbox listing's `sync::Auftragsbeschreiber`.
[[nodiscard]] sync::Auftragstexte outbox_auftrag_zusammenfassen(std::string_view payload);

// {"name", "art", "groesse", "daten" (Base64 without line breaks)}: how an
// attachment travels inside the co-worker's prepared actions.
[[nodiscard]] nlohmann::json anhang_als_json(const MimeAnhang& anhang);

}  // namespace kelvo::app
