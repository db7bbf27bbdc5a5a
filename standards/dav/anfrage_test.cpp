/*
 * Checks the request executor, and the entry writing built on it, against an HTTP server running
 * inside the test. The tests that use it register their handlers first, then start it and build an
 * access from its base address, so the handlers can inspect and count real requests. Results are
 * mostly compared as whole values with their error texts, which means a changed wording in the
 * code fails here as well. One test starts no server, because its request has to be refused before
 * it is sent.
 */
#include "standards/dav/anfrage.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/netz/http_testserver.hpp"
#include "standards/dav/eintrag.hpp"

namespace kelvo::dav {
namespace {

using core::BackendError;

// gtest builds this fixture anew for each test, so every test has its own server and a request
// counter starting at zero.
class DavAnfrageTest : public ::testing::Test {
  protected:
    // The result is unwrapped twice without a check, so this helper is only for URLs the builder
    // accepts. The user and password given here are what the expected Authorization value further
    // down is made of.
    DavZugang zugang(std::string url) {
        auto z = dav_zugang_bauen(DavServer{std::move(url), "anna"}, "geheim", DavArt::kalender);
        return std::move(**z);
    }
    // Sends a request without body, Depth or conditions; the method can be replaced to test the
    // token check.
    core::BackendResult<DavAntwort> get(const DavZugang& z, const std::string& pfad,
                                        std::string methode = "GET") {
        // The access URL ends in a slash and the path starts with one, so the path's first
        // character is cut off: base "/" and "/alt" give "/alt", not "//alt". The path must
        // therefore not be empty. The request holds only a reference to `z`, which outlives the
        // call.
        return dav_anfrage_ausfuehren(DavAnfrage{*core::Url::lesen(z.url + pfad.substr(1)),
                                                 z,
                                                 std::move(methode),
                                                 {},
                                                 "application/xml",
                                                 std::nullopt,
                                                 std::nullopt,
                                                 false});
    }
    platform::HttpTestserver server;
    // Atomic because the handlers run on the server's threads while the test reads the count.
    std::atomic<int> anfragen{0};
};

// One server carries a route for each branch of the executor: followed and refused redirects,
// unreadable headers and bodies, and the mapping of statuses to errors.
TEST_F(DavAnfrageTest, WeiterleitungenUndKoepfe) {
    auto& s = server.server();
    s.Get("/alt", [&](const httplib::Request&, httplib::Response& res) {
        ++anfragen;
        res.status = 302;
        res.set_header("Location", "/neu");
    });
    s.Get("/neu", [&](const httplib::Request& req, httplib::Response& res) {
        ++anfragen;
        // A weak ETag has to come back unchanged, prefix and quotes included. The executor does
        // not judge its strength; that is left to the code that writes entries.
        res.set_header("ETag", "W/\"schwach\"");
        // The handler echoes the headers it received and the body's length, so one comparison
        // covers them all. As it is reached through /alt, it also proves that the credentials are
        // sent again after a redirect on the same server.
        res.set_content(req.get_header_value("Authorization") + "|" +
                            req.get_header_value("Content-Type") + "|" +
                            req.get_header_value("Accept") + "|" + std::to_string(req.body.size()),
                        "text/plain");
    });
    // Each answer points to the next number, so this chain never ends by itself and only the
    // executor's limit can stop it.
    s.Get(R"(/kette/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        ++anfragen;
        res.status = 307;
        res.set_header("Location", "/kette/" + std::to_string(std::stoi(req.matches[1]) + 1));
    });
    // A loopback address still counts as another server when it is not the configured one.
    s.Get("/fremd", [](const httplib::Request&, httplib::Response& res) {
        res.status = 301;
        res.set_header("Location", "http://127.0.0.2:1/x");
    });
    // The header is there, but its raw non-ASCII bytes cannot be read as text, so the expected
    // error is the one for a missing target.
    s.Get("/ohne-ziel", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/ziel\xc3\xa4");
    });
    // The target exists and would answer, so the expected error shows that a 303 is not followed.
    s.Get("/see-other", [](const httplib::Request&, httplib::Response& res) {
        res.status = 303;
        res.set_header("Location", "/neu");
    });
    s.Put("/schreiben", [&](const httplib::Request&, httplib::Response& res) {
        ++anfragen;
        res.status = 308;
        res.set_header("Location", "/neu");
    });
    // Unlike an unreadable Location, an unreadable ETag does not fail the request: the body is
    // kept and the ETag is left empty.
    s.Get("/etag-umlaut", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("ETag", "\"\xc3\xa4\"");
        res.set_content("ok", "text/plain");
    });
    // This byte alone is a letter in Latin-1, but in UTF-8 it only opens a longer sequence, so the
    // body is invalid.
    s.Get("/latin1", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("\xe4", "text/plain");
    });
    for (const auto& [pfad, status] : std::vector<std::pair<std::string, int>>{{"/s401", 401},
                                                                               {"/s403", 403},
                                                                               {"/s404", 404},
                                                                               {"/s409", 409},
                                                                               {"/s412", 412},
                                                                               {"/s500", 500},
                                                                               {"/s204", 204}}) {
        // The status is captured by value because the handler runs long after the loop variable is
        // gone.
        s.Get(pfad,
              [status](const httplib::Request&, httplib::Response& res) { res.status = status; });
    }
    server.starten();
    const auto z = zugang(server.basis() + "/");

    const auto a = get(z, "/alt");
    ASSERT_TRUE(a) << a.error().message;
    EXPECT_EQ(
        a->text,
        "Basic YW5uYTpnZWhlaW0=|application/xml|application/xml, text/vcard, text/calendar|0");
    EXPECT_EQ(a->etag, "W/\"schwach\"");
    // One request for the redirect and one for its target.
    EXPECT_EQ(anfragen, 2);

    anfragen = 0;
    EXPECT_EQ(get(z, "/kette/1"),
              std::unexpected(BackendError::protocol("Zu viele DAV-Weiterleitungen.")));
    // The requests are /kette/1 to /kette/5; the sixth address is never asked.
    EXPECT_EQ(anfragen, 5);

    const auto fremd = BackendError::other(
        "Der DAV-Dienst verweist auf einen anderen Server. Bitte dessen HTTPS-Adresse ausdrücklich "
        "in den "
        "Kontoeinstellungen eintragen.");
    EXPECT_EQ(get(z, "/fremd"), std::unexpected(fremd));
    EXPECT_EQ(get(z, "/ohne-ziel"),
              std::unexpected(BackendError::protocol("DAV-Weiterleitungsziel fehlt.")));
    EXPECT_EQ(get(z, "/see-other"),
              std::unexpected(BackendError::server(303, "DAV-Anfrage abgelehnt.")));

    anfragen = 0;
    // The PUT carries an If-Match, yet the redirect alone decides: the answer is an error, not a
    // second PUT.
    EXPECT_EQ(
        dav_anfrage_ausfuehren(DavAnfrage{*core::Url::lesen(server.basis() + "/schreiben"), z,
                                          "PUT", "x", "text/calendar", std::nullopt, "\"1\"",
                                          false}),
        std::unexpected(BackendError::other(
            "DAV-Schreibadresse wurde umgeleitet. Bitte die endgültige Dienstadresse eintragen.")));
    EXPECT_EQ(anfragen, 1);  // nothing sent on to the target

    const auto umlaut = get(z, "/etag-umlaut");
    ASSERT_TRUE(umlaut);
    EXPECT_EQ(umlaut->etag, std::nullopt);
    EXPECT_EQ(umlaut->text, "ok");
    EXPECT_EQ(get(z, "/latin1"),
              std::unexpected(BackendError::protocol("DAV-Antwort ist nicht UTF-8.")));

    const auto geaendert = BackendError::other(
        "Dieser Eintrag wurde inzwischen an anderer Stelle geändert. Bitte neu synchronisieren und "
        "die Änderung "
        "erneut prüfen.");
    EXPECT_EQ(get(z, "/s401"),
              std::unexpected(BackendError::auth("DAV-Anmeldung oder Zugriff abgelehnt.")));
    EXPECT_EQ(get(z, "/s403"),
              std::unexpected(BackendError::auth("DAV-Anmeldung oder Zugriff abgelehnt.")));
    EXPECT_EQ(get(z, "/s404"), std::unexpected(BackendError::not_found("DAV-Ressource")));
    // 409 and 412 both have to give the same conflict error, since callers treat them alike.
    EXPECT_EQ(get(z, "/s409"), std::unexpected(geaendert));
    EXPECT_EQ(get(z, "/s412"), std::unexpected(geaendert));
    EXPECT_EQ(get(z, "/s500"),
              std::unexpected(BackendError::server(500, "DAV-Anfrage abgelehnt.")));
    // A success without content is an empty text, not an error.
    EXPECT_EQ(get(z, "/s204")->text, "");
    // /neu itself would answer, so the error can only come from the method's space.
    EXPECT_EQ(get(z, "/neu", "PROP FIND"),
              std::unexpected(BackendError::other("Ungültige DAV-Methode.")));
}

// Tests both sides of the limit: exactly kDavAntwortGrenze bytes pass, one byte more fails,
// whether or not the length was announced.
TEST_F(DavAnfrageTest, GroessenGrenze) {
    const std::string genau(kDavAntwortGrenze, 'a');
    auto& s = server.server();
    s.Get("/genau", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(genau, "application/octet-stream");
    });
    s.Get("/zu-gross", [&](const httplib::Request&, httplib::Response& res) {
        // set_content announces the full length, which gives the error text with the advice to
        // split the address book.
        res.set_content(genau + "a", "application/octet-stream");
    });
    s.Get("/gestreamt", [&](const httplib::Request&, httplib::Response& res) {
        // A chunked answer carries no Content-Length, so the excess byte shows only while reading.
        // The expected text is therefore the shorter one, without the advice.
        res.set_chunked_content_provider("application/octet-stream",
                                         [&](std::size_t, httplib::DataSink& sink) {
                                             sink.write(genau.data(), genau.size());
                                             sink.write("a", 1);
                                             sink.done();
                                             return true;
                                         });
    });
    s.Get("/fehlerseite", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(genau + "a", "text/plain");
    });
    server.starten();
    const auto z = zugang(server.basis() + "/");
    EXPECT_EQ(get(z, "/genau")->text.size(), kDavAntwortGrenze);
    EXPECT_EQ(get(z, "/zu-gross"),
              std::unexpected(BackendError::other(
                  "DAV-Antwort größer als 16 MiB. Bitte das Adressbuch aufteilen.")));
    EXPECT_EQ(get(z, "/gestreamt"),
              std::unexpected(BackendError::other("DAV-Antwort größer als 16 MiB.")));
    // A refusal is judged by its status, whatever its size.
    EXPECT_EQ(get(z, "/fehlerseite"), std::unexpected(BackendError::not_found("DAV-Ressource")));
}

// Credentials travel only over TLS or to this machine; elsewhere nothing is sent at all.
TEST_F(DavAnfrageTest, OhneHttpsKeineZugangsdaten) {
    // An access for a plain http address can be built; the refusal comes only when a request is
    // made. A request that did go out to this reserved name would end in a connection error
    // instead, so the two cases stay apart.
    const auto z = zugang("http://dav.example/");
    EXPECT_EQ(dav_anfrage_ausfuehren(DavAnfrage{*core::Url::lesen("http://dav.example/cal/"),
                                                z,
                                                "PROPFIND",
                                                {},
                                                "application/xml",
                                                "0",
                                                std::nullopt,
                                                false}),
              std::unexpected(
                  BackendError::other("DAV benötigt HTTPS; Zugangsdaten wurden nicht gesendet.")));
}

// Covers the three ways a write can learn the entry's new ETag: a weak one in the PUT's answer is
// an error, a missing one is read with a GET, and a strong one is taken as it is.
TEST_F(DavAnfrageTest, EintragSchreibenVerlangtStarkeEtag) {
    auto& s = server.server();
    std::atomic<int> gets{0};
    // There is no GET route for this path, so a second look would end in a 404 and not in the
    // expected ETag error.
    s.Put("/schwach.ics", [](const httplib::Request&, httplib::Response& res) {
        res.status = 201;
        res.set_header("ETag", "W/\"1\"");
    });
    s.Put("/ohne.ics", [](const httplib::Request& req, httplib::Response& res) {
        // The handler accepts only the headers of a creation. Any other combination gives 400 and
        // fails the test.
        res.status =
            req.get_header_value("If-None-Match") == "*" && !req.has_header("If-Match") ? 201 : 400;
    });
    // Stands for a server that sends no ETag with the PUT; the count shows that exactly one GET
    // follows.
    s.Get("/ohne.ics", [&](const httplib::Request&, httplib::Response& res) {
        ++gets;
        res.set_header("ETag", "x");
        res.set_content("BEGIN:VCALENDAR", "text/calendar");
    });
    s.Put("/bedingt.ics", [](const httplib::Request& req, httplib::Response& res) {
        // The mirror image of the creation: the old ETag must be there and If-None-Match must not.
        res.status = req.get_header_value("If-Match") == "\"7\"" && !req.has_header("If-None-Match")
                         ? 204
                         : 400;
        res.set_header("ETag", "\"8\"");
    });
    server.starten();
    const auto z = zugang(server.basis() + "/");
    const auto url = [&](const char* p) { return *core::Url::lesen(server.basis() + p); };
    // A null pointer in place of the old Kennung means a new entry, written with If-None-Match.
    EXPECT_EQ(
        dav_eintrag_schreiben(url("/schwach.ics"), z, "x", "text/calendar", nullptr),
        std::unexpected(BackendError::protocol("DAV liefert keine starke Versionskennung (ETag); "
                                               "der Eintrag kann nicht sicher geändert werden.")));
    const auto nachgelesen =
        dav_eintrag_schreiben(url("/ohne.ics"), z, "x", "text/calendar", nullptr);
    ASSERT_TRUE(nachgelesen) << nachgelesen.error().message;
    EXPECT_EQ(nachgelesen->etag, "x");  // one character is strong
    EXPECT_EQ(gets, 1);
    // The RECURRENCE-ID plays no part in the request, but it has to survive the write.
    const formats::Property rid{"RECURRENCE-ID", std::nullopt, "20270111T080000Z"};
    const Kennung alt{server.basis() + "/bedingt.ics", "\"7\"", rid};
    const auto geaendert =
        dav_eintrag_schreiben(url("/bedingt.ics"), z, "x", "text/calendar", &alt);
    ASSERT_TRUE(geaendert) << geaendert.error().message;
    // Address and RECURRENCE-ID stay, only the ETag changes from "7" to "8", so the caller can go
    // on editing the same occurrence.
    EXPECT_EQ(*geaendert, (Kennung{server.basis() + "/bedingt.ics", "\"8\"", rid}));
}

}  // namespace
}  // namespace kelvo::dav
