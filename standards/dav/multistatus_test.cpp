/*
 * Feeds hand-written multistatus XML straight into dav_multistatus_lesen, and single status lines
 * into dav_status_lesen, with no server involved. The helper ms wraps a body in a root that binds
 * the prefixes D, C and A, while cases about the root itself bring their own text. One text is
 * read in both modes, because the mode decides which home set, data element and collection type
 * count. Errors are compared as whole values, so the message wording is part of what is fixed
 * here.
 */
#include "standards/dav/multistatus.hpp"

#include <gtest/gtest.h>

namespace kelvo::dav {
namespace {

using core::BackendError;

std::string ms(std::string_view rumpf) {
    return R"(<?xml version="1.0"?><D:multistatus xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav" xmlns:A="urn:ietf:params:xml:ns:carddav">)" +
           std::string(rumpf) + "</D:multistatus>";
}

TEST(Multistatus, StatusZeile) {
    EXPECT_EQ(dav_status_lesen("HTTP/1.1 200 OK"), 200);
    EXPECT_EQ(dav_status_lesen("  HTTP/1.1  404  Not Found"), 404);
    EXPECT_EQ(dav_status_lesen("HTTP/1.1\u00a0403"), 403);
    // A plus sign before the number is accepted.
    EXPECT_EQ(dav_status_lesen("HTTP/1.1 +207 x"), 207);
    // 0 stands for a status that cannot be read, here because no number follows the version.
    EXPECT_EQ(dav_status_lesen("HTTP/1.1"), 0);
    // Too large a number is refused as a whole, not cut down to its first three digits.
    EXPECT_EQ(dav_status_lesen("HTTP/1.1 70000"), 0);
    EXPECT_EQ(dav_status_lesen("HTTP/1.1 2x0"), 0);
}

TEST(Multistatus, EintraegeUndModus) {
    // The first resource carries traps: the name "weg" sits in a 404 propstat, the getetag
    // "falsch" belongs to a foreign namespace, and the DAV getetag is empty.
    const auto text = ms(R"(
      <D:response><D:href> /cal/ </D:href>
        <D:propstat><D:status>HTTP/1.1 404 Not Found</D:status><D:prop><D:displayname>weg</D:displayname></D:prop></D:propstat>
        <D:propstat><D:status>HTTP/1.1 200 OK</D:status><D:prop>
          <D:resourcetype><D:collection/><C:calendar/></D:resourcetype>
          <x:getetag xmlns:x="urn:other">falsch</x:getetag>
          <D:getetag/>
          <D:current-user-principal><D:href>/p/</D:href></D:current-user-principal>
          <C:calendar-home-set><D:href>/home/</D:href></C:calendar-home-set>
          <A:addressbook-home-set><D:href>/ab/</D:href></A:addressbook-home-set>
          <C:calendar-data><![CDATA[BEGIN:VCALENDAR]]></C:calendar-data>
          <D:displayname>Arbeit &amp; Co</D:displayname>
        </D:prop></D:propstat>
      </D:response>
      <D:response><D:href>/cal/a.ics</D:href><D:status>HTTP/1.1 200 OK</D:status></D:response>)");
    const auto k = dav_multistatus_lesen(text, DavArt::kalender);
    ASSERT_TRUE(k) << k.error().message;
    ASSERT_EQ(k->size(), 2u);
    // The address keeps its surrounding spaces, the entity and the CDATA section are resolved, and
    // the empty ETag is "" rather than nullopt because its element is there.
    EXPECT_EQ((*k)[0], (MultistatusEintrag{" /cal/ ", "Arbeit & Co", "", "BEGIN:VCALENDAR", "/p/",
                                           "/home/", true}));
    // A resource with a status but no propstat still becomes an entry, with nullopt for what was
    // not sent.
    EXPECT_EQ((*k)[1], (MultistatusEintrag{"/cal/a.ics", "", std::nullopt, std::nullopt,
                                           std::nullopt, std::nullopt, false}));
    const auto a = dav_multistatus_lesen(text, DavArt::adressbuch);
    ASSERT_TRUE(a);
    // In address book mode the same resource yields the other home set, and neither its calendar
    // data nor its calendar type counts.
    EXPECT_EQ((*a)[0].heimat, "/ab/");
    EXPECT_EQ((*a)[0].daten, std::nullopt);
    EXPECT_FALSE((*a)[0].ist_sammlung);
    EXPECT_EQ(dav_multistatus_lesen(ms(""), DavArt::kalender)->size(), 0u);
}

// vCard 4.0 counts only where the address book names it for text/vcard (RFC 6352 6.2.2).
TEST(Multistatus, AngeboteneVcardFassungen) {
    // The third row has the right version under the wrong media type, the fourth the right values
    // in the DAV namespace instead of the CardDAV one.
    const struct {
        std::string typen;
        bool vier;
    } faelle[] = {
        {R"(<A:address-data-type content-type="text/vcard" version="3.0"/><A:address-data-type content-type="text/vcard" version="4.0"/>)",
         true},
        {R"(<A:address-data-type content-type="text/vcard" version="3.0"/>)", false},
        {R"(<A:address-data-type content-type="application/vcard+json" version="4.0"/>)", false},
        {R"(<D:address-data-type content-type="text/vcard" version="4.0"/>)", false},
        {"", false},
    };
    for (const auto& f : faelle) {
        const auto text =
            ms("<D:response><D:href>/ab/</D:href><D:propstat><D:status>HTTP/1.1 200 "
               "OK</D:status><D:prop>"
               "<A:supported-address-data>" +
               f.typen + "</A:supported-address-data></D:prop></D:propstat></D:response>");
        const auto a = dav_multistatus_lesen(text, DavArt::adressbuch);
        ASSERT_TRUE(a) << a.error().message;
        EXPECT_EQ(a->at(0).vcard4, f.vier) << f.typen;
        EXPECT_FALSE(dav_multistatus_lesen(text, DavArt::kalender)->at(0).vcard4) << f.typen;
    }
}

TEST(Multistatus, Fehler) {
    // The rows go from the document inwards: XML that does not close, a DTD, a wrong root name or
    // namespace, a missing address, then failed resources and properties. A propstat without a
    // status counts as 0 and fails.
    const struct {
        std::string text;
        std::string soll;
    } faelle[] = {
        {"<D:multistatus xmlns:D=\"DAV:\">", "DAV-Antwort ist kein gültiges XML."},
        {R"(<?xml version="1.0"?><!DOCTYPE D:multistatus [<!ENTITY x "y">]><D:multistatus xmlns:D="DAV:"/>)",
         "DAV-Antwort ist kein gültiges XML."},
        {R"(<D:prop xmlns:D="DAV:"/>)", "DAV-Multistatus fehlt."},
        {R"(<multistatus xmlns="urn:x"/>)", "DAV-Multistatus fehlt."},
        {ms("<D:response><D:status>HTTP/1.1 200 OK</D:status></D:response>"),
         "DAV-Ressourcenadresse fehlt."},
        {ms("<D:response><D:href>/a</D:href><D:status>HTTP/1.1 404 Not "
            "Found</D:status></D:response>"),
         "DAV meldet einen unvollständigen Bestand (404)."},
        {ms("<D:response><D:href>/a</D:href><D:propstat><D:status>HTTP/1.1 403 "
            "Forbidden</D:status></D:propstat></D:response>"),
         "DAV meldet unlesbare Eigenschaften (403)."},
        {ms("<D:response><D:href>/a</D:href><D:propstat><D:prop/></D:propstat></D:response>"),
         "DAV meldet unlesbare Eigenschaften (0)."},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(dav_multistatus_lesen(f.text, DavArt::kalender),
                  std::unexpected(BackendError::protocol(f.soll)))
            << f.text;
    // A status that cannot be read lets the resource pass.
    EXPECT_TRUE(dav_multistatus_lesen(
        ms("<D:response><D:href>/a</D:href><D:status>kaputt</D:status></D:response>"),
        DavArt::kalender));
}

}  // namespace
}  // namespace kelvo::dav
