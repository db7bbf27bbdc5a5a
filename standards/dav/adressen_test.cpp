/*
 * Checks the address rules on literal addresses, without a server. A table drives the resolving of
 * references, comparing the normalised text on success and the whole error on failure; the
 * membership and XML rules are checked with single calls.
 */
#include "standards/dav/adressen.hpp"

#include <gtest/gtest.h>

#include "standards/dav/zugang.hpp"

namespace kelvo::dav {
namespace {

using core::BackendError;

// Only the address matters to these tests; the other values are fixed filler.
DavZugang zugang(std::string url) {
    return DavZugang{std::move(url), "u", "p", {}, DavArt::kalender};
}
// Dereferences without a check, so it is meant for literals known to parse. Text that is supposed
// to fail goes to the tested function as a string.
core::Url url(std::string_view t) { return *core::Url::lesen(t); }

// Has to stay the same text as the message in `dav_verweis_aufloesen`; the literals are merely
// split at different places.
const BackendError kAndererServer = BackendError::other(
    "Der DAV-Dienst verweist auf einen anderen Server. Bitte dessen HTTPS-Adresse ausdrücklich in "
    "den Kontoeinstellungen eintragen.");

TEST(DavAdressen, VerweiseAufloesen) {
    const auto z = zugang("https://dav.example/");
    // The trailing "/" matters: "a.ics" is appended to give /cal/user/a.ics, whereas without it
    // the last segment "user" would be replaced. "../x/" climbs one level to /cal/x/.
    const auto basis = url("https://dav.example/cal/user/");
    const struct {
        const char* verweis;
        core::BackendResult<std::string> soll;
    } faelle[] = {
        {"/principals/u/", "https://dav.example/principals/u/"},
        {"a.ics", "https://dav.example/cal/user/a.ics"},
        {"../x/?q=1", "https://dav.example/cal/x/?q=1"},
        {" \t/a\nb ", "https://dav.example/ab"},
        {"https://dav.example:443/z", "https://dav.example/z"},
        {"https://other.example/z", std::unexpected(kAndererServer)},
        {"http://dav.example/z", std::unexpected(kAndererServer)},
        {"https://dav.example:8443/z", std::unexpected(kAndererServer)},
        {"https://u@dav.example/z", std::unexpected(kAndererServer)},
        {"https://u:p@dav.example/z", std::unexpected(kAndererServer)},
        {"/z#frag", std::unexpected(kAndererServer)},
        {"https://[::1/", std::unexpected(BackendError::protocol("Ungültiger DAV-Verweis."))},
        {"mailto:x@y", std::unexpected(BackendError::protocol("Ungültiger DAV-Verweis."))},
    };
    for (const auto& f : faelle) {
        const auto r = dav_verweis_aufloesen(z, basis, f.verweis);
        // `soll` holds either the expected text or the expected error, and its state picks the
        // check. The ASSERT stops the test before `r` would be dereferenced without a value.
        if (f.soll) {
            ASSERT_TRUE(r) << f.verweis << ": " << r.error().message;
            EXPECT_EQ(r->text(), *f.soll) << f.verweis;
        } else {
            EXPECT_EQ(r, std::unexpected(f.soll.error())) << f.verweis;
        }
    }
    // The configured address decides, even when the base is on the other host.
    EXPECT_EQ(dav_verweis_aufloesen(z, url("https://other.example/"), "/x"),
              std::unexpected(kAndererServer));
    // "/x" resolves against the valid base, so the error can only come from parsing the configured
    // address, which happens afterwards.
    EXPECT_EQ(dav_verweis_aufloesen(zugang("kaputt"), basis, "/x"),
              std::unexpected(BackendError::other("Ungültige DAV-Adresse.")));
}

TEST(DavAdressen, Sammlungszugehoerigkeit) {
    const auto z = zugang("https://dav.example/");
    // One error stands for the three refusals below: the collection itself, a path outside it, and
    // the same host under another scheme.
    const auto fremd = std::unexpected(
        BackendError::other("Die DAV-Ressource gehört nicht zur ausgewählten Sammlung."));
    EXPECT_TRUE(dav_gleicher_ursprung(z, url("https://dav.example/cal/a.ics"),
                                      url("https://dav.example/cal/")));
    EXPECT_EQ(
        dav_gleicher_ursprung(z, url("https://dav.example/cal/"), url("https://dav.example/cal/")),
        fremd);
    EXPECT_EQ(dav_gleicher_ursprung(z, url("https://dav.example/other/a"),
                                    url("https://dav.example/cal/")),
              fremd);
    EXPECT_EQ(
        dav_gleicher_ursprung(z, url("http://dav.example/cal/a"), url("https://dav.example/cal/")),
        fremd);
    // A plain prefix test: without the trailing "/" a sibling passes.
    EXPECT_TRUE(dav_gleicher_ursprung(z, url("https://dav.example/calendar2/a"),
                                      url("https://dav.example/cal")));
}

TEST(DavAdressen, XmlUndVerweisliste) {
    EXPECT_EQ(dav_verweise_als_xml({}), "");
    // Two addresses show that elements follow each other without a separator, and the query in the
    // first shows that "&" is escaped.
    EXPECT_EQ(dav_verweise_als_xml({url("https://h/a?x=1&y=2"), url("https://h/b")}),
              "<d:href>https://h/a?x=1&amp;y=2</d:href><d:href>https://h/b</d:href>");
}

}  // namespace
}  // namespace kelvo::dav
