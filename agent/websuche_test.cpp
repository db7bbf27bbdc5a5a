/*
 * Checks the web search on three levels. Pure functions get literal answers and are compared by
 * hits, usage or failure text. The fixture Websuche runs the whole search against a fake gateway
 * on loopback, where each test sets the answers per path and then reads the log of received
 * requests. The last two tests use the separate mock-llm server and a private network, to confirm
 * the behaviour against another implementation and the rule on where the key may go.
 */
#include "agent/websuche.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "agent/einbett_testserver.hpp"
#include "agent/ki_verbindung.hpp"
#include "agent/mock_llm.hpp"
#include "platform/testdata/privates_netz.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::agent {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Repeated here because the constant in websuche.cpp sits in an unnamed namespace. A change of
// wording there has to be made here too.
constexpr std::string_view kKeineQuellen =
    "Die KI hat keine überprüfbaren Websuchquellen geliefert. Möglicherweise unterstützt das "
    "gewählte Modell keine native Websuche oder LiteLLM reicht sie nicht durch. Keine "
    "Internetrecherche bestätigt.";
constexpr std::string_view kStromKaputt = "Der Websuch-Datenstrom ist unvollständig.";
constexpr std::string_view kFehlerereignis =
    "Die KI-Verbindung meldet einen Fehler bei der Websuche. LiteLLM-Websuche und "
    "Modellunterstützung prüfen.";

// Joins the URLs in order, each followed by a blank, so one string comparison shows order,
// duplicates and count. No hits give the empty string.
std::string urls(const std::vector<json>& treffer) {
    std::string aus;
    for (const auto& t : treffer) aus += t.at("url").get<std::string>() + " ";
    return aus;
}

// The answers of the model's own search: sources found however the answer carries them.
TEST(Websuchantwort, Formen) {
    // One string serves for both outcomes, which keeps a case to a single comparison.
    struct Fall {
        const char* name;
        std::string body;
        std::string ergebnis;  // the hits' URLs, or the failure's detail
    };
    const std::string cit = R"({"citations":["https://a.de/","https://b.de/"]})";
    const std::string anno =
        R"({"choices":[{"message":{"annotations":[{"type":"url_citation","url_citation":{"url":"https://c.de/","title":"C"}},)"
        R"({"type":"file_citation","url_citation":{"url":"https://x.de/"}},{"type":"url_citation","url_citation":{"title":"ohne"}}]}}]})";
    const std::vector<Fall> faelle = {
        {"citations ganz", cit, "https://a.de/ https://b.de/ "},
        {"annotations", anno, "https://c.de/ "},
        {"search_results",
         R"({"search_results":[{"url":"https://d.de/"},{"title":"kein"},{"url":5}]})",
         "https://d.de/ "},
        {"strom",
         "data: " + cit +
             "\r\n\r\ndata:{\"choices\":[{\"delta\":{\"annotations\":[{\"type\":\"url_citation\","
             "\"url_citation\":{\"url\":\"https://e.de/\"}}]}}]}\n: kommentar\nevent: x\nDATA: "
             "{\"citations\":[\"https://f.de/\"]}\ndata: [DONE]",
         "https://a.de/ https://b.de/ https://e.de/ "},
        {"strom wiederholt", "data: " + cit + "\ndata: " + cit + "\ndata:  [DONE]  \n",
         "https://a.de/ https://b.de/ "},
        {"zuletzt abgeschnitten", "data: " + cit + "\ndata: {\"citations\":[\"https://g.de/\"",
         std::string(kStromKaputt)},
        {"fehlerereignis null", "data: " + cit + "\ndata: {\"error\":null}\n",
         std::string(kFehlerereignis)},
        {"leer", "", std::string(kKeineQuellen)},
        {"ohne quellen",
         R"({"choices":[{"message":{"content":"Hallo"}}],"usage":{"prompt_tokens":3}})",
         std::string(kKeineQuellen)},
        {"kein utf-8", "{\"citations\":[\"https://a.de/\xff\"]}",
         "Die Websuche lieferte ungültigen Text."},
        {"abgelehnte urls",
         R"({"citations":["ftp://a.de/","/relativ","https://anna@a.de/","https://anna:pw@a.de/","HTTPS://Gross.de/"]})",
         "HTTPS://Gross.de/ "},
        {"schrägstrich zählt", R"({"citations":["https://a.de","https://a.de/"]})",
         "https://a.de https://a.de/ "},
    };
    for (const auto& f : faelle) {
        const auto r = websuche_antwort_auswerten(f.body);
        // `detail` is the bare message; `text()`, used further down, puts the kind of failure in
        // front of it.
        EXPECT_EQ(r ? urls(r->treffer) : r.error().detail, f.ergebnis) << f.name;
        // All failures here are of the kind Unlesbar, including the error event and the answer
        // without sources.
        if (!r) {
            EXPECT_EQ(r.error().kind, ModellFehler::Kind::Unlesbar) << f.name;
        }
    }
}

// Covers the rules that need more than URLs to see: which title stays, which usage counts, and the
// limits on URL, title and number of hits.
TEST(Websuchantwort, TitelVerbrauchUndGrenzen) {
    // The citation's title wins over the annotation's; usage of the later event.
    const auto r = websuche_antwort_auswerten(
        "data: "
        "{\"citations\":[{\"url\":\"https://a.de/"
        "\",\"title\":\"Zitat\"}],\"usage\":{\"prompt_tokens\":1,\"completion_tokens\":2}}\n"
        "data: "
        "{\"choices\":[{\"delta\":{\"annotations\":[{\"type\":\"url_citation\",\"url_citation\":{"
        "\"url\":\"https://a.de/"
        "\",\"title\":\"Anno\"}}]}}],\"usage\":{\"input_tokens\":5,\"output_tokens\":6}}\n");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->treffer.size(), 1u);
    // Compares the whole object, so an additional field such as `aktualisiert` would fail.
    EXPECT_EQ(r->treffer[0],
              (json{{"url", "https://a.de/"},
                    {"titel", "Zitat"},
                    {"text", "Quellenverweis der KI-Websuche; Seite zur Prüfung lesen."}}));
    // The second event replaces 1/2 with 5/6 instead of adding up to 6/8. It also uses the names
    // `input_tokens` and `output_tokens`, which are read like the other pair.
    EXPECT_EQ(r->verbrauch, (Verbrauch{5, 6}));
    // No sources: the failure still carries the usage.
    const auto leer =
        websuche_antwort_auswerten(R"({"usage":{"prompt_tokens":9,"completion_tokens":4}})");
    EXPECT_EQ(leer.error().verbrauch, (Verbrauch{9, 4}));

    std::vector<json> t;
    const std::string lang = "https://a.de/" + std::string(2048 - 13, 'x');
    quelle_aufnehmen(t, lang, "");
    // At 2,049 bytes the URL is dropped, and the list stays at one entry.
    quelle_aufnehmen(t, lang + "x", "");
    EXPECT_EQ(t.size(), 1u);
    // One character too many, cut to 300. The entry lands at index 1, behind the long URL.
    quelle_aufnehmen(t, "https://b.de/", std::string(301, 'T'));
    quelle_aufnehmen(t, "https://c.de/", std::string(300, 'T'));
    // 300 characters but 600 bytes: a limit counted in bytes would cut this title in half.
    const std::string umlaute = [] {
        std::string s;
        for (int i = 0; i < 300; ++i) s += "ä";
        return s;
    }();
    quelle_aufnehmen(t, "https://d.de/", umlaute);
    EXPECT_EQ(t[1]["titel"], std::string(300, 'T'));
    // Index 3, since the long URL and the sources b and c come before it.
    EXPECT_EQ(t[3]["titel"], umlaute);
    // Nine distinct sources: the first eight.
    std::vector<json> neun;
    // s0 to s8 are offered; s8 meets a full list and is dropped without a message.
    for (int i = 0; i < 9; ++i)
        quelle_aufnehmen(neun, "https://s" + std::to_string(i) + ".de/", "");
    ASSERT_EQ(neun.size(), 8u);
    EXPECT_EQ(neun[7]["url"], "https://s7.de/");
    // An empty title is kept as it is. The URL as a substitute comes from the callers that read
    // objects, not from quelle_aufnehmen.
    EXPECT_EQ(neun[0]["titel"], "");
}

// The conversion does not check the URL, so the plain "u" is enough as a sample.
TEST(Websuchantwort, ErgebnisDesSuchwerkzeugs) {
    // The date is a number on purpose: it must come through with its type and not as the text
    // "2024".
    EXPECT_EQ(suchergebnis_als_treffer(
                  json{{"url", "u"}, {"title", "T"}, {"snippet", "S"}, {"date", 2024}}),
              (json{{"url", "u"}, {"titel", "T"}, {"text", "S"}, {"aktualisiert", 2024}}));
    // A title of the wrong type is treated like a missing one and replaced by the URL.
    EXPECT_EQ(suchergebnis_als_treffer(json{{"url", "u"}, {"title", 1}}),
              (json{{"url", "u"}, {"titel", "u"}, {"text", ""}, {"aktualisiert", nullptr}}));
    EXPECT_EQ(suchergebnis_als_treffer(json{{"url", 1}}), std::nullopt);
    // An item that is not an object gives no hit and no exception.
    EXPECT_EQ(suchergebnis_als_treffer(json("x")), std::nullopt);
}

// The gateway as a fake on loopback: what is sent, and what each answer gives.
class Websuche : public ::testing::Test {
  protected:
    // The defaults stand for the common case: no key and a generous time limit, which the search
    // shortens to 90 s by itself.
    std::shared_ptr<EndpunktVerbindung> verbindung(std::optional<std::string> schluessel = {},
                                                   std::chrono::seconds zeitlimit = 600s) {
        // The base is passed with a trailing "/", while the tests expect paths such as
        // /v1/search/tools with single slashes, so this also checks how the two are joined.
        return modellverbindung_neu(fake_.basis() + "/", "qwen3", std::move(schluessel), zeitlimit,
                                    90s);
    }
    static EinbettTestserver::Antwort antwort(int status, std::string body) {
        // Captures by copy, because the handler is called long after `status` and `body` of this
        // call are gone.
        return [=](const json&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, "application/json");
        };
    }
    // GoogleTest builds a new fixture for each test, so the request log starts empty there. Within
    // a test it keeps growing, which the counts below rely on.
    EinbettTestserver fake_;
};

// The full native path: a 404 for the tool list, then the streamed answer, with both requests
// checked as they arrived.
TEST_F(Websuche, OhneSuchwerkzeugeSuchtDasModell) {
    fake_.antworten("/v1/search/tools", antwort(404, "nicht da"));
    // Source and usage come in separate events, so the result has to be gathered across the
    // stream.
    fake_.antworten("/v1/chat/completions",
                    EinbettTestserver::strom({EinbettTestserver::ereignisse(
                        {{{"citations", {"https://a.de/"}}},
                         {{"usage", {{"prompt_tokens", 20}, {"completion_tokens", 30}}}}})}));
    const auto r = verbindung("geheim")->websuche("Wetter Köln morgen");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(urls(r->treffer), "https://a.de/ ");
    EXPECT_EQ(r->verbrauch, (Verbrauch{20, 30}));
    const auto a = fake_.anfragen();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].methode, "GET");
    EXPECT_EQ(a[0].pfad, "/v1/search/tools");
    // The key already goes with the first request, the tool list.
    EXPECT_EQ(a[0].authorization, "Bearer geheim");
    EXPECT_EQ(a[1].methode, "POST");
    EXPECT_EQ(a[1].pfad, "/v1/chat/completions");
    EXPECT_EQ(a[1].content_type, "application/json");
    // KELVO_SOURCE_DIR must point to the root of the sources. The file holds the expected body for
    // the model and question of this test.
    std::ifstream datei(std::string(std::getenv("KELVO_SOURCE_DIR")) +
                        "/agent/testdata/websuche_anfrage.json");
    // Compared as parsed JSON, so order of keys and spacing do not matter.
    EXPECT_EQ(json::parse(a[1].body), json::parse(datei));
}

// The full path through a search tool, with a name of the longest admitted length and more results
// than may be used.
TEST_F(Websuche, Suchwerkzeug) {
    // A second tool is listed to show that the first one is taken.
    fake_.antworten("/v1/search/tools",
                    antwort(200, R"({"data":[{"search_tool_name":")" + std::string(200, 'w') +
                                     R"("},{"search_tool_name":"zweites"}]})"));
    json ergebnisse = json::array();
    for (int i = 0; i < 10; ++i)
        ergebnisse.push_back({{"url", "https://r" + std::to_string(i) + ".de/"}});
    // Removes the URL of the third result, which lies within the first eight.
    ergebnisse[2].erase("url");
    fake_.antworten(
        "/v1/search",
        antwort(200, json{{"results", ergebnisse}, {"usage", {{"prompt_tokens", 12}}}}.dump()));
    const auto r = verbindung()->websuche("frage");
    ASSERT_TRUE(r) << r.error().text();
    // Of the ten results the items 0 to 7 are looked at, and item 2 has no URL: 8 - 1 = 7. Items 8
    // and 9 do not move up.
    EXPECT_EQ(r->treffer.size(), 7u);
    EXPECT_EQ(r->verbrauch, (Verbrauch{12, 0}));
    const auto a = fake_.anfragen();
    ASSERT_EQ(a.size(), 2u);
    // Without a key the header is absent, not empty.
    EXPECT_FALSE(a[0].mit_authorization);
    EXPECT_EQ(json::parse(a[1].body), (json{{"search_tool_name", std::string(200, 'w')},
                                            {"query", "frage"},
                                            {"max_results", 8}}));
    // Empty results are no failure, and no native search follows.
    fake_.antworten("/v1/search", antwort(200, R"({"results":[]})"));
    EXPECT_TRUE(verbindung()->websuche("frage")->treffer.empty());
    // Two requests per search and two searches: 4. A native search after the empty result would
    // make it 5.
    EXPECT_EQ(fake_.anfragen().size(), 4u);
}

// One table for failures at either step, and for the statuses that lead to the native search.
TEST_F(Websuche, Fehler) {
    // `liste` answers the first request and `suche` the second, whichever path it takes. An empty
    // `text` means that the search must succeed.
    struct Fall {
        const char* name;
        EinbettTestserver::Antwort liste;
        EinbettTestserver::Antwort suche;
        std::string text;
    };
    // Following this would lead away from the gateway, so the expected text names the 302 itself.
    const auto umleitung = [](const json&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "https://login.example.org/");
    };
    const std::string werkzeug = R"({"data":[{"search_tool_name":"web"}]})";
    const std::string abgelehnt =
        "LiteLLM hat die Abfrage seiner Suchwerkzeuge abgelehnt. Zugriff des eingerichteten "
        "Schlüssels prüfen.";
    // Cases with `{}` as second answer must end at the tool list. "native 400" has an empty list,
    // so its refusal comes from the chat path and has other words than "suche 500".
    const std::vector<Fall> faelle = {
        {"401", antwort(401, "{}"), {}, "Modell meldet einen Fehler (401): " + abgelehnt},
        {"403", antwort(403, "{}"), {}, "Modell meldet einen Fehler (403): " + abgelehnt},
        {"302 zur Anmeldung", umleitung, {}, "Modell meldet einen Fehler (302): " + abgelehnt},
        {"liste kein json",
         antwort(200, "{"),
         {},
         "Antwort des Modells unlesbar: LiteLLM lieferte keine gültige Suchwerkzeugliste."},
        {"data objekt",
         antwort(200, R"({"data":{}})"),
         {},
         "Antwort des Modells unlesbar: Die LiteLLM-Suchwerkzeugliste hat ein unbekanntes Format."},
        {"ohne data",
         antwort(200, "{}"),
         {},
         "Antwort des Modells unlesbar: Die LiteLLM-Suchwerkzeugliste hat ein unbekanntes Format."},
        {"name leer",
         antwort(200, R"({"data":[{"search_tool_name":""}]})"),
         {},
         "Antwort des Modells unlesbar: Das LiteLLM-Suchwerkzeug hat keinen gültigen Namen."},
        {"name zahl",
         antwort(200, R"({"data":[{"search_tool_name":5}]})"),
         {},
         "Antwort des Modells unlesbar: Das LiteLLM-Suchwerkzeug hat keinen gültigen Namen."},
        {"name 201",
         antwort(200, R"({"data":[{"search_tool_name":")" + std::string(201, 'w') + "\"}]}"),
         {},
         "Antwort des Modells unlesbar: Das LiteLLM-Suchwerkzeug hat keinen gültigen Namen."},
        {"suche 500", antwort(200, werkzeug), antwort(500, "{}"),
         "Modell meldet einen Fehler (500): LiteLLM hat die Internetsuche abgelehnt. Suchwerkzeug, "
         "Berechtigung und Anbieter im Gateway prüfen."},
        {"suche kein json", antwort(200, werkzeug), antwort(200, "x"),
         "Antwort des Modells unlesbar: LiteLLM lieferte keine gültigen Suchergebnisse."},
        {"ohne results", antwort(200, werkzeug), antwort(200, R"({"results":{}})"),
         "Antwort des Modells unlesbar: In der LiteLLM-Antwort fehlen Suchergebnisse."},
        {"native 400", antwort(200, R"({"data":[]})"), antwort(400, "{}"),
         "Modell meldet einen Fehler (400): Die Websuche wurde vom KI-Endpunkt nicht angenommen. "
         "Native Websuche muss für dieses Modell in LiteLLM verfügbar sein; alternativ eine "
         "Suchanbindung einrichten."},
        {"405 native", antwort(405, ""), antwort(200, R"({"citations":["https://a.de/"]})"), ""},
        {"501 native", antwort(501, ""), antwort(200, R"({"citations":["https://a.de/"]})"), ""},
    };
    for (const auto& f : faelle) {
        fake_.antworten("/v1/search/tools", f.liste);
        fake_.antworten("/v1/search", f.suche);
        // The same answer lies on both paths; which of them is asked follows from `liste` alone,
        // and the text shows which one it was.
        fake_.antworten("/v1/chat/completions", f.suche);
        const auto r = verbindung()->websuche("frage");
        EXPECT_EQ(r ? std::string() : r.error().text(), f.text) << f.name;
    }
}

// The 2 MiB limit counts every body; one byte more is refused, and no request is repeated.
TEST_F(Websuche, Groesse) {
    fake_.antworten("/v1/search/tools", antwort(404, ""));
    const std::string anfang = R"({"citations":["https://a.de/"],"x":")";
    // Fills the body to exactly the limit: the 2 taken off are the closing quote and brace added
    // at the end.
    const std::string genau =
        anfang + std::string(kWebsucheHoechstBytes - anfang.size() - 2, 'p') + "\"}";
    fake_.antworten("/v1/chat/completions", EinbettTestserver::roh(genau));
    EXPECT_TRUE(verbindung()->websuche("frage"));
    // A blank after the document keeps it valid JSON, so only the size can be the reason for the
    // refusal.
    fake_.antworten("/v1/chat/completions", EinbettTestserver::roh(genau + " "));
    const auto r = verbindung()->websuche("frage");
    EXPECT_EQ(r.error().text(), "Antwort des Modells unlesbar: Die Websuchantwort ist zu groß.");
    // Two searches with two requests each. A repeated attempt after the refusal would show up
    // here.
    EXPECT_EQ(fake_.anfragen().size(), 4u);
}

// Questions that are refused before a request goes out, and the longest one that is accepted.
TEST_F(Websuche, FrageUndSchluessel) {
    const std::string ablehnung =
        "Antwort des Modells unlesbar: Bitte eine kurze öffentliche Suchfrage mit höchstens 500 "
        "Zeichen verwenden.";
    std::string fuenfhundert;
    for (int i = 0; i < 500; ++i) fuenfhundert += "ü";
    // In turn: only blanks, 501 characters, a tab, a line feed.
    for (const std::string& frage :
         {std::string("   "), fuenfhundert + "x", std::string("a\tb"), std::string("a\nb")})
        EXPECT_EQ(verbindung()->websuche(frage).error().text(), ablehnung);
    // Has to stand before the accepted question below, which does send requests.
    EXPECT_TRUE(fake_.anfragen().empty());
    fake_.antworten("/v1/search/tools", antwort(200, R"({"data":[]})"));
    fake_.antworten("/v1/chat/completions", antwort(200, R"({"citations":["https://a.de/"]})"));
    // 500 characters in 1,000 bytes pass, so the limit counts characters.
    EXPECT_TRUE(verbindung()->websuche(fuenfhundert));
}

// mock-llm, an independent server, with rules for the three paths.
TEST(WebsucheMockLlm, SuchwerkzeugUndNativ) {
    platform::test::Testordner ordner;
    // The paths are anchored with ^ and $, so that the rule for /v1/search does not also match
    // /v1/search/tools.
    const std::string regeln =
        "  - path: \"^/v1/search/tools$\"\n    method: \"GET\"\n    response:\n      status: 200\n"
        "      content: '{\"data\": [{\"search_tool_name\": \"netz\"}]}'\n"
        "  - path: \"^/v1/search$\"\n    method: \"POST\"\n    response:\n      status: 200\n"
        "      content: '{\"results\": [{\"url\": \"https://a.de/\", \"title\": \"A\", "
        "\"snippet\": \"S\", "
        "\"date\": \"2026-01-01\"}], \"usage\": {\"prompt_tokens\": 4}}'\n";
    // Declared after its folder, so the server is destroyed first and the folder is still there
    // until then.
    test::MockLlm llm(ordner.pfad(), regeln);
    ASSERT_TRUE(llm.bereit()) << llm.protokoll();
    const auto r =
        modellverbindung_neu(llm.basis(), "m", std::nullopt, 60s, 10s)->websuche("frage");
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_EQ(r->treffer.size(), 1u);
    EXPECT_EQ(r->treffer[0], (json{{"url", "https://a.de/"},
                                   {"titel", "A"},
                                   {"text", "S"},
                                   {"aktualisiert", "2026-01-01"}}));
    // The rule gives no `completion_tokens`; they count as 0.
    EXPECT_EQ(r->verbrauch, (Verbrauch{4, 0}));

    // It streams a native answer's error as one event, which ends the reading.
    platform::test::Testordner ordner2;
    const std::string nativ =
        "  - path: \"^/v1/search/tools$\"\n    method: \"GET\"\n    response:\n      status: 404\n"
        "      content: '{}'\n"
        "  - path: \"^/v1/chat/completions$\"\n    method: \"POST\"\n    response:\n      status: "
        "400\n"
        "      content: '{\"error\": {\"message\": \"web search not supported\"}}'\n";
    test::MockLlm llm2(ordner2.pfad(), nativ);
    ASSERT_TRUE(llm2.bereit()) << llm2.protokoll();
    const auto n =
        modellverbindung_neu(llm2.basis(), "m", std::nullopt, 60s, 10s)->websuche("frage");
    ASSERT_FALSE(n);
    // The rule says 400, yet the text is that of an error event: it arrived inside a stream with a
    // good status. A real 400 would give the refusal text of native_suche.
    EXPECT_EQ(n.error().detail, kFehlerereignis);
}

// In a private network whose loopback also carries 100.128.0.1 (no loopback address): the key
// is not sent there in clear, and nothing arrives.
TEST(WebsucheNetz, SchluesselNichtImKlartext) {
    // Outside such a network the rest of the test does not run here; privat_ausfuehren takes over
    // with the address it needs.
    if (!platform::test::im_privaten_netz())
        return platform::test::privat_ausfuehren({.adressen = {"100.128.0.1/32"}},
                                                 platform::test::OhneNamensraum::scheitern);
    EinbettTestserver fake(4, "100.128.0.1");
    // The base is plain HTTP at an address that is not loopback, and a key is set. Without a key
    // the same address would not be refused by this check.
    const auto r = modellverbindung_neu(fake.basis(), "m", "geheim", 60s, 2s)->websuche("frage");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(),
              "Modell nicht erreichbar: Der Schlüssel wird nur über HTTPS oder an diesen Rechner "
              "gesendet (Endpunkt " +
                  fake.basis() + "/search/tools)");
    // The text alone would not prove it: the key travels with the very first request, so not even
    // the tool list may have been asked for.
    EXPECT_TRUE(fake.anfragen().empty());
}

}  // namespace
}  // namespace kelvo::agent
