/*
 * Drives the MCP commands and the server behind them end to end: commands go through the real
 * dispatcher, tool calls through curl and a node client over HTTP. The fixture opens a store with
 * one account that points at a fake calendar server, and a window double records what would be
 * opened. Since the port is fixed, the tests move into a private network first and call aufbauen
 * only there. TearDown stops the server before the fixture's members go.
 */
#include "shell/mcp/mcpbefehle.hpp"
#include "core/testdata/abwarten.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include "app/konten/ms_anmeldung.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "auth/speicher.hpp"
#include "ews/testdata/ews_fake.hpp"
#include "mcp/testdata/curl.hpp"
#include "platform/schluesselbund.hpp"
#include "platform/testdata/privates_netz.hpp"
#include "shell/testdata/befehlsaufruf.hpp"
#include "shell/testdata/fensterattrappe.hpp"
#include "store/konten.hpp"
#include "store/store.hpp"

namespace kelvo::shell {
namespace {

using nlohmann::json;
using platform::Antwortart;

// The port is fixed in the application; the test of the occupied port binds the same number.
const std::string kUrl = "http://127.0.0.1:38473/mcp";

// The application's MCP commands through the real dispatch, and the server
// they start on the fixed port, inside a private network of the test's own.
class McpImProgramm : public ::testing::Test {
  protected:
    McpImProgramm() : laufzeit_(4) {}

    // Kept apart from SetUp because it must run inside the private network. Its assertions end
    // only this method, so the tests wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void aufbauen() {
        fake_.items("items_planung.xml");
        fake_.kalenderordner("max@example.test", "kalender");
        {
            // The inner block closes this connection before the core opens the store, so the core
            // finds the account and its settings already written.
            auto db = store::store_open_in_data_dir(ordner_);
            ASSERT_TRUE(db);
            const std::string id = "max@example.test";
            ASSERT_TRUE(store::store_add_account(*db, id, "Max", id, "ews"));
            // Sends the account's calendar traffic to the fake server.
            for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
                     {"protokoll", "ews"},
                     {"eas_server", fake_.endpunkt("127.0.0.1")},
                     {"eas_benutzer", "max"}})
                ASSERT_TRUE(store::store_set_account_setting(*db, id, k, v));
            ASSERT_TRUE(store::store_set_meta(*db, "ms_konto", id));
        }
        ASSERT_TRUE(auth::anmeldung_ablegen(ablage_, {"max@example.test", "", "geheim", 0}));
        auto kern = app::kern_oeffnen(ordner_);
        ASSERT_TRUE(kern) << kern.error().text();
        auto leser = store::store_open_in_data_dir(ordner_);
        ASSERT_TRUE(leser);
        state_ = std::make_shared<AppState>();
        state_->datenordner = ordner_;
        // Must come before the next statement, which moves the core's state away.
        state_->anhaenge = kern->anhaenge;
        state_->kern =
            std::make_shared<core::Gesperrt<app::Kernzustand>>(std::in_place, std::move(*kern));
        // The reader has a connection of its own, apart from the core's, as in the application.
        state_->leser =
            std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*leser));
        // Built on the same in-memory keyring as ablage_, so a test can look up through ablage_
        // what the commands stored.
        state_->microsoft = app::ms_anmeldung_bauen(speicher_);
        zustaende_->verwalten(state_);
        Befehlstabelle t;
        // The table is moved into the dispatcher below, so the commands have to be entered first.
        mcpbefehle_eintragen(t);
        dispatcher_.emplace(std::move(t), zustaende_, laufzeit_,
                            [](std::string_view, std::uint64_t, std::string_view) {});
        dispatcher_->fensterhost_setzen(&fenster_);
    }
    void TearDown() override {
        // The state is missing when the test handed itself over to the private network or the
        // setup stopped early.
        if (state_) app::mcp_beenden(*state_->mcp);
    }

    // Calls a command as the given window. The label defaults to the main window; another one
    // shows how a command answers a window it does not serve.
    test::Ergebnis rufen(std::string befehl, std::string argumente = "{}",
                         std::string label = "main") {
        return test::befehl_rufen(*dispatcher_, std::move(befehl), std::move(argumente),
                                  std::move(label));
    }
    // Switches the server on with the given grants. rechte is pasted in as JSON text, so it has to
    // be a complete array such as ["mail-lesen"]; neu asks for a new key.
    void einstellen(const std::string& rechte, bool neu = false) {
        auto r = rufen("mcp_einstellen", R"({"config":{"aktiv":true,"rechte":)" + rechte +
                                             R"(,"automatisch":[]},"neuerSchluessel":)" +
                                             (neu ? "true" : "false") + "}");
        ASSERT_EQ(r, (test::Ergebnis{Antwortart::erfolg, "null"}));
    }
    // Reads the key through the command, as the settings page would, so it is the current one
    // after a change.
    std::string schluessel() {
        auto r = rufen("mcp_schluessel");
        EXPECT_EQ(r.art, Antwortart::erfolg) << r.json;
        return json::parse(r.json).get<std::string>();
    }

    // Sends one JSON-RPC body. An empty key stands for the current key; a test that wants to use
    // an old one must pass it. The session headers go along only with a session, since initialize
    // has none yet.
    mcp::test::CurlAntwort post(const std::string& koerper, const std::string& sitzung = "",
                                std::string key = "") {
        if (key.empty()) key = schluessel();
        std::vector<std::string> a = {"-H", "Authorization: Bearer " + key,
                                      "-H", "Content-Type: application/json",
                                      "-H", "Accept: application/json, text/event-stream"};
        if (!sitzung.empty())
            a.insert(a.end(), {"-H", "mcp-session-id: " + sitzung, "-H",
                               "mcp-protocol-version: 2025-11-25"});
        a.insert(a.end(), {"--data-binary", koerper, kUrl});
        return mcp::test::curl(a);
    }
    // Carries out the MCP handshake: the answer to initialize names the session in a header, and
    // the notification that follows is answered with 202, as it has no result.
    std::string sitzung_oeffnen() {
        auto a = post(
            R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"curl","version":"1"}}})");
        EXPECT_EQ(a.status, 200) << a.koerper;
        const std::string s = a.feld("mcp-session-id");
        EXPECT_EQ(post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})", s).status, 202);
        return s;
    }
    // One tools/call; the result object.
    json werkzeug(const std::string& sitzung, int id, const std::string& name, const json& args) {
        auto a = post(json{{"jsonrpc", "2.0"},
                           {"id", id},
                           {"method", "tools/call"},
                           {"params", {{"name", name}, {"arguments", args}}}}
                          .dump(),
                      sitzung);
        EXPECT_EQ(a.status, 200) << a.koerper;
        auto j = json::parse(a.koerper, nullptr, false);
        // A tool that fails still yields a result, with isError set. A protocol error has none, so
        // the whole answer is returned, and an unreadable body comes back as a discarded value
        // instead of an exception.
        return j.is_object() && j.contains("result") ? j["result"] : j;
    }
    // Polls until at least n questions are open, 6000 times at 10 ms, so about a minute at the
    // least before it gives up. It then returns an empty list, which the callers catch by checking
    // the size.
    std::vector<app::McpFrageDto> fragen_abwarten(std::size_t n) {
        for (int i = 0; i < 6000; ++i) {
            auto r = rufen("mcp_fragen");
            auto j = json::parse(r.json);
            if (j.size() >= n) {
                std::vector<app::McpFrageDto> aus;
                for (const auto& f : j)
                    aus.push_back({f["marke"], f["werkzeug"], f["text"], f["argumente"]});
                return aus;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }

    // Members are destroyed in reverse order: the dispatcher goes first and the runtime it refers
    // to last. Folder and keyring stand before the members built from them.
    core::Laufzeit laufzeit_;
    platform::test::Testordner testordner_;
    const std::filesystem::path ordner_ = testordner_ / "TARVEX";
    std::shared_ptr<platform::SchluesselbundImSpeicher> speicher_ =
        std::make_shared<platform::SchluesselbundImSpeicher>();
    auth::Anmeldeablage ablage_{std::string(auth::kAnmeldeDienst), speicher_};
    ews::test::EwsFake fake_;
    test::Fensterattrappe fenster_;
    std::shared_ptr<AppState> state_;
    std::shared_ptr<Zustaende> zustaende_ = std::make_shared<Zustaende>();
    std::optional<Dispatcher> dispatcher_;
};

// Runs the node client with the official SDK against the server and returns its output, one JSON
// value per line. Error output is mixed in, so a warning or stack trace fails the parse below and
// is shown in full.
std::vector<json> sdk_zeilen(const std::string& key) {
    // Without the variable the source tree is expected one level above the working directory.
    const char* q = std::getenv("KELVO_SOURCE_DIR");
    const std::filesystem::path quelle = q ? q : "..";
    const std::string befehl =
        "node '" + (quelle / "shell/mcp/testdata/mcp_klient.mjs").string() + "' '" + kUrl + "' " +
        key + " '" + (quelle / "third_party/node_modules/@modelcontextprotocol/sdk").string() +
        "' 2>&1";
    std::string aus;
    // If the process cannot be started the list stays empty, and the caller's check of its length
    // fails.
    if (FILE* p = ::popen(befehl.c_str(), "r")) {
        char puffer[4096];
        std::size_t n;
        while ((n = std::fread(puffer, 1, sizeof puffer, p)) > 0) aus.append(puffer, n);
        ::pclose(p);
    }
    std::vector<json> zeilen;
    std::istringstream ein(aus);
    for (std::string z; std::getline(ein, z);) {
        auto j = json::parse(z, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << aus;
        zeilen.push_back(j);
    }
    return zeilen;
}

// Follows the server from the first activation through the key, the SDK client and the raw HTTP
// answers to a change of key.
TEST_F(McpImProgramm, EinschaltenSchluesselUndDasSdk) {
    // Outside the private network the test hands itself over to privat_ausfuehren and ends here,
    // before anything is set up.
    if (!platform::test::im_privaten_netz()) return platform::test::privat_ausfuehren({});
    ASSERT_NO_FATAL_FAILURE(aufbauen());
    // A key exists only after the first activation; until then the command answers with an error
    // text.
    EXPECT_EQ(rufen("mcp_schluessel").json, json("MCP wurde noch nicht aktiviert.").dump());
    // The same settings from another window are refused.
    EXPECT_EQ(
        rufen(
            "mcp_einstellen",
            R"({"config":{"aktiv":true,"rechte":["mail-lesen"],"automatisch":[]},"neuerSchluessel":false})",
            "kel-chat")
            .json,
        json("MCP wird im Hauptfenster verwaltet.").dump());
    einstellen(R"(["mail-lesen"])");
    {
        // Reads through a connection of its own, so it sees what was really written. The text is
        // compared exactly, including the order of the fields.
        auto db = store::store_open_in_data_dir(ordner_);
        EXPECT_EQ(*store::store_get_meta(*db, "mcp.config.v1"),
                  R"({"aktiv":true,"rechte":["mail-lesen"],"automatisch":[]})");
    }
    // The outer value tells whether the lookup worked, the inner one whether an entry exists. The
    // key lies in the refresh_token field of that entry.
    auto abgelegt = auth::abgelegte_anmeldung_laden(ablage_, "tarvex:mcp:local-token");
    ASSERT_TRUE(abgelegt && *abgelegt);
    const std::string key = (*abgelegt)->refresh_token;
    EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{64}")));
    EXPECT_EQ(schluessel(), key);

    // The client prints three lines: the server's identity with the protocol version, the tool
    // list, and the error of a call to a tool that was not granted.
    auto zeilen = sdk_zeilen(key);
    ASSERT_EQ(zeilen.size(), 3u);
    EXPECT_EQ(zeilen[0]["server"], (json{{"name", "fenra-kelvo"}, {"version", "0.4.15"}}));
    EXPECT_EQ(zeilen[0]["protokoll"], "2025-11-25");
    auto namen = zeilen[1]["werkzeuge"];
    // The client sees just the tools its grant opens, here 23 for reading mail.
    ASSERT_EQ(namen.size(), 23u);
    EXPECT_EQ(namen[0], "mail.list_outbox");
    EXPECT_EQ(namen[21], "mail.ordner");
    EXPECT_EQ(namen[22], "mail.anhang_laden");
    // The call is refused as a protocol error, and the message does not tell an ungranted tool
    // from an unknown one.
    EXPECT_EQ(zeilen[2]["senden"]["code"], -32602);
    EXPECT_NE(zeilen[2]["senden"]["message"].get<std::string>().find(
                  "Werkzeug nicht freigegeben oder unbekannt."),
              std::string::npos);

    // The raw wire of the application's server.
    const auto s = sitzung_oeffnen();
    // The id is a string here and must come back as one. Bodies are compared as text, with their
    // keys in alphabetical order.
    auto ping = post(R"({"jsonrpc":"2.0","id":"a","method":"ping"})", s);
    EXPECT_EQ(ping.status, 200);
    EXPECT_EQ(ping.feld("content-type"), "application/json");
    EXPECT_EQ(ping.koerper, R"({"id":"a","jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(
        post(R"({"jsonrpc":"2.0","id":7,"method":"resources/list"})", s).koerper,
        R"({"error":{"code":-32601,"message":"Methode nicht unterstützt."},"id":7,"jsonrpc":"2.0"})");
    const auto auth = "Authorization: Bearer " + key;
    // A valid key is not enough: the name localhost in Host is refused, and so is an Origin
    // header, even one that names the server's own address.
    EXPECT_EQ(mcp::test::curl({"-H", auth, "-H", "Host: localhost:38473", "-d", "{}", kUrl}).status,
              403);
    EXPECT_EQ(
        mcp::test::curl({"-H", auth, "-H", "Origin: http://127.0.0.1:38473", "-d", "{}", kUrl})
            .status,
        403);
    EXPECT_EQ(mcp::test::curl({"-d", "{}", kUrl}).status, 401);
    // Without a body curl sends GET, which the server does not offer; the answer must name the
    // methods it does.
    auto get = mcp::test::curl({"-H", auth, kUrl});
    EXPECT_EQ(get.status, 405);
    EXPECT_EQ(get.feld("allow"), "POST, DELETE");
    EXPECT_EQ(mcp::test::curl({"-X", "PUT", "-H", auth, kUrl}).status, 405);
    // The right key on another path still finds nothing.
    EXPECT_EQ(mcp::test::curl({"-H", auth, "http://127.0.0.1:38473/andere"}).status, 404);

    // A new key: the old one is refused, the old session is gone.
    einstellen(R"(["mail-lesen"])", true);
    const auto neu = schluessel();
    EXPECT_NE(neu, key);
    // The old session goes along both times. With the old key the answer is 401, with the new one
    // 404, so the key is judged before the session.
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})", s, key).status, 401);
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})", s, neu).status, 404);

    auto stand = json::parse(rufen("mcp_stand").json);
    EXPECT_EQ(stand["laeuft"], true);
    // The settings page lists 95 tools, granted or not, unlike the 23 the client was shown.
    EXPECT_EQ(stand["werkzeuge"].size(), 95u);
    EXPECT_EQ(rufen("mcp_stand", "{}", "kel-chat").json,
              json("MCP wird im Hauptfenster verwaltet.").dump());
}

// Plays both sides at once: a client calling tools over HTTP, and the windows that answer
// questions and fetch the prepared mail.
TEST_F(McpImProgramm, RueckfragenFensterUndPlanung) {
    if (!platform::test::im_privaten_netz()) return platform::test::privat_ausfuehren({});
    ASSERT_NO_FATAL_FAILURE(aufbauen());
    einstellen(R"(["mail-lesen","mail-schreiben","kalender-lesen"])");
    const auto s = sitzung_oeffnen();

    // A sending call waits for the main window, which refuses it.
    auto senden = std::async(std::launch::async, [&] {
        return werkzeug(s, 1, "mail.senden",
                        {{"an", {"a@b.de"}}, {"betreff", "Hallo"}, {"text", "x"}});
    });
    auto fragen = fragen_abwarten(1);
    ASSERT_EQ(fragen.size(), 1u);
    // The card's sentence, then everything the mail carries.
    EXPECT_EQ(fragen[0].text,
              "Eine Nachricht an a@b.de senden — Betreff „Hallo“. Sie verlässt damit das Haus.\n"
              "An: a@b.de\nBetreff: „Hallo“\nText: x");
    EXPECT_EQ(rufen("mcp_antworten", json{{"marke", fragen[0].marke}, {"ja", false}}.dump()),
              (test::Ergebnis{Antwortart::erfolg, "null"}));
    // A refusal reaches the client as a tool result with isError set, not as a protocol error.
    auto abgelehnt = senden.get();
    EXPECT_EQ(abgelehnt["isError"], true);
    EXPECT_EQ(abgelehnt["content"][0]["text"],
              "Aufruf im Fenra Kelvo-Fenster abgelehnt oder abgebrochen.");

    // A client that goes while it waits takes its question with it.
    {
        // curl gives up after one second and closes the connection, which has to abort the waiting
        // call. The question must appear within that second.
        auto kurz = std::async(std::launch::async, [&] {
            return mcp::test::curl(
                {"--max-time", "1", "-H", "Authorization: Bearer " + schluessel(), "-H",
                 "Content-Type: application/json", "-H",
                 "Accept: application/json, text/event-stream", "-H", "mcp-session-id: " + s, "-H",
                 "mcp-protocol-version: 2025-11-25", "--data-binary",
                 R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"mail.senden","arguments":{"an":["a@b.de"],"betreff":"Weg","text":"x"}}})",
                 kUrl});
        });
        EXPECT_EQ(fragen_abwarten(1).size(), 1u);
        kurz.get();
        // Polled, because the server notices the closed connection in its own time.
        core::test::abwarten_bis([&] { return rufen("mcp_fragen").json == "[]"; },
                                 "keine offene Frage mehr", std::chrono::milliseconds(10));
    }

    // A prepared mail opens in its own compose window, which fetches it once.
    auto fenster =
        werkzeug(s, 2, "mail.fenster", {{"betreff", " Hallo "}, {"text", "a\n\nx<y & z\n"}});
    EXPECT_EQ(fenster["isError"], false);
    EXPECT_EQ(fenster["content"][0]["text"],
              R"({"fenster":"geoeffnet","gesendet":false,"gespeichert":false})");
    // The window double stores the data of the window instead of opening one.
    ASSERT_EQ(fenster_.angaben.size(), 1u);
    const auto& angaben = fenster_.angaben.begin()->second;
    EXPECT_TRUE(angaben.label.starts_with("verfassen-mcp-"));
    // The prefix has 14 characters, so 64 remain for the random part: 14 + 64 = 78.
    EXPECT_EQ(angaben.label.size(), 78u);
    EXPECT_EQ(angaben.titel, " Hallo ");
    EXPECT_EQ(angaben.breite, 1080);
    // Cuts off the 10 characters of "verfassen-"; the token keeps its "mcp-" and is 68 characters
    // long.
    const auto token = angaben.label.substr(10);
    EXPECT_EQ(angaben.seite, "index.html?fenster=verfassen&token=" + token);
    // The compose window asks under its own label.
    auto inhalt = rufen("mcp_fensterinhalt", json{{"token", token}}.dump(), angaben.label);
    ASSERT_EQ(inhalt.art, Antwortart::erfolg) << inhalt.json;
    // Each line becomes a div and the empty line one with a break, while the final newline adds
    // none. The characters < and & are escaped, so the text cannot turn into markup.
    EXPECT_EQ(json::parse(inhalt.json)["html"],
              "<div>a</div><div><br></div><div>x&lt;y &amp; z</div>");
    // The subject arrives trimmed, although the window title above kept its blanks.
    EXPECT_EQ(json::parse(inhalt.json)["betreff"], "Hallo");
    // The first fetch used up the content, so the same window and token now get an error.
    EXPECT_EQ(rufen("mcp_fensterinhalt", json{{"token", token}}.dump(), angaben.label).json,
              json("Der vorbereitete Fensterinhalt ist nicht mehr da.").dump());

    // The planning tools run behind the calendar grant.
    auto kalender = werkzeug(s, 3, "planning.list_calendars", json::object());
    ASSERT_EQ(kalender["isError"], false) << kalender.dump();
    // The tool's answer is JSON inside a text field, hence the second parse.
    auto liste = json::parse(kalender["content"][0]["text"].get<std::string>());
    ASSERT_FALSE(liste["calendars"].empty()) << liste.dump();
    EXPECT_EQ(liste["calendars"][0]["address"], "max@example.test");
}

// Occupies the port first and checks that the failed start reaches both the command's answer and
// the status.
TEST_F(McpImProgramm, EinBelegterPortIstDerFehlerDesStarts) {
    if (!platform::test::im_privaten_netz()) return platform::test::privat_ausfuehren({});
    ASSERT_NO_FATAL_FAILURE(aufbauen());
    const int belegt = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(38473);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(belegt, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The socket has to be listening before the command runs, so that the server's own bind fails.
    ASSERT_EQ(::listen(belegt, 1), 0);
    auto r = rufen(
        "mcp_einstellen",
        R"({"config":{"aktiv":true,"rechte":["mail-lesen"],"automatisch":[]},"neuerSchluessel":false})");
    EXPECT_EQ(r.art, Antwortart::fehler);
    // The command puts a sentence before the cause, while the status below keeps the bare cause.
    EXPECT_EQ(r.json, json("MCP konnte nicht gestartet werden: Address already in use").dump());
    auto stand = json::parse(rufen("mcp_stand").json);
    EXPECT_EQ(stand["laeuft"], false);
    EXPECT_EQ(stand["fehler"], "Address already in use");
    // The settings and the key are stored all the same.
    EXPECT_EQ(schluessel().size(), 64u);
    ::close(belegt);
}

}  // namespace
}  // namespace kelvo::shell
