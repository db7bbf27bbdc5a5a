/*
 * Drives the MCP client, and the tool calls built on it, against a scripted server and checks both
 * what comes back and which requests went out. The fixture points one connection at the fake; a
 * test fills the fake's tool list or replaces its answers to single methods and leaves the rest to
 * the standard ones. Requests are recorded for the whole test, so later counts include earlier
 * runs. A new session gives id 1 to initialize, so the first call after opening has id 2.
 */
#include "app/anbindungen/mcp_client.hpp"

#include <gtest/gtest.h>

#include "app/anbindungen/aufruf.hpp"
#include "app/anbindungen/testdata/mcp_fake.hpp"
#include "app/anbindungen/vorbereitung.hpp"
#include "core/sha256.hpp"

namespace kelvo::app {
namespace {

using nlohmann::json;

json listeneintrag(int i) {
    return {{"name", "w" + std::to_string(i)},
            {"description", "Werkzeug"},
            {"inputSchema", {{"type", "object"}}},
            {"annotations", {{"readOnlyHint", true}}}};
}

class McpKlient : public ::testing::Test {
  protected:
    test::McpFake fake;
    Verbindung v{.kennung = "m", .name = "MCP", .protokoll = Protokoll::mcp, .aktiv = true};
    void SetUp() override { v.basisUrl = fake.adresse(); }

    std::string kopf(const test::McpAnfrage& a, const std::string& name) {
        const auto it = a.kopf.find(name);
        return it == a.kopf.end() ? "<fehlt>" : it->second;
    }
    // One complete listing with its own session. The session is ended before the result is looked
    // at, so a failed listing sends its DELETE too; if opening fails there is nothing to end and
    // that error is returned.
    std::expected<std::vector<json>, std::string> auflisten() {
        auto s = mcp_sitzung_oeffnen(v, std::nullopt);
        if (!s) return std::unexpected(s.error());
        auto liste = mcp_werkzeugliste_holen(*s);
        mcp_sitzung_beenden(*s);
        return liste;
    }
};

// Three pages of 40: requests 2, 3 and 4 after initialize, each with the session's headers,
// and the session ended with a DELETE that names it.
TEST_F(McpKlient, SeitenUndSitzungskoepfe) {
    for (int i = 0; i < 120; ++i) fake.werkzeuge.push_back(listeneintrag(i));
    // The cursor is the page number as text: a request without one is page 0 and gets w0 to w39,
    // cursor "2" gets w80 to w119. Pages 0 and 1 name a successor; the missing `nextCursor` on
    // page 2 ends the listing.
    fake.skript([&](const json& n) {
        if (n.value("method", "") != "tools/list") return fake.standard(n);
        const int seite = n["params"].contains("cursor")
                              ? std::stoi(n["params"]["cursor"].get<std::string>())
                              : 0;
        json tools = std::vector<json>(fake.werkzeuge.begin() + seite * 40,
                                       fake.werkzeuge.begin() + seite * 40 + 40);
        json ergebnis{{"tools", tools}};
        if (seite < 2) ergebnis["nextCursor"] = std::to_string(seite + 1);
        return test::json_antwort(n["id"], ergebnis);
    });
    const auto liste = auflisten();
    ASSERT_TRUE(liste) << liste.error();
    EXPECT_EQ(liste->size(), 120u);
    const auto a = fake.anfragen();
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(
        a[0].nachricht,
        json::parse(
            R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"capabilities":{},"clientInfo":{"name":"Fenra Kelvo","version":"0.4.15"},"protocolVersion":"2025-11-25"}})"));
    EXPECT_EQ(kopf(a[0], "MCP-Protocol-Version"), "2025-11-25");
    EXPECT_EQ(kopf(a[0], "Accept"), "application/json, text/event-stream");
    EXPECT_EQ(kopf(a[0], "MCP-Session-Id"), "<fehlt>");
    EXPECT_EQ(a[1].nachricht,
              json::parse(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
    EXPECT_EQ(kopf(a[1], "MCP-Session-Id"), "sitzung-1");
    // Position and id coincide here: initialize is at 0 with id 1 and the notification at 1 takes
    // no id, so the lists at 2, 3 and 4 carry the ids 2, 3 and 4.
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(a[i].nachricht["id"], i);
        EXPECT_EQ(kopf(a[i], "MCP-Session-Id"), "sitzung-1");
    }
    EXPECT_EQ(a[3].nachricht["params"], json::parse(R"({"cursor":"1"})"));
    EXPECT_EQ(a[5].methode, "DELETE");
    EXPECT_EQ(kopf(a[5], "MCP-Session-Id"), "sitzung-1");
    EXPECT_EQ(kopf(a[5], "MCP-Protocol-Version"), "2025-11-25");
}

TEST_F(McpKlient, GrenzenDerListe) {
    for (int i = 0; i < 128; ++i) fake.werkzeuge.push_back(listeneintrag(i));
    EXPECT_EQ(auflisten()->size(), 128u);
    // One tool above the limit fails the whole listing; it is not cut down to 128.
    fake.werkzeuge.push_back(listeneintrag(128));
    EXPECT_EQ(auflisten().error(),
              "Bitte einen MCP-Zugang mit höchstens 128 Werkzeugen verwenden.");
    fake.skript([&](const json& n) {
        if (n.value("method", "") != "tools/list") return fake.standard(n);
        // Empty pages that keep naming a next one never reach the tool limit, so the page limit
        // has to stop this listing. The repeated cursor is not an error in itself.
        return test::json_antwort(n["id"], {{"tools", json::array()}, {"nextCursor", "immer"}});
    });
    EXPECT_EQ(auflisten().error(), "Die MCP-Werkzeugliste hat zu viele Seiten.");
    std::size_t listen = 0;
    for (const auto& a : fake.anfragen())
        listen += a.nachricht.is_object() && a.nachricht.value("method", "") == "tools/list";
    // The record covers all three listings: one page for 128 tools, one for 129, then 20 pages
    // with no 21st request.
    EXPECT_EQ(listen, 1u + 1u + 20u);
}

// A page may also give its tools as an object whose keys are indices. Gaps are allowed: the keys
// 0, 1 and 10 become positions 0, 1 and 2. A leading zero, a sign or an entry that is no object
// refuses the page.
TEST_F(McpKlient, SeitenAlsObjekt) {
    const auto seite = [](const std::string& tools) {
        return mcp_werkzeuge_lesen(json::parse(R"({"tools":)" + tools + "}"));
    };
    const auto r = seite(R"({"1":{"name":"b"},"0":{"name":"a"},"10":{"name":"c"}})");
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0]["name"], "a");
    EXPECT_EQ((*r)[2]["name"], "c");
    for (const auto* falsch : {R"({"01":{}})", R"({"+1":{}})", R"({"1":"x"})", "3"})
        EXPECT_FALSE(seite(falsch)) << falsch;
    fake.skript([&](const json& n) {
        if (n.value("method", "") != "tools/list") return fake.standard(n);
        return test::json_antwort(n["id"], {{"tools", {{"01", json::object()}}}});
    });
    EXPECT_EQ(
        auflisten().error(),
        "„MCP“: Der MCP-Server liefert die Werkzeugliste in einem ungültigen Format. Bitte die "
        "MCP-Anbindung des Servers prüfen.");
}

// Event streams: a priming event, notifications and a log line are skipped; the answer's JSON
// may span several data lines; CR LF separates like LF.
TEST_F(McpKlient, Ereignisstroeme) {
    struct Fall {
        std::string strom;
        std::string ergebnis;  // the result's dump, or the error text
    };
    // A server request with a foreign id is refused, but an event with id 2 counts as the answer
    // even if it has a `method`, and then lacks its `result`. Without the closing blank line an
    // event is not complete. The text "2" does not match the id, so that event is skipped; in the
    // one after it the mere presence of `error` is a refusal, even with null and a `result` beside
    // it.
    const Fall faelle[] = {
        {"id: 1\ndata: \n\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\"}\n\n"
         "event: message\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/message\"}\n\n"
         "data: {\"jsonrpc\":\"2.0\",\n"
         "data: \"id\":2,\"result\":{\"tools\":[]}}\n\n",
         R"({"tools":[]})"},
        {"data: {\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"tools\":[]}}\r\n\r\n",
         R"({"tools":[]})"},
        {"data: {\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"sampling/createMessage\"}\n\n",
         "Dieser MCP-Server benötigt eine nicht unterstützte Rückfrage. Bitte einen direkten "
         "Werkzeugzugang verwenden."},
        {"data: {\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"roots/list\"}\n\n",
         "Der MCP-Antwort fehlt das Ergebnis."},
        {"data: {\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}",
         "Der MCP-Datenstrom endete ohne Ergebnis. Schreibausgang bitte prüfen."},
        {"data: {\"x\":\"\xff\"}\n\n", "Die MCP-Antwort enthält ungültiges UTF-8."},
        {"data: {kein json\n\n", "Ein MCP-Ereignis ist kein gültiges JSON."},
        {"data: {\"jsonrpc\":\"2.0\",\"id\":\"2\",\"result\":{}}\n\n"
         "data: {\"jsonrpc\":\"2.0\",\"id\":2,\"error\":null,\"result\":{}}\n\n",
         "Der MCP-Server hat den Aufruf abgewiesen. Bitte Werkzeug und Anmeldung prüfen."},
        {": " + std::string(2'097'152 - 3, 'x') + "\n\n", "Die MCP-Antwort ist größer als 2 MiB."},
        {": " + std::string(2'097'152 - 4 - 43, 'x') +
             "\n\ndata: {\"jsonrpc\":\"2.0\",\"id\":2,\"result\":7}\n\n",
         "7"},
    };
    // The last two streams sit on either side of the limit of 2,097,152 bytes, counted over the
    // whole stream. 2 + 2,097,149 + 2 is 2,097,153 and fails; 2 + 2,097,105 + 2 + 43 is exactly
    // the limit and passes, 43 being the answer event with its blank line.
    for (const auto& f : faelle) {
        fake.skript([&](const json& n) {
            if (n.value("method", "") == "tools/list") return test::strom_antwort(f.strom);
            return fake.standard(n);
        });
        // A new session per case restarts the counter, which keeps the call's id at 2 for every
        // stream.
        auto s = mcp_sitzung_oeffnen(v, std::nullopt);
        ASSERT_TRUE(s) << s.error();
        const auto r = mcp_rpc_call(*s, "tools/list", json::object(), false);
        EXPECT_EQ(r ? r->dump() : r.error(), f.ergebnis) << f.strom.substr(0, 60);
    }
}

TEST_F(McpKlient, AntwortenAlsJson) {
    // The id must be the integer 2: the text "2" and the number 2.0 are refused, although the JSON
    // library compares 2 and 2.0 as equal. A `result` of null is a valid answer while an absent
    // one is an error, so presence decides and not the value.
    const std::pair<std::string, std::string> faelle[] = {
        {R"({"jsonrpc":"2.0","id":"2","result":{}})",
         "Die MCP-Antwort gehört nicht zu diesem Aufruf."},
        {R"({"jsonrpc":"2.0","id":2.0,"result":{}})",
         "Die MCP-Antwort gehört nicht zu diesem Aufruf."},
        {R"({"id":2,"result":{}})", "Die MCP-Antwort gehört nicht zu diesem Aufruf."},
        {"", "Die MCP-Antwort gehört nicht zu diesem Aufruf."},
        {R"({"jsonrpc":"2.0","id":2})", "Der MCP-Antwort fehlt das Ergebnis."},
        {R"({"jsonrpc":"2.0","id":2,"result":null})", "null"},
    };
    for (const auto& [body, ergebnis] : faelle) {
        fake.skript([&](const json& n) {
            if (n.value("method", "") == "tools/list") return test::McpAntwort{.body = body};
            return fake.standard(n);
        });
        auto s = mcp_sitzung_oeffnen(v, std::nullopt);
        const auto r = mcp_rpc_call(*s, "tools/list", json::object(), false);
        EXPECT_EQ(r ? r->dump() : r.error(), ergebnis) << body;
    }
    // Upper-case content type is not an event stream: read as JSON, and fails as JSON.
    fake.skript([&](const json& n) {
        if (n.value("method", "") == "tools/list")
            return test::McpAntwort{.typ = "Text/Event-Stream", .body = "data: {}\n\n"};
        return fake.standard(n);
    });
    auto s = mcp_sitzung_oeffnen(v, std::nullopt);
    EXPECT_EQ(mcp_rpc_call(*s, "tools/list", json::object(), false).error(),
              "Das System hat keine gültige JSON-Antwort geliefert. Schreibausgang gegebenenfalls "
              "prüfen.");
}

TEST_F(McpKlient, VersionenUndSitzungskennung) {
    fake.version = "2024-11-05";
    EXPECT_EQ(mcp_sitzung_oeffnen(v, std::nullopt).error(),
              "Diese MCP-Protokollversion wird noch nicht unterstützt.");
    // The version is compared exactly, so a trailing blank is enough to refuse it. Without the
    // blank this older version is accepted, though the client offered 2025-11-25.
    fake.version = "2025-06-18 ";
    EXPECT_FALSE(mcp_sitzung_oeffnen(v, std::nullopt));
    fake.version = "2025-06-18";
    // No session id: later requests carry none, and nothing is sent to end the session.
    fake.skript([&](const json& n) {
        auto a = fake.standard(n);
        a.kopf.erase("Mcp-Session-Id");
        return a;
    });
    const auto vorher = fake.anfragen().size();
    EXPECT_EQ(vorher, 2u);  // the refused ones sent no notification and no DELETE
    auto s = mcp_sitzung_oeffnen(v, std::nullopt);
    ASSERT_TRUE(s) << s.error();
    ASSERT_TRUE(mcp_rpc_call(*s, "tools/list", json::object(), false));
    mcp_sitzung_beenden(*s);
    const auto a = fake.anfragen();
    ASSERT_EQ(a.size(), vorher + 3);
    EXPECT_EQ(kopf(a[vorher + 1], "MCP-Protocol-Version"), "2025-06-18");
    EXPECT_EQ(kopf(a[vorher + 2], "MCP-Session-Id"), "<fehlt>");
    EXPECT_EQ(a.back().methode, "POST");
}

// A call against the scripted server: the saved tool is checked against the listing before it
// is called, an error result is refused, and the session ends after every outcome.
TEST_F(McpKlient, AufrufPrueftDasGelisteteWerkzeug) {
    fake.werkzeuge = {listeneintrag(0), listeneintrag(0)};
    fake.werkzeuge[1]["inputSchema"]["properties"] = json::object();  // the second one is ignored
    // The saved tool comes from the first entry, which is also the one the check compares when two
    // entries share a name. Take-over leaves a tool inactive, so it is switched on by hand.
    auto w = *mcp_werkzeug_uebernehmen(fake.werkzeuge[0], "w0");
    w.aktiv = true;
    v.werkzeuge = {w};
    // The closing DELETE is expected even when the check stops the run before `tools/call`.
    // `ASSERT_TRUE` returns from this lambda only, not from the test.
    const auto rufen = [&](std::string_view erwartet) {
        json argumente = {{"a", 1}};
        ASSERT_TRUE(anbindung_argumente_vorbereiten(v, v.werkzeuge[0], argumente));
        const auto r = anbindung_werkzeug_rufen(v, v.werkzeuge[0], argumente, std::nullopt);
        EXPECT_EQ(r ? r->dump() : r.error(), erwartet);
        EXPECT_EQ(fake.anfragen().back().methode, "DELETE");
    };
    const std::string hinweis = "\"hinweis\":\"" + std::string(kDatenHinweis) + "\",";
    // The fake's standard answer echoes the call's parameters as text, so this also shows which
    // name and arguments were sent.
    rufen(
        R"({"anbindung":"MCP","art":"sonstige",)" + hinweis +
        R"("inhalt":{"content":[{"text":"{\"arguments\":{\"a\":1},\"name\":\"w0\"}","type":"text"}]},"quellen":[],"readOnly":true})");
    fake.werkzeuge[0]["inputSchema"]["properties"] = json::object();
    rufen(
        "Das MCP-Werkzeug wurde geändert. Bitte die Werkzeugliste in den Einstellungen neu "
        "prüfen und speichern.");
    fake.werkzeuge[0] = listeneintrag(0);
    // Annotations are not part of the fingerprint, which still matches here. The refusal comes
    // from the read-only state: with `destructiveHint` the tool no longer counts as reading,
    // though `readOnlyHint` is still true.
    fake.werkzeuge[0]["annotations"]["destructiveHint"] = true;
    rufen(
        "Das MCP-Werkzeug wurde geändert. Bitte die Werkzeugliste in den Einstellungen neu "
        "prüfen und speichern.");
    fake.werkzeuge = {listeneintrag(1)};
    rufen("Das freigegebene MCP-Werkzeug ist nicht mehr verfügbar.");
    fake.werkzeuge = {listeneintrag(0)};
    fake.skript([&](const json& n) {
        if (n.value("method", "") == "tools/call")
            return test::json_antwort(n["id"],
                                      {{"isError", true}, {"structuredContent", {{"a", 1}}}});
        return fake.standard(n);
    });
    rufen(
        "Das MCP-Werkzeug meldet einen Fehler. Vor einer erneuten Schreibaktion den Ausgang "
        "prüfen.");
    // A `structuredContent` that is present wins over `content` even when it is null, hence
    // `inhalt` is null and not an empty list.
    fake.skript([&](const json& n) {
        if (n.value("method", "") == "tools/call")
            return test::json_antwort(n["id"],
                                      {{"structuredContent", nullptr}, {"content", json::array()}});
        return fake.standard(n);
    });
    rufen("{\"anbindung\":\"MCP\",\"art\":\"sonstige\",\"hinweis\":\"" +
          std::string(kDatenHinweis) + "\",\"inhalt\":null,\"quellen\":[],\"readOnly\":true}");
}

TEST_F(McpKlient, SchreibendesWerkzeugOhneSitzungWurdeNichtGesendet) {
    auto w = *mcp_werkzeug_uebernehmen(listeneintrag(0), "w0");
    w.aktiv = true;
    // The hint alone would make this a reading tool; as a writing one its errors have to tell
    // whether the write may have gone out.
    w.wirkung = Wirkung::schreiben;
    v.werkzeuge = {w};
    fake.version = "2024-11-05";
    json argumente = json::object();
    ASSERT_TRUE(anbindung_argumente_vorbereiten(v, v.werkzeuge[0], argumente));
    EXPECT_EQ(anbindung_werkzeug_rufen(v, v.werkzeuge[0], argumente, std::nullopt).error(),
              "Diese MCP-Protokollversion wird noch nicht unterstützt. Die Schreibaktion wurde "
              "noch nicht gesendet.");
    fake.version = "2025-11-25";
    fake.skript([&](const json& n) {
        // Unlike the failed initialize above, the call did reach the server here and the write may
        // have happened, so the error carries the note on an open outcome instead.
        if (n.value("method", "") == "tools/call") return test::McpAntwort{.status = 500};
        return fake.standard(n);
    });
    fake.werkzeuge = {listeneintrag(0)};
    EXPECT_EQ(anbindung_werkzeug_rufen(v, v.werkzeuge[0], argumente, std::nullopt).error(),
              "„MCP“: Das System antwortet mit HTTP 500." + std::string(kSchreibausgangOffen));
}

TEST(McpWerkzeugdefinition, UebernahmeUndFingerabdruck) {
    // A blank description is replaced by the name, and of two contradicting hints the destructive
    // one decides, which makes this a writing tool.
    const auto a = json::parse(
        R"({"name":"x","description":"  \n","inputSchema":{"type":"object","properties":{}},"annotations":{"readOnlyHint":true,"destructiveHint":true}})");
    const auto b = json::parse(
        R"({"inputSchema":{"properties":{},"type":"object"},"description":"  \n","name":"x"})");
    const auto w = *mcp_werkzeug_uebernehmen(a, "x");
    EXPECT_EQ(w.beschreibung, "x");
    EXPECT_EQ(w.wirkung, Wirkung::schreiben);
    EXPECT_EQ(w.remoteReadOnly, false);
    EXPECT_FALSE(w.aktiv);
    // `a` and `b` differ in key order and annotations, and neither enters the fingerprint.
    EXPECT_EQ(mcp_werkzeug_stand(a), mcp_werkzeug_stand(b));
    EXPECT_EQ(mcp_werkzeug_stand(json::parse(R"({"name":"x"})")),
              core::sha256_hex(R"({"description":null,"inputSchema":null,"name":"x"})"));
    // The canonical text is not the library's `dump`, which would write 1e+100; 1.0 keeps its
    // fraction.
    EXPECT_EQ(
        mcp_werkzeug_stand(json::parse(R"({"name":"x","inputSchema":{"m":1e100,"n":1.0}})")),
        core::sha256_hex(R"({"description":null,"inputSchema":{"m":1e100,"n":1.0},"name":"x"})"));
    EXPECT_EQ(mcp_nur_lesend_hinweis(json::parse(R"({"annotations":{"readOnlyHint":true}})")),
              true);
    // A hint of the wrong type counts as no hint, not as false.
    EXPECT_EQ(mcp_nur_lesend_hinweis(json::parse(R"({"annotations":{"readOnlyHint":"ja"}})")),
              std::nullopt);
    EXPECT_EQ(mcp_werkzeug_uebernehmen(json::parse(R"({"name":"x"})"), "x").error(),
              "Das Eingabeschema muss ein JSON-Objektschema sein (maximal 64 KB).");
    EXPECT_EQ(mcp_werkzeug_uebernehmen(json(4), "x").error(), "MCP-Werkzeug ohne Namen.");
}

}  // namespace
}  // namespace kelvo::app
