#include "agent/ki_verbindung.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "agent/einbett_testserver.hpp"

namespace kelvo::agent {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

Anfrage anfrage() { return {"S", "U", json{{"type", "object"}}, 6000}; }

json delta(std::string inhalt) { return {{"choices", {{{"delta", {{"content", inhalt}}}}}}}; }

std::string antwort_strom(std::string inhalt, json usage = {{"prompt_tokens", 5}, {"completion_tokens", 2}}) {
    return EinbettTestserver::ereignisse(
        {delta(std::move(inhalt)), {{"choices", json::array()}, {"usage", usage}}});
}

TEST(KiVerbindung, GenauDieseAnfrage) {
    EinbettTestserver fake;
    fake.antworten(EinbettTestserver::strom({antwort_strom("{\"ok\":true}")}));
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
    EXPECT_EQ(
        r[0].body,
        R"({"chat_template_kwargs":{"enable_thinking":false},"max_tokens":6000,"messages":[{"content":"S","role":"system"},{"content":"U","role":"user"}],"model":"qwen3","reasoning_effort":"none","response_format":{"json_schema":{"name":"antwort","schema":{"type":"object"},"strict":true},"type":"json_schema"},"stream":true,"stream_options":{"include_usage":true},"temperature":0.2})");

    // Thinking on sends neither thinking key; no key, no header.
    auto ohne = modellverbindung_neu(fake.basis(), "qwen3", std::nullopt, 600s, 90s);
    ASSERT_TRUE(ohne->antwort_holen(anfrage()));
    const auto r2 = fake.anfragen().at(1);
    EXPECT_FALSE(r2.mit_authorization);
    EXPECT_EQ(r2.body.find("enable_thinking"), std::string::npos);
    EXPECT_EQ(r2.body.find("reasoning_effort"), std::string::npos);
}

TEST(KiVerbindung, AntwortenUndIhreFehler) {
    EinbettTestserver fake;
    auto v = modellverbindung_neu(fake.basis(), "m", std::nullopt, 60s, 2s);
    const json fertig_laenge = {{"choices", {{{"delta", json::object()}, {"finish_reason", "length"}}}}};
    const json usage = {{"choices", json::array()}, {"usage", {{"prompt_tokens", 9}, {"completion_tokens", 4}}}};
    struct Fall {
        const char* name;
        EinbettTestserver::Antwort antwort;
        std::string erwartet;  // the answer text, or the error's display text
        Verbrauch verbrauch = {};
    };
    const std::string ok = "{\"a\":1}";
    const std::vector<Fall> faelle = {
        {"Zaun und Gedanken",
         EinbettTestserver::strom({"data: " + delta("<think>hm</think>```json\n" + ok + "\n```").dump() + "\n\n", "data: [DONE]\n\n"}),
         ok},
        {"ganzes Dokument", EinbettTestserver::roh(json{{"choices", {{{"message", {{"content", ok}}}}}}, {"usage", {{"prompt_tokens", 1}, {"completion_tokens", 1}}}}.dump()), ok, {1, 1}},
        {"ohne DONE", EinbettTestserver::strom({"data: " + delta(ok).dump() + "\n"}), ok},
        {"nur Verbrauch", EinbettTestserver::strom({EinbettTestserver::ereignisse({usage})}),
         "Antwort des Modells unlesbar: Das Modell hat nichts geschickt, was sich als Antwort lesen liesse — kein Inhalt, kein Gedankengang, kein Abbruchgrund.", {9, 4}},
        {"nur gedacht am Limit",
         EinbettTestserver::strom({EinbettTestserver::ereignisse({delta("<think>lange"), fertig_laenge})}),
         "Antwort des Modells unlesbar: Das Modell hat nur nachgedacht und keine Antwort mehr geschrieben — sein Denkschritt hat das ganze Token-Budget verbraucht. Entweder das Budget erhöhen oder den Denkmodus am Endpunkt abschalten (bei Qwen3 etwa `enable_thinking: false`)."},
        {"Limit und kaputt",
         EinbettTestserver::strom({EinbettTestserver::ereignisse({delta(ok), fertig_laenge, usage}) + "data: {\n"}),
         "Antwort des Modells unlesbar: Die KI-Antwort wurde am Ausgabelimit abgeschnitten.", {9, 4}},
        {"kaputtes UTF-8",
         EinbettTestserver::strom({"data: " + delta(ok).dump() + "\n\xfe\n", EinbettTestserver::ereignisse({usage})}),
         "Antwort des Modells unlesbar: Die KI-Antwort wurde nicht vollständig und fehlerfrei übertragen.", {9, 4}},
        {"Prosa", EinbettTestserver::strom({antwort_strom("Gern, hier ist es: {}")}),
         "Antwort des Modells unlesbar: Die KI hat keine vollständige, gültige JSON-Antwort geliefert.", {5, 2}},
        {"400 Kontext", EinbettTestserver::mit_status(400, "Maximum Context length is 8192"),
         "Modell meldet einen Fehler (400): Die Nachricht passt samt Antwortbudget nicht in das Fenster des Modells. Der Endpunkt meldet: Maximum Context length is 8192"},
        {"404 HTML", EinbettTestserver::mit_status(404, "<HTML><body>not found</body></HTML>"),
         "Modell meldet einen Fehler (404): Der Endpunkt hat eine HTML-Seite geschickt statt einer Antwort (404). Das kommt von einem Server davor, nicht vom Modell — steht die Adresse richtig, und endet sie **ohne** `/chat/completions`?"},
        {"500 lang", EinbettTestserver::mit_status(500, std::string(301, 'x')),
         "Modell meldet einen Fehler (500): " + std::string(300, 'x') + " …"},
        {"500 leer", EinbettTestserver::mit_status(500, ""), "Modell meldet einen Fehler (500): "},
        {"Fehlerkörper über 1 MiB", EinbettTestserver::mit_status(503, std::string(3 << 20, 'y')),
         "Modell meldet einen Fehler (503): " + std::string(300, 'y') + " …"},
        {"Abbruch mitten im Strom", EinbettTestserver::strom({"data: " + delta("{").dump() + "\n"}, 0ms, true),
         "Modell nicht erreichbar: Der Strom des Modells riss ab: "},
    };
    for (const auto& f : faelle) {
        fake.antworten(f.antwort);
        const auto a = v->antwort_holen(anfrage());
        if (a) {
            EXPECT_EQ(a->text, f.erwartet) << f.name;
            EXPECT_EQ(a->verbrauch, f.verbrauch) << f.name;
        } else {
            EXPECT_TRUE(a.error().text().starts_with(f.erwartet)) << f.name << ": " << a.error().text();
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
    EXPECT_EQ(a.error().text().find("geheim"), std::string::npos);
}

TEST(KiVerbindung, KeineVerbindungIstKeinZeitlimit) {
    auto v = modellverbindung_neu("http://127.0.0.1:1/v1", "m", std::nullopt, 600s, 90s);
    const auto a = v->antwort_holen(anfrage());
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().kind, ModellFehler::Kind::NichtErreichbar);
    EXPECT_EQ(a.error().text().find("600 Sekunden"), std::string::npos) << a.error().text();
}

TEST(KiVerbindung, StillstandUndAnhalten) {
    EinbettTestserver fake;
    auto v = modellverbindung_neu(fake.basis(), "m", std::nullopt, 60s, 2s);
    // Silence after the head and a first part.
    fake.antworten(EinbettTestserver::strom({"data: " + delta("{").dump() + "\n", antwort_strom("}")}, 3s));
    auto a = v->antwort_holen(anfrage());
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().text(),
              "Modell nicht erreichbar: Vom Modell kam 2 Sekunden lang nichts mehr — der Strom "
              "steht. (Spätestens nach 1 Minuten wird ohnehin abgebrochen.)");

    // Silence before the head counts only against the overall limit.
    fake.antworten([](const json& j, httplib::Response& res) {
        std::this_thread::sleep_for(3s);
        EinbettTestserver::strom({antwort_strom("{}")})(j, res);
    });
    a = v->antwort_holen(anfrage());
    ASSERT_TRUE(a) << a.error().text();

    // A stop request ends a long silence at once; the progress saw the partial answer.
    fake.antworten(EinbettTestserver::strom({"data: " + delta("{\"antwort\":\"Hal").dump() + "\n", antwort_strom("lo\"}")}, 5s));
    auto lang = modellverbindung_neu(fake.basis(), "m", std::nullopt, 600s, 90s);
    std::mutex m;
    std::vector<std::string> gesehen;
    std::stop_source stopp;
    auto fortschritt = std::make_shared<const std::function<void(const std::string&)>>(
        [&](const std::string& t) {
            std::lock_guard l(m);
            gesehen.push_back(t);
            stopp.request_stop();
        });
    a = lang->antwort_holen_mit_fortschritt(anfrage(), fortschritt, stopp.get_token());
    ASSERT_FALSE(a);
    EXPECT_EQ(gesehen, std::vector<std::string>{"Hal"});
}

}  // namespace
}  // namespace kelvo::agent
