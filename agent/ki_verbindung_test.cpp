/*
 * Tests the connection against real sockets, from a scripted local server to an independent mock
 * model, an nginx in between and a private network. Most tests follow one path: set the server's
 * answer, make a connection through modellverbindung_neu, call it once and compare the text, the
 * usage or the exact German error message. Where it matters, they also look at the requests the
 * server recorded, which shows what was sent or that nothing was. The time limits are chosen
 * against each other, so that only the limit under test can end the call; changing one delay or
 * limit alone can make a test pass through a different branch.
 */
#include "agent/ki_verbindung.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "agent/einbett_testserver.hpp"
#include "agent/mock_llm.hpp"
#include "platform/testdata/nginx.hpp"
#include "platform/testdata/privates_netz.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/testprozess.hpp"

namespace kelvo::agent {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The values 6000, "S" and "U" and the schema reappear literally in the body that
// GenauDieseAnfrage expects, so a change here must be made there too.
Anfrage anfrage() { return {"S", "U", json{{"type", "object"}}, 6000}; }

// Builds a stream chunk with the text at choices[0].delta.content. The number of braces matters:
// with one pair fewer, nlohmann would make choices an object instead of an array holding one
// object.
json delta(std::string inhalt) { return {{"choices", {{{"delta", {{"content", inhalt}}}}}}}; }

// A content chunk followed by a chunk with empty choices that carries the usage, the shape that
// include_usage asks for. The default counts are read back as Verbrauch{5, 2}.
std::string antwort_strom(std::string inhalt,
                          json usage = {{"prompt_tokens", 5}, {"completion_tokens", 2}}) {
    return EinbettTestserver::ereignisse(
        {delta(std::move(inhalt)), {{"choices", json::array()}, {"usage", usage}}});
}

TEST(KiVerbindung, GenauDieseAnfrage) {
    EinbettTestserver fake;
    fake.antworten(EinbettTestserver::strom({antwort_strom("{\"ok\":true}")}));
    // Three surplus slashes must vanish: the recorded path below is /v1/chat/completions, with a
    // single slash before chat.
    auto v = modellverbindung_neu(fake.basis() + "///", "qwen3", "k", 600s, 90s);
    v->denken_setzen(false);
    const auto a = v->antwort_holen(anfrage());
    ASSERT_TRUE(a) << a.error().text();
    EXPECT_EQ(a->text, "{\"ok\":true}");
    EXPECT_EQ(a->verbrauch, (Verbrauch{5, 2}));
    const auto r = fake.anfragen();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].pfad, "/v1/chat/completions");
    EXPECT_EQ(r[0].authorization, "Bearer k");
    EXPECT_EQ(r[0].content_type, "application/json");
    // The body is compared as one string. That works because the keys come out sorted, and it
    // makes each added, missing or changed field show up here.
    EXPECT_EQ(
        r[0].body,
        R"({"chat_template_kwargs":{"enable_thinking":false},"max_tokens":6000,"messages":[{"content":"S","role":"system"},{"content":"U","role":"user"}],"model":"qwen3","reasoning_effort":"none","response_format":{"json_schema":{"name":"antwort","schema":{"type":"object"},"strict":true},"type":"json_schema"},"stream":true,"stream_options":{"include_usage":true},"temperature":0.2})");

    // Thinking on sends neither thinking key; no key, no header.
    auto ohne = modellverbindung_neu(fake.basis(), "qwen3", std::nullopt, 600s, 90s);
    // The server still gives the answer set above. This call is its second request, hence at(1)
    // below, which throws if the request never arrived.
    ASSERT_TRUE(ohne->antwort_holen(anfrage()));
    const auto r2 = fake.anfragen().at(1);
    EXPECT_FALSE(r2.mit_authorization);
    EXPECT_EQ(r2.body.find("enable_thinking"), std::string::npos);
    EXPECT_EQ(r2.body.find("reasoning_effort"), std::string::npos);
}

// Runs a table of server answers through one and the same connection, so a row also shows that the
// failures before it left nothing behind in the object.
TEST(KiVerbindung, AntwortenUndIhreFehler) {
    EinbettTestserver fake;
    auto v = modellverbindung_neu(fake.basis(), "m", std::nullopt, 60s, 2s);
    // A last chunk without text whose finish_reason says that the output limit was reached;
    // combined with other chunks, it leads to two different messages below.
    const json fertig_laenge = {
        {"choices", {{{"delta", json::object()}, {"finish_reason", "length"}}}}};
    const json usage = {{"choices", json::array()},
                        {"usage", {{"prompt_tokens", 9}, {"completion_tokens", 4}}}};
    struct Fall {
        const char* name;
        EinbettTestserver::Antwort antwort;
        std::string erwartet;  // the answer text, or the error's display text
        // Rows that leave this out expect empty usage, because their answers carry no usage chunk.
        Verbrauch verbrauch = {};
    };
    // The payload that several rows wrap in different ways: in thoughts and a code fence, in a
    // whole document instead of a stream, and in a stream that ends without [DONE].
    const std::string ok = "{\"a\":1}";
    // Some rows sit on a boundary. "Limit und kaputt" is both cut off and damaged, and the limit
    // must win. "500 lang" sends 301 characters, one more than the message shows, so 300 and an
    // ellipsis remain. The 503 row sends 3 MiB, so reading stops after the first and the start
    // must still reach the message.
    const std::vector<Fall> faelle = {
        {"Zaun und Gedanken",
         EinbettTestserver::strom(
             {"data: " + delta("<think>hm</think>```json\n" + ok + "\n```").dump() + "\n\n",
              "data: [DONE]\n\n"}),
         ok},
        {"ganzes Dokument",
         EinbettTestserver::roh(json{{"choices", {{{"message", {{"content", ok}}}}}},
                                     {"usage", {{"prompt_tokens", 1}, {"completion_tokens", 1}}}}
                                    .dump()),
         ok,
         {1, 1}},
        {"ohne DONE", EinbettTestserver::strom({"data: " + delta(ok).dump() + "\n"}), ok},
        {"nur Verbrauch",
         EinbettTestserver::strom({EinbettTestserver::ereignisse({usage})}),
         "Antwort des Modells unlesbar: Das Modell hat nichts geschickt, was sich als Antwort "
         "lesen liesse — kein Inhalt, kein Gedankengang, kein Abbruchgrund.",
         {9, 4}},
        {"nur gedacht am Limit",
         EinbettTestserver::strom(
             {EinbettTestserver::ereignisse({delta("<think>lange"), fertig_laenge})}),
         "Antwort des Modells unlesbar: Das Modell hat nur nachgedacht und keine Antwort mehr "
         "geschrieben — sein Denkschritt hat das ganze Token-Budget verbraucht. Entweder das "
         "Budget erhöhen oder den Denkmodus am Endpunkt abschalten (bei Qwen3 etwa "
         "`enable_thinking: false`)."},
        {"Limit und kaputt",
         EinbettTestserver::strom(
             {EinbettTestserver::ereignisse({delta(ok), fertig_laenge, usage}) + "data: {\n"}),
         "Antwort des Modells unlesbar: Die KI-Antwort wurde am Ausgabelimit abgeschnitten.",
         {9, 4}},
        {"kaputtes UTF-8",
         EinbettTestserver::strom(
             {"data: " + delta(ok).dump() + "\n\xfe\n", EinbettTestserver::ereignisse({usage})}),
         "Antwort des Modells unlesbar: Die KI-Antwort wurde nicht vollständig und fehlerfrei "
         "übertragen.",
         {9, 4}},
        {"Prosa",
         EinbettTestserver::strom({antwort_strom("Gern, hier ist es: {}")}),
         "Antwort des Modells unlesbar: Die KI hat keine vollständige, gültige JSON-Antwort "
         "geliefert.",
         {5, 2}},
        {"400 Kontext", EinbettTestserver::mit_status(400, "Maximum Context length is 8192"),
         "Modell meldet einen Fehler (400): Die Nachricht passt samt Antwortbudget nicht in das "
         "Fenster des Modells. Der Endpunkt meldet: Maximum Context length is 8192"},
        {"404 HTML", EinbettTestserver::mit_status(404, "<HTML><body>not found</body></HTML>"),
         "Modell meldet einen Fehler (404): Der Endpunkt hat eine HTML-Seite geschickt statt einer "
         "Antwort (404). Das kommt von einem Server davor, nicht vom Modell — steht die Adresse "
         "richtig, und endet sie **ohne** `/chat/completions`?"},
        {"500 lang", EinbettTestserver::mit_status(500, std::string(301, 'x')),
         "Modell meldet einen Fehler (500): " + std::string(300, 'x') + " …"},
        {"500 leer", EinbettTestserver::mit_status(500, ""), "Modell meldet einen Fehler (500): "},
        {"Fehlerkörper über 1 MiB", EinbettTestserver::mit_status(503, std::string(3 << 20, 'y')),
         "Modell meldet einen Fehler (503): " + std::string(300, 'y') + " …"},
        {"Abbruch mitten im Strom",
         EinbettTestserver::strom({"data: " + delta("{").dump() + "\n"}, 0ms, true),
         "Modell nicht erreichbar: Der Strom des Modells riss ab: "},
    };
    for (const auto& f : faelle) {
        fake.antworten(f.antwort);
        const auto a = v->antwort_holen(anfrage());
        // A row needs no flag for success or failure: an error text never equals the expected
        // JSON, and an answer never starts like an error message.
        if (a) {
            EXPECT_EQ(a->text, f.erwartet) << f.name;
            EXPECT_EQ(a->verbrauch, f.verbrauch) << f.name;
        } else {
            // Only the beginning is compared, because the row with the broken stream ends in the
            // transport's own wording, which the table leaves open.
            EXPECT_TRUE(a.error().text().starts_with(f.erwartet))
                << f.name << ": " << a.error().text();
            // Usage is checked on errors too: tokens that were counted must reach the caller even
            // when the answer is unusable.
            EXPECT_EQ(a.error().verbrauch, f.verbrauch) << f.name;
        }
    }
}

TEST(KiVerbindung, SchluesselNurGeschuetzt) {
    // Nothing listens there: the call must end before any connection is tried.
    auto v = modellverbindung_neu("http://100.128.0.1:9/v1/", "m", "geheim", 60s, 2s);
    const auto a = v->antwort_holen(anfrage());
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().text(),
              "Modell nicht erreichbar: Der Schlüssel wird nur über HTTPS oder an diesen Rechner "
              "gesendet (Endpunkt http://100.128.0.1:9/v1/chat/completions)");
    // The message is meant for display, so the key must not appear in it.
    EXPECT_EQ(a.error().text().find("geheim"), std::string::npos);
}

TEST(KiVerbindung, KeineVerbindungIstKeinZeitlimit) {
    auto v = modellverbindung_neu("http://127.0.0.1:1/v1", "m", std::nullopt, 600s, 90s);
    const auto a = v->antwort_holen(anfrage());
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().kind, ModellFehler::Kind::NichtErreichbar);
    // The kind is the same for a refused connection and a late answer, so only the text tells them
    // apart. The words "600 Sekunden" would mean that the failure had been taken for the overall
    // limit.
    EXPECT_EQ(a.error().text().find("600 Sekunden"), std::string::npos) << a.error().text();
}

TEST(KiVerbindung, StillstandUndAnhalten) {
    EinbettTestserver fake;
    // The stall limit of 2 s lies well below the overall 60 s, so the 3 s pauses in the next two
    // steps can touch only the former.
    auto v = modellverbindung_neu(fake.basis(), "m", std::nullopt, 60s, 2s);
    // Silence after the head and a first part.
    fake.antworten(
        EinbettTestserver::strom({"data: " + delta("{").dump() + "\n", antwort_strom("}")}, 3s));
    // The pause of 3 s is longer than the 2 s allowed between parts. The one minute in the
    // expected text is 60 s divided by 60.
    auto a = v->antwort_holen(anfrage());
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().text(),
              "Modell nicht erreichbar: Vom Modell kam 2 Sekunden lang nichts mehr — der Strom "
              "steht. (Spätestens nach 1 Minuten wird ohnehin abgebrochen.)");

    // Silence before the head counts only against the overall limit.
    fake.antworten([](const json& j, httplib::Response& res) {
        // Longer than the stall limit, yet the call must succeed: that clock may not run before
        // the head has arrived.
        std::this_thread::sleep_for(3s);
        EinbettTestserver::strom({antwort_strom("{}")})(j, res);
    });
    a = v->antwort_holen(anfrage());
    ASSERT_TRUE(a) << a.error().text();

    // A stop request ends a long silence at once; the progress saw the partial answer.
    fake.antworten(EinbettTestserver::strom(
        {"data: " + delta("{\"antwort\":\"Hal").dump() + "\n", antwort_strom("lo\"}")}, 5s));
    // With a stall limit of 90 s, the pause of 5 s cannot end this call; only the stop request
    // can.
    auto lang = modellverbindung_neu(fake.basis(), "m", std::nullopt, 600s, 90s);
    std::mutex m;
    std::vector<std::string> gesehen;
    std::stop_source stopp;
    // Requests the stop from inside the progress call, so the request is already pending when the
    // client goes back to waiting for the second part.
    auto fortschritt =
        std::make_shared<const std::function<void(const std::string&)>>([&](const std::string& t) {
            std::lock_guard l(m);
            gesehen.push_back(t);
            stopp.request_stop();
        });
    a = lang->antwort_holen_mit_fortschritt(anfrage(), fortschritt, stopp.get_token());
    ASSERT_FALSE(a);
    // The content so far is an unfinished object, {"antwort":"Hal, and the progress gets just the
    // open string's value. A second entry would mean that the call had waited for "lo" in spite of
    // the stop.
    EXPECT_EQ(gesehen, std::vector<std::string>{"Hal"});
}

// --- Real peers: mock-llm, nginx in front of the fake, a private network. ---

// npm @dwmkerr/mock-llm, an independent OpenAI-compatible server: it streams
// every answer in small parts, and an error as status 200 with one `data:`
// error object and no [DONE].
TEST(KiVerbindungMockLlm, AntwortUndGestreamterFehler) {
    platform::test::Testordner ordner;
    // The helper's rule gives the JSON answer; the rule appended here gives an error when the last
    // message contains "fehler". The indentation inside the raw string is YAML structure and must
    // survive reformatting.
    test::MockLlm mock(ordner.pfad(), test::mock_llm_antwortregel("@", R"({\"ok\":true})") +
                                          R"yaml(  - path: "/v1/chat/completions"
    method: "POST"
    match: "contains(body.messages[-1].content, 'fehler')"
    response:
      status: 500
      content: |
        {"error": {"message": "Interner Fehler", "type": "server_error", "code": 500}}
)yaml");
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    auto v = modellverbindung_neu(mock.basis() + "/", "qwen3", std::nullopt, 60s, 2s);

    std::vector<std::string> teile;
    auto fortschritt = std::make_shared<const std::function<void(const std::string&)>>(
        [&](const std::string& t) { teile.push_back(t); });
    const auto a = v->antwort_holen_mit_fortschritt(anfrage(), fortschritt);
    ASSERT_TRUE(a) << a.error().text();
    EXPECT_EQ(a->text, "{\"ok\":true}");
    EXPECT_EQ(a->verbrauch, Verbrauch{});  // mock-llm reports no usage

    auto fehler = anfrage();
    // This text is what the appended rule matches; the rest of the request stays as before.
    fehler.nutzer = "fehler";
    const auto f = v->antwort_holen(fehler);
    ASSERT_FALSE(f);
    // The error arrives under status 200, so the status check lets it pass. The stream then holds
    // no content, no thoughts and no finish reason, which gives the message for an empty answer.
    EXPECT_EQ(f.error().text(),
              "Antwort des Modells unlesbar: Das Modell hat nichts geschickt, was sich als Antwort "
              "lesen liesse — kein Inhalt, kein Gedankengang, kein Abbruchgrund.");
}

// nginx (Debian nginx-light) rootless in front of the fake: its own 502,
// 504 and 404 pages.
class KiVerbindungNginx : public ::testing::Test {
  protected:
    // Sets up three outcomes. Under /ohne/ nginx forwards to a port where nobody listens and
    // answers 502; under /langsam/ it waits one second for the fake and then answers 504; other
    // paths get its own 404. The slash at the end of each proxy_pass makes nginx replace the
    // location prefix, so /langsam/v1/x reaches the fake as /v1/x.
    void SetUp() override {
        nginx = platform::test::nginx_starten(
            ordner.pfad(), port,
            "    location /ohne/ { proxy_pass http://127.0.0.1:" +
                std::to_string(platform::test::freier_port()) + "/; }\n" +
                "    location /langsam/ { proxy_pass http://127.0.0.1:" +
                std::to_string(fake.port()) + "/; proxy_read_timeout 1s; proxy_buffering off; }\n");
        // A fatal failure in SetUp keeps the test body from running, so a proxy that did not start
        // is reported with its log and not as a wrong message.
        ASSERT_TRUE(nginx->bereit()) << nginx->protokoll();
    }
    std::string adresse(std::string_view ort) {
        return "http://127.0.0.1:" + std::to_string(port) + std::string(ort);
    }

    platform::test::Testordner ordner;
    EinbettTestserver fake;
    std::uint16_t port = platform::test::freier_port();
    // Declared last and therefore destroyed first: the proxy goes before the fake it forwards to
    // and before the folder it was started with.
    std::unique_ptr<platform::test::Testprozess> nginx;
};

TEST_F(KiVerbindungNginx, FehlerseitenDesVorgelagertenServers) {
    // The common end of the 502 and 504 messages, which differ only in the status number before
    // it.
    const std::string vorgelagert =
        "nicht das Modell selbst. Meist ist es der `proxy_read_timeout` eines nginx: Er zählt "
        "die Zeit **zwischen** zwei Datenpaketen. Fenra Kelvo fragt im Datenstrom an, damit die "
        "Uhr nicht abläuft — bleibt es dabei, muss am Übergang gepuffert werden "
        "(`proxy_buffering off;` für diesen Ort).";
    // The connection is a temporary that ends with this statement; the result is held by value and
    // outlives it.
    const auto ohne = modellverbindung_neu(adresse("/ohne/v1"), "m", std::nullopt, 60s, 2s)
                          ->antwort_holen(anfrage());
    ASSERT_FALSE(ohne);
    EXPECT_EQ(ohne.error().text(),
              "Modell meldet einen Fehler (502): Ein vorgelagerter Server hat die Verbindung "
              "abgebrochen (502), " +
                  vorgelagert);

    // No location matches this path, so the HTML page comes from nginx itself. The message must
    // point to a server in front of the model and to a wrong address.
    const auto unbekannt = modellverbindung_neu(adresse("/anders/v1"), "m", std::nullopt, 60s, 2s)
                               ->antwort_holen(anfrage());
    ASSERT_FALSE(unbekannt);
    EXPECT_EQ(unbekannt.error().text(),
              "Modell meldet einen Fehler (404): Der Endpunkt hat eine HTML-Seite geschickt statt "
              "einer Antwort (404). Das kommt von einem Server davor, nicht vom Modell — steht die "
              "Adresse richtig, und endet sie **ohne** `/chat/completions`?");

    // The fake keeps its head back longer than nginx waits.
    fake.antworten(EinbettTestserver::langsam(2500ms, 4));
    // The proxy gives up after 1 s, long before the fake's 2500 ms are over, so its 504 page is
    // what the client sees.
    const auto langsam = modellverbindung_neu(adresse("/langsam/v1"), "m", std::nullopt, 60s, 2s)
                             ->antwort_holen(anfrage());
    ASSERT_FALSE(langsam);
    EXPECT_EQ(langsam.error().text(),
              "Modell meldet einen Fehler (504): Ein vorgelagerter Server hat die Verbindung "
              "abgebrochen (504), " +
                  vorgelagert);
    // One recorded request proves that the first two calls never reached the fake; its path shows
    // that the prefix was removed on the way.
    ASSERT_EQ(fake.anfragen().size(), 1u);
    EXPECT_EQ(fake.anfragen()[0].pfad, "/v1/chat/completions");
}

// The body limit of the connection: past 64 MiB the call ends as unreadable
// with the usage counted so far. The bulk is one endless line, so the test
// measures the limit, not the parsing.
TEST(KiVerbindung, StromUeber64MiBEndetUnlesbar) {
    EinbettTestserver fake;
    fake.antworten([](const json&, httplib::Response& res) {
        // Shared, because the content provider runs after this handler has returned and captures
        // by copy; a plain captured number could not be increased in the lambda.
        auto gesendet = std::make_shared<std::size_t>(0);
        const std::string verbrauch =
            "data: " +
            json{{"choices", json::array()},
                 {"usage", {{"prompt_tokens", 7}, {"completion_tokens", 3}}}}
                .dump() +
            "\n\ndata: ";
        // Parts of 1 MiB: a little over 64 of them pass the client's limit, and the provider would
        // stop by itself only after 80 MiB.
        const std::string fuellung(1 << 20, 'x');
        res.set_chunked_content_provider(
            "text/event-stream", [=](std::size_t, httplib::DataSink& sink) {
                // Well past the limit; the client stops reading before.
                if (*gesendet > (80u << 20)) {
                    sink.done();
                    return true;
                }
                // The first part holds a complete usage event and then opens a new data line. The
                // filling contains no line break, so that line never ends, and the usage has been
                // read long before the limit is hit.
                const std::string& jetzt = *gesendet == 0 ? verbrauch : fuellung;
                *gesendet += jetzt.size();
                // When the client has closed the connection, the write fails, and the returned
                // false ends the provider.
                return sink.write(jetzt.data(), jetzt.size());
            });
    });
    const auto a =
        modellverbindung_neu(fake.basis(), "m", std::nullopt, 60s, 10s)->antwort_holen(anfrage());
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().text(),
              "Antwort des Modells unlesbar: Die KI-Antwort wurde nicht vollständig und fehlerfrei "
              "übertragen.");
    // The counts from the first part must survive the abort.
    EXPECT_EQ(a.error().verbrauch, (Verbrauch{7, 3}));
}

// A server whose queue of unaccepted connections is full drops further
// connection requests: the connect limit ends the call like any connection
// that cannot be made, not as a late answer.
TEST(KiVerbindung, VerbindungsaufbauZeitlimitIstKeineVerbindung) {
    const int lauscher = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    // The port stays 0 from the initialisation, so the system picks a free one; getsockname below
    // writes it back into the same structure.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(lauscher, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Linux still lets one connection wait with a backlog of 0, which is why a single filler is
    // enough.
    ASSERT_EQ(::listen(lauscher, 0), 0);
    socklen_t n = sizeof a;
    ::getsockname(lauscher, reinterpret_cast<sockaddr*>(&a), &n);
    // One connection fills the queue; nobody ever accepts it.
    const int fueller = ::socket(AF_INET, SOCK_STREAM, 0);
    // Succeeds without an accept, because the kernel completes the handshake for a connection that
    // waits in the queue.
    ASSERT_EQ(::connect(fueller, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

    // The connect limit is the smaller of 10 s and the overall limit, so it is 2 s here and equals
    // the latter. That makes this the case where the two could be confused. The port is in network
    // byte order and needs ntohs.
    const auto v = modellverbindung_neu("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)),
                                        "m", std::nullopt, 2s, 2s);
    // Both sockets must stay open during the call: the queue is full only as long as they exist.
    const auto r = v->antwort_holen(anfrage());
    ::close(fueller);
    ::close(lauscher);
    // Checked after the sockets are closed, since a failing ASSERT leaves the test at once.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ModellFehler::Kind::NichtErreichbar);
    // This beginning comes from the transport's own text. A connect limit taken for a late answer
    // would read "innerhalb von 2 Sekunden" instead.
    EXPECT_TRUE(r.error().text().starts_with("Modell nicht erreichbar: Keine Verbindung: "))
        << r.error().text();
}

// End to end in a private network whose loopback also carries 100.128.0.1,
// which is no loopback address: with a key the fake there receives nothing,
// without one it answers.
TEST(KiVerbindungNetz, SchluesselNichtImKlartextInsNetz) {
    // Outside the private network the test hands over to the helper and returns; the lines below
    // run only inside, where the address exists.
    if (!platform::test::im_privaten_netz())
        return platform::test::privat_ausfuehren({.adressen = {"100.128.0.1/32"}});
    EinbettTestserver fake(4, "100.128.0.1");
    // Makes sure that the fake really uses the other address. On a loopback address the key could
    // be sent, and the refusal below would not be tested.
    ASSERT_TRUE(fake.basis().starts_with("http://100.128.0.1:"));
    fake.antworten(EinbettTestserver::strom({antwort_strom("{}")}));

    const auto mit =
        modellverbindung_neu(fake.basis(), "m", "geheim", 60s, 2s)->antwort_holen(anfrage());
    ASSERT_FALSE(mit);
    EXPECT_EQ(mit.error().text(),
              "Modell nicht erreichbar: Der Schlüssel wird nur über HTTPS oder an diesen Rechner "
              "gesendet (Endpunkt " +
                  fake.basis() + "/chat/completions)");
    // Shows that the call was refused before anything was sent, not merely reported as failed
    // afterwards.
    EXPECT_TRUE(fake.anfragen().empty());

    const auto ohne =
        modellverbindung_neu(fake.basis(), "m", std::nullopt, 60s, 2s)->antwort_holen(anfrage());
    // The same address answers without a key, so the refusal above came from the key and not from
    // an unreachable server.
    ASSERT_TRUE(ohne) << ohne.error().text();
    EXPECT_EQ(ohne->text, "{}");
    // The count of one belongs to this second call alone.
    ASSERT_EQ(fake.anfragen().size(), 1u);
    EXPECT_FALSE(fake.anfragen()[0].mit_authorization);
}

}  // namespace
}  // namespace kelvo::agent
