#pragma once

// The GMime steps the MIME readers share: the parse with its limits, a message's leaves, a
// part's bytes, type, name and text, and address lists. Internal to this folder.

#include <gmime/gmime.h>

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

GPtr<GMimeMessage> parsen(std::string_view roh);
std::string inhalt(GMimePart* teil);
std::string mime_typ(GMimeObject* teil);

struct Teile {
    std::vector<GMimeObject*> alle;      // every leaf, in order
    std::vector<bool> ist_anhang;        // beside `alle`
    std::vector<GMimeObject*> anhaenge;  // leaves with disposition attachment
};

Teile teile_von(GMimeMessage* m);
std::string teilinhalt(GMimeObject* o);
std::string anhangname(GMimeObject* t);
std::string text_von(GMimeObject* o);
void adressen_anhaengen(InternetAddressList* liste, std::vector<core::Address>& aus);

// Every text body in part order and the addresses of From, To, Cc and Bcc, as
// `textkoerper_aus_mime` and `kopfadressen_aus_mime` give them.
std::vector<std::string> textkoerper_lesen(GMimeMessage* m);
Kopfadressen kopfadressen_lesen(GMimeMessage* m);

}  // namespace kelvo::mail::mimeteile
