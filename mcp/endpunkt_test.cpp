/*
 * Drives the MCP endpoint in-process, without a socket: header text is parsed into a request head,
 * handed to `mcp_http_post` or `mcp_http_delete` with a body, and the answer is caught by a
 * callback. The fixture keeps one server state, one tool source and one hand-run network thread
 * per test, so posted work and timers advance when a test says so. Requests that answer at once go
 * through `post`; tool calls that must stay open go through `starten`, whose result stays empty
 * until the tool is released or the call is ended. Most cases first open a session and then send
 * its id and version with each message, using a fresh request id where an earlier one was
 * accepted.
 */
#include "mcp/endpunkt.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <optional>

#include "mcp/testdata/testquelle.hpp"

namespace kelvo::mcp {
namespace {

const std::string kSchluessel(64, 'b');

// The network thread of a test: posted work and timers wait until the
// test runs them.
struct Handablauf {
    // Guards `gepostet`, since work may be posted from a thread other than the one that runs it.
    std::mutex m;
    std::deque<std::function<void()>> gepostet;
    // Timers land here without their duration; one fires when a test calls its entry, so no test
    // has to wait for real time.
    std::vector<std::function<void()>> wecker;

    // The callbacks hold `this`, so the object must outlive every request started with them.
    // `verbindung_weg` is not set here and stays an empty function.
    Ablauf ablauf() {
        return {.posten =
                    [this](std::function<void()> f) {
                        std::lock_guard s(m);
                        gepostet.push_back(std::move(f));
                    },
                .spaeter = [this](Uhr::duration,
                                  std::function<void()> f) { wecker.push_back(std::move(f)); }};
    }
    // Runs until the queue is empty, which includes work that the running work posts itself.
    void abarbeiten() {
        while (true) {
            // Taken out under the lock but called after it is released: `f` may post again, and
            // that would lock `m` a second time on the same thread.
            std::function<void()> f;
            {
                std::lock_guard s(m);
                if (gepostet.empty()) return;
                f = std::move(gepostet.front());
                gepostet.pop_front();
            }
            f();
        }
    }
};

// The answer in a form that is easy to compare. `json` stays null when the body is empty, and
// `sitzung` stays empty when the answer carries no session header.
struct Antwort {
    int status = 0;
    nlohmann::json json;
    std::string koerper;
    std::string sitzung;
};

// GoogleTest builds a new fixture for each test, so sessions, used ids and counters start from
// nothing every time.
class McpEndpunkt : public testing::Test {
  protected:
    // Must stand before `zustand`: members are initialised in the order of their declaration, and
    // the state takes this pointer in its constructor.
    std::shared_ptr<test::Testquelle> quelle = std::make_shared<test::Testquelle>();
    // `standardkopf` repeats the host text and the key given here; change them together.
    std::shared_ptr<McpServerState> zustand =
        std::make_shared<McpServerState>(kSchluessel, "127.0.0.1:38473", quelle);
    Handablauf hand;

    static std::string standardkopf() {
        return "Host: 127.0.0.1:38473\r\nAuthorization: Bearer " + kSchluessel +
               "\r\nContent-Type: application/json\r\nAccept: application/json, "
               "text/event-stream\r\n";
    }

    // Starts a POST; its answer once it is there.
    std::shared_ptr<std::optional<Antwort>> starten(const std::string& koerper,
                                                    const std::string& felder) {
        // Each field in `felder` brings its own line end, so the last "\r\n" forms the empty line
        // that closes the head.
        auto kopf = platform::anfragekopf_lesen("POST /mcp HTTP/1.1\r\n" + felder + "\r\n");
        EXPECT_TRUE(kopf) << felder;
        // Shared with the callback because the answer may come long after this function has
        // returned. No value means not answered yet, which is different from an answer with an
        // empty body.
        auto ergebnis = std::make_shared<std::optional<Antwort>>();
        mcp_http_post(zustand, *kopf, koerper, hand.ablauf(), [ergebnis](HttpAntwort a) {
            Antwort aus;
            aus.status = a.status;
            aus.koerper = a.koerper;
            // Parsing an empty text would throw, and answers such as 202 or 404 have no body.
            if (!a.koerper.empty()) aus.json = nlohmann::json::parse(a.koerper);
            for (auto& [n, w] : a.kopfzeilen) {
                if (n == "mcp-session-id") aus.sitzung = w;
            }
            *ergebnis = std::move(aus);
        });
        return ergebnis;
    }
    // `extra` is added to the header fields, while `felder` replaces the standard ones. The answer
    // must be there once the posted work has run, so a call that goes on waiting fails here and
    // belongs in `starten`.
    Antwort post(const std::string& koerper, const std::string& extra = "",
                 std::optional<std::string> felder = std::nullopt) {
        auto e = starten(koerper, felder.value_or(standardkopf()) + extra);
        hand.abarbeiten();
        EXPECT_TRUE(e->has_value()) << koerper;
        return e->value_or(Antwort{});
    }
    // Does the handshake: `initialize` without a session header, then, unless `bereit` is false,
    // the notification that makes the session ready. The requested version is also sent as the
    // header afterwards, so pass one that the server accepts unchanged; "1999-01-01" would be
    // answered with "2025-11-25" and the header would no longer fit.
    std::string sitzung_oeffnen(bool bereit = true, std::string version = "2025-11-25") {
        auto a =
            post(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":")" +
                 version + R"(","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
        EXPECT_EQ(a.sitzung.size(), 64u) << a.koerper;
        if (bereit) {
            auto n = post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                          kopf_fuer(a.sitzung, version));
            EXPECT_EQ(n.status, 202);
        }
        return a.sitzung;
    }
    static std::string kopf_fuer(const std::string& sitzung, const std::string& version) {
        return "mcp-session-id: " + sitzung + "\r\nmcp-protocol-version: " + version + "\r\n";
    }
    // The whole error envelope, so a comparison also catches a wrong id or an extra field. An `id`
    // of nullptr is for messages whose id could not be taken over.
    static nlohmann::json fehler(const nlohmann::json& id, int code, const std::string& text) {
        return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", text}}}};
    }
};

TEST_F(McpEndpunkt, PrueftKopfUndHuelleVorDerSitzung) {
    const std::string host =
        "Host: 127.0.0.1:38473\r\nAuthorization: Bearer " + kSchluessel + "\r\n";
    const std::string annahme = "Accept: application/json, text/event-stream\r\n";
    const std::string typ = "Content-Type: application/json\r\n";
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    // A null `json` means that the body must be empty, not that it holds the JSON text null.
    struct Fall {
        std::string felder;
        std::string koerper;
        int status;
        nlohmann::json json;
    };
    // No row names an open session, yet the last one alone gets 404: every earlier refusal
    // therefore comes before the session lookup. A media type in another case, with a space before
    // the semicolon, or sent twice gives 415; an incomplete or doubled Accept gives 406. Envelope
    // errors still travel with status 200. Ids may be strings or integers: null, true and 1.0
    // fail, and so does 9223372036854775808, which is one more than a signed 64-bit integer can
    // hold.
    const std::vector<Fall> faelle = {
        {host + annahme, ping, 415, nullptr},
        {host + annahme + "Content-Type: Application/json\r\n", ping, 415, nullptr},
        {host + annahme + "Content-Type: application/json ; charset=utf-8\r\n", ping, 415, nullptr},
        {host + annahme + typ + typ, ping, 415, nullptr},
        {host + typ, ping, 406, nullptr},
        {host + typ + "Accept: application/json\r\n", ping, 406, nullptr},
        {host + typ + annahme + annahme, ping, 406, nullptr},
        {host + typ + annahme, "{", 200, fehler(nullptr, -32700, "Ungültiges JSON.")},
        {host + typ + annahme, "[" + ping + "]", 200,
         fehler(nullptr, -32600, "Ungültige JSON-RPC-Nachricht.")},
        {host + typ + annahme, R"({"jsonrpc":"2.0 ","id":1,"method":"ping"})", 200,
         fehler(nullptr, -32600, "Ungültige JSON-RPC-Nachricht.")},
        {host + typ + annahme, R"({"jsonrpc":"2.0","id":null,"method":"ping"})", 200,
         fehler(nullptr, -32600, "Ungültige JSON-RPC-Nachricht.")},
        {host + typ + annahme, R"({"jsonrpc":"2.0","id":1.0,"method":"ping"})", 200,
         fehler(nullptr, -32600, "Ungültige JSON-RPC-Nachricht.")},
        {host + typ + annahme, R"({"jsonrpc":"2.0","id":9223372036854775808,"method":"ping"})", 200,
         fehler(nullptr, -32600, "Ungültige JSON-RPC-Nachricht.")},
        {host + typ + annahme, R"({"jsonrpc":"2.0","id":true,"method":"ping"})", 200,
         fehler(nullptr, -32600, "Ungültige JSON-RPC-Nachricht.")},
        {host + typ + annahme, R"({"jsonrpc":"2.0","id":1,"result":{}})", 400, nullptr},
        {host + typ + annahme, R"({"jsonrpc":"2.0","id":"x","method":"ping","params":[]})", 200,
         fehler("x", -32602, "params muss ein Objekt sein.")},
        {host + typ + annahme, R"({"jsonrpc":"2.0","method":"initialize","params":{}})", 400,
         nullptr},
        {host + typ + annahme + "mcp-session-id: egal\r\n",
         R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{}})", 200,
         fehler(2, -32600, "Sitzung bereits initialisiert.")},
        {host + typ + annahme, R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{}})", 200,
         fehler(2, -32602, "protocolVersion fehlt.")},
        {host + typ + annahme,
         R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":"x","capabilities":{},"clientInfo":{"name":"t"}}})",
         200, fehler(2, -32602, "capabilities und clientInfo fehlen.")},
        {host + typ + annahme, ping, 404, nullptr},
    };
    for (const auto& f : faelle) {
        auto a = post(f.koerper, "", f.felder);
        EXPECT_EQ(a.status, f.status) << f.felder << f.koerper;
        if (!f.json.is_null()) {
            EXPECT_EQ(a.json, f.json) << f.koerper;
        } else {
            EXPECT_EQ(a.koerper, "") << f.koerper;
        }
    }
    // Parameters right behind the media type pass.
    auto a = post(
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"1999-01-01","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})",
        "", host + annahme + "Content-Type: application/json;charset=utf-8\r\n");
    // An unknown version is not refused; the server offers its own in the answer.
    EXPECT_EQ(a.json["result"]["protocolVersion"], "2025-11-25");
    EXPECT_EQ(a.json["result"]["serverInfo"],
              (nlohmann::json{{"name", "fenra-kelvo"}, {"version", "0.4.15"}}));
    // Every request above, refused or not, has given its permit back.
    EXPECT_EQ(zustand->posts.load(), 0u);
}

TEST_F(McpEndpunkt, SitzungenNehmenJedeIdEinmalUndErstNachDerBereitschaft) {
    // Left unready on purpose, to see what is allowed before the notification.
    const std::string s = sitzung_oeffnen(false, "2025-06-18");
    const std::string k = kopf_fuer(s, "2025-06-18");
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", k).json,
              fehler(1, -32000, "Sitzung noch nicht bereit."));
    // The same id once more: refusals before the id check use none up.
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})", k).json["result"],
              nlohmann::json::object());
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})", k).json,
              fehler(1, -32600, "Neue Request-ID bzw. neue Sitzung erforderlich."));
    // 7 and "7" are different ids.
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":7,"method":"ping"})", k).json["id"], 7);
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":"7","method":"ping"})", k).json["id"], "7");
    // The version header must be the session's; absent means 2025-03-26.
    EXPECT_EQ(
        post(R"({"jsonrpc":"2.0","id":8,"method":"ping"})", "mcp-session-id: " + s + "\r\n").status,
        400);
    // Two version headers are refused even though both carry the right value.
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":8,"method":"ping"})",
                   k + "mcp-protocol-version: 2025-06-18\r\n")
                  .status,
              400);
    // From here on the session is ready, which is what lets `tools/list` through below. An unknown
    // notification is also taken with 202.
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})", k).status, 202);
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","method":"notifications/was"})", k).status, 202);
    auto liste = post(R"({"jsonrpc":"2.0","id":9,"method":"tools/list"})", k);
    EXPECT_EQ(liste.json["result"]["tools"].size(), 4u);
    EXPECT_FALSE(liste.json["result"].contains("nextCursor"));
    // The catalogue's text is spliced into the envelope: byte for byte what
    // the generic answer writes, for a number id as for a string id.
    EXPECT_EQ(liste.koerper,
              mcp_jsonrpc_result(9, {{"tools", liste.json["result"]["tools"]}}).koerper);
    // The id arrives with an escaped letter and must come out exactly like the one built from the
    // plain letter.
    auto nochmal = post(R"({"jsonrpc":"2.0","id":"n\u00e4chste","method":"tools/list"})", k);
    EXPECT_EQ(nochmal.koerper, mcp_jsonrpc_result(nlohmann::json("nächste"),
                                                  {{"tools", liste.json["result"]["tools"]}})
                                   .koerper);
    // A cursor that is present but null still counts as a cursor.
    EXPECT_EQ(
        post(R"({"jsonrpc":"2.0","id":10,"method":"tools/list","params":{"cursor":null}})", k).json,
        fehler(10, -32602, "Dieser Katalog verwendet keinen Cursor."));
    // An unknown session gives 404 for a notification too, although notifications get no JSON-RPC
    // error.
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                   kopf_fuer(std::string(64, '0'), "2025-06-18"))
                  .status,
              404);
}

TEST_F(McpEndpunkt, WerkzeugaufrufeGebenErgebnisseUndFehlerAlsText) {
    const std::string k = kopf_fuer(sitzung_oeffnen(), "2025-11-25");
    // Raised before each call, because a session takes an id once. The first call below is sent
    // with 101, the ninth and last with 109.
    int id = 100;
    auto rufen = [&](const std::string& params) {
        return post(R"({"jsonrpc":"2.0","id":)" + std::to_string(++id) +
                        R"(,"method":"tools/call","params":)" + params + "}",
                    k)
            .json;
    };
    // A tool's value is returned as JSON text inside a text block, so the string ok appears with
    // its quotes. A tool's failure is also a result, with `isError` true and the message as plain
    // text.
    auto ergebnis = [](std::string text, bool fehler) {
        return nlohmann::json{
            {"content", nlohmann::json::array({{{"type", "text"}, {"text", text}}})},
            {"isError", fehler}};
    };
    EXPECT_EQ(rufen(R"({"name":"echo","arguments":{"a":true}})")["result"],
              ergebnis(R"({"a":true})", false));
    // Missing arguments become an empty object, whereas an explicit null or an array is refused
    // with an error.
    EXPECT_EQ(rufen(R"({"name":"echo"})")["result"], ergebnis("{}", false));
    EXPECT_EQ(rufen(R"({"name":"ok"})")["result"], ergebnis(R"("ok")", false));
    EXPECT_EQ(rufen(R"({"name":"fehler"})")["result"], ergebnis("Das ging schief.", true));
    // Names are matched by case. A call that reaches no tool gets a JSON-RPC error rather than a
    // result with `isError`.
    EXPECT_EQ(rufen(R"({"name":"Echo"})")["error"]["message"],
              "Werkzeug nicht freigegeben oder unbekannt.");
    EXPECT_EQ(rufen(R"({"name":5})")["error"]["message"], "Werkzeugname fehlt.");
    EXPECT_EQ(rufen(R"({"name":"echo","arguments":null})")["error"]["message"],
              "arguments muss ein Objekt sein.");
    EXPECT_EQ(rufen(R"({"name":"echo","arguments":[]})")["error"]["code"], -32602);
    // Compared as text, since keys are written in alphabetical order: error, id, jsonrpc. Id 7
    // after 108 is fine, as ids must be new but need not rise.
    auto andere = post(R"({"jsonrpc":"2.0","id":7,"method":"resources/list"})", k);
    EXPECT_EQ(
        andere.koerper,
        R"({"error":{"code":-32601,"message":"Methode nicht unterstützt."},"id":7,"jsonrpc":"2.0"})");
    quelle->listenfehler_setzen("MCP ist ausgeschaltet.");
    auto aus = rufen(R"({"name":"echo"})");
    // `id` still holds the number of the call just made, because `aus` was filled in the line
    // before.
    EXPECT_EQ(aus, fehler(id, -32603, "MCP ist ausgeschaltet."));
}

TEST_F(McpEndpunkt, LaufendeAufrufeEndenMitFristAbbruchOderSitzungsende) {
    const std::string s = sitzung_oeffnen();
    const std::string k = kopf_fuer(s, "2025-11-25");
    // The tail of a message; each call below puts its own id in front of it.
    const std::string warten = R"(,"method":"tools/call","params":{"name":"warten"}})";

    // The time limit.
    auto erster = starten(R"({"jsonrpc":"2.0","id":1)" + warten, standardkopf() + k);
    // Opening the session set no timer, so the single entry belongs to this call. Firing it by
    // hand stands for the limit running out.
    ASSERT_EQ(hand.wecker.size(), 1u);
    hand.wecker[0]();
    ASSERT_TRUE(erster->has_value());
    EXPECT_EQ((*erster)->json,
              fehler(1, -32000, "Zeitüberschreitung. Ausgang vor erneutem Schreiben prüfen."));
    // The provider is told, so what waits for the user can go; its late answer is dropped.
    EXPECT_EQ(quelle->abgebrochen->load(), 1);
    quelle->freigeben("spaet");
    hand.abarbeiten();

    // A cancel notification; an unknown requestId changes nothing.
    auto zweiter = starten(R"({"jsonrpc":"2.0","id":"z")" + warten, standardkopf() + k);
    EXPECT_EQ(
        post(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"y"}})",
             k)
            .status,
        202);
    EXPECT_FALSE(zweiter->has_value());
    EXPECT_EQ(
        post(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"z"}})",
             k)
            .status,
        202);
    const nlohmann::json abbruch =
        fehler("z", -32000,
               "Aufruf abgebrochen. Bereits gestartete Änderungen können abgeschlossen werden.");
    ASSERT_TRUE(zweiter->has_value());
    EXPECT_EQ((*zweiter)->json, abbruch);
    // The counter adds up over the whole test: 1 after the time limit, 2 after the cancel
    // notification, 3 after the DELETE.
    EXPECT_EQ(quelle->abgebrochen->load(), 2);

    // The end of the session; the ids stay used while it lives.
    auto dritter = starten(R"({"jsonrpc":"2.0","id":3)" + warten, standardkopf() + k);
    auto loeschen =
        platform::anfragekopf_lesen("DELETE /mcp HTTP/1.1\r\n" + standardkopf() + k + "\r\n");
    EXPECT_EQ(mcp_http_delete(*zustand, *loeschen).status, 204);
    // `mcp_http_delete` does not go through `post`, so the posted work has to be run here before
    // the answer is checked.
    hand.abarbeiten();
    ASSERT_TRUE(dritter->has_value());
    // Just the text is compared, because `abbruch` carries the id "z" and this call has the id 3.
    EXPECT_EQ((*dritter)->json["error"]["message"], abbruch["error"]["message"]);
    EXPECT_EQ(quelle->abgebrochen->load(), 3);
    // The same DELETE once more finds no session, so ending one is not repeatable with 204.
    EXPECT_EQ(mcp_http_delete(*zustand, *loeschen).status, 404);

    // A finished call answers once and gives its permit back.
    const std::string k2 = kopf_fuer(sitzung_oeffnen(), "2025-11-25");
    auto vierter = starten(R"({"jsonrpc":"2.0","id":4)" + warten, standardkopf() + k2);
    // A waiting call holds its permit until it is answered, not just until its body has been read.
    EXPECT_EQ(zustand->posts.load(), 1u);
    quelle->freigeben(nlohmann::json{{"fertig", true}});
    ASSERT_TRUE(vierter->has_value());
    EXPECT_EQ((*vierter)->json["result"]["isError"], false);
    EXPECT_EQ(zustand->posts.load(), 0u);
    // A call that finished is not given up on.
    EXPECT_EQ(quelle->abgebrochen->load(), 3);

    // Closing the server cancels what runs and refuses what comes.
    auto fuenfter = starten(R"({"jsonrpc":"2.0","id":5)" + warten, standardkopf() + k2);
    // The flag goes down before the sessions are ended. The ping at the end gets 503, which tells
    // a closed server apart from a missing session.
    zustand->offen.store(false);
    sitzungen_beenden(*zustand);
    hand.abarbeiten();
    ASSERT_TRUE(fuenfter->has_value());
    EXPECT_EQ((*fuenfter)->json["error"]["code"], -32000);
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":6,"method":"ping"})", k2).status, 503);
}

TEST_F(McpEndpunkt, HoechstensSechzehnSitzungenUndZweiunddreissigAnfragen) {
    std::vector<std::string> sitzungen;
    // All sixteen have just been used, so none is old enough to make room and the seventeenth
    // client is turned away.
    for (int i = 0; i < 16; ++i) sitzungen.push_back(sitzung_oeffnen());
    auto siebzehnte = post(
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
    EXPECT_EQ(siebzehnte.status, 429);
    EXPECT_EQ(siebzehnte.koerper, "");

    const std::string k = kopf_fuer(sitzungen[0], "2025-11-25");
    std::vector<std::shared_ptr<std::optional<Antwort>>> laufend;
    // Ids 0 to 31 fill the 32 places, all within one session. Even a ping, which would finish at
    // once, is then refused.
    for (int i = 0; i < 32; ++i) {
        laufend.push_back(starten(R"({"jsonrpc":"2.0","id":)" + std::to_string(i) +
                                      R"(,"method":"tools/call","params":{"name":"warten"}})",
                                  standardkopf() + k));
    }
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":99,"method":"ping"})", k).status, 429);
    quelle->freigeben(1);
    for (auto& l : laufend) {
        ASSERT_TRUE(l->has_value());
        EXPECT_EQ((*l)->status, 200);
    }
    // Id 99 was refused above before it could be marked as used, so it is accepted now that places
    // are free.
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":99,"method":"ping"})", k).status, 200);
}

TEST_F(McpEndpunkt, EinNeuerClientLoestDieAeltesteRuhendeSitzungAb) {
    const std::string initialisieren =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";
    std::vector<std::string> sitzungen;
    for (int i = 0; i < 16; ++i) sitzungen.push_back(sitzung_oeffnen());
    // One session runs a call, one has only just been used; the rest went quiet, the second
    // longest ago.
    auto laeuft =
        starten(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"warten"}})",
                standardkopf() + kopf_fuer(sitzungen[0], "2025-11-25"));
    // The call of session 0 stays open, because it waits for the tool and not for posted work.
    hand.abarbeiten();
    {
        // The block ends before the next request, so the test does not hold the lock while the
        // server works on it.
        std::lock_guard sperre(zustand->sitzungen_sperre);
        // Session 0 moves back 20 minutes, session 1 by 19, session 2 by 18, and so on to session
        // 14 by 6; session 15 is left as it is. With the 10 minutes more below, session 1 has been
        // quiet for 29, the longest of all.
        for (int i = 0; i < 15; ++i)
            zustand->sitzungen.at(sitzungen[i]).letzte_nutzung -= std::chrono::minutes(20 - i);
        zustand->sitzungen.at(sitzungen[1]).letzte_nutzung -= std::chrono::minutes(10);
    }

    auto neu = post(initialisieren);
    EXPECT_EQ(neu.status, 200);
    EXPECT_EQ(neu.sitzung.size(), 64u);
    {
        std::lock_guard sperre(zustand->sitzungen_sperre);
        // One went and one came, so the count stays at the limit.
        EXPECT_EQ(zustand->sitzungen.size(), 16u);
        // With 20 minutes it would be next in age after session 1; a running call protects a
        // session whatever its age.
        EXPECT_TRUE(zustand->sitzungen.contains(sitzungen[0])) << "runs a call";
        EXPECT_FALSE(zustand->sitzungen.contains(sitzungen[1])) << "quiet longest";
        EXPECT_TRUE(zustand->sitzungen.contains(sitzungen[2]));
    }
    EXPECT_EQ(
        post(R"({"jsonrpc":"2.0","id":2,"method":"ping"})", kopf_fuer(sitzungen[1], "2025-11-25"))
            .status,
        404);

    // Sessions used within the last minute are never taken: then the limit answers 429.
    {
        std::lock_guard sperre(zustand->sitzungen_sperre);
        // Makes every session fresh again, including the one opened just now.
        for (auto& [id, s] : zustand->sitzungen) s.letzte_nutzung = Uhr::now();
    }
    EXPECT_EQ(post(initialisieren).status, 429);

    // The call that began before the exchange still gets its normal answer.
    quelle->freigeben(1);
    ASSERT_TRUE(laeuft->has_value());
    EXPECT_EQ((*laeuft)->status, 200);
}

TEST_F(McpEndpunkt, TiefGeschachtelteEingabeIstUngueltigesJson) {
    const std::string k = kopf_fuer(sitzung_oeffnen(), "2025-11-25");
    // The brackets are balanced, so depth alone makes this text invalid. The answer carries a null
    // id, although the message names id 3, because nothing of a text that fails to parse is used.
    const std::size_t tiefe = 200'000;
    const std::string aufruf =
        R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"echo","arguments":{"a":)" +
        std::string(tiefe, '[') + std::string(tiefe, ']') + "}}}";
    auto a = post(aufruf, k);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.json, fehler(nullptr, -32700, "Ungültiges JSON."));
    // Nesting within the reader's limit still reaches the tool.
    const std::string flach =
        R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"echo","arguments":{"a":)" +
        std::string(100, '[') + std::string(100, ']') + "}}}";
    // With the three objects around them, the 100 arrays make 103 levels.
    EXPECT_FALSE(post(flach, k).json.contains("error"));
    // The refused message has not harmed the session, which goes on answering.
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":5,"method":"ping"})", k).status, 200);
}

}  // namespace
}  // namespace kelvo::mcp
