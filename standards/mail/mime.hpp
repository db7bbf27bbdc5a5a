#pragma once

// A raw RFC 5322 message read with GMime: the shared `Message` record, the
// attachment parts by position, the Message-ID.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.hpp"
#include "core/model.hpp"

namespace kelvo::mail {

// Bytes that hold no message (no header block) give one with empty sender and
// subject, the bytes as its text body (NUL as U+FFFD) and the extension
// `core::kUnlesbarErweiterung`: one such mail never stops a folder's sync.
[[nodiscard]] core::BackendResult<core::Message> nachricht_aus_mime(
    std::string_view konto, std::string id, std::string folder, std::string_view roh,
    const std::vector<std::string>& flags, std::int64_t eingang_ms);

// The attachment at position `anhang_id` (decimal, optional "+"), counted as
// `nachricht_aus_mime` counts them: `NotFound` "Anhang" otherwise.
[[nodiscard]] core::BackendResult<core::AttachmentContent> anhang_aus_mime(
    std::string_view roh, std::string_view anhang_id);

// The Message-ID without angle brackets; `Other` "Ungültige Nachricht." when
// unreadable, none when the header is missing.
[[nodiscard]] core::BackendResult<std::optional<std::string>> message_id_aus_mime(
    std::string_view roh);

// The categories carried by "Kelvo-" keywords, in flag order.
[[nodiscard]] std::vector<std::string> kategorien_aus_flags(const std::vector<std::string>& flags);

// What a message's IMAP flags and keywords say of it: read, flagged,
// answered or forwarded, its categories, and all of them as "imap.flags".
[[nodiscard]] core::change::Flags flags_als_aenderung(std::string id,
                                                      const std::vector<std::string>& flags);

// The plain text of an HTML body: tags dropped, head/style/script/template
// and comments left out, a line break per br and closing p, white space runs
// as one blank.
[[nodiscard]] std::string html_als_text(std::string_view html);

// Every text body in part order, each as text: of alternatives the plain one,
// else the HTML one as text; attachments are no body. `Other` "Ungültige
// Nachricht." when unreadable.
[[nodiscard]] core::BackendResult<std::vector<std::string>> textkoerper_aus_mime(
    std::string_view roh);

// The addresses of From, To, Cc and Bcc (groups expanded, only those with an
// e-mail part); `Other` "Ungültige Nachricht." when unreadable.
struct Kopfadressen {
    std::vector<core::Address> von, an, kopie, blind;
};
[[nodiscard]] core::BackendResult<Kopfadressen> kopfadressen_aus_mime(std::string_view roh);

// A saved mail as the viewer shows it, from one parse: the message (no
// account, id or folder; the date from its header), its addresses and its
// text bodies as the two functions above give them.
struct GespeicherteMail {
    core::Message nachricht;
    Kopfadressen adressen;
    std::vector<std::string> koerper;
};
[[nodiscard]] core::BackendResult<GespeicherteMail> gespeicherte_mail_lesen(std::string_view roh);

// Which fields of the message's own header block go to GMime: all, or those a
// reading of the message looks at (`nachricht_aus_mime`): the first field, the
// address fields, Subject, Date, Message-ID, References, In-Reply-To,
// Return-Path, MIME-Version and every Content- field. Each other field (Received,
// DKIM-Signature, X-…) is one more object GMime makes, files and frees.
enum class Kopffelder { alle, gelesene };

// The bytes to hand to GMime: in every header block, a header line over
// 16 KiB that is no UTF-8 cut to 16 KiB, and address groups nested deeper
// than 32 opened no further. `roh` itself when nothing changes, else a view
// of `kopie`.
[[nodiscard]] std::string_view fuer_gmime_begrenzen(std::string_view roh, std::string& kopie,
                                                    Kopffelder felder = Kopffelder::alle);

// A message with attachments taken out, for a provider that takes them
// apart from the message: every attachment directly below the top multipart
// of at least `immer_ab` bytes (decoded), then the largest others until the
// rest is at most `grenze` bytes. The rest keeps every other byte as it was.
// A message that is no multipart, or whose parts the scan cannot match with
// GMime's, comes back whole. `Protocol` "MIME unlesbar." when unreadable.
struct AbgetrennterAnhang {
    std::string name;
    std::string medientyp;
    std::string inhalt;
};
struct AbgetrennteNachricht {
    std::string rest;
    std::vector<AbgetrennterAnhang> anhaenge;  // in message order
};
[[nodiscard]] core::BackendResult<AbgetrennteNachricht> anhaenge_abtrennen(std::string_view roh,
                                                                           std::size_t grenze,
                                                                           std::size_t immer_ab);

// Addresses of a header value (groups expanded), those with an e-mail part.
[[nodiscard]] std::vector<core::Address> adressen_lesen(std::string_view header_wert);

}  // namespace kelvo::mail
