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
#include "standards/jmap/testdata/jmap_attrappe.hpp"

namespace kelvo::jmap {
namespace {

using Kind = core::BackendError::Kind;

class JmapAttrappeTest : public ::testing::Test {
  protected:
    JmapAttrappeTest() { umgebung.setzen("SSL_CERT_FILE", zertifikat.zertifikat.string()); }

    std::unique_ptr<JmapAdapter> adapter(JmapEinstellungen e = {}) {
        if (e.url.empty()) e.url = attrappe.basis();
        if (e.benutzer.empty()) e.benutzer = "max";
        auto a = jmap_adapter_neu("max@example.org", e, JmapGeheimnisse{"geheim", "", ""},
                                  ordner / "journal");
        EXPECT_TRUE(a) << a.error().debug();
        return std::move(*a);
    }
    // A folder id of the fake's session.
    std::string ordner_id(JmapAdapter& a, const std::string& postfach) {
        return kennung_bilden(*a.sitzung(), postfach, "");
    }

    platform::test::Testordner ordner;
    platform::test::Umgebung umgebung;
    platform::test::TlsZertifikat zertifikat{ordner.pfad()};
    test::JmapAttrappe attrappe{zertifikat};
};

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

TEST_F(JmapAttrappeTest, QueryPagesMustStayConsistent) {
    struct Fall {
        std::string name;
        std::function<nlohmann::json(std::uint64_t position)> seite;
        std::string text;
        Kind kind = Kind::Protocol;
    };
    const auto ids = [](std::uint64_t ab, std::uint64_t n) {
        nlohmann::json l = nlohmann::json::array();
        for (auto i = ab; i < ab + n; ++i) l.push_back("m" + std::to_string(i));
        return l;
    };
    const Fall faelle[] = {
        {"queryState wechselt",
         [&](auto p) {
             return nlohmann::json{{"queryState", p == 0 ? "a" : "b"},
                                   {"ids", ids(p, 100)},
                                   {"total", 150},
                                   {"position", p}};
         },
         "Das JMAP-Postfach hat sich während der Aufzählung verändert; der Abgleich startet "
         "erneut.",
         Kind::Network},
        {"falsche Position",
         [&](auto p) {
             return nlohmann::json{
                 {"queryState", "a"}, {"ids", ids(p, 100)}, {"total", 150}, {"position", 0}};
         },
         "JMAP: Unpassende Suchposition"},
        {"doppelte Kennung",
         [&](auto p) {
             return nlohmann::json{{"queryState", "a"},
                                   {"ids", ids(p == 0 ? 0 : 99, p == 0 ? 100 : 50)},
                                   {"total", 150},
                                   {"position", p}};
         },
         "JMAP: Doppelte Kennungen in der Aufzählung"},
        {"leere Seite vor total",
         [&](auto p) {
             return nlohmann::json{{"queryState", "a"},
                                   {"ids", ids(p, p == 0 ? 100 : 0)},
                                   {"total", 150},
                                   {"position", p}};
         },
         "JMAP: Aufzählung unvollständig oder zu groß"},
    };
    auto a = adapter();
    const auto folder = ordner_id(*a, "inbox");
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        attrappe.methode = [&](const std::string& name,
                               const nlohmann::json& arg) -> nlohmann::json {
            if (name == "Email/get")
                return {{"state", "s1"},
                        {"list", nlohmann::json::array()},
                        {"notFound", nlohmann::json::array()}};
            return f.seite(arg["position"].get<std::uint64_t>());
        };
        auto r = a->sync_folder(folder, {});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, f.kind);
        EXPECT_EQ(r.error().kind == Kind::Protocol ? r.error().message : r.error().message, f.text);
    }
}

TEST_F(JmapAttrappeTest, ChangesRefusedStartAFullListingAndNotFoundBecomesDelete) {
    auto a = adapter();
    const auto folder = ordner_id(*a, "inbox");
    std::string anfrage_after;
    attrappe.methode = [&](const std::string& name, const nlohmann::json& arg) -> nlohmann::json {
        if (name == "Email/changes")
            return {
                {"methodResponses", {{"error", {{"type", "cannotCalculateChanges"}}, "kelvo"}}}};
        if (name == "Email/query") {
            if (arg["filter"].contains("after")) anfrage_after = arg["filter"]["after"];
            return {{"queryState", "q"}, {"ids", {"e1"}}, {"total", 1}, {"position", 0}};
        }
        return {{"state", "s1"}, {"list", nlohmann::json::array()}, {"notFound", arg["ids"]}};
    };
    core::SyncAnfrage anfrage;
    anfrage.seit_ms = 1'714'550'400'000;
    auto erste = a->sync_folder(folder, anfrage);
    ASSERT_TRUE(erste) << erste.error().debug();
    EXPECT_EQ(anfrage_after, "2024-05-01T08:00:00Z");
    anfrage.stand = erste->new_state;
    auto zweite = a->sync_folder(folder, anfrage);
    ASSERT_TRUE(zweite) << zweite.error().debug();
    EXPECT_TRUE(zweite->reset_baseline);
    ASSERT_EQ(zweite->changes.size(), 1u);

    // A created id that Email/get reports as not found goes out as Delete.
    attrappe.methode = [&](const std::string& name, const nlohmann::json& arg) -> nlohmann::json {
        if (name == "Email/changes") {
            return {{"oldState", "s1"},
                    {"newState", "s2"},
                    {"hasMoreChanges", false},
                    {"created", {"e2"}},
                    {"updated", nlohmann::json::array()},
                    {"destroyed", {"e1"}}};
        }
        return {{"state", "s2"}, {"list", nlohmann::json::array()}, {"notFound", arg["ids"]}};
    };
    anfrage.stand = zweite->new_state;
    auto dritte = a->sync_folder(folder, anfrage);
    ASSERT_TRUE(dritte) << dritte.error().debug();
    const auto s = *a->sitzung();
    EXPECT_EQ(dritte->changes,
              (std::vector<core::Change>{core::change::Delete{kennung_bilden(s, "inbox", "e2")},
                                         core::change::Delete{kennung_bilden(s, "inbox", "e1")}}));
}

// A listing is handed out a hundred at a time from what the last step kept: every step's token
// is the whole Stand of the rest as a fresh read of it would write it, a token of an earlier step
// (a crash before the last one was stored) goes on from that step, and a token written by an
// earlier program, or read by a new adapter after a restart, resumes where it stands.
TEST_F(JmapAttrappeTest, AListingIsHandedOutInStepsWhoseTokensResumeAnywhere) {
    auto a = adapter();
    const auto folder = ordner_id(*a, "inbox");
    int anfragen = 0;
    attrappe.methode = [&](const std::string& name, const nlohmann::json& arg) -> nlohmann::json {
        ++anfragen;
        if (name == "Email/query") {
            nlohmann::json ids = nlohmann::json::array();
            const auto ab = arg["position"].get<int>();
            for (int i = ab; i < std::min(ab + 100, 250); ++i)
                ids.push_back("e" + std::to_string(i));
            return {{"queryState", "q"}, {"ids", ids}, {"total", 250}, {"position", ab}};
        }
        return {{"state", "s1"},
                {"list", nlohmann::json::array()},
                {"notFound", nlohmann::json::array()}};
    };
    const auto s = *a->sitzung();
    Stand erwartet{s.scope, "inbox", std::nullopt, "s1", {}, false};
    for (int i = 0; i < 250; ++i)
        erwartet.pending.emplace_back(core::change::Upsert{
            kennung_bilden(s, "inbox", "e" + std::to_string(i)), std::nullopt});
    const auto rest_ab = [&](std::size_t n) {
        Stand r = erwartet;
        r.pending.erase(r.pending.begin(), r.pending.begin() + static_cast<std::ptrdiff_t>(n));
        return r;
    };
    const auto schritt = [&](JmapAdapter& adapter, std::optional<std::string> token) {
        core::SyncAnfrage anfrage;
        anfrage.stand = std::move(token);
        auto b = adapter.sync_folder(folder, anfrage);
        EXPECT_TRUE(b) << b.error().debug();
        return b.value_or(core::SyncBatch{});
    };

    std::vector<core::SyncBatch> schritte{schritt(*a, std::nullopt)};
    while (schritte.back().has_more) schritte.push_back(schritt(*a, schritte.back().new_state));
    ASSERT_EQ(schritte.size(), 3u);
    std::vector<core::Change> alle;
    for (std::size_t i = 0; i < schritte.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(schritte[i].reset_baseline, i == 0);
        EXPECT_EQ(schritte[i].new_state,
                  core::json::to_json(rest_ab(std::min<std::size_t>(250, 100 * (i + 1)))));
        alle.insert(alle.end(), schritte[i].changes.begin(), schritte[i].changes.end());
    }
    EXPECT_EQ(alle, erwartet.pending);
    const int nach_auflistung = anfragen;

    struct Fall {
        const char* name;
        bool neuer_adapter;
        std::string token;
        std::size_t ab;  // entries already handed out before the token
    };
    const std::vector<Fall> faelle{
        {"the first step's token again", false, schritte[0].new_state, 100},
        {"the second step's token again", false, schritte[1].new_state, 200},
        {"after a restart", true, schritte[0].new_state, 100},
        {"a token of an earlier program", true,
         R"({"scope":")" + s.scope +
             R"(","folder":"inbox","min":null,"mail_state":"s1","pending":[)" +
             R"({"Upsert":{"id":")" + kennung_bilden(s, "inbox", "e248") + R"(","item":null}},)" +
             R"({"Upsert":{"id":")" + kennung_bilden(s, "inbox", "e249") + R"(","item":null}}]})",
         248},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto neu = f.neuer_adapter ? adapter() : nullptr;
        auto& b = neu ? *neu : *a;
        // The adapter keeps the rest after the second step while the token comes.
        if (!neu) (void)schritt(b, schritte[0].new_state);
        std::vector<core::Change> weiter;
        std::optional<std::string> token = f.token;
        for (bool mehr = true; mehr;) {
            auto naechster = schritt(b, token);
            weiter.insert(weiter.end(), naechster.changes.begin(), naechster.changes.end());
            EXPECT_EQ(naechster.new_state, core::json::to_json(rest_ab(f.ab + weiter.size())));
            mehr = naechster.has_more;
            token = naechster.new_state;
            if (naechster.changes.empty()) break;
        }
        EXPECT_EQ(weiter, rest_ab(f.ab).pending);
    }
    // Handing out what a token holds asks the server nothing.
    EXPECT_EQ(anfragen, nach_auflistung);
}

// A mail the delta read with Email/get is fetched without a second Email/get; one the delta
// did not read, or one fetched again later, is read once per fetch.
TEST_F(JmapAttrappeTest, AChangedMailIsAskedForOnce) {
    auto a = adapter();
    const auto folder = ordner_id(*a, "inbox");
    const auto mail = [](const std::string& id, const std::string& postfach) {
        return nlohmann::json{{"id", id},
                              {"blobId", "b" + id},
                              {"threadId", "t"},
                              {"mailboxIds", {{postfach, true}}},
                              {"keywords", {{"$seen", true}}},
                              {"receivedAt", "2024-05-01T08:00:00Z"},
                              {"size", 40}};
    };
    std::vector<std::string> gelesen;  // every id asked for with Email/get
    attrappe.blob = "Subject: Hallo\r\nMessage-ID: <a@b>\r\n\r\nText\r\n";
    attrappe.methode = [&](const std::string& name, const nlohmann::json& arg) -> nlohmann::json {
        if (name == "Email/query")
            return {{"queryState", "q"}, {"ids", {"e1", "e2"}}, {"total", 2}, {"position", 0}};
        // Two delta steps before the fetch, as the engine gathers pages.
        if (name == "Email/changes" && arg["sinceState"] == "s1")
            return {{"oldState", "s1"},
                    {"newState", "s2"},
                    {"hasMoreChanges", true},
                    {"created", {"e3", "e4", "e3"}},
                    {"updated", nlohmann::json::array()},
                    {"destroyed", nlohmann::json::array()}};
        if (name == "Email/changes")
            return {{"oldState", "s2"},        {"newState", "s3"},
                    {"hasMoreChanges", false}, {"created", nlohmann::json::array()},
                    {"updated", {"e1"}},       {"destroyed", nlohmann::json::array()}};
        nlohmann::json liste = nlohmann::json::array();
        for (const auto& id : arg["ids"]) {
            gelesen.push_back(id.get<std::string>());
            liste.push_back(mail(id.get<std::string>(), id == "e4" ? "anderswo" : "inbox"));
        }
        return {{"state", "s1"}, {"list", liste}, {"notFound", nlohmann::json::array()}};
    };
    auto erste = a->sync_folder(folder, {});
    ASSERT_TRUE(erste) << erste.error().debug();
    core::SyncAnfrage anfrage;
    anfrage.stand = erste->new_state;
    std::vector<core::Change> aenderungen;
    for (int seite = 0; seite < 2; ++seite) {
        auto delta = a->sync_folder(folder, anfrage);
        ASSERT_TRUE(delta) << delta.error().debug();
        aenderungen.insert(aenderungen.end(), delta->changes.begin(), delta->changes.end());
        anfrage.stand = delta->new_state;
    }
    const auto s = *a->sitzung();
    const auto id = [&](const char* e) { return kennung_bilden(s, "inbox", e); };
    EXPECT_EQ(aenderungen,
              (std::vector<core::Change>{core::change::Upsert{id("e3"), std::nullopt},
                                         core::change::Delete{id("e4")},
                                         core::change::Upsert{id("e1"), std::nullopt}}));
    EXPECT_EQ(gelesen, (std::vector<std::string>{"e3", "e4", "e1"}));

    struct Abruf {
        std::vector<std::string> ids;
        std::vector<std::string> gelesen;  // what this fetch asks for with Email/get
    };
    for (const auto& f :
         {Abruf{{id("e3"), id("e1"), id("e2"), id("e2")}, {"e2"}}, Abruf{{id("e3")}, {"e3"}}}) {
        gelesen.clear();
        attrappe.vergessen();
        auto items = a->fetch_message(f.ids);
        ASSERT_TRUE(items) << items.error().debug();
        EXPECT_EQ(items->size(), f.ids.size());
        EXPECT_EQ(gelesen, f.gelesen);
        std::size_t downloads = 0;
        for (const auto& x : attrappe.aufrufe()) downloads += x.pfad.starts_with("/jmap/download/");
        EXPECT_EQ(downloads, f.ids.size());
    }
}

// Email/get goes in parts of maxObjectsInGet, each after the first asked beside the downloads of
// the part before; the mails come in the order asked, one not in the folder is left out, and a
// part that fails ends the fetch with its error and no mail.
TEST_F(JmapAttrappeTest, EmailGetGoesInPartsBesideTheDownloads) {
    auto a = adapter();
    const auto s = *a->sitzung();
    attrappe.blob = "Subject: Hallo\r\nMessage-ID: <a@b>\r\n\r\nText\r\n";
    std::vector<std::size_t> teile;  // the number of ids of each Email/get
    int scheitert_an = -1;
    attrappe.methode = [&](const std::string&, const nlohmann::json& arg) -> nlohmann::json {
        teile.push_back(arg["ids"].size());
        if (static_cast<int>(teile.size()) - 1 == scheitert_an)
            return {{"methodResponses", {{"error", {{"type", "serverFail"}}, "kelvo"}}}};
        nlohmann::json liste = nlohmann::json::array();
        for (const auto& id : arg["ids"]) {
            const auto& e = id.get_ref<const std::string&>();
            liste.push_back({{"id", e},
                             {"blobId", "b" + e},
                             {"threadId", "t"},
                             {"mailboxIds", {{e == "e45" ? "anderswo" : "inbox", true}}},
                             {"keywords", nlohmann::json::object()},
                             {"receivedAt", "2024-05-01T08:00:00Z"},
                             {"size", 40}});
        }
        return {{"state", "s1"}, {"list", liste}, {"notFound", nlohmann::json::array()}};
    };
    std::vector<std::string> ids;
    for (int i = 69; i >= 0; --i)
        ids.push_back(kennung_bilden(s, "inbox", "e" + std::to_string(i)));
    for (const int f : {-1, 0, 1, 2}) {
        SCOPED_TRACE(f);
        scheitert_an = f;
        teile.clear();
        auto items = a->fetch_message(ids);
        if (f >= 0) {
            ASSERT_FALSE(items);
            EXPECT_NE(items.error().debug().find("serverFail"), std::string::npos)
                << items.error().debug();
            continue;
        }
        ASSERT_TRUE(items) << items.error().debug();
        EXPECT_EQ(teile, (std::vector<std::size_t>{30, 30, 10}));
        std::vector<std::string> erhalten;
        for (const auto& item : *items) erhalten.push_back(std::get<core::Message>(item).id);
        auto erwartet = ids;
        std::erase(erwartet, kennung_bilden(s, "inbox", "e45"));
        EXPECT_EQ(erhalten, erwartet);
    }
}

// Where the account offers Blob/get, the messages come with it, and what it leaves out, gives
// not whole or with another size is downloaded alone; a refused Blob/get leaves the downloads
// of the messages to carry on, and no mail is lost either way.
TEST_F(JmapAttrappeTest, BlobGetBringsTheMessagesAndWhatItLacksIsDownloaded) {
    const nlohmann::json leer = nlohmann::json::object();
    attrappe.sitzung["capabilities"]["urn:ietf:params:jmap:blob"] = leer;
    attrappe.sitzung["accounts"]["u1"]["accountCapabilities"]["urn:ietf:params:jmap:blob"] = leer;
    auto a = adapter();
    const auto s = *a->sitzung();
    EXPECT_EQ(jmap_blob_faehigkeit(s), "urn:ietf:params:jmap:blob");
    const std::string roh = "Subject: Hallo\r\nMessage-ID: <a@b>\r\n\r\nText\r\n";
    attrappe.blob = roh;
    struct Fall {
        bool abgelehnt;         // Blob/get answers a method error
        std::size_t downloads;  // then made alone
    };
    for (const Fall f : {Fall{false, 3}, Fall{true, 10}}) {
        SCOPED_TRACE(f.abgelehnt);
        attrappe.methode = [&](const std::string& name,
                               const nlohmann::json& arg) -> nlohmann::json {
            if (name == "Blob/get") {
                if (f.abgelehnt)
                    return {{"methodResponses", {{"error", {{"type", "serverFail"}}, "kelvo"}}}};
                nlohmann::json liste = nlohmann::json::array();
                for (const auto& id : arg["ids"]) {
                    const auto& b = id.get_ref<const std::string&>();
                    if (b == "be1") continue;  // not found
                    nlohmann::json e = {
                        {"id", b},
                        {"data:asBase64", core::base64_kodieren(b == "be2" ? roh + "x" : roh)}};
                    if (b == "be3") e["isTruncated"] = true;
                    liste.push_back(e);
                }
                return {{"list", liste}, {"notFound", {"be1"}}};
            }
            nlohmann::json liste = nlohmann::json::array();
            for (const auto& id : arg["ids"]) {
                const auto& e = id.get_ref<const std::string&>();
                liste.push_back({{"id", e},
                                 {"blobId", "b" + e},
                                 {"threadId", "t"},
                                 {"mailboxIds", {{"inbox", true}}},
                                 {"keywords", leer},
                                 {"receivedAt", "2024-05-01T08:00:00Z"},
                                 {"size", roh.size()}});
            }
            return {{"state", "s1"}, {"list", liste}, {"notFound", nlohmann::json::array()}};
        };
        std::vector<std::string> ids;
        for (int i = 0; i < 10; ++i)
            ids.push_back(kennung_bilden(s, "inbox", "e" + std::to_string(i)));
        attrappe.vergessen();
        auto items = a->fetch_message(ids);
        ASSERT_TRUE(items) << items.error().debug();
        ASSERT_EQ(items->size(), ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(std::get<core::Message>((*items)[i]).subject, "Hallo");
        std::size_t downloads = 0;
        for (const auto& x : attrappe.aufrufe()) downloads += x.pfad.starts_with("/jmap/download/");
        EXPECT_EQ(downloads, f.downloads);
    }
}

TEST_F(JmapAttrappeTest, ChangesThatNeverAdvanceEndThePassAtOnce) {
    auto a = adapter();
    const auto folder = ordner_id(*a, "inbox");
    attrappe.methode = [&](const std::string& name, const nlohmann::json& arg) -> nlohmann::json {
        if (name == "Email/query")
            return {{"queryState", "q"},
                    {"ids", nlohmann::json::array()},
                    {"total", 0},
                    {"position", 0}};
        return {{"state", "s1"}, {"list", nlohmann::json::array()}, {"notFound", arg["ids"]}};
    };
    auto erste = a->sync_folder(folder, {});
    ASSERT_TRUE(erste) << erste.error().debug();
    struct Fall {
        const char* neu;
        bool mehr;
        bool gelingt;
    };
    for (const Fall& f :
         {Fall{"s1", true, false}, Fall{"s1", false, true}, Fall{"s2", true, true}}) {
        int aufrufe = 0;
        attrappe.methode = [&](const std::string& name,
                               const nlohmann::json& arg) -> nlohmann::json {
            if (name != "Email/changes")
                return {
                    {"state", "s1"}, {"list", nlohmann::json::array()}, {"notFound", arg["ids"]}};
            ++aufrufe;
            return {{"oldState", arg["sinceState"]},      {"newState", f.neu},
                    {"hasMoreChanges", f.mehr},           {"created", nlohmann::json::array()},
                    {"updated", nlohmann::json::array()}, {"destroyed", nlohmann::json::array()}};
        };
        core::SyncAnfrage anfrage;
        anfrage.stand = erste->new_state;
        auto r = a->sync_folder(folder, anfrage);
        EXPECT_EQ(aufrufe, 1) << f.neu << f.mehr;
        ASSERT_EQ(r.has_value(), f.gelingt) << f.neu << f.mehr;
        if (!r) {
            EXPECT_EQ(r.error().kind, core::BackendError::Kind::Protocol);
            EXPECT_EQ(r.error().text(),
                      "Unerwartete Antwort des Anbieters: JMAP: Delta-Zustand rückt nicht vor");
        } else {
            EXPECT_EQ(r->has_more, f.mehr);
        }
    }
}

// A server whose Email/changes always says "more" with a new state but nothing new: one pass
// of the folder (steps on while the batch says more, as the engine does) ends after a few
// calls with the German notice instead of asking a thousand times. New ids that Email/get
// answers notFound are nothing new either.
TEST_F(JmapAttrappeTest, AStateThatMovesWithoutMovingOnEndsTheStepAfterAFewCalls) {
    auto a = adapter();
    const auto folder = ordner_id(*a, "inbox");
    const auto leer = nlohmann::json::array();
    const auto mail = [](const std::string& id) {
        return nlohmann::json{{"id", id},
                              {"blobId", "b" + id},
                              {"threadId", "t"},
                              {"mailboxIds", {{"inbox", true}}},
                              {"keywords", nlohmann::json::object()},
                              {"receivedAt", "2024-05-01T08:00:00Z"},
                              {"size", 40}};
    };
    struct Fall {
        const char* name;
        // The answer to the n-th Email/changes (from 0) asked since `seit`.
        std::function<nlohmann::json(int n, const std::string& seit)> antwort;
        int aufrufe;                // Email/changes calls of the pass
        bool leerlauf;              // the pass ends with the notice
        bool unauffindbar = false;  // Email/get answers every id notFound
    };
    const auto seite = [&](const std::string& seit, std::string neu, bool mehr,
                           nlohmann::json created, nlohmann::json updated,
                           nlohmann::json destroyed) {
        return nlohmann::json{{"oldState", seit},
                              {"newState", std::move(neu)},
                              {"hasMoreChanges", mehr},
                              {"created", std::move(created)},
                              {"updated", std::move(updated)},
                              {"destroyed", std::move(destroyed)}};
    };
    const auto zehn_neue = [](int n) {
        auto ids = nlohmann::json::array();
        for (int i = 0; i < 10; ++i)
            ids.push_back("n" + std::to_string(n) + "-" + std::to_string(i));
        return ids;
    };
    const Fall faelle[] = {
        {"ein neuer Stand bei jedem Aufruf",
         [&](int n, const std::string& seit) {
             return seite(seit, "n" + std::to_string(n), true, leer, leer, leer);
         },
         3, true},
        {"zwei Stände im Wechsel",
         [&](int, const std::string& seit) {
             return seite(seit, seit == "a" ? "b" : "a", true, leer, leer, leer);
         },
         3, true},
        {"dieselbe geänderte Nachricht immer wieder",
         [&](int n, const std::string& seit) {
             return seite(seit, "n" + std::to_string(n), true, leer, {"e1"}, leer);
         },
         4, true},
        {"dieselbe gelöschte Nachricht immer wieder",
         [&](int n, const std::string& seit) {
             return seite(seit, "n" + std::to_string(n), true, leer, leer, {"e9"});
         },
         4, true},
        {"neue Kennungen, die Email/get nie findet",
         [&](int n, const std::string& seit) {
             return seite(seit, "n" + std::to_string(n), true, zehn_neue(n), leer, leer);
         },
         3, true, true},
        // Progress in between starts the count again; the chain's end clears what it handled.
        {"Fortschritt dazwischen, dann das Ende",
         [&](int n, const std::string& seit) {
             if (n == 6) return seite(seit, "ende", false, leer, {"e1"}, leer);
             if (n % 3 == 2)
                 return seite(seit, "n" + std::to_string(n), true, {"e" + std::to_string(n + 10)},
                              leer, leer);
             return seite(seit, "n" + std::to_string(n), true, leer, {"e1"}, leer);
         },
         7, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        int aufrufe = 0;
        attrappe.methode = [&](const std::string& name,
                               const nlohmann::json& arg) -> nlohmann::json {
            if (name == "Email/query")
                return {{"queryState", "q"}, {"ids", leer}, {"total", 0}, {"position", 0}};
            if (name == "Email/changes")
                return f.antwort(aufrufe++, arg["sinceState"].get<std::string>());
            if (f.unauffindbar) return {{"state", "a"}, {"list", leer}, {"notFound", arg["ids"]}};
            nlohmann::json liste = nlohmann::json::array();
            for (const auto& id : arg["ids"]) liste.push_back(mail(id.get<std::string>()));
            return {{"state", "a"}, {"list", liste}, {"notFound", leer}};
        };
        auto erste = a->sync_folder(folder, {});
        ASSERT_TRUE(erste) << erste.error().debug();
        core::SyncAnfrage anfrage;
        anfrage.stand = erste->new_state;
        // The next pass: steps while the batch says more, up to the engine's page limit.
        auto r = a->sync_folder(folder, anfrage);
        for (int schritt = 1; schritt < 1000 && r && r->has_more; ++schritt) {
            anfrage.stand = r->new_state;
            r = a->sync_folder(folder, anfrage);
        }
        EXPECT_EQ(aufrufe, f.aufrufe);
        ASSERT_EQ(r.has_value(), !f.leerlauf);
        if (f.leerlauf) {
            EXPECT_TRUE(ist_leerlauf(r.error()));
            // The sentence alone, without the head of an unexpected answer.
            EXPECT_EQ(r.error().text(), std::string(leerlauf_text));
        } else {
            const auto stand = stand_lesen(r->new_state);
            ASSERT_TRUE(stand);
            EXPECT_EQ(stand->mail_state, "ende");
            EXPECT_EQ(stand->leerlauf, 0u);
            EXPECT_TRUE(stand->gesehen.empty());
        }
    }
}

TEST_F(JmapAttrappeTest, BadIdsSendNothing) {
    auto a = adapter();
    const auto s = *a->sitzung();
    const std::string gut = kennung_bilden(s, "m1", "e1");
    const std::string frueher =
        dav::dav_kennung_als_text(Kennung{std::string(64, 'a'), "m1", "e1"});
    attrappe.vergessen();
    for (const std::string& id : {gut + "=", std::string("eyJ+") + gut.substr(4),
                                  "eyJ/" + gut.substr(4), gut.substr(0, gut.size() - 1) + "B"}) {
        SCOPED_TRACE(id);
        auto r = a->fetch_message({id});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), "Ungültige Objektkennung.");
    }
    auto alt = a->apply_mutation({core::mutation::Flag{frueher, true}});
    ASSERT_TRUE(alt);
    EXPECT_EQ(
        (*alt)[0],
        core::MutationOutcome(core::outcome::Failed{
            "Diese Kennung gehört zu einer früheren JMAP-Verbindung. Bitte neu synchronisieren.", 0,
            true}));
    EXPECT_TRUE(attrappe.aufrufe().empty());
}

TEST_F(JmapAttrappeTest, ANetworkFailureMayBeRetriedForKeywordsButNotForMoves) {
    // The API sits on an allowed origin where nothing listens: every call is refused.
    const std::string leer =
        "https://127.0.0.1:" + std::to_string(platform::test::freier_port()) + "/";
    attrappe.sitzung["apiUrl"] = leer + "jmap/";
    JmapEinstellungen e;
    e.erlaubte_origins = {leer};
    auto a = adapter(e);
    const auto s = *a->sitzung();
    const auto mail = kennung_bilden(s, "m1", "e1");
    auto r = a->apply_mutation({core::mutation::Flag{mail, true},
                                core::mutation::Move{mail, kennung_bilden(s, "m2", "")},
                                core::mutation::Send{"t", {}}});
    ASSERT_TRUE(r);
    const auto& flag = std::get<core::outcome::Failed>((*r)[0]);
    const auto& move = std::get<core::outcome::Failed>((*r)[1]);
    EXPECT_EQ(flag.message,
              "Netzwerkfehler: JMAP-Verbindung unterbrochen. Server und Netzwerk prüfen.");
    EXPECT_EQ(flag.retry, 1);
    EXPECT_TRUE(flag.nicht_angekommen);
    EXPECT_EQ(move.retry, 0);
    EXPECT_EQ(std::get<core::outcome::Failed>((*r)[2]).retry, 0);
}

TEST_F(JmapAttrappeTest, ChangesAreEmailSetPatchesAndADeleteInTheTrashSendsNone) {
    std::vector<nlohmann::json> patches;
    std::string kategorien_zustand = "k1";
    int kategorien_gelesen = 0;
    attrappe.methode = [&](const std::string& name, const nlohmann::json& arg) -> nlohmann::json {
        if (name == "Mailbox/query")
            return {{"queryState", "q"}, {"ids", {"papierkorb"}}, {"total", 1}, {"position", 0}};
        if (name == "Mailbox/get")
            return {{"state", "m"},
                    {"list", {{{"id", "papierkorb"}, {"name", "Papierkorb"}, {"role", "trash"}}}}};
        if (name == "Email/get") {
            ++kategorien_gelesen;
            return {{"state", kategorien_zustand},
                    {"list", {{{"id", "e1"}, {"keywords", {{"Kelvo-YQ", true}}}}}}};
        }
        if (name == "Email/set") {
            patches.push_back(arg);
            // New mail between read and write, twice.
            if (arg["ifInState"].is_string() && patches.size() < 3) {
                return {{"methodResponses", {{"error", {{"type", "stateMismatch"}}, "kelvo"}}}};
            }
            return {{"updated", {{"e1", nullptr}}}};
        }
        return nlohmann::json::object();
    };
    auto a = adapter();
    const auto s = *a->sitzung();
    const auto mail = kennung_bilden(s, "m1", "e1");
    auto r = a->apply_mutation({core::mutation::MarkRead{mail, false}});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0], core::MutationOutcome(core::outcome::Done{}));
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0]["update"], nlohmann::json::parse(R"({"e1":{"keywords/$seen":null}})"));

    patches.clear();
    attrappe.vergessen();
    auto im_korb =
        a->apply_mutation({core::mutation::Delete{kennung_bilden(s, "papierkorb", "e1")}});
    ASSERT_TRUE(im_korb);
    EXPECT_EQ((*im_korb)[0], core::MutationOutcome(core::outcome::Done{}));
    EXPECT_EQ(attrappe.methoden(), (std::vector<std::string>{"Mailbox/query", "Mailbox/get"}));

    // Categories refused for a changed state are read and written again.
    patches.clear();
    auto k = a->apply_mutation({core::mutation::SetCategories{mail, {"b"}}});
    ASSERT_TRUE(k);
    EXPECT_EQ((*k)[0], core::MutationOutcome(core::outcome::Done{}));
    EXPECT_EQ(kategorien_gelesen, 3);
    ASSERT_EQ(patches.size(), 3u);
    EXPECT_EQ(
        patches[2]["update"],
        nlohmann::json::parse(R"({"e1":{"keywords/Kelvo-YQ":null,"keywords/Kelvo-Yg":true}})"));
    EXPECT_EQ(patches[2]["ifInState"], "k1");

    // Refused every time: after three more tries the last error stands.
    patches.clear();
    kategorien_gelesen = 0;
    attrappe.methode = [&, alt = attrappe.methode](const std::string& name,
                                                   const nlohmann::json& arg) -> nlohmann::json {
        if (name == "Email/set") {
            patches.push_back(arg);
            return {{"methodResponses", {{"error", {{"type", "stateMismatch"}}, "kelvo"}}}};
        }
        return alt(name, arg);
    };
    auto nie = a->apply_mutation({core::mutation::SetCategories{mail, {"b"}}});
    ASSERT_TRUE(nie);
    EXPECT_EQ(std::get<core::outcome::Failed>((*nie)[0]).message,
              "Unerwartete Antwort des Anbieters: JMAP: stateMismatch");
    EXPECT_EQ(patches.size(), 4u);
}

TEST(JmapGleichzeitig, DieSitzungBegrenztDieDownloadsAufHoechstensAcht) {
    const struct {
        nlohmann::json dokument;
        std::size_t erwartet;
    } faelle[] = {
        {nlohmann::json::object(), 4},
        {{{"capabilities", {{"urn:ietf:params:jmap:core", {{"maxConcurrentRequests", 1}}}}}}, 1},
        {{{"capabilities", {{"urn:ietf:params:jmap:core", {{"maxConcurrentRequests", 6}}}}}}, 6},
        {{{"capabilities", {{"urn:ietf:params:jmap:core", {{"maxConcurrentRequests", 64}}}}}}, 8},
        {{{"capabilities", {{"urn:ietf:params:jmap:core", {{"maxConcurrentRequests", 0}}}}}}, 4},
        {{{"capabilities", {{"urn:ietf:params:jmap:core", {{"maxConcurrentRequests", -3}}}}}}, 4},
        {{{"capabilities", {{"urn:ietf:params:jmap:core", {{"maxConcurrentRequests", "8"}}}}}}, 4},
        {{{"capabilities", {{"urn:ietf:params:jmap:core", 5}}}}, 4},
        {{{"capabilities", "core"}}, 4},
    };
    for (const auto& f : faelle) {
        JmapSitzung s;
        s.dokument = f.dokument;
        EXPECT_EQ(jmap_gleichzeitige_abrufe(s), f.erwartet) << f.dokument.dump();
    }
}

TEST_F(JmapAttrappeTest, AnOversizedMessageIsRefusedBeforeAnyDownload) {
    auto a = adapter();
    const auto s = *a->sitzung();
    attrappe.vergessen();
    auto r = jmap_blob_laden(a->zugang(), s, {{"blobId", "b"}, {"size", 52'428'801}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(),
              "Unerwartete Antwort des Anbieters: JMAP: Nachrichtengröße fehlt oder überschreitet "
              "50 MiB");
    EXPECT_TRUE(attrappe.aufrufe().empty());
    attrappe.blob = "x";
    auto geladen = jmap_blob_laden(a->zugang(), s, {{"blobId", "b/1"}, {"size", 52'428'800}});
    ASSERT_TRUE(geladen) << geladen.error().debug();
    ASSERT_EQ(attrappe.aufrufe().size(), 1u);
    EXPECT_EQ(attrappe.aufrufe().back().pfad,
              "/jmap/download/u1/b%2F1/nachricht.eml?accept=message%2Frfc822");
}

// Blobs arrive in the order asked while later ones still download; the first
// failure, a download's or the caller's, ends the fetch with its error and
// nothing after it is handed on.
TEST_F(JmapAttrappeTest, BlobsAreHandedOnInOrderUntilTheFirstFailure) {
    auto a = adapter();
    const auto s = *a->sitzung();
    attrappe.blob = "x";
    struct Fall {
        std::size_t zu_gross;      // a mail whose download is refused; none past the end
        std::size_t scheitert_an;  // where the caller fails; none past the end
        std::size_t bis;           // how many reach the caller
        std::string fehler;
    };
    const std::string gross =
        "Unerwartete Antwort des Anbieters: JMAP: Nachrichtengröße fehlt oder überschreitet 50 MiB";
    for (const Fall& f : {Fall{99, 99, 40, ""}, Fall{23, 99, 23, gross}, Fall{0, 99, 0, gross},
                          Fall{99, 5, 6, "abgelehnt"}, Fall{30, 7, 8, "abgelehnt"}}) {
        SCOPED_TRACE(f.zu_gross);
        std::vector<nlohmann::json> mails;
        for (std::size_t i = 0; i < 40; ++i)
            mails.push_back(
                {{"blobId", "b" + std::to_string(i)}, {"size", i == f.zu_gross ? 52'428'801 : 1}});
        std::vector<const nlohmann::json*> zeiger;
        for (const auto& m : mails) zeiger.push_back(&m);
        std::vector<std::size_t> erhalten;
        const auto r = jmap_blobs_laden(
            a->zugang(), s, zeiger,
            [&](std::size_t i, std::string roh) -> core::BackendResult<void> {
                EXPECT_EQ(roh, "x");
                erhalten.push_back(i);
                if (i == f.scheitert_an)
                    return std::unexpected(core::BackendError::server(500, "abgelehnt"));
                return {};
            });
        EXPECT_EQ(r.has_value(), f.fehler.empty());
        if (!r) {
            EXPECT_NE(r.error().text().find(f.fehler), std::string::npos) << r.error().text();
        }
        ASSERT_EQ(erhalten.size(), f.bis);
        for (std::size_t i = 0; i < erhalten.size(); ++i) EXPECT_EQ(erhalten[i], i);
    }
}

}  // namespace
}  // namespace kelvo::jmap

namespace kelvo::jmap {
namespace {

constexpr const char* kQuelle =
    "/jmap/eventsource/?types={types}&closeafter={closeafter}&ping={ping}";
std::string zustand(const std::string& stand) {
    return "event: state\r\ndata: {\"@type\":\"StateChange\",\"changed\":{\"u1\":{\"Email\":\"" +
           stand + "\"}}}\r\n\r\n";
}

// Push over the event source: the stream ends at the first new mail state (a
// state seen before, as a server sends on connecting, is no news) and names
// the folder; the interval never has to run out. A stop ends a quiet stream.
TEST_F(JmapAttrappeTest, EinNeuerMailstandKommtUeberDenPushKanal) {
    attrappe.sitzung["eventSourceUrl"] = kQuelle;
    auto a = adapter();
    a->abfragetakt_setzen(std::chrono::hours(1));
    attrappe.ereignisse = {": hallo\n\n", "event: ping\ndata: {\"interval\":30}\n\n",
                           zustand("s1")};
    auto erst = a->watch_changes("ordner");
    ASSERT_TRUE(erst);
    std::stop_source stop;
    auto hinweis = (*erst)->next(stop.get_token());
    ASSERT_TRUE(hinweis && *hinweis) << (hinweis ? "Ende" : hinweis.error().debug());
    EXPECT_EQ((*hinweis)->folder, "ordner");
    auto ende = (*erst)->next(stop.get_token());
    ASSERT_TRUE(ende);
    EXPECT_FALSE(*ende);

    // The known state again, then a new one.
    attrappe.ereignisse = {zustand("s1"), zustand("s2")};
    auto zweit = a->watch_changes("ordner");
    ASSERT_TRUE(zweit);
    auto neu = (*zweit)->next(stop.get_token());
    ASSERT_TRUE(neu && *neu);

    std::vector<test::Aufruf> quellen;
    for (const auto& q : attrappe.aufrufe())
        if (q.pfad.starts_with("/jmap/eventsource/")) quellen.push_back(q);
    ASSERT_EQ(quellen.size(), 2u);
    EXPECT_EQ(quellen[0].pfad, "/jmap/eventsource/?types=Email&closeafter=no&ping=30");
    EXPECT_EQ(quellen[0].anmeldung, "Basic bWF4OmdlaGVpbQ==");

    // Only the known state: the stream stays open until the watcher stops.
    attrappe.ereignisse = {zustand("s2")};
    auto still = a->watch_changes("ordner");
    ASSERT_TRUE(still);
    const auto quellenzahl = [&] {
        return std::ranges::count_if(attrappe.aufrufe(), [](const test::Aufruf& q) {
            return q.pfad.starts_with("/jmap/eventsource/");
        });
    };
    std::jthread anhalten([&] {
        while (quellenzahl() < 3) std::this_thread::yield();
        stop.request_stop();
    });
    auto gestoppt = (*still)->next(stop.get_token());
    ASSERT_TRUE(gestoppt);
    EXPECT_FALSE(*gestoppt);
}

// A server whose event source streams nothing is polled from then on; a
// refused sign-in stops the watcher with its text.
TEST_F(JmapAttrappeTest, OhneEreignisstromWirdAbgefragt) {
    attrappe.sitzung["eventSourceUrl"] = kQuelle;
    struct Fall {
        long status;
        bool danach_abfrage;
        std::optional<core::BackendError::Kind> fehler;
    };
    // Cyrus's 204 is met against Cyrus itself.
    for (const auto& f : {Fall{404, true, std::nullopt}, Fall{405, true, std::nullopt},
                          Fall{503, false, std::nullopt}, Fall{401, false, Kind::Auth}}) {
        SCOPED_TRACE(f.status);
        attrappe.ereignis_status = f.status;
        auto a = adapter();
        a->abfragetakt_setzen(std::chrono::milliseconds(1));
        auto s = a->watch_changes("ordner");
        ASSERT_TRUE(s);
        EXPECT_NE(dynamic_cast<JmapPushSignal*>(s->get()), nullptr);
        auto r = (*s)->next({});
        if (f.fehler) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind, *f.fehler);
            EXPECT_EQ(r.error().message, jmap_anmeldung_fehlt_text);
        } else {
            ASSERT_TRUE(r && *r) << (r ? "Ende" : r.error().debug());
            EXPECT_EQ((*r)->folder, "ordner");
        }
        auto weiter = a->watch_changes("ordner");
        ASSERT_TRUE(weiter);
        EXPECT_EQ(dynamic_cast<JmapPushSignal*>(weiter->get()) == nullptr, f.danach_abfrage);
    }
    // An event source at another origin is never asked.
    attrappe.sitzung["eventSourceUrl"] = "https://anderswo.example/ereignisse";
    attrappe.vergessen();
    auto a = adapter();
    auto s = a->watch_changes("ordner");
    ASSERT_TRUE(s);
    EXPECT_EQ(dynamic_cast<JmapPushSignal*>(s->get()), nullptr);
}

}  // namespace
}  // namespace kelvo::jmap
