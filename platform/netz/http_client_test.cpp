/*
 * Exercises HttpKlient over real HTTP against a server that runs inside the test process. The
 * fixture registers one route per server behaviour (echo, chosen status, large body, delay,
 * redirect) and starts the server; a test then builds a client, sends a request and inspects
 * either the answer or the HttpFehler in its place. What the client sent is judged from what the
 * server reflects back. The tests at the end, on refused options, loopback names and credential
 * rules, need no server and call the functions directly.
 */
#include "platform/netz/http_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/netz/http_testserver.hpp"

namespace kelvo::platform {
namespace {

using namespace std::chrono_literals;

// Returns a copy that shares its connection pool with `k`, so the pool outlives this function.
// Meant for options that `neu` accepts; refusal is tested on `neu` itself.
HttpKlient klient_mit(HttpOptionen opt) {
    auto k = HttpKlient::neu(std::move(opt));
    EXPECT_TRUE(k.has_value());
    return *k;
}

// googletest constructs a new fixture object for every test, so no test sees another's server or
// connections.
class HttpKlientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& s = server_.server();
        // Mirrors the received method, content type and authorization into answer headers, which
        // lets a test check what really went over the wire.
        s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("X-Methode", req.method);
            res.set_header("X-Typ", req.get_header_value("Content-Type"));
            res.set_header("X-Auth", req.get_header_value("Authorization"));
            res.set_content(req.body, "text/plain");
        });
        s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("Körper " + req.matches[1].str(), "text/plain");
        });
        // 2 MiB with a known length, so the size is announced before the body.
        s.Get("/gross", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(2 * 1024 * 1024, 'x'), "text/plain");
        });
        // The same 2 MiB (32 parts of 64 KiB) sent chunked and therefore without Content-Length:
        // the client can notice the excess only while reading. A failed write, as when the client
        // has hung up, ends the provider.
        s.Get("/gross-ohne-laenge", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                const std::string stueck(64 * 1024, 'y');
                for (int i = 0; i < 32; ++i) {
                    if (!sink.write(stueck.data(), stueck.size())) return false;
                }
                sink.done();
                return true;
            });
        });
        // Sleeps before anything is answered, so a client limit below 1500 ms runs out while no
        // status line has arrived.
        s.Get("/langsam", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(1500ms);
            res.set_content("spät", "text/plain");
        });
        s.Get("/weiter", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/status/200");
        });
        s.Get("/kodierung", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.has_header("Accept-Encoding") ? "mit" : "ohne", "text/plain");
        });
        // Redirects to itself, so only the client's redirect limit ends the chain.
        s.Get("/kreis",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/kreis"); });
        // Comes last so that the routes exist before the first request can arrive.
        server_.starten();
    }

    std::string url(std::string_view pfad) const { return server_.basis() + std::string(pfad); }

    HttpTestserver server_;
};

TEST_F(HttpKlientTest, PostJsonSendsBodyTypeAndHeaders) {
    HttpKlient k;
    auto a = k.post_json(url("/echo"), R"({"a":1})", {{"Authorization", "Bearer geheim"}});
    ASSERT_TRUE(a.has_value()) << a.error().text();
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(a->body, R"({"a":1})");
    // Looked up once in lower case and once in mixed case: the stored names are lower case, and
    // the lookup must ignore the case of its argument.
    EXPECT_EQ(a->kopfzeile("x-methode"), "POST");
    EXPECT_EQ(a->kopfzeile("X-Typ"), "application/json");
    EXPECT_EQ(a->kopfzeile("x-auth"), "Bearer geheim");
}

TEST_F(HttpKlientTest, AnyStatusIsAnAnswerWithItsBody) {
    HttpKlient k;
    for (int status : {200, 201, 400, 404, 429, 500, 503}) {
        auto a = k.get(url("/status/" + std::to_string(status)));
        ASSERT_TRUE(a.has_value()) << status << ": " << a.error().text();
        EXPECT_EQ(a->status, status);
        EXPECT_EQ(a->body, "Körper " + std::to_string(status));
    }
}

TEST_F(HttpKlientTest, TransportFailuresHaveTheirKind) {
    // A port that was just released: nothing listens there any more.
    int freier_port = 0;
    {
        // Never started; its port number is kept, and the object is gone at the end of this block.
        HttpTestserver weg;
        freier_port = weg.port();
    }
    HttpOptionen knapp;
    knapp.gesamt_zeitlimit = 300ms;
    HttpOptionen klein;
    // Half of the 2 MiB that both large routes deliver.
    klein.max_antwort_bytes = 1024 * 1024;

    struct Fall {
        const char* name;
        HttpOptionen optionen;
        std::string url;
        HttpFehler::Kind erwartet;
        bool antwort_begonnen;
    };
    // `antwort_begonnen` is true just for the two oversized bodies, because their status line
    // arrived before the limit was hit. The refused connection, the early time-out and the two
    // unusable addresses fail before any answer.
    const Fall faelle[] = {
        {"abgelehnt",
         {},
         "http://127.0.0.1:" + std::to_string(freier_port) + "/",
         HttpFehler::Kind::Verbindung,
         false},
        {"zeitlimit", knapp, url("/langsam"), HttpFehler::Kind::Zeitlimit, false},
        {"zu_gross_mit_laenge", klein, url("/gross"), HttpFehler::Kind::ZuGross, true},
        {"zu_gross_ohne_laenge", klein, url("/gross-ohne-laenge"), HttpFehler::Kind::ZuGross, true},
        {"fremdes_schema", {}, "ftp://127.0.0.1/", HttpFehler::Kind::UngueltigeAdresse, false},
        {"keine_url", {}, "http://[nicht", HttpFehler::Kind::UngueltigeAdresse, false},
    };
    // Taken by value because the table is const and the loop fills in a limit where a row has
    // none; "zeitlimit" keeps its 300 ms.
    for (auto f : faelle) {
        // A failure to fail must not hang the test.
        if (f.optionen.gesamt_zeitlimit == 0ms) f.optionen.gesamt_zeitlimit = 10s;
        auto a = klient_mit(f.optionen).get(f.url);
        ASSERT_FALSE(a.has_value()) << f.name;
        EXPECT_EQ(a.error().kind, f.erwartet) << f.name << ": " << a.error().text();
        EXPECT_EQ(a.error().antwort_begonnen, f.antwort_begonnen) << f.name;
        EXPECT_FALSE(a.error().text().empty()) << f.name;
    }
}

TEST_F(HttpKlientTest, BodyExactlyAtTheLimitIsKept) {
    HttpOptionen opt;
    // Equal to the body's size, 2,097,152 bytes: the limit itself is still allowed, and only a
    // longer body is ZuGross.
    opt.max_antwort_bytes = 2 * 1024 * 1024;
    auto a = klient_mit(opt).get(url("/gross"));
    ASSERT_TRUE(a.has_value()) << a.error().text();
    EXPECT_EQ(a->body.size(), 2u * 1024 * 1024);
}

// A client for an https-only server never sends anything in the clear.
TEST_F(HttpKlientTest, NurHttpsVerweigertKlartext) {
    HttpOptionen opt;
    opt.nur_https = true;
    const auto k = klient_mit(opt);
    auto a = k.get(url("/status/200"));
    ASSERT_FALSE(a.has_value());
    EXPECT_EQ(a.error().kind, HttpFehler::Kind::UngueltigeAdresse) << a.error().text();
    EXPECT_FALSE(a.error().antwort_begonnen);
    // Counter-check: the same address works with default options, so the refusal above comes from
    // `nur_https` and not from the server.
    EXPECT_TRUE(HttpKlient().get(url("/status/200")).has_value());
}

// A request's own limits win over the client's, for that request only.
TEST_F(HttpKlientTest, GrenzenJeAnfrage) {
    // The default options set no overall time limit and allow 16 MiB, so both failures below can
    // only stem from the limits of the single request.
    const HttpKlient k;
    HttpAnfrage kurz{"GET", url("/langsam"), {}, {}};
    kurz.zeitlimit = 200ms;
    auto a = k.senden(kurz);
    ASSERT_FALSE(a.has_value());
    EXPECT_EQ(a.error().kind, HttpFehler::Kind::Zeitlimit);

    HttpAnfrage klein{"GET", url("/gross"), {}, {}};
    klein.max_antwort_bytes = 1000;
    auto b = k.senden(klein);
    ASSERT_FALSE(b.has_value());
    EXPECT_EQ(b.error().kind, HttpFehler::Kind::ZuGross);
    // The head was read before the body outgrew 1000 bytes, so the error still carries the
    // answer's status.
    EXPECT_EQ(b.error().status, 200);
    // The same client now fetches the full 2 MiB, which shows that the smaller limit did not stick
    // to it.
    EXPECT_TRUE(k.get(url("/gross")).has_value());
}

TEST_F(HttpKlientTest, RedirectsOnlyWhenAsked) {
    auto ohne = HttpKlient().get(url("/weiter"));
    ASSERT_TRUE(ohne.has_value());
    // Unfollowed, the redirect is an ordinary answer and not an error.
    EXPECT_EQ(ohne->status, 302);

    HttpOptionen folgen;
    folgen.weiterleitungen_folgen = true;
    auto mit = klient_mit(folgen).get(url("/weiter"));
    ASSERT_TRUE(mit.has_value());
    EXPECT_EQ(mit->status, 200);
    EXPECT_EQ(mit->body, "Körper 200");

    // With following switched on, the loop must end as an error once the default of 5 redirects is
    // exceeded.
    auto kreis = klient_mit(folgen).get(url("/kreis"));
    ASSERT_FALSE(kreis.has_value());
    EXPECT_EQ(kreis.error().kind, HttpFehler::Kind::Weiterleitung);
}

// Without Accept-Encoding a server sends the file as it keeps it, so limits count its own bytes.
TEST_F(HttpKlientTest, AcceptEncodingOnlyWhenOffered) {
    EXPECT_EQ(HttpKlient().get(url("/kodierung"))->body, "mit");
    HttpOptionen ohne;
    ohne.komprimierung_anbieten = false;
    EXPECT_EQ(klient_mit(ohne).get(url("/kodierung"))->body, "ohne");
}

TEST_F(HttpKlientTest, OneClientServesManyThreads) {
    HttpKlient k;
    std::atomic<int> gut{0};
    std::vector<std::thread> faeden;
    for (int t = 0; t < 8; ++t) {
        // `t` is captured by value because the loop goes on changing it; the client and the
        // counter are shared by reference and outlive the threads, which are joined below.
        faeden.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                // Unique per request: thread 3 in round 7 sends "307", and i stays below 100, so
                // no two threads overlap. An answer handed to the wrong caller would fail the
                // comparison.
                const std::string body = std::to_string(t * 100 + i);
                auto a = k.post_json(url("/echo"), body);
                if (a && a->body == body) ++gut;
            }
        });
    }
    for (auto& f : faeden) f.join();
    // 8 threads with 10 requests each; a failed or mixed-up one leaves the count short.
    EXPECT_EQ(gut.load(), 80);
}

TEST(HttpKlientNeu, RefusesUnusableOptions) {
    HttpOptionen ohne_platz;
    // A limit of zero is refused when the client is built, not read as "no limit" as it is for the
    // time limits.
    ohne_platz.max_antwort_bytes = 0;
    EXPECT_FALSE(HttpKlient::neu(ohne_platz).has_value());
}

TEST(Loopback, HostsOfTheLocalMachine) {
    struct Fall {
        const char* host;
        bool lokal;
    };
    const Fall faelle[] = {
        {"localhost", true},
        {"LocalHost", true},
        {"127.0.0.1", true},
        {"127.255.3.4", true},
        {"::1", true},
        {"[::1]", true},
        {"::ffff:127.0.0.1", true},
        {"128.0.0.1", false},
        {"10.0.0.1", false},
        {"localhost.evil.example", false},
        {"127.0.0.1.nip.io", false},
        {"", false},
        {"::2", false},
        {"example.com", false},
    };
    for (const auto& f : faelle) EXPECT_EQ(ist_loopback_host(f.host), f.lokal) << f.host;
}

TEST(Zugangsdaten, TravelOnlyEncryptedOrToThisMachine) {
    struct Fall {
        const char* url;
        bool erlaubt;
    };
    const Fall faelle[] = {
        {"https://api.example.com/v1", true},
        {"HTTPS://api.example.com/v1", true},
        {"http://127.0.0.1:8080/v1", true},
        {"http://localhost/v1", true},
        {"http://[::1]:11434/v1", true},
        {"http://api.example.com/v1", false},
        {"http://192.168.1.10:11434/v1", false},
        {"http://127.0.0.1@evil.example/v1", false},
        {"ftp://127.0.0.1/", false},
        {"kein url", false},
        {"", false},
    };
    for (const auto& f : faelle) EXPECT_EQ(url_schuetzt_zugangsdaten(f.url), f.erlaubt) << f.url;
}

}  // namespace
}  // namespace kelvo::platform
