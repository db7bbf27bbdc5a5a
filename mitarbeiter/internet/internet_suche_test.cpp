// The consented search against real peers: npm @dwmkerr/mock-llm as the
// model gateway (its log shows every request, so nothing may reach
// /v1/search before a yes), the fake endpoint for answers mock-llm cannot
// give, and a whole chat turn through the cycle from the question to the
// answer.

#include <gtest/gtest.h>

#include "agent/einbett_testserver.hpp"
#include "agent/mock_llm.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/internet/internet.hpp"
#include "mitarbeiter/internet/testdata/test_internet.hpp"
#include "mitarbeiter/testdata/test_verarbeitung.hpp"
#include "platform/testdata/testprozess.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::mitarbeiter {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The gateway's search tool answers two hits, one of them no public address.
const std::string kSuchregeln =
    "  - path: \"^/v1/search/tools$\"\n    method: \"GET\"\n    response:\n      status: 200\n"
    "      content: '{\"data\": [{\"search_tool_name\": \"netz\"}]}'\n"
    "  - path: \"^/v1/search$\"\n    method: \"POST\"\n    response:\n      status: 200\n"
    "      content: '{\"results\": [{\"url\": \"https://fakten.kelvo-pruefung.de/a#x\", "
    "\"title\": \"A\", \"snippet\": \"Sonnig\"}, {\"url\": \"http://192.168.1.10/\", \"title\": "
    "\"B\"}], \"usage\": {\"prompt_tokens\": 12, \"completion_tokens\": 3}}'\n";

// Matches in the log are counted by their first 15 characters. Comparing 16 with a trailing slash
// leaves out posts to deeper paths such as /v1/search/tools, and a GET never matches because the
// method is part of the pattern. A match at the very end of the log still counts, since compare()
// shortens the range to what is there.
std::size_t suchanfragen(agent::test::MockLlm& m) {
    const auto log = m.protokoll();
    std::size_t n = 0;
    for (auto pos = log.find("POST /v1/search"); pos != std::string::npos;
         pos = log.find("POST /v1/search", pos + 1))
        if (log.compare(pos, 16, "POST /v1/search/") != 0) ++n;
    return n;
}

// The lambda holds its own shared pointer, so the connection lives as long as the provider.
// Passing nullptr gives the state in which no model is set up.
Modellgeber fest(std::shared_ptr<const agent::KiVerbindung> v) {
    return [v]() -> Ergebnis<std::shared_ptr<const agent::KiVerbindung>> { return v; };
}

// These tests call the search directly, without a job, a question or the gate, so only the stamp
// and the arguments decide whether a request leaves. `b` must stay below `a`, because its
// initialiser reads the folder of `a`.
struct Suche : ::testing::Test {
    test::Ablage a;
    app::Betrieb b = test::leserbetrieb(a.ordner.pfad());

    // Each booking becomes "reason,input,output,conversation", joined by semicolons. The inner
    // coalesce is needed because one NULL would turn the whole concatenated row into NULL, which
    // group_concat drops. The outer one turns an empty table into an empty string.
    std::string buchungen() {
        auto s = store::store_open_in_data_dir(a.ordner.pfad());
        EXPECT_TRUE(s);
        return store::test::text(
            *s,
            "SELECT coalesce(group_concat(anlass||','||eingabe_token||','||ausgabe_token||','||"
            "coalesce(conversation_id,'-'),';'),'') FROM llm_verbrauch");
    }
    Ergebnis<json> suchen(const std::shared_ptr<const agent::KiVerbindung>& v,
                          const std::string& frage = "Wetter Berlin") {
        // The order is that of a real call: preparing writes the stamp into the arguments, and
        // executing compares it with the current connection. Both steps get the same object here,
        // so the stamp fits. The 1 is the conversation that appears last in each booking.
        json argumente = {{"frage", frage}};
        EXPECT_FALSE(internet_suche_vorbereiten(fest(v), argumente));
        return internetsuche_ausfuehren(1, b, fest(v), argumente);
    }
};

TEST_F(Suche, TrefferUndVerbrauch) {
    agent::test::MockLlm mock(a.ordner.pfad(), kSuchregeln);
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    const auto v = agent::modellverbindung_neu(mock.basis(), "mock-modell", std::nullopt, 30s, 30s);
    const auto r = suchen(v);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["anbindung"], "KI-Websuche");
    EXPECT_EQ((*r)["art"], "internet");
    json inhalt = {{"internetZusage", {{"urls", json::array()}}}};
    internet_ergebnis_vermerken(inhalt, "internet.suchen", *r);
    EXPECT_EQ(inhalt["internetZusage"]["urls"],
              json::array({"https://fakten.kelvo-pruefung.de/a"}));
    // 12 and 3 are the usage figures of the gateway's search answer.
    EXPECT_EQ(buchungen(), "desktop-internetsuche,12,3,1");
    EXPECT_EQ(suchanfragen(mock), 1u);
}

// A search stamped under another connection never leaves.
TEST_F(Suche, GewechselteVerbindung) {
    agent::test::MockLlm mock(a.ordner.pfad(), kSuchregeln);
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    // `alt` and `neu` have the same address, model and time limits. They differ only as objects,
    // so it is the stamp and not the settings that stops the search.
    const auto alt =
        agent::modellverbindung_neu(mock.basis(), "mock-modell", std::nullopt, 30s, 30s);
    const auto neu =
        agent::modellverbindung_neu(mock.basis(), "mock-modell", std::nullopt, 30s, 30s);
    json argumente = {{"frage", "Wetter Berlin"}};
    ASSERT_FALSE(internet_suche_vorbereiten(fest(alt), argumente));
    const auto r = internetsuche_ausfuehren(1, b, fest(neu), argumente);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text,
              "Die KI-Verbindung wurde geändert. Bitte die Recherche erneut im Chat beginnen.");
    EXPECT_EQ(suchanfragen(mock), 0u);
    // A search refused before its request leaves books nothing, unlike one that fails on the way.
    EXPECT_EQ(buchungen(), "");

    // The arguments still carry the stamp of `alt`, yet the missing connection is reported and not
    // the changed one, so that check comes first.
    const auto ohne = internetsuche_ausfuehren(1, b, fest(nullptr), argumente);
    EXPECT_EQ(ohne.error().text, "Bitte zuerst die KI verbinden.");
    // With the fitting connection again, only the missing question is left to object to.
    argumente.erase("frage");
    EXPECT_EQ(internetsuche_ausfuehren(1, b, fest(alt), argumente).error().text,
              "Suchfrage fehlt.");
}

// Failures book what the endpoint reported, else 0 and 0.
TEST_F(Suche, FehlerBuchen) {
    // A 404 for the list of search tools sends the search to the chat endpoint instead. Its answer
    // is plain talk and cannot be read as a result, but its usage of 7 and 2 tokens is still
    // booked.
    agent::EinbettTestserver fake;
    fake.antworten("/v1/search/tools", [](const json&, httplib::Response& res) {
        res.status = 404;
        res.set_content("{}", "application/json");
    });
    fake.antworten("/v1/chat/completions", [](const json&, httplib::Response& res) {
        res.set_content(R"({"choices":[{"message":{"role":"assistant","content":"Keine Ahnung"}}],)"
                        R"("usage":{"prompt_tokens":7,"completion_tokens":2}})",
                        "application/json");
    });
    const auto unlesbar =
        suchen(agent::modellverbindung_neu(fake.basis(), "m", std::nullopt, 30s, 30s));
    ASSERT_FALSE(unlesbar);
    EXPECT_TRUE(unlesbar.error().text.starts_with("Antwort des Modells unlesbar: "))
        << unlesbar.error().text;

    // The 401 answer names no usage, so this failure is booked with zeros.
    agent::EinbettTestserver gesperrt;
    gesperrt.antworten("/v1/search/tools", [](const json&, httplib::Response& res) {
        res.status = 401;
        res.set_content(R"({"error":{"message":"no key"}})", "application/json");
    });
    EXPECT_FALSE(
        suchen(agent::modellverbindung_neu(gesperrt.basis(), "m", std::nullopt, 30s, 30s)));

    // Nothing is started on this port, so the request gets no answer at all and there is no usage
    // to report either.
    const auto port = platform::test::freier_port();
    const auto zu = suchen(agent::modellverbindung_neu(
        "http://127.0.0.1:" + std::to_string(port) + "/v1", "m", std::nullopt, 30s, 30s));
    ASSERT_FALSE(zu);
    EXPECT_TRUE(zu.error().text.starts_with("Modell nicht erreichbar")) << zu.error().text;

    // Three failures leave three rows, and only the first one had usage figures to book.
    EXPECT_EQ(
        buchungen(),
        "desktop-internetsuche,7,2,1;desktop-internetsuche,0,0,1;desktop-internetsuche,0,0,1");
}

// ---- A whole chat turn

struct Recherche : ::testing::Test {
    // This fixture runs whole cycles, so the gate and the conversation take part. `betrieb` is a
    // reference into `w`, which therefore has to be declared first. `delegaten` and `schale` are
    // members because the environment keeps plain pointers to them while the cycles run;
    // verbinden() sets these pointers and must come before the first cycle.
    test::Werkstatt w;
    app::Betrieb& betrieb = w.anwendung;
    Werkzeugdelegaten delegaten;
    Schalendienste schale;

    // The job processing's and the router's model are one connection object.
    void verbinden(const std::string& basis) {
        // This has to run first, as the lock below takes over w.modell. With two different objects
        // the stamp written before the question would not match at the search.
        w.modell_an(basis);
        betrieb.modell =
            std::make_shared<core::Gesperrt<std::shared_ptr<const agent::KiVerbindung>>>(
                std::in_place, w.modell);
        w.umgebung->delegaten = &delegaten;
        w.umgebung->schale = &schale;
    }
    // internGeprueft is set from the start, so the first internet call goes straight to the
    // question and is not sent back to the internal tools.
    std::int64_t auftrag() {
        return w.einreihen("chat", {{"text", "Wie wird das Wetter in Berlin?"},
                                    {"internGeprueft", true},
                                    {"nachricht", 0}});
    }
    std::string letzte_nachricht() {
        return w.ablage.text("SELECT text FROM nachrichten ORDER BY id DESC LIMIT 1");
    }
};

// The model's step names only the search words. The stamp of the connection is added when the
// arguments are prepared, before the user is asked.
const std::string kSuchschritt =
    test::im_text(test::schritt("", "internet.suchen", {{"frage", "Wetter Berlin"}}));

// The path takes three effective cycles: the first ends with the question, the second runs after
// the yes and searches, the third gives the answer from what was found.
TEST_F(Recherche, JaSuchtUndLiestDieTreffer) {
    agent::test::MockLlm mock(
        w.ablage.ordner.pfad(),
        kSuchregeln + test::sequenzregel(0, agent::test::mock_llm_antwortregel("@", kSuchschritt)) +
            test::sequenzregel(1, agent::test::mock_llm_antwortregel(
                                      "@", test::im_text(test::schritt("Sonnig in Berlin.")))));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    verbinden(mock.basis());
    const auto job = auftrag();

    w.zyklus();
    EXPECT_EQ(w.status(job), "rueckfrage");
    EXPECT_TRUE(letzte_nachricht().starts_with(
        "Intern reichen mir die bisherigen Belege noch nicht für eine verlässliche Antwort."));
    // The question ends the run, so the status line shows what the job waits for, and the gateway
    // has not seen a search yet.
    EXPECT_EQ(w.meta("status"), "Kel wartet auf deine Antwort zur Internetrecherche.");
    EXPECT_EQ(suchanfragen(mock), 0u);
    // Cycles while the question waits change nothing.
    w.zyklus();
    EXPECT_EQ(suchanfragen(mock), 0u);

    // The count is taken before the answer, because a yes must continue the waiting job and not
    // create a second one. One minute later is well within the 30 minutes a question holds.
    const auto jobs = w.ablage.zahl("SELECT count(*) FROM arbeit");
    w.uhr += 60'000;
    w.chat("Ja, gerne!");
    EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM arbeit"), jobs);
    // The yes only queues the job again. The search itself is left to the next cycle.
    EXPECT_EQ(w.status(job), "wartet");

    w.zyklus();
    EXPECT_EQ(suchanfragen(mock), 1u);
    const auto inhalt = w.inhalt(job);
    // The gate writes this mark before the search runs, so the same consent cannot carry a second
    // search.
    EXPECT_EQ(inhalt["internetZusage"]["verbraucht"], true);
    EXPECT_EQ(inhalt["internetZusage"]["urls"],
              json::array({"https://fakten.kelvo-pruefung.de/a"}));
    EXPECT_FALSE(inhalt.contains("internetSucheFehlgeschlagen"));
    // The tool's result is stored as text in the dialog, so the name of the source is looked for
    // as a piece of that text.
    EXPECT_EQ(inhalt["dialog"].back()["ergebnis"].get<std::string>().find("\"KI-Websuche\"") !=
                  std::string::npos,
              true);
    EXPECT_EQ(w.ablage.text("SELECT json_extract(text,'$.anbindung') FROM nachrichten WHERE "
                            "rolle='quellen'"),
              "KI-Websuche");
    // The conversation keeps the source's summary: its address, not the hit's text.
    EXPECT_EQ(w.ablage.text("SELECT json_extract(text,'$.quellen[0].url')||','||"
                            "coalesce(json_type(text,'$.quellen[0].text'),'ohne Text') FROM "
                            "nachrichten WHERE rolle='quellen'"),
              "https://fakten.kelvo-pruefung.de/a,ohne Text");
    // The token bookings are read through the store of the data directory, the messages and the
    // daily budget through `w.ablage`.
    auto s = store::store_open_in_data_dir(w.ablage.ordner.pfad());
    ASSERT_TRUE(s);
    EXPECT_EQ(store::test::text(*s,
                                "SELECT modell||','||eingabe_token||','||ausgabe_token||','||"
                                "conversation_id FROM llm_verbrauch WHERE "
                                "anlass='desktop-internetsuche'"),
              "mock-modell,12,3,1");
    // The search counts in the day's budget with the two model steps around it.
    EXPECT_EQ(w.ablage.zahl("SELECT sum(aufrufe) FROM verbrauch"), 2);

    // The model's second step needs no tool and closes the job. The count below shows that
    // finishing it did not search again.
    w.zyklus();
    EXPECT_EQ(w.status(job), "erledigt");
    EXPECT_EQ(w.ablage.text("SELECT text FROM nachrichten WHERE rolle='assistent' ORDER BY id "
                            "DESC LIMIT 1"),
              "Sonnig in Berlin.");
    EXPECT_EQ(suchanfragen(mock), 1u);
}

// A no answers the waiting question just as a yes does. The same job goes on, but without any
// request to the search endpoint.
TEST_F(Recherche, NeinBleibtIntern) {
    agent::test::MockLlm mock(
        w.ablage.ordner.pfad(),
        kSuchregeln + test::sequenzregel(0, agent::test::mock_llm_antwortregel("@", kSuchschritt)) +
            test::sequenzregel(1,
                               agent::test::mock_llm_antwortregel(
                                   "@", test::im_text(test::schritt("Intern nichts gefunden.")))));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    verbinden(mock.basis());
    const auto job = auftrag();
    w.zyklus();
    ASSERT_EQ(w.status(job), "rueckfrage");
    w.chat("Nein, danke.");
    // The mark is already there before the next cycle. From then on the gate refuses internet
    // calls of this job instead of asking again.
    EXPECT_EQ(w.inhalt(job)["internetAbgelehnt"], true);
    w.zyklus();
    EXPECT_EQ(w.status(job), "erledigt");
    EXPECT_EQ(suchanfragen(mock), 0u);
    // The model's next step had the refusal in its dialog.
    EXPECT_EQ(w.inhalt(job)["dialog"][0]["ergebnis"]["abgelehnt"], true);
}

// A failed search ends the research of its job: the next internet call is refused.
TEST_F(Recherche, FehlgeschlageneSuche) {
    const auto port = platform::test::freier_port();
    // The model asks for the same search in steps 0 and 1. The first attempt gets a consent and
    // fails, the second has to be stopped by the gate, and step 2 ends the job.
    agent::test::MockLlm mock(
        w.ablage.ordner.pfad(),
        test::sequenzregel(0, agent::test::mock_llm_antwortregel("@", kSuchschritt)) +
            test::sequenzregel(1, agent::test::mock_llm_antwortregel("@", kSuchschritt)) +
            test::sequenzregel(2, agent::test::mock_llm_antwortregel(
                                      "@", test::im_text(test::schritt("Die Suche ging nicht.")))));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    // This first gives both sides the same connection; then only the router's is exchanged. The
    // replacement carries the stamp of w.modell, so the search passes the stamp check and fails at
    // the network. With a stamp of its own it would be refused before any request.
    verbinden(mock.basis());
    // The router's search goes to a closed port; the model steps to mock-llm.
    **betrieb.modell->sperren() = std::make_shared<test::Gestempelt>(
        agent::modellverbindung_neu("http://127.0.0.1:" + std::to_string(port) + "/v1", "tot",
                                    std::nullopt, 30s, 30s),
        w.modell->stempel());
    const auto job = auftrag();
    w.zyklus();
    w.chat("Ja");
    w.zyklus();
    auto inhalt = w.inhalt(job);
    // The failure is kept in the job's content, because the next cycle knows only what is stored
    // there.
    EXPECT_EQ(inhalt["internetSucheFehlgeschlagen"], true);
    // In this cycle the model wants to search again. The gate answers with the refusal text and
    // puts no new question into the conversation.
    w.zyklus();
    inhalt = w.inhalt(job);
    const auto& d = inhalt["dialog"];
    // The size is asserted first, since reading d[3] of a shorter constant array would be
    // undefined behaviour.
    ASSERT_GE(d.size(), 4u);
    EXPECT_EQ(d[3]["ergebnis"]["fehler"], std::string(kSucheFehlgeschlagen));
    w.zyklus();
    EXPECT_EQ(w.status(job), "erledigt");
    auto s = store::store_open_in_data_dir(w.ablage.ordner.pfad());
    ASSERT_TRUE(s);
    // The model name "tot" shows that the booking belongs to the connection that was searched
    // with, not to the one that runs the model steps.
    EXPECT_EQ(store::test::text(*s,
                                "SELECT modell||','||eingabe_token||','||ausgabe_token FROM "
                                "llm_verbrauch WHERE anlass='desktop-internetsuche'"),
              "tot,0,0");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
