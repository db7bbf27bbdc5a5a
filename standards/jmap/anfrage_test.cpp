// The provider against a fake JMAP server for what Cyrus will not do: redirects, status codes,
// size caps, odd sessions and faulty method answers.

#include "standards/jmap/anfrage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "core/base64url.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/testprozess.hpp"
#include "standards/dav/kennung.hpp"
#include "standards/jmap/abgleich.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/anhang.hpp"
#include "standards/jmap/methode.hpp"
#include "standards/jmap/testdata/attrappentest.hpp"
#include "standards/jmap/testdata/jmap_attrappe.hpp"

namespace kelvo::jmap {
namespace {

using Kind = core::BackendError::Kind;

TEST_F(JmapAttrappeTest, TheSessionIsFetchedOnceWithTheSameSignInThroughTheRedirect) {
    auto a = adapter();
    ASSERT_TRUE(a->sitzung());
    ASSERT_TRUE(a->sitzung());
    const auto aufrufe = attrappe.aufrufe();
    ASSERT_EQ(aufrufe.size(), 2u);
    EXPECT_EQ(aufrufe[0].pfad, "/.well-known/jmap");
    EXPECT_EQ(aufrufe[1].pfad, "/jmap");
    EXPECT_EQ(aufrufe[0].anmeldung, "Basic bWF4OmdlaGVpbQ==");
    EXPECT_EQ(aufrufe[1].anmeldung, aufrufe[0].anmeldung);

    // A token goes as Bearer, and no Basic sign-in beside it.
    attrappe.vergessen();
    JmapEinstellungen e;
    e.anmeldung = JmapAnmeldung::token;
    ASSERT_TRUE(adapter(e)->sitzung());
    for (const auto& aufruf : attrappe.aufrufe()) EXPECT_EQ(aufruf.anmeldung, "Bearer geheim");
}

TEST_F(JmapAttrappeTest, RedirectsAreFollowedOnlyWithinLimitsAndAllowedOrigins) {
    platform::HttpTestserver fremd(zertifikat);
    int fremde_anfragen = 0;
    fremd.server().Get(".*", [&](const httplib::Request&, httplib::Response& a) {
        ++fremde_anfragen;
        a.set_content("{}", "application/json");
    });
    fremd.starten();
    attrappe.server().Get(R"(/kette/(\d+))", [](const httplib::Request& q, httplib::Response& a) {
        a.status = 302;
        a.set_header("Location", "/kette/" + std::to_string(std::stoi(q.matches[1]) + 1));
    });
    attrappe.server().Get("/fremd", [&](const httplib::Request&, httplib::Response& a) {
        a.status = 301;
        a.set_header("Location", fremd.basis() + "/");
    });
    attrappe.server().Get("/klartext", [](const httplib::Request&, httplib::Response& a) {
        a.status = 301;
        a.set_header("Location", "http://127.0.0.1:1/");
    });
    attrappe.server().Get("/ohne-ziel",
                          [](const httplib::Request&, httplib::Response& a) { a.status = 304; });
    attrappe.server().Post("/post", [](const httplib::Request&, httplib::Response& a) {
        a.status = 307;
        a.set_header("Location", "/jmap/");
    });
    auto a = adapter();
    const auto holen = [&](const std::string& pfad, const char* methode = "GET") {
        return jmap_anfrage_ausfuehren(
            a->zugang(), methode, attrappe.basis() + pfad,
            methode == std::string("GET") ? std::nullopt : std::optional<std::string_view>("{}"),
            "application/json", jmap_antwortgrenze);
    };
    auto kette = holen("kette/0");
    ASSERT_FALSE(kette);
    EXPECT_EQ(kette.error().text(),
              "Unerwartete Antwort des Anbieters: JMAP: Zu viele Weiterleitungen");
    auto fremd_ziel = holen("fremd");
    ASSERT_FALSE(fremd_ziel);
    EXPECT_EQ(fremd_ziel.error().text(), "JMAP nennt einen weiteren Dienst (https://127.0.0.1:" +
                                             std::to_string(fremd.port()) +
                                             "). Dessen Ursprung zuerst unter den erweiterten "
                                             "JMAP-Einstellungen eintragen; Zugangsdaten wurden "
                                             "nicht dorthin gesendet.");
    EXPECT_EQ(fremde_anfragen, 0);
    JmapEinstellungen erlaubt;
    erlaubt.erlaubte_origins = {fremd.basis()};
    auto b = adapter(erlaubt);
    EXPECT_TRUE(jmap_anfrage_ausfuehren(b->zugang(), "GET", attrappe.basis() + "fremd",
                                        std::nullopt, {}, 100));
    EXPECT_EQ(fremde_anfragen, 1);
    EXPECT_EQ(holen("klartext").error().text(),
              "JMAP benötigt HTTPS ohne Zugangsdaten oder Fragment in der Adresse.");
    EXPECT_EQ(holen("ohne-ziel").error().text(),
              "Unerwartete Antwort des Anbieters: JMAP: Weiterleitungsziel fehlt");
    EXPECT_EQ(holen("post", "POST").error().text(),
              "Unerwartete Antwort des Anbieters: JMAP: Schreibaufruf wurde umgeleitet und wird "
              "nicht wiederholt.");
}

TEST_F(JmapAttrappeTest, FiveRedirectsInARowAreFiveRequests) {
    int anfragen = 0;
    attrappe.server().Get("/immer", [&](const httplib::Request&, httplib::Response& a) {
        ++anfragen;
        a.status = 302;
        a.set_header("Location", "/immer");
    });
    auto a = adapter();
    auto r = jmap_anfrage_ausfuehren(a->zugang(), "GET", attrappe.basis() + "immer", std::nullopt,
                                     {}, 100);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(),
              "Unerwartete Antwort des Anbieters: JMAP: Zu viele Weiterleitungen");
    EXPECT_EQ(anfragen, 5);
}

TEST_F(JmapAttrappeTest, StatusCodesBecomeProviderErrors) {
    attrappe.server().Get(R"(/status/(\d+))", [](const httplib::Request& q, httplib::Response& a) {
        a.status = std::stoi(q.matches[1]);
        if (q.has_param("warte")) a.set_header("Retry-After", q.get_param_value("warte"));
        a.set_content("x", "text/plain");
    });
    auto a = adapter();
    struct Fall {
        std::string pfad;
        Kind kind;
        std::uint64_t zahl;
        bool nicht_angekommen;
    };
    const Fall faelle[] = {
        {"status/401", Kind::Auth, 0, true},
        {"status/403", Kind::Auth, 0, false},
        {"status/404", Kind::Server, 404, false},
        {"status/500", Kind::Server, 500, false},
        {"status/503", Kind::Server, 503, false},
        {"status/429?warte=120", Kind::RateLimited, 120, false},
        {"status/429?warte=%2B7", Kind::RateLimited, 7, false},
        {"status/429?warte=-1", Kind::RateLimited, 60, false},
        {"status/429?warte=Wed,%2021%20Oct%202015%2007:28:00%20GMT", Kind::RateLimited, 0,
         false},  // past
        {"status/429?warte=%2B", Kind::RateLimited, 60, false},
        {"status/429", Kind::RateLimited, 60, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.pfad);
        auto r = jmap_anfrage_ausfuehren(a->zugang(), "GET", attrappe.basis() + f.pfad,
                                         std::nullopt, {}, 100);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, f.kind);
        EXPECT_EQ(r.error().number, f.zahl);
        EXPECT_EQ(r.error().nicht_angekommen, f.nicht_angekommen);
        if (f.kind == Kind::Auth) {
            EXPECT_EQ(r.error().message,
                      "JMAP-Anmeldung oder Berechtigung fehlt. Zugangsdaten prüfen.");
        }
        if (f.kind == Kind::Server) {
            EXPECT_EQ(r.error().message, "JMAP-Anfrage fehlgeschlagen.");
        }
    }
}

TEST_F(JmapAttrappeTest, AFailedHandshakeOrARefusedConnectionSentNothing) {
    auto a = adapter();
    const platform::test::Testordner anderer_ordner;
    const platform::test::TlsZertifikat anderes(anderer_ordner.pfad());
    umgebung.setzen("SSL_CERT_FILE", anderes.zertifikat.string());
    auto tls = jmap_anfrage_ausfuehren(a->zugang(), "POST", attrappe.basis() + "jmap/", "{}",
                                       "application/json", 100);
    ASSERT_FALSE(tls);
    EXPECT_EQ(tls.error().kind, Kind::Network);
    EXPECT_TRUE(tls.error().nicht_angekommen);
    umgebung.setzen("SSL_CERT_FILE", zertifikat.zertifikat.string());
    const std::string leer =
        "https://127.0.0.1:" + std::to_string(platform::test::freier_port()) + "/";
    JmapEinstellungen e;
    e.url = leer;
    auto b = adapter(e);
    auto weg =
        jmap_anfrage_ausfuehren(b->zugang(), "POST", leer + "jmap/", "{}", "application/json", 100);
    ASSERT_FALSE(weg);
    EXPECT_TRUE(weg.error().nicht_angekommen);
    EXPECT_TRUE(attrappe.aufrufe().empty());
}

TEST(JmapWartezeit, AnHttpDateCountsTheSecondsUntilThen) {
    const std::int64_t jetzt = 784'111'777'000;  // Sun, 06 Nov 1994 08:49:37 GMT
    EXPECT_EQ(jmap_wartezeit("Sun, 06 Nov 1994 08:51:37 GMT", jetzt), 120u);
    EXPECT_EQ(jmap_wartezeit("Sun, 06 Nov 1994 08:49:00 GMT", jetzt), 0u);
    EXPECT_EQ(jmap_wartezeit("18446744073709551616", jetzt), 60u);
    EXPECT_EQ(jmap_wartezeit(std::nullopt, jetzt), 60u);
}

TEST_F(JmapAttrappeTest, AnswersAreCappedWithAndWithoutContentLength) {
    const std::size_t grenze = jmap_antwortgrenze;
    attrappe.server().Get(R"(/gross/(\d+))", [](const httplib::Request& q, httplib::Response& a) {
        const std::size_t n = std::stoul(q.matches[1]);
        a.set_content(std::string(n, 'x'), "application/octet-stream");
    });
    attrappe.server().Get(R"(/strom/(\d+))", [](const httplib::Request& q, httplib::Response& a) {
        const std::size_t n = std::stoul(q.matches[1]);
        a.set_chunked_content_provider(
            "application/octet-stream", [n](std::size_t ab, httplib::DataSink& sink) {
                if (ab >= n) {
                    sink.done();
                    return true;
                }
                const std::string teil(std::min<std::size_t>(65536, n - ab), 'x');
                return sink.write(teil.data(), teil.size());
            });
    });
    auto a = adapter();
    for (const std::string& art : {std::string("gross"), std::string("strom")}) {
        SCOPED_TRACE(art);
        auto genau = jmap_anfrage_ausfuehren(a->zugang(), "GET",
                                             attrappe.basis() + art + "/" + std::to_string(grenze),
                                             std::nullopt, {}, grenze);
        ASSERT_TRUE(genau) << genau.error().debug();
        EXPECT_EQ(genau->body.size(), grenze);
        auto mehr = jmap_anfrage_ausfuehren(
            a->zugang(), "GET", attrappe.basis() + art + "/" + std::to_string(grenze + 1),
            std::nullopt, {}, grenze);
        ASSERT_FALSE(mehr);
        EXPECT_EQ(mehr.error().text(),
                  "Unerwartete Antwort des Anbieters: JMAP: Antwort überschreitet die Abrufgrenze");
    }
}

TEST_F(JmapAttrappeTest, SessionDocumentsThatCannotServeAreRefused) {
    platform::HttpTestserver fremd(zertifikat);
    fremd.starten();
    struct Fall {
        std::string name;
        std::function<void(nlohmann::json&)> aendern;
        std::string text;
    };
    const std::string nicht_schreibbar =
        "Nicht unterstützt: Das ausgewählte JMAP-Konto muss E-Mail und Versand mit Schreibzugriff "
        "anbieten.";
    const std::string fremd_text =
        "JMAP nennt einen weiteren Dienst (https://127.0.0.1:" + std::to_string(fremd.port()) +
        "). Dessen Ursprung zuerst unter den erweiterten JMAP-Einstellungen eintragen; "
        "Zugangsdaten wurden nicht dorthin gesendet.";
    const Fall faelle[] = {
        {"ohne Versand",
         [](auto& s) { s["capabilities"].erase("urn:ietf:params:jmap:submission"); },
         "Nicht unterstützt: Dieser Server stellt urn:ietf:params:jmap:submission nicht bereit."},
        {"isReadOnly fehlt", [](auto& s) { s["accounts"]["u1"].erase("isReadOnly"); },
         nicht_schreibbar},
        {"isReadOnly wahr", [](auto& s) { s["accounts"]["u1"]["isReadOnly"] = true; },
         nicht_schreibbar},
        {"Konto ohne Versand",
         [](auto& s) {
             s["accounts"]["u1"]["accountCapabilities"].erase("urn:ietf:params:jmap:submission");
         },
         nicht_schreibbar},
        {"fremde apiUrl", [&](auto& s) { s["apiUrl"] = fremd.basis() + "/jmap/"; }, fremd_text},
        {"fremde downloadUrl", [&](auto& s) { s["downloadUrl"] = fremd.basis() + "/d/{blobId}"; },
         fremd_text},
        {"apiUrl fehlt", [](auto& s) { s.erase("apiUrl"); },
         "Unerwartete Antwort des Anbieters: JMAP: apiUrl fehlt"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        attrappe.sitzung = test::JmapAttrappe::cyrus_sitzung();
        f.aendern(attrappe.sitzung);
        auto r = adapter()->sitzung();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), f.text);
        EXPECT_TRUE(r.error().nicht_angekommen);
    }
    struct Grenze {
        nlohmann::json wert;
        std::uint64_t erwartet;
    };
    for (const auto& g :
         {Grenze{0, 1}, Grenze{500, 100}, Grenze{-3, 50}, Grenze{"20", 50}, Grenze{20.5, 50}}) {
        SCOPED_TRACE(g.wert.dump());
        attrappe.sitzung = test::JmapAttrappe::cyrus_sitzung();
        attrappe.sitzung["capabilities"]["urn:ietf:params:jmap:core"]["maxObjectsInGet"] = g.wert;
        auto s = adapter()->sitzung();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->max_objects_in_get, g.erwartet);
    }
}

TEST_F(JmapAttrappeTest, MethodAnswersMustMatchCallAndAccount) {
    struct Fall {
        std::string name;
        nlohmann::json antwort;
        std::string text;
    };
    const Fall faelle[] = {
        {"andere Aufruf-Kennung",
         {{"methodResponses", {{"Mailbox/query", {{"accountId", "u1"}}, "anders"}}}},
         "Methodenantwort fehlt"},
        {"stateMismatch",
         {{"methodResponses", {{"error", {{"type", "stateMismatch"}}, "kelvo"}}}},
         "stateMismatch"},
        {"Fehler ohne Typ",
         {{"methodResponses", {{"error", nlohmann::json::object(), "kelvo"}}}},
         "Unbekannter Methodenfehler"},
        {"fremdes Konto", {{"accountId", "u2"}}, "Antwort gehört zu einem anderen Konto"},
    };
    auto a = adapter();
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        attrappe.methode = [&](const std::string&, const nlohmann::json&) { return f.antwort; };
        auto r = a->list_folders();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), "Unerwartete Antwort des Anbieters: JMAP: " + f.text);
    }
}

}  // namespace
}  // namespace kelvo::jmap
