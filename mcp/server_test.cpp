/*
 * Exercises a running server over real sockets: curl, a raw connection and the MCP SDK's own
 * client speak to it, and a test tool source stands behind it. Each test gets its own server on a
 * free port from `SetUp`, opens sessions through `sitzung_oeffnen` and sends requests through
 * `post`. Calls of the tool "warten" stay open until the test frees them through `quelle` or the
 * server is closed, which is how the tests hold a chosen number of calls in progress. `bericht`
 * receives a transport error if the server reports one.
 */
#include "mcp/server.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "auth/testdata/roh.hpp"
#include "core/testdata/abwarten.hpp"
#include "mcp/testdata/curl.hpp"
#include "mcp/testdata/testquelle.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::mcp {
namespace {

using test::curl;

const std::string kSchluessel = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class McpServer : public testing::Test {
  protected:
    void SetUp() override {
        auto h = mcp_server_starten({asio::ip::make_address("127.0.0.1"), 0}, kSchluessel, quelle,
                                    [this](const std::string& f) { bericht.set_value(f); });
        ASSERT_TRUE(h) << h.error();
        handle.emplace(std::move(*h));
        port = handle->adresse().port();
        url = "http://127.0.0.1:" + std::to_string(port) + "/mcp";
    }

    std::vector<std::string> kopf(std::string sitzung = "") const {
        std::vector<std::string> k = {"-H", "Authorization: Bearer " + kSchluessel,
                                      "-H", "Content-Type: application/json",
                                      "-H", "Accept: application/json, text/event-stream"};
        if (!sitzung.empty()) {
            k.insert(k.end(), {"-H", "mcp-session-id: " + sitzung, "-H",
                               "mcp-protocol-version: 2025-11-25"});
        }
        return k;
    }
    test::CurlAntwort post(const std::string& koerper, std::vector<std::string> extra = {},
                           const std::string& sitzung = "") {
        auto args = kopf(sitzung);
        // Extra arguments follow the standard headers and do not replace them: a second
        // Authorization header is sent as a duplicate, while a Host header takes the place of the
        // one curl would write itself.
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"--data-binary", koerper, url});
        return curl(args);
    }
    std::string sitzung_oeffnen() {
        auto a = post(
            R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"curl","version":"1"}}})");
        EXPECT_EQ(a.status, 200) << a.koerper;
        const std::string s = a.feld("mcp-session-id");
        EXPECT_EQ(post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})", {}, s).status,
                  202);
        return s;
    }

    // The MCP SDK's own client against the server: one JSON value per line it printed.
    std::vector<nlohmann::json> sdk_klient_lauf(std::string& aus) {
        const char* q = std::getenv("KELVO_SOURCE_DIR");
        const std::filesystem::path quelle_dir = q ? q : "..";
        const auto skript = quelle_dir / "mcp/testdata/sdk_klient.mjs";
        const auto sdk = quelle_dir / "third_party/node_modules/@modelcontextprotocol/sdk";
        const std::string befehl = "node '" + skript.string() + "' '" + url + "' " + kSchluessel +
                                   " '" + sdk.string() + "' 2>&1";
        if (FILE* p = ::popen(befehl.c_str(), "r")) {
            char puffer[4096];
            std::size_t n;
            while ((n = std::fread(puffer, 1, sizeof puffer, p)) > 0) aus.append(puffer, n);
            ::pclose(p);
        }
        std::vector<nlohmann::json> zeilen;
        std::istringstream ein(aus);
        for (std::string z; std::getline(ein, z);) {
            auto j = nlohmann::json::parse(z, nullptr, false);
            // One line that is not JSON, such as a warning from node, empties the whole result;
            // the callers then fail on the count of 6 and print `aus`, which still holds all
            // output.
            if (j.is_discarded()) return {};
            zeilen.push_back(j);
        }
        return zeilen;
    }

    std::shared_ptr<test::Testquelle> quelle = std::make_shared<test::Testquelle>();
    std::promise<std::string> bericht;
    std::optional<McpServerHandle> handle;
    std::uint16_t port = 0;
    std::string url;
};

TEST_F(McpServer, AntwortetAufDerLeitungWieFestgelegt) {
    const std::string s = sitzung_oeffnen();
    ASSERT_EQ(s.size(), 64u);
    auto ping = post(R"({"jsonrpc":"2.0","id":"a","method":"ping"})", {}, s);
    EXPECT_EQ(ping.status, 200);
    EXPECT_EQ(ping.feld("content-type"), "application/json");
    // The keys come out in alphabetical order, not in the order the code lists them, and the id
    // keeps its type: the string "a" here, the number 7 below.
    EXPECT_EQ(ping.koerper, R"({"id":"a","jsonrpc":"2.0","result":{}})");
    EXPECT_FALSE(ping.hat("mcp-session-id"));
    auto andere = post(R"({"jsonrpc":"2.0","id":7,"method":"resources/list"})", {}, s);
    EXPECT_EQ(
        andere.koerper,
        R"({"error":{"code":-32601,"message":"Methode nicht unterstützt."},"id":7,"jsonrpc":"2.0"})");

    const std::string ping2 = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
    EXPECT_EQ(post(ping2, {"-H", "Host: localhost:" + std::to_string(port)}, s).status, 403);
    EXPECT_EQ(post(ping2, {"-H", "Origin: http://127.0.0.1:" + std::to_string(port)}, s).status,
              403);
    EXPECT_EQ(curl({"-H", "Content-Type: application/json", "--data-binary", ping2, url}).status,
              401);
    // Repeated headers.
    EXPECT_EQ(post(ping2, {"-H", "Authorization: Bearer " + kSchluessel}, s).status, 401);

    auto get = curl({"-H", "Authorization: Bearer " + kSchluessel, url});
    EXPECT_EQ(get.status, 405);
    // The endpoint's own 405 names POST and DELETE; the 405 for another method such as PUT is
    // built in `bearbeiten` and has a different list.
    EXPECT_EQ(get.feld("allow"), "POST, DELETE");
    EXPECT_EQ(get.koerper, "");
    // No key is sent either, so the 403 instead of 401 shows that the Origin is judged before the
    // key.
    EXPECT_EQ(curl({"-H", "Origin: null", url}).status, 403);
    EXPECT_EQ(curl({"-X", "PUT", "-H", "Authorization: Bearer " + kSchluessel, url}).status, 405);
    EXPECT_EQ(curl({"-H", "Authorization: Bearer " + kSchluessel,
                    "http://127.0.0.1:" + std::to_string(port) + "/andere"})
                  .status,
              404);

    auto loeschen = [&] {
        return curl({"-X", "DELETE", "-H", "Authorization: Bearer " + kSchluessel, "-H",
                     "mcp-session-id: " + s, url})
            .status;
    };
    EXPECT_EQ(loeschen(), 204);
    EXPECT_EQ(loeschen(), 404);
    EXPECT_EQ(post(ping2, {}, s).status, 404);
}

TEST_F(McpServer, DerWaechterSiehtDenKopfBevorEinKoerperGelesenWird) {
    // A folder of its own: the same test may run in another process at once.
    const platform::test::Testordner ordner;
    const std::filesystem::path gross = ordner.pfad() / "mcp_gross.json";
    // One byte more than the limit, which makes it the smallest body that has to be refused for
    // its size.
    std::ofstream(gross) << std::string(kKoerperGrenze + 1, ' ');
    auto mit = [&](std::string schluessel) {
        return curl({"-H", "Authorization: Bearer " + schluessel, "-H",
                     "Content-Type: application/json", "-H",
                     "Accept: application/json, text/event-stream", "--data-binary",
                     "@" + gross.string(), url});
    };
    // The same oversized body gives 401 with a wrong key and 413 with the right one, so the key is
    // checked before the size.
    EXPECT_EQ(mit(std::string(64, '0')).status, 401);
    EXPECT_EQ(mit(kSchluessel).status, 413);

    // A wrong key is answered at once, on the head alone: the announced
    // body is never waited for.
    auth::test::RoheVerbindung v(port);
    // The head announces 1048576 bytes and none of them is sent; a server waiting for the body
    // would let the 5 seconds pass.
    v.senden("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
             "\r\nAuthorization: Bearer falsch\r\nContent-Type: application/json\r\n"
             "Content-Length: 1048576\r\n\r\n");
    const auto antwort = v.alles_lesen(std::chrono::seconds(5));
    EXPECT_TRUE(antwort.starts_with("HTTP/1.1 401 ")) << antwort;
    EXPECT_NE(antwort.find("Connection: close"), std::string::npos) << antwort;
}

TEST_F(McpServer, ZweiunddreissigAufrufeZugleichUndSiebzehnSitzungen) {
    const std::string s = sitzung_oeffnen();
    std::vector<std::future<test::CurlAntwort>> laufend;
    for (int i = 0; i < 32; ++i) {
        laufend.push_back(std::async(std::launch::async, [this, s, i] {
            return post(R"({"jsonrpc":"2.0","id":)" + std::to_string(i) +
                            R"(,"method":"tools/call","params":{"name":"warten"}})",
                        {}, s);
        }));
    }
    // All 32 calls must have reached the source first; a ping sent earlier could still find a free
    // place and get 200.
    ASSERT_TRUE(quelle->warte_auf(32));
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":"x","method":"ping"})", {}, s).status, 429);
    quelle->freigeben("fertig");
    for (auto& l : laufend) {
        auto a = l.get();
        EXPECT_EQ(a.status, 200);
        // The tool's value is JSON text inside a JSON string, so the quotes around fertig arrive
        // escaped.
        EXPECT_NE(a.koerper.find(R"(\"fertig\")"), std::string::npos) << a.koerper;
    }
    // With the session opened at the start these make 16, so the initialize that follows is the
    // 17th and is refused.
    for (int i = 0; i < 15; ++i) sitzung_oeffnen();
    EXPECT_EQ(
        post(
            R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"curl","version":"1"}}})")
            .status,
        429);
}

TEST_F(McpServer, DasSdkDesProtokollsIstKlient) {
    std::string aus;
    const auto zeilen = sdk_klient_lauf(aus);
    ASSERT_EQ(zeilen.size(), 6u) << aus;
    EXPECT_EQ(zeilen[0]["server"],
              (nlohmann::json{{"name", "fenra-kelvo"}, {"version", "0.4.15"}}));
    EXPECT_EQ(zeilen[0]["protokoll"], "2025-11-25");
    EXPECT_EQ(zeilen[0]["sitzung"], 64);
    EXPECT_EQ(zeilen[1]["werkzeuge"], (nlohmann::json{"echo", "ok", "fehler", "warten"}));
    EXPECT_EQ(zeilen[2]["echo"]["content"][0]["text"], R"({"a":"ä"})");
    EXPECT_EQ(zeilen[2]["echo"]["isError"], false);
    EXPECT_EQ(zeilen[3]["fehler"]["isError"], true);
    // An unknown tool is a protocol error with a code, unlike the failing tool one line above,
    // which is a normal result with `isError`.
    EXPECT_EQ(zeilen[4]["unbekannt"]["code"], -32602);
    EXPECT_NE(zeilen[4]["unbekannt"]["message"].get<std::string>().find(
                  "Werkzeug nicht freigegeben oder unbekannt."),
              std::string::npos);
    EXPECT_EQ(zeilen[5]["beendet"], nullptr);
    // The DELETE really ended the session.
    std::lock_guard sperre(handle->zustand()->sitzungen_sperre);
    EXPECT_TRUE(handle->zustand()->sitzungen.empty());
}

TEST_F(McpServer, VerwaisteSitzungenSperrenNeueClientsNichtAus) {
    // Twenty clients initialize and vanish without DELETE; the table is full.
    const std::string init =
        R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"curl","version":"1"}}})";
    int angenommen = 0;
    // Each accepted initialize adds 1: the first 16 fill the table and the last 4 are refused,
    // because no session has been quiet long enough.
    for (int i = 0; i < 20; ++i) angenommen += post(init).status == 200;
    EXPECT_EQ(angenommen, 16);
    // Once they have been quiet for more than a minute, a new client takes the oldest place.
    {
        std::lock_guard sperre(handle->zustand()->sitzungen_sperre);
        // Moving the last use two minutes back saves the real waiting; the lock is needed because
        // the network thread works on the same table.
        for (auto& [id, sitzung] : handle->zustand()->sitzungen)
            sitzung.letzte_nutzung -= std::chrono::minutes(2);
    }
    std::string aus;
    const auto zeilen = sdk_klient_lauf(aus);
    ASSERT_EQ(zeilen.size(), 6u) << aus;
    EXPECT_EQ(zeilen[1]["werkzeuge"], (nlohmann::json{"echo", "ok", "fehler", "warten"}));
    EXPECT_EQ(zeilen[5]["beendet"], nullptr);
}

TEST_F(McpServer, StoppenSchliesstSitzungenUndGibtDenPortFrei) {
    const std::string s = sitzung_oeffnen();
    auto laufend = std::async(std::launch::async, [this, s] {
        return post(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"warten"}})",
                    {}, s);
    });
    // Without this wait the server could close before the call has begun, and the answer would not
    // be the abort message expected below.
    ASSERT_TRUE(quelle->warte_auf(1));
    auto zustand = handle->zustand();
    mcp_server_schliessen(*handle);
    // Nothing frees the waiting call here; closing alone has to end it, or `get` would not return.
    EXPECT_EQ(
        laufend.get().koerper,
        R"({"error":{"code":-32000,"message":"Aufruf abgebrochen. Bereits gestartete Änderungen können abgeschlossen werden."},"id":1,"jsonrpc":"2.0"})");
    EXPECT_FALSE(zustand->offen.load());
    const auto start = std::chrono::steady_clock::now();
    mcp_server_stoppen(std::move(*handle));
    handle.reset();
    // The grace time is 3 seconds; one more is allowed for everything around it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    // Stopped by us: nothing reported.
    EXPECT_EQ(bericht.get_future().wait_for(std::chrono::milliseconds(0)),
              std::future_status::timeout);

    // The same port again, and a port another listener holds.
    auto wieder =
        mcp_server_starten({asio::ip::make_address("127.0.0.1"), port}, kSchluessel, quelle);
    ASSERT_TRUE(wieder) << wieder.error();
    auto belegt =
        mcp_server_starten({asio::ip::make_address("127.0.0.1"), port}, kSchluessel, quelle);
    ASSERT_FALSE(belegt);
    EXPECT_EQ(belegt.error(), "Address already in use");

    for (const auto& [ort, schluessel] : std::vector<std::pair<std::string, std::string>>{
             {"0.0.0.0", kSchluessel}, {"127.0.0.1", kSchluessel.substr(33)}}) {
        auto nein = mcp_server_starten({asio::ip::make_address(ort), 0}, schluessel, quelle);
        ASSERT_FALSE(nein);
        EXPECT_EQ(nein.error(), "MCP benötigt Loopback und einen starken Zugriffsschlüssel.");
    }
}

TEST_F(McpServer, EinTransportfehlerWirdGemeldet) {
    // The listening socket breaks under the server (accept then fails).
    int lauscher = -1;
    // Descriptors 0 to 2 are the standard streams. The listener is found by its local port, and
    // SO_ACCEPTCONN tells it from an accepted connection, which has the same local port.
    for (int fd = 3; fd < 1024 && lauscher < 0; ++fd) {
        sockaddr_in a{};
        socklen_t l = sizeof a;
        int zuhoeren = 0;
        socklen_t zl = sizeof zuhoeren;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l) == 0 &&
            a.sin_family == AF_INET && ntohs(a.sin_port) == port &&
            ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &zuhoeren, &zl) == 0 && zuhoeren)
            lauscher = fd;
    }
    // Shutting the socket down instead of closing it leaves the descriptor number taken, so it
    // cannot be reused while the server still refers to it.
    ASSERT_GE(lauscher, 0);
    ::shutdown(lauscher, SHUT_RDWR);
    auto f = bericht.get_future();
    core::test::abwarten(f, "der Bericht über den verlorenen Lauscher");
    EXPECT_FALSE(f.get().empty());
    // A failure is not a stop: `stopp_gefeuert` stays false, which is also what let the report
    // through.
    EXPECT_FALSE(handle->gestoppt());
}

}  // namespace
}  // namespace kelvo::mcp
