#include "app/assistenz/schreiben.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "agent/mock_llm.hpp"
#include "app/assistenz/einschaetzung.hpp"
#include "app/assistenz/testdata/assistenzbetrieb.hpp"
#include "store/pim/anreden.hpp"

namespace kelvo::app {
namespace {

using agent::EinbettTestserver;
using test::chatantwort;

// The store, the fake server and the helpers for SQL and bookings come from the base class. The
// last test uses that base directly, without this fixture.
class AssistentSchreiben : public ::testing::Test, protected test::Assistenzbetrieb {
  protected:
    // assist_aufgabe looks this mail up by its id "m1". The tests of schreibhilfe and
    // schreibwunsch pass their own text and do not depend on it.
    void SetUp() override {
        speichern(mail("m1", "Petra Sommer <p.sommer@kunde.example>", "Rückfrage zum Angebot",
                       "Guten Tag, bitte schicken Sie mir das Angebot bis Freitag.\n\n"
                       "Petra Sommer\nSommer Bau GmbH\nTel. 0421 55 66"));
    }
    // Folds success and failure into one string, so a single comparison covers both and a mismatch
    // prints the actual error.
    template <class T>
    static std::string json(const std::expected<T, std::string>& r) {
        return r ? core::json::to_json(*r) : "Fehler: " + r.error();
    }
    // The 0 stands for a request without max_tokens, which then fails the comparison instead of
    // throwing.
    std::uint64_t budget() { return fake.letzte_anfrage().value("max_tokens", 0); }
};

TEST_F(AssistentSchreiben, AufgabeBuchtJedenAufruf) {
    // The pair holds the input and output tokens the fake reports; they come back as 50|20 in the
    // usage row.
    fake.antworten(
        chatantwort(R"({"subject":"Re: Angebot","text":"Gern bis Freitag."})", {{50, 20}}));
    const agent::AssistTask lang{agent::assist_task::Reply{"zusage", "", agent::Laenge::lang}};
    EXPECT_EQ(json(assist_aufgabe(b, "m1", lang, std::nullopt)),
              R"({"kind":"reply","subject":"Re: Angebot","text":"Gern bis Freitag."})");
    // The budget follows the requested length: 12000 for a long reply here, 6000 for a short one
    // below.
    EXPECT_EQ(budget(), 12000u);
    // No cache: the same call asks again, even while a sync pass holds the core.
    auto gehalten = b.kern->sperren();
    // The core stays locked until the test ends, so this call and the short one below both have to
    // work without that lock.
    ASSERT_TRUE(assist_aufgabe(b, "m1", lang, std::nullopt));
    EXPECT_EQ(fake.anfragen().size(), 2u);
    // One row per call, joined by ";", each with account, purpose, model, input tokens and output
    // tokens. Two equal rows show that the repeated call was booked again.
    EXPECT_EQ(buchungen(), "a@example.org|antwort|qwen3|50|20;a@example.org|antwort|qwen3|50|20");

    const agent::AssistTask kurz{agent::assist_task::Reply{"zusage", "", agent::Laenge::kurz}};
    ASSERT_TRUE(assist_aufgabe(b, "m1", kurz, std::nullopt));
    EXPECT_EQ(budget(), 6000u);
    // The running-request count must drop back to zero once the calls are done, or the application
    // would go on showing work in progress.
    EXPECT_EQ(b.ki_anfragen->load(), 0u);
}

TEST_F(AssistentSchreiben, AufgabeFehler) {
    const agent::AssistTask tasks{agent::assist_task::Tasks{}};
    // A wrong shape books what it cost; unreachable books nothing.
    fake.antworten(chatantwort(R"({"tasks":"keine Liste"})", {{8, 2}}));
    // The answer is valid JSON, but "tasks" holds a string where a list is expected. Only the
    // start is compared, since the rest is parser detail.
    EXPECT_TRUE(json(assist_aufgabe(b, "m1", tasks, std::nullopt))
                    .starts_with("Fehler: Assistent: Antwort passt nicht zur erwarteten Form: "));
    EXPECT_EQ(buchungen(), "a@example.org|aufgaben|qwen3|8|2");
    // Clears the row just checked, so that the empty result below can only come from the
    // unreachable server.
    sql("DELETE FROM llm_verbrauch");
    **b.modell->sperren() = ki_verbindung_bauen({"http://127.0.0.1:9/v1", "qwen3", false}, {});
    EXPECT_TRUE(json(assist_aufgabe(b, "m1", tasks, std::nullopt))
                    .starts_with("Fehler: Assistent: Modell nicht erreichbar: "));
    EXPECT_EQ(buchungen(), "");

    **b.modell->sperren() = nullptr;
    // A null connection means that no model is set up. The message carries no "Assistent: " prefix
    // because the command stops before any call.
    EXPECT_EQ(json(assist_aufgabe(b, "m1", tasks, std::nullopt)),
              "Fehler: Es ist kein Modell eingerichtet.");
    // Puts a working connection back; otherwise the next call would stop at the missing model and
    // never reach the account lookup.
    modell_einsetzen();
    sql("DELETE FROM meta WHERE key = 'ms_konto'");
    // Without the account entry the failure names the mail, not the account.
    EXPECT_EQ(json(assist_aufgabe(b, "m1", tasks, std::nullopt)),
              "Fehler: " + AppError::not_found("m1").text());
    EXPECT_EQ(buchungen(), "");
    // Answers are not kept, neither from failed calls nor from any other in this test.
    EXPECT_EQ(text("SELECT count(*) FROM assist_ergebnis"), "0");
}

TEST_F(AssistentSchreiben, SchreibhilfeOhneEigenenText) {
    const agent::Schreibhilfe kuerzen{agent::schreibhilfe::Kuerzen{}};
    // The second text consists only of a quote. Its "Am ... schrieb Petra:" line counts as part of
    // the quote, so nothing of the user's own remains, just as with pure whitespace.
    for (const char* text :
         {"  \n ", "Am 12.03.2024 um 10:15 schrieb Petra:\n> Bitte das Angebot."}) {
        EXPECT_EQ(json(schreibhilfe(b, kuerzen, text, std::nullopt, std::nullopt, std::nullopt)),
                  "Fehler: Assistent: Antwort passt nicht zur erwarteten Form: „kuerzen“ braucht "
                  "einen Text: im Verfassen-Fenster steht nichts, woran der Schreibhelfer arbeiten "
                  "könnte")
            << text;
    }
    // The refusal comes before the request, so the fake has seen nothing and no tokens are booked.
    EXPECT_TRUE(fake.anfragen().empty());
    EXPECT_EQ(buchungen(), "");
}

TEST_F(AssistentSchreiben, SchreibhilfeAntwortUndAnrede) {
    auto& s = **b.leser->sperren();
    ASSERT_TRUE(
        store::store_set_anrede(s, test::kHauptkonto, "p@kunde.example", store::Anrede::du, 1));
    fake.antworten(chatantwort(R"({"betreff":"Angebot bis Freitag"})", {{30, 5}}));
    const agent::Schreibhilfe betreff{agent::schreibhilfe::Betreff{}};
    const std::string text = "Hallo Petra, das Angebot kommt bis Freitag.";
    EXPECT_EQ(
        json(schreibhilfe(b, betreff, text, std::nullopt, " p@kunde.example , ", std::nullopt)),
        R"({"kind":"betreff","betreff":"Angebot bis Freitag"})");
    EXPECT_EQ(budget(), 6000u);
    // The second message is the user prompt. The word "geduzt" appears there only if the stored
    // informal address was found and passed on.
    EXPECT_NE(fake.letzte_nachrichten().second.find("geduzt"), std::string::npos);
    EXPECT_EQ(buchungen(), "a@example.org|betreff|qwen3|30|5");

    // Two recipients leave the address form open.
    ASSERT_TRUE(schreibhilfe(b, betreff, text, std::nullopt, "p@kunde.example; q@kunde.example",
                             std::nullopt));
    EXPECT_EQ(fake.letzte_nachrichten().second.find("geduzt"), std::string::npos);

    // The corrected text equals the input, so the check has no changed number to object to.
    fake.antworten(chatantwort(R"({"text":"Hallo Petra, das Angebot kommt bis Freitag."})"));
    EXPECT_EQ(json(schreibhilfe(b, agent::Schreibhilfe{agent::schreibhilfe::Rechtschreibung{}},
                                text, std::nullopt, std::nullopt, std::nullopt)),
              R"({"kind":"text","text":"Hallo Petra, das Angebot kommt bis Freitag."})");
    EXPECT_EQ(budget(), 14000u);
}

// A refusal for a number is the answer's kind "verworfen", with the very text a failure would
// carry, and the call is booked; every other refusal stays a failure.
TEST_F(AssistentSchreiben, SchreibhilfeVerworfenIstEineArtDerAntwort) {
    // The numbers in this text are 15, 03 and 40; the cases below are built around them.
    const std::string text = "Wir liefern am 15.03. die 40 Stück.";
    const std::string form = "Assistent: Antwort passt nicht zur erwarteten Form: ";
    struct Fall {
        const char* name;
        agent::Schreibhilfe hilfe;
        const char* antwort;
        std::string erwartet;
    };
    // The first answer keeps all three numbers and adds 7. The second loses both 15 and 03, yet
    // the message names only 15. The third is empty, which is an ordinary failure and therefore
    // carries the "Fehler: " prefix from json().
    const Fall faelle[] = {
        {"erfundene Zahl", agent::Schreibhilfe{agent::schreibhilfe::Rechtschreibung{}},
         R"({"text":"Wir liefern am 15.03. die 40 Stück, Auftrag 7."})",
         R"({"kind":"verworfen","fehler":")" + form +
             R"(„7“ steht nicht im eigenen Text — „rechtschreibung“ erfindet keine Angaben"})"},
        {"verlorene Zahl", agent::Schreibhilfe{agent::schreibhilfe::Kuerzen{}},
         R"({"text":"Lieferung: 40 Stück."})",
         R"({"kind":"verworfen","fehler":")" + form +
             R"(„15“ aus dem eigenen Text fehlt im Ergebnis von „kuerzen“"})"},
        {"leerer Text", agent::Schreibhilfe{agent::schreibhilfe::Kuerzen{}}, R"({"text":""})",
         "Fehler: " + form + "Der bearbeitete Text kam leer zurück"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // Each case should see only its own row.
        sql("DELETE FROM llm_verbrauch");
        fake.antworten(chatantwort(f.antwort, {{40, 9}}));
        EXPECT_EQ(json(schreibhilfe(b, f.hilfe, text, std::nullopt, std::nullopt, std::nullopt)),
                  f.erwartet);
        // Only the end of the row is compared, because the purpose differs between the cases.
        EXPECT_TRUE(buchungen().ends_with("|qwen3|40|9")) << buchungen();
    }
}

TEST_F(AssistentSchreiben, SchreibwunschAnweisungWieFestgelegt) {
    const char* quelle = std::getenv("KELVO_SOURCE_DIR");
    // Has to stop the test here, since building a std::string from a null pointer below is
    // undefined.
    ASSERT_NE(quelle, nullptr);
    // Binary mode keeps line endings untouched. The comparison is exact, so even an extra newline
    // at the end of the file would fail it.
    std::ifstream datei(std::string(quelle) + "/app/assistenz/testdata/schreibwunsch_anweisung.txt",
                        std::ios::binary);
    ASSERT_TRUE(datei);
    std::ostringstream inhalt;
    inhalt << datei.rdbuf();
    EXPECT_EQ(schreibwunsch_anweisung(), inhalt.str());
    EXPECT_EQ(schreibwunsch_anweisung().size(), 1072u);
}

TEST_F(AssistentSchreiben, SchreibwunschZahlenUndGrenzen) {
    fake.antworten(
        chatantwort(R"({"text":"Angebot 2024-118: 3 Stühle für 450 Euro"})", {{70, 15}}));
    // The request mentions only 3, so that number is covered. "2024-118" counts as two numbers,
    // and both are reported along with 450, in the order of the text. The answer still succeeds.
    EXPECT_EQ(
        json(schreibwunsch(b, "Angebot über 3 Stühle", std::nullopt, std::nullopt)),
        R"({"text":"Angebot 2024-118: 3 Stühle für 450 Euro","ungedeckteZahlen":["2024","118","450"]})");
    EXPECT_EQ(fake.letzte_anfrage().value("max_tokens", 0), 16000);
    EXPECT_EQ(fake.letzte_nachrichten().first, schreibwunsch_anweisung());
    EXPECT_EQ(buchungen(), "a@example.org|auftrag|qwen3|70|15");

    // The template's limit counts characters, not bytes.
    std::string vorlage;
    // "ä" takes two bytes in UTF-8, so the template has 40,000 bytes but exactly 20,000
    // characters. It passes, and one more "x" makes it 20,001 and is refused.
    for (int i = 0; i < 20'000; ++i) vorlage += "ä";
    ASSERT_TRUE(schreibwunsch(b, "Kürzen", vorlage, std::nullopt));
    EXPECT_EQ(
        json(schreibwunsch(b, "Kürzen", vorlage + "x", std::nullopt)),
        "Fehler: Assistent: Antwort passt nicht zur erwarteten Form: Das Dokument ist zu lang "
        "für den Assistenten (20001 Zeichen, höchstens 20000). Markiere den Abschnitt, um den "
        "es geht.");
    EXPECT_EQ(json(schreibwunsch(b, "  ", std::nullopt, std::nullopt)),
              "Fehler: Assistent: Antwort passt nicht zur erwarteten Form: Der Auftrag ist leer: "
              "Ohne einen Satz, was entstehen soll, hat der Assistent nichts zu tun");
    // The first request and the one at the limit reached the server; the oversized template and
    // the blank instruction did not.
    EXPECT_EQ(fake.anfragen().size(), 2u);

    sql("DELETE FROM llm_verbrauch");
    fake.antworten(chatantwort(R"({"foo":1})", {{4, 1}}));
    // Valid JSON without the required field. The message names the field in German and adds the
    // parser's own wording.
    EXPECT_TRUE(json(schreibwunsch(b, "Brief", std::nullopt, std::nullopt))
                    .starts_with("Fehler: Assistent: Antwort passt nicht zur erwarteten Form: "
                                 "ein Pflichtfeld fehlt („text“) — Technische Details: "
                                 "missing field `text`"));
    // Here the field exists but holds only blanks, which parses and is caught by the separate
    // check for empty text.
    fake.antworten(chatantwort(R"({"text":"  "})", {{4, 1}}));
    EXPECT_EQ(json(schreibwunsch(b, "Brief", std::nullopt, std::nullopt)),
              "Fehler: Assistent: Antwort passt nicht zur erwarteten Form: Der Assistent hat "
              "nichts geschrieben");
    // Both unusable answers were booked, since the model had already done the work.
    EXPECT_EQ(buchungen(), "a@example.org|auftrag|qwen3|4|1;a@example.org|auftrag|qwen3|4|1");
}

// npm @dwmkerr/mock-llm, an independent OpenAI-compatible server: the
// assessment, every task kind, the writing help and the writing request,
// each answered by the property its schema asks for.
TEST(AssistentMockLlm, JedeAufgabeUndDasSchreiben) {
    test::Assistenzbetrieb m;
    // Builds one rule that matches when the requested schema has the given property. The contents
    // below carry backslashes before their quotes because each is JSON placed inside a string.
    const auto regel = [](const std::string& schluessel, const std::string& inhalt) {
        return agent::test::mock_llm_antwortregel(
            "contains(keys(body.response_format.json_schema.schema.properties), '" + schluessel +
                "')",
            inhalt);
    };
    agent::test::MockLlm mock(
        m.testordner.pfad(),
        regel(
            "needs_reply",
            R"({\"priority\":\"niedrig\",\"bullets\":[\"Angebot prüfen\"],\"needs_reply\":false})") +
            regel("drafts", R"({\"drafts\":[{\"title\":\"Ja\",\"preview\":\"Gern.\"}]})") +
            regel("tasks",
                  R"({\"tasks\":[{\"title\":\"Angebot schicken\",\"due\":\"Freitag\"}]})") +
            regel("slots", R"({\"title\":\"Abstimmung\",\"note\":\"\",\"slots\":[\"Dienstag\"]})") +
            regel("points", R"({\"note\":\"Ein Angebot\",\"points\":[\"Frist Freitag\"]})") +
            regel(
                "options",
                R"({\"request\":\"Angebot\",\"options\":[{\"kind\":\"zusage\",\"title\":\"Ja\",\"effect\":\"Kommt\"}]})") +
            regel("text", R"({\"text\":\"Das Angebot kommt bis Freitag.\"})") +
            regel("subject", R"({\"subject\":\"Re: Angebot\",\"text\":\"Gern.\"})") +
            regel("firma", R"({\"name\":\"Petra Sommer\"})") +
            regel("betreff", R"({\"betreff\":\"Angebot bis Freitag\"})"),
        5);
    // Stops early and prints the server's log if it did not start, rather than letting every later
    // call fail as unreachable.
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    **m.b.modell->sperren() = ki_verbindung_bauen({mock.basis(), "qwen3", false}, std::nullopt);
    m.speichern(
        m.mail("m1", "Petra Sommer <p.sommer@kunde.example>", "Rückfrage zum Angebot",
               "Guten Tag, bitte schicken Sie mir das Angebot bis Freitag.\n\nPetra Sommer"));

    const auto d = einschaetzung_holen(m.b, "m1", std::nullopt, false);
    ASSERT_TRUE(d) << d.error();
    // The model answers "niedrig" in lower case, while the result carries the capitalised form.
    EXPECT_EQ(d->priority, "Niedrig");

    using namespace agent::assist_task;
    // Pairs each task with the "kind" tag its JSON must begin with, which shows that the answer
    // was read as the matching type.
    const struct {
        agent::AssistTask task;
        std::string kind;
    } aufgaben[] = {
        {Drafts{"Sachlich"}, "drafts"},
        {Tasks{}, "tasks"},
        {Meeting{}, "meeting"},
        {Context{}, "context"},
        {Translation{"Englisch"}, "translation"},
        {Options{}, "options"},
        {Reply{"zusage", "", agent::Laenge::kurz}, "reply"},
        {Contact{}, "contact"},
    };
    for (const auto& a : aufgaben) {
        const auto r = assist_aufgabe(m.b, "m1", a.task, std::nullopt);
        ASSERT_TRUE(r) << a.kind << ": " << r.error();
        EXPECT_TRUE(core::json::to_json(*r).starts_with(R"({"kind":")" + a.kind + "\"")) << a.kind;
    }

    // Contains no digits, so the comparison of numbers has nothing to refuse. That matters because
    // a refusal over a number would still count as success in the assertion below.
    const std::string text = "Das Angebot kommt bis Freitag, wie besprochen.";
    for (const agent::Schreibhilfe& h : {agent::Schreibhilfe{agent::schreibhilfe::Kuerzen{}},
                                         agent::Schreibhilfe{agent::schreibhilfe::Betreff{}}}) {
        const auto r = schreibhilfe(m.b, h, text, std::nullopt, std::nullopt, std::nullopt);
        ASSERT_TRUE(r) << r.error();
    }
    // The schema of this request has the single property "text", so the "text" rule above supplies
    // the sentence expected here. Neither the instruction nor the answer contains a number, hence
    // the empty list.
    const auto w = schreibwunsch(m.b, "Sag zu, dass das Angebot bis Freitag kommt.", std::nullopt,
                                 std::nullopt);
    ASSERT_TRUE(w) << w.error();
    EXPECT_EQ(w->text, "Das Angebot kommt bis Freitag.");
    EXPECT_TRUE(w->ungedeckteZahlen.empty());
}

}  // namespace
}  // namespace kelvo::app
