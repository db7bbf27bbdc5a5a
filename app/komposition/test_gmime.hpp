#pragma once

// For the composition tests: GMime 3 as an independent reader of the messages we build
// (standards/mail/testdata/gmime_leser.hpp), and the plain message the tests build on.

#include "app/komposition/mime.hpp"
#include "standards/mail/testdata/gmime_leser.hpp"

namespace kelvo::app::test {

using mail::test::gmime_lesen;
using mail::test::GNachricht;
using mail::test::GTeil;

// One sender, one recipient, subject, text and HTML.
inline MimeNachricht einfach() {
    MimeNachricht n;
    n.von = "ich@example.org";
    n.an = {"a@example.org"};
    n.betreff = "Grüße";
    n.text = "Hallo";
    n.html = "<p>Hallo</p>";
    return n;
}

}  // namespace kelvo::app::test
