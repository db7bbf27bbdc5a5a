#pragma once

// The GMime steps the MIME readers share: the parse with its limits, a message's leaves, a
// part's bytes, type, name and text, and address lists. Internal to this folder.

#include <gmime/gmime.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"
#include "standards/mail/mime.hpp"

namespace kelvo::mail::mimeteile {

void gmime_starten();

// The largest image put into the HTML as a data URI; a larger one stays a reference.
inline constexpr std::size_t kInlineBildGrenze = 2'097'151;

struct GUnref {
    void operator()(gpointer p) const {
        if (p != nullptr) g_object_unref(p);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GUnref>;

// Where an address field's text stands, across its folded lines.
struct Adresslage {
    int gruppen = 0;
    int kommentar = 0;
    bool zitat = false;
    bool winkel = false;
    bool maskiert = false;
};

// Whether `z` (text of an address field from `ab` on) held an address group opener nested too
// deep; those are blanked in `z`.
bool gruppen_begrenzen(std::span<char> z, Adresslage& l);

// Where the reading ends the message's own header block: its lines are `roh[0, kopf)`, the
// body begins at `koerper` (after the empty line, or with the first line that is no field
// after some that are). None when the bytes hold neither.
struct Kopfende {
    std::size_t kopf = 0;
    std::size_t koerper = 0;
};
std::optional<Kopfende> kopfende(std::string_view roh);

// The boundary a header line names ("boundary=", in any case), if any.
std::optional<std::string_view> grenze_in(std::string_view zeile);

// The name of a field line when it is a plain token right before its colon; none for anything
// else.
std::optional<std::string_view> feldname(std::string_view zeile);

// Whether `a` is `klein` (lower case ASCII) in any case.
bool gleich_ohne_fall(std::string_view a, std::string_view klein);

// The message GMime makes of bytes it reads where they are (its stream copies none of them):
// those bytes, the caller's or the limited copy kept here, outlive the message.
class Geparst {
  public:
    Geparst(std::string_view roh, Kopffelder felder);
    Geparst(const Geparst&) = delete;
    Geparst& operator=(const Geparst&) = delete;
    ~Geparst();
    [[nodiscard]] GMimeMessage* get() const { return nachricht_.get(); }
    explicit operator bool() const { return nachricht_ != nullptr; }

  private:
    std::string kopie_;
    GByteArray* bytes_ = nullptr;
    GPtr<GMimeMessage> nachricht_;
};

Geparst parsen(std::string_view roh, Kopffelder felder = Kopffelder::alle);
// The decoded content; content declared base64 that is none comes as written.
std::string inhalt(GMimePart* teil);
// The bytes of a part declared base64 whose content is not (plain text under the label).
std::optional<std::string> base64_ohne_base64(GMimePart* teil);
std::string mime_typ(GMimeObject* teil);
// Valid UTF-8 sequences as they are, every other byte as the Latin-1 letter of its value.
std::string utf8_sonst_latin1(std::string_view t);

// What each leaf of a message is. Every leaf is accounted for: the first plain and HTML
// bodies (and the other plain or HTML forms of their multipart/alternative), an image that
// the HTML shows by its Content-ID, a further unnamed text part (a closing greeting, a
// delivery report's status and returned headers) shown after the body; every other leaf is
// an attachment, and the attachments' positions are their ids.
struct Teile {
    std::vector<GMimeObject*> alle;          // every leaf, in order
    std::vector<bool> ist_anhang;            // beside `alle`
    std::vector<GMimeObject*> anhaenge;      // the attachment leaves, in order
    std::optional<std::size_t> text;         // index in `alle` of the plain body
    std::optional<std::size_t> html;         // index in `alle` of the HTML body
    std::optional<std::string> html_inhalt;  // the HTML body's text
    std::vector<std::size_t> weitere_texte;  // indices in `alle`, shown after the body
};

Teile teile_von(GMimeMessage* m);
std::string teilinhalt(GMimeObject* o);
// Content-Disposition `filename`, else Content-Type `name`; a forwarded mail without either
// by its subject and ".eml"; else "Anhang".
std::string anhangname(GMimeObject* t);
std::string text_von(GMimeObject* o);
void adressen_anhaengen(InternetAddressList* liste, std::vector<core::Address>& aus);

// Every text body in part order and the addresses of From, To, Cc and Bcc, as
// `textkoerper_aus_mime` and `kopfadressen_aus_mime` give them.
std::vector<std::string> textkoerper_lesen(GMimeMessage* m);
Kopfadressen kopfadressen_lesen(GMimeMessage* m);

// The fields of a message's own header block the reading takes.
struct Kopfwerte {
    std::vector<core::Address> von, an, kopie;
    std::optional<std::string> betreff_roh;  // the first Subject, folded as written
    std::optional<std::int64_t> datum_ms;
    std::optional<std::string> message_id;
    std::optional<std::string> references, in_reply_to, return_path;  // values
};

// Sender, recipients, subject, thread, references, the header date and Return-Path of
// `kopf` into `n` (whose id is `id`).
void kopf_uebernehmen(core::Message& n, Kopfwerte& kopf, const std::string& id,
                      std::int64_t eingang_ms);

// A mail of one plain text part in UTF-8 or ASCII, without transfer encoding, whose header
// block holds each field the reading takes at most once, read without GMime's message,
// part, stream and header objects (a first sync reads thousands a second). None for every
// other mail: the reading through GMime then reads it, and both give the same.
std::optional<core::Message> einfache_nachricht(std::string_view konto, std::string& id,
                                                std::string& folder, std::string_view roh,
                                                std::int64_t eingang_ms);

// `nachricht_aus_mime` through GMime's message for every mail.
core::Message nachricht_durch_gmime(std::string_view konto, std::string id, std::string folder,
                                    std::string_view roh, const std::vector<std::string>& flags,
                                    std::int64_t eingang_ms);

}  // namespace kelvo::mail::mimeteile
