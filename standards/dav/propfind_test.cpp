// PROPFIND and REPORT answers that no real server gives on purpose, from a small Asio server:
// redirects of a PROPFIND, failed resources, multigets that repeat or leave out a card.
#include <gtest/gtest.h>

#include "standards/dav/carddav.hpp"
#include "standards/dav/erkennung.hpp"
#include "standards/dav/testdata/dav_testserver.hpp"

namespace kelvo::dav {
namespace {

using core::BackendError;
using test::TestAnfrage;
using test::TestAntwort;

// The prefixes are bound in lower case here; what a name means depends on the namespace behind its
// prefix, not on the prefix's spelling.
std::string ms(std::string_view rumpf) {
    return R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav" xmlns:a="urn:ietf:params:xml:ns:carddav">)" +
           std::string(rumpf) + "</d:multistatus>";
}

// One address book as a listing shows it. Without a name the displayname element is still sent,
// but empty.
std::string buch(std::string_view href, std::string_view name = "") {
    return "<d:response><d:href>" + std::string(href) +
           "</d:href><d:propstat><d:status>HTTP/1.1 200 OK</d:status><d:prop><d:displayname>" +
           std::string(name) +
           "</d:displayname><d:resourcetype><d:collection/><a:addressbook/></d:resourcetype></"
           "d:prop></d:propstat></d:response>";
}

// Card i lies at /buch/k<i>.vcf and has the strong ETag "e<i>", so a card in the listing and the
// same number in a multiget agree. With mit_daten false it has an ETag but no address-data, as in
// a listing.
std::string karte(int i, bool mit_daten = true) {
    const auto n = std::to_string(i);
    std::string prop = "<d:getetag>\"e" + n + "\"</d:getetag>";
    if (mit_daten)
        prop += "<a:address-data>BEGIN:VCARD\r\nVERSION:3.0\r\nFN:P" + n +
                "\r\nEND:VCARD\r\n</a:address-data>";
    return "<d:response><d:href>/buch/k" + n +
           ".vcf</d:href><d:propstat><d:status>HTTP/1.1 200 OK</d:status><d:prop>" + prop +
           "</d:prop></d:propstat></d:response>";
}

// A part with CardDAV alone; the result is opened unchecked, so the url has to be one that
// dav_teil_bauen accepts.
DavTeil teil(const std::string& url) {
    return *dav_teil_bauen("k", DavServer{url, "anna"}, std::nullopt, "geheim", "");
}

// A relative redirect of a PROPFIND is followed with the same body and headers.
TEST(DavPropfind, WeiterleitungUndStandardname) {
    test::DavTestserver s([](const TestAnfrage& a) -> TestAntwort {
        if (a.pfad == "/alt/") return {301, {{"Location", "/buch/"}}, ""};
        return {207, {}, ms(buch("/buch"))};
    });
    auto t = teil(s.basis() + "/alt/");
    const auto liste = dav_erkennung(*t.carddav);
    ASSERT_TRUE(liste) << liste.error().message;
    ASSERT_EQ(liste->size(), 1u);
    // The server names the collection "/buch" without a closing slash; the result is absolute and
    // ends in one.
    EXPECT_EQ((*liste)[0].url.text(), s.basis() + "/buch/");
    // An empty displayname is replaced by the standard name.
    EXPECT_EQ((*liste)[0].name, "Kontakte");
    // Two requests are the redirected one and its repetition: the target is itself an address
    // book, so discovery needs no further step.
    ASSERT_EQ(s.anfragen().size(), 2u);
    EXPECT_EQ(s.anfragen()[1].methode, "PROPFIND");
    // Following the redirect as a GET, or without the body, would fail here, as the server has to
    // receive the same question at the new path.
    EXPECT_EQ(s.anfragen()[1].body, s.anfragen()[0].body);
    EXPECT_EQ(s.anfragen()[1].kopf.at("depth"), "0");
    EXPECT_EQ(s.anfragen()[1].kopf.at("content-type"), "application/xml");
}

TEST(DavPropfind, FehlerInDerAntwort) {
    const struct {
        std::string antwort;
        BackendError soll;
    } faelle[] = {
        {R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY a "b">]><d:multistatus xmlns:d="DAV:"/>)",
         BackendError::protocol("DAV-Antwort ist kein gültiges XML.")},
        {ms("<d:response><d:href>/buch/</d:href><d:status>HTTP/1.1 404 Not "
            "Found</d:status></d:response>"),
         BackendError::protocol("DAV meldet einen unvollständigen Bestand (404).")},
        {ms("<d:response><d:href>/buch/</d:href><d:propstat><d:status>HTTP/1.1 403 "
            "Forbidden</d:status></d:propstat></d:response>"),
         BackendError::protocol("DAV meldet unlesbare Eigenschaften (403).")},
    };
    // The HTTP status is 207 in these cases, so the failure can come only from reading the body.
    // The server ends with each round, before the row it refers to by reference changes.
    for (const auto& f : faelle) {
        test::DavTestserver s([&](const TestAnfrage&) -> TestAntwort {
            return {207, {}, f.antwort};
        });
        auto t = teil(s.basis() + "/buch/");
        EXPECT_EQ(dav_erkennung(*t.carddav), std::unexpected(f.soll)) << f.antwort;
    }
}

// Multigets are checked card by card: a repeated card, a missing one, one without data.
TEST(DavPropfind, MultigetWirdGeprueft) {
    // The listing below offers cards 0 and 1. The rows answer the multiget with card 0 twice, with
    // card 7 that nobody asked for, with card 1 left out, and with card 1 lacking its data.
    const struct {
        std::string report;
        BackendError soll;
    } faelle[] = {
        {ms(karte(0) + karte(0)),
         BackendError::protocol("CardDAV lieferte unerwartete oder doppelte Kontakte.")},
        {ms(karte(0) + karte(7)),
         BackendError::protocol("CardDAV lieferte unerwartete oder doppelte Kontakte.")},
        {ms(karte(0)), BackendError::protocol("CardDAV hat nicht alle angeforderten Kontakte "
                                              "geliefert. Die lokale Kopie bleibt erhalten.")},
        {ms(karte(0) + karte(1, false)),
         BackendError::protocol("CardDAV lieferte keine Kontaktdaten.")},
    };
    for (const auto& f : faelle) {
        test::DavTestserver s([&](const TestAnfrage& a) -> TestAntwort {
            // REPORT is sorted out first, so the Depth header is looked up only for the other
            // requests; at() would throw if it were absent. Depth 0 is the discovery, the
            // remaining case the listing of the collection.
            if (a.methode == "REPORT") return {207, {}, f.report};
            if (a.kopf.at("depth") == "0") return {207, {}, ms(buch("/buch/", "Privat"))};
            // The listing contains the collection itself and names card 1 twice. Neither may end
            // the load, or the expected multiget error would not be reached.
            return {
                207, {}, ms(buch("/buch/") + karte(0, false) + karte(1, false) + karte(1, false))};
        });
        EXPECT_EQ(carddav_kontakte_laden(teil(s.basis() + "/buch/"), ""), std::unexpected(f.soll))
            << f.report;
    }
    // A weak ETag in the listing ends the load before any REPORT.
    test::DavTestserver s([&](const TestAnfrage& a) -> TestAntwort {
        // Discovery still succeeds, so the error has to come from the listing, where the W/ prefix
        // marks the ETag as weak.
        if (a.kopf.at("depth") == "0") return {207, {}, ms(buch("/buch/"))};
        return {207,
                {},
                ms(buch("/buch/") +
                   "<d:response><d:href>/buch/k.vcf</d:href><d:propstat><d:status>HTTP/1.1 200 OK"
                   "</d:status><d:prop><d:getetag>W/\"1\"</d:getetag></d:prop></d:propstat></"
                   "d:response>")};
    });
    EXPECT_EQ(
        carddav_kontakte_laden(teil(s.basis() + "/buch/"), ""),
        std::unexpected(BackendError::protocol("DAV liefert keine starke Versionskennung (ETag); "
                                               "der Eintrag kann nicht sicher geändert werden.")));
    // The message alone would not show when the load stopped; the recorded requests do.
    for (const auto& a : s.anfragen()) EXPECT_NE(a.methode, "REPORT");
}

}  // namespace
}  // namespace kelvo::dav
