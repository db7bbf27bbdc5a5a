/*
 * Checks the assistant's tasks from JSON input to final result, mostly by comparing whole strings,
 * so a changed word in an instruction, schema or error message shows up here. Tasks are built
 * through the JSON reader, which puts tags, required keys and defaults under test along the way.
 * The text, schema and answer checks need no connection; the last test runs complete calls against
 * a local test server and inspects both the answer and the request that arrived there.
 */
#include "agent/tasks.hpp"

#include <gtest/gtest.h>

#include "agent/einbett_testserver.hpp"
#include "agent/testdaten.hpp"

namespace kelvo::agent {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

using test::testdatei;

// Uses EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. On
// unreadable JSON the failure is recorded and the test goes on with a default task, which is
// Drafts with an empty tone.
AssistTask task(std::string_view json_text) {
    auto t = core::json::from_json<AssistTask>(json_text);
    EXPECT_TRUE(t) << json_text << ": " << (t ? "" : t.error().text());
    return t ? *t : AssistTask{};
}

// Only the beginning of the general rules, enough for starts_with; the rules after it can change
// without touching this constant.
constexpr std::string_view kRegeln =
    "Du bist der Assistent eines deutschsprachigen Geschäftspostfachs.\n\nRegeln:\n";

TEST(AssistAnweisung, AntwortGleichtDerVorlage) {
    // Written from the instruction rules: choice with its leading blank, the
    // details trimmed, "mittel" one step longer for Sie.
    const auto t = task(
        R"({"art":"reply","choice":" Werde ich umsetzen","details":"  Lieferung am Montag, 2 Paletten \n\t"})");
    // Compares the complete instruction with a stored text, so any edit to the rules, the reply
    // text or the tone sentence for Sie also needs an edit of that file.
    EXPECT_EQ(assist_anweisung(t, Anredeform::sie), testdatei("antwort_anweisung_sie_mittel.txt"));
}

// Covers how the address form shifts the length, what blank details turn into, and where the tone
// sentence is placed.
TEST(AssistAnweisung, LaengeTonUndAngaben) {
    const std::string K = "Halte dich knapp: höchstens drei Sätze, alles in einem Absatz.";
    const std::string M = "Schreibe zwei Absätze mit zusammen vier bis sieben Sätzen.";
    const std::string L = "Schreibe drei bis vier Absätze mit zusammen acht bis vierzehn Sätzen.";
    // Holds the expected sentence by reference, which works because K, M and L outlive the table.
    struct Fall {
        const char* laenge;  // nullptr: key absent
        std::optional<Anredeform> form;
        const std::string& satz;
    };
    // All nine pairs of length and address form, plus the absent key, which acts as mittel. Du
    // goes one step down and Sie one step up, stopping at the ends: "kurz" with du stays K, "lang"
    // with Sie stays L, and without a form nothing moves.
    const Fall faelle[] = {
        {nullptr, std::nullopt, M},     {"mittel", std::nullopt, M}, {"lang", Anredeform::du, M},
        {"lang", Anredeform::sie, L},   {"lang", std::nullopt, L},   {"kurz", Anredeform::du, K},
        {"kurz", Anredeform::sie, M},   {"kurz", std::nullopt, K},   {"mittel", Anredeform::du, K},
        {"mittel", Anredeform::sie, L},
    };
    for (const auto& f : faelle) {
        json j = {{"art", "reply"}, {"choice", "Bereits erledigt"}, {"details", ""}};
        // For nullptr the key is left out entirely instead of being set to null, so the reader's
        // default is what gets tested.
        if (f.laenge) j["length"] = f.laenge;
        const auto a = assist_anweisung(task(j.dump()), f.form);
        const auto pos = a.find("Länge von `text`: ");
        // Has to stop the test: with npos the addition below would wrap around and substr would
        // compare an unrelated stretch of text.
        ASSERT_NE(pos, std::string::npos);
        // Compares just as many bytes as the expected sentence has. L is only the first sentence
        // of its length text, so what follows it is not looked at.
        EXPECT_EQ(a.substr(pos + std::string("Länge von `text`: ").size(), f.satz.size()), f.satz)
            << (f.laenge ? f.laenge : "ohne") << " " << (f.form ? static_cast<int>(*f.form) : -1);
    }

    // The raw string hands \t and \n to the JSON reader as escapes, so the details arrive as real
    // white space and have to count as empty.
    const auto ohne = assist_anweisung(
        task(R"({"art":"reply","choice":"Bereits erledigt","details":" \t\n "})"), std::nullopt);
    EXPECT_NE(ohne.find("„Bereits erledigt“. Er hat nichts ergänzt — komme also mit dem aus, was "
                        "in der Nachricht steht.\n"),
              std::string::npos);
    // The length line follows the last rule directly, which shows that no tone sentence is added
    // when the address form is unknown.
    EXPECT_NE(ohne.find("geraten wird nicht.\nLänge von `text`: " + M +
                        " Die Anrede zählt dabei nicht mit."),
              std::string::npos);
    EXPECT_TRUE(ohne.ends_with(" Die Anrede zählt dabei nicht mit."));
    const auto du =
        assist_anweisung(task(R"({"art":"reply","choice":"x","details":"y"})"), Anredeform::du);
    // With du the tone sentence sits between the last rule and the line break before the length.
    EXPECT_NE(du.find("geraten wird nicht. Der Ton ist freundlich und direkt: persoenlich, ohne "
                      "Floskeln, ohne Geschaeftssprache — und komm zur Sache.\nLänge"),
              std::string::npos);
}

// Checks what the instructions of all kinds share, and that the fixed texts do not react to the
// address form.
TEST(AssistAnweisung, RahmenUndFesteTexte) {
    const std::vector<std::string> aufgaben = {R"({"art":"drafts","tone":""})",
                                               R"({"art":"tasks"})",
                                               R"({"art":"meeting"})",
                                               R"({"art":"context"})",
                                               R"({"art":"translation","target":"Englisch"})",
                                               R"({"art":"options"})",
                                               R"({"art":"reply","choice":"c","details":""})",
                                               R"({"art":"contact"})"};
    for (const auto& j : aufgaben) {
        const auto a = assist_anweisung(task(j), std::nullopt);
        EXPECT_TRUE(a.starts_with(kRegeln)) << j;
        std::size_t n = 0;
        // Counts the heading by moving one character past each hit. Exactly one is expected, so
        // neither the rules nor a task text may contain that line a second time.
        for (std::size_t p = 0; (p = a.find("\nAufgabe:\n", p)) != std::string::npos; ++p) ++n;
        EXPECT_EQ(n, 1u) << j;
        // Sorts out the kinds with variable text by searching the JSON itself: drafts has "tone",
        // translation has "target", and the reply is found by its tag. The other five must give
        // the same text for no form, du and Sie.
        const bool fest = j.find("tone") == std::string::npos &&
                          j.find("target") == std::string::npos &&
                          j.find("reply") == std::string::npos;
        if (fest) {
            EXPECT_EQ(a, assist_anweisung(task(j), Anredeform::du)) << j;
            EXPECT_EQ(a, assist_anweisung(task(j), Anredeform::sie)) << j;
        }
    }
    // An empty tone is not replaced by a default; the quotation marks stay and enclose nothing.
    EXPECT_NE(assist_anweisung(task(R"({"art":"drafts","tone":""})"), std::nullopt)
                  .find("im Ton „“. Jede"),
              std::string::npos);
    // Looks at the end of the text, so nothing may be appended after the translation instruction.
    EXPECT_TRUE(assist_anweisung(task(R"({"art":"translation","target":"Englisch"})"), std::nullopt)
                    .ends_with("\nAufgabe:\nÜbersetze den Nachrichtentext nach Englisch. Übersetze "
                               "nur — kommentiere nicht, kürze nicht, lasse nichts weg. Behalte "
                               "Absätze bei."));
}

// Checks reading, usage label and budget in one table, then the exact schemas of three kinds.
TEST(AssistTask, LesenEigenschaftenUndSchema) {
    struct Fall {
        std::string_view json;
        std::string erwartet;  // "anlass budget" or the reader's message
    };
    // An unknown key such as "x" is ignored, while a missing one is an error. The column of a
    // missing field is that of the closing brace: {"art":"drafts"} has 16 characters, hence column
    // 16. A bad value is reported at its own last character, so "sehr" gives 56, the position of
    // its closing quote.
    const Fall faelle[] = {
        {R"({"art":"drafts","tone":"herzlich","x":1})", "entwuerfe 8000"},
        {R"({"art":"tasks"})", "aufgaben 6000"},
        {R"({"art":"meeting"})", "termin 6000"},
        {R"({"art":"context"})", "kontext 6000"},
        {R"({"art":"translation","target":""})", "uebersetzung 16000"},
        {R"({"art":"options"})", "optionen 6000"},
        {R"({"art":"reply","choice":"c","details":"","length":"kurz"})", "antwort 6000"},
        {R"({"art":"reply","choice":"c","details":""})", "antwort 8000"},
        {R"({"art":"reply","choice":"c","details":"","length":"lang"})", "antwort 12000"},
        {R"({"art":"contact"})", "kontakt 6000"},
        {R"({"art":"drafts"})", "missing field `tone` at line 1 column 16"},
        {R"({"art":"reply","choice":"c"})", "missing field `details` at line 1 column 28"},
        {R"({"art":"reply","choice":"c","details":"","length":"sehr"})",
         "unknown variant `sehr`, expected one of `kurz`, `mittel`, `lang` at line 1 column 56"},
        {R"({"art":"translation","target":3})",
         "invalid type: integer `3`, expected a string at line 1 column 31"},
        {R"({"art":"summary"})",
         "unknown variant `summary`, expected one of `drafts`, `tasks`, `meeting`, `context`, "
         "`translation`, `options`, `reply`, `contact` at line 1 column 16"},
        {R"({"tone":"x"})", "missing field `art` at line 1 column 12"},
    };
    for (const auto& f : faelle) {
        const auto t = core::json::from_json<AssistTask>(f.json);
        // Folds success and failure into one string, so both sorts of case fit the same table and
        // a wrong outcome is printed in full.
        const std::string ist =
            t ? std::string(assist_anlass(*t)) + " " + std::to_string(assist_budget(*t))
              : t.error().text();
        EXPECT_EQ(ist, f.erwartet) << f.json;
    }
    // The dump lists properties alphabetically, while required keeps the order in which the schema
    // was written. needs shows maxItems without minItems, as it was built without a lower bound.
    EXPECT_EQ(
        assist_antwortschema(task(R"({"art":"options"})")).dump(),
        R"({"additionalProperties":false,"properties":{"options":{"items":{"additionalProperties":false,"properties":{"effect":{"type":"string"},"kind":{"enum":["erledigt","zusage","vertagen","absage","rueckfrage","weiterleiten"],"type":"string"},"needs":{"items":{"type":"string"},"maxItems":3,"type":"array"},"title":{"type":"string"}},"required":["kind","title","effect","needs"],"type":"object"},"maxItems":5,"minItems":5,"type":"array"},"request":{"type":"string"}},"required":["request","options"],"type":"object"})");
    // Here minItems appears as 0, unlike the left-out bound of needs above.
    EXPECT_EQ(
        assist_antwortschema(task(R"({"art":"tasks"})")).dump(),
        R"({"additionalProperties":false,"properties":{"tasks":{"items":{"additionalProperties":false,"properties":{"due":{"type":"string"},"title":{"type":"string"}},"required":["title","due"],"type":"object"},"maxItems":4,"minItems":0,"type":"array"}},"required":["tasks"],"type":"object"})");
    // Spot checks instead of a full dump: twelve required keys, the last one in its place, and a
    // field type that allows null.
    const auto kontakt = assist_antwortschema(task(R"({"art":"contact"})"));
    EXPECT_EQ(kontakt["required"].size(), 12u);
    EXPECT_EQ(kontakt["required"][11], "webseite");
    EXPECT_EQ(kontakt["properties"]["plz"].dump(), R"({"type":["string","null"]})");
}

// Runs one answer through the check and returns either its JSON or the error text. The usage {3,
// 1} is expected back in each failure, from the parser as well as from the later checks. std::get
// throws if the error is of another type, which fails the test too.
std::string geprueft(std::string_view t, std::string_view antwort) {
    const auto r = assist_antwort_pruefen(task(t), antwort, {3, 1});
    if (r) return core::json::to_json(*r);
    EXPECT_EQ(std::get<FormFehler>(r.error()).verbrauch, (Verbrauch{3, 1}));
    return assistfehler_text(r.error());
}

// Feeds answers straight into the check, without a model, to fix what each kind can do without and
// which error is reported first.
TEST(AssistAntwort, PruefungJeArt) {
    const std::string form = "Antwort passt nicht zur erwarteten Form: ";
    const std::string optionen = R"({"art":"options"})";
    // Leaves out needs on purpose of the cases below: the reader fills it in, and the expected
    // output shows "needs":[].
    auto option = [](std::string kind, std::string title = "T") {
        return json{{"kind", kind}, {"title", title}, {"effect", "E"}}.dump();
    };
    struct Fall {
        const char* name;
        std::string task;
        std::string antwort;
        std::string erwartet;
    };
    // One character longer than the 40 that the message shows of an unknown kind, so its text must
    // end in an ellipsis.
    const std::string lang41(41, 'k');
    // Accepted are an empty task list, a blank due, a meeting without a note, a blank context
    // point and three options although the schema asks for five. In "Titel vor Art" the first
    // option has the unknown kind x and the second a blank title; the title is reported because
    // missing parts are checked first.
    const Fall faelle[] = {
        {"Entwuerfe leer", R"({"art":"drafts","tone":"x"})", R"({"drafts":[]})",
         form + "Ein Entwurf fehlt in der Antwort"},
        {"ein Entwurf genuegt", R"({"art":"drafts","tone":"x"})",
         R"({"drafts":[{"title":"Ja","preview":"Gern."}]})",
         R"({"kind":"drafts","drafts":[{"title":"Ja","preview":"Gern."}]})"},
        {"Aufgaben leer", R"({"art":"tasks"})", R"({"tasks":[]})",
         R"({"kind":"tasks","tasks":[]})"},
        {"Aufgabe ohne Frist", R"({"art":"tasks"})", R"({"tasks":[{"title":"A","due":""}]})",
         R"({"kind":"tasks","tasks":[{"title":"A","due":""}]})"},
        {"Aufgabentitel blank", R"({"art":"tasks"})", R"({"tasks":[{"title":" ","due":"x"}]})",
         form + "Ein Aufgabentitel fehlt in der Antwort"},
        {"Termin ohne Notiz", R"({"art":"meeting"})", R"({"title":"T","note":"","slots":["Di"]})",
         R"({"kind":"meeting","title":"T","note":"","slots":["Di"]})"},
        {"Termin ohne Slots", R"({"art":"meeting"})", R"({"title":"T","note":"","slots":[]})",
         form + "Terminname oder Zeitvorschlag fehlt in der Antwort"},
        {"Termin mit leerem Slot", R"({"art":"meeting"})",
         R"({"title":"T","note":"","slots":["Di"," "]})",
         form + "Terminname oder Zeitvorschlag fehlt in der Antwort"},
        {"Einordnung mit leerem Punkt", R"({"art":"context"})", R"({"note":"N","points":[" "]})",
         R"({"kind":"context","note":"N","points":[" "]})"},
        {"Einordnung ohne Punkte", R"({"art":"context"})", R"({"note":"N","points":[]})",
         form + "Die Einordnung fehlt in der Antwort"},
        {"Uebersetzung leer", R"({"art":"translation","target":"x"})", R"({"text":"\n"})",
         form + "Die Übersetzung fehlt in der Antwort"},
        {"drei Optionen", optionen,
         R"({"request":"R","options":[)" + option("zusage") + "," + option("absage") + "," +
             option("vertagen") + "]}",
         R"({"kind":"options","request":"R","options":[{"kind":"zusage","title":"T","effect":"E","needs":[]},{"kind":"absage","title":"T","effect":"E","needs":[]},{"kind":"vertagen","title":"T","effect":"E","needs":[]}]})"},
        {"keine Optionen", optionen, R"({"request":"R","options":[]})",
         form + "Das Anliegen oder die Entscheidungen fehlt in der Antwort"},
        {"Zusage gross", optionen, R"({"request":"R","options":[)" + option("Zusage") + "]}",
         form + "„Zusage“ ist keine bekannte Art einer Entscheidung"},
        {"Blank vor zusage", optionen, R"({"request":"R","options":[)" + option(" zusage") + "]}",
         form + "„ zusage“ ist keine bekannte Art einer Entscheidung"},
        {"Titel vor Art", optionen,
         R"({"request":"R","options":[)" + option("x") + "," + option("zusage", " ") + "]}",
         form + "Titel oder Wirkung einer Entscheidung fehlt in der Antwort"},
        {"lange Art", optionen, R"({"request":"R","options":[)" + option(lang41) + "]}",
         form + "„" + lang41.substr(0, 40) + " …“ ist keine bekannte Art einer Entscheidung"},
        {"Antwort ohne Betreff", R"({"art":"reply","choice":"c","details":""})",
         R"({"subject":" ","text":"T"})",
         form + "Betreff oder Text der Antwort fehlt in der Antwort"},
        {"Antwort ohne text", R"({"art":"reply","choice":"c","details":""})", R"({"subject":"S"})",
         form +
             R"(ein Pflichtfeld fehlt („text“) — Technische Details: missing field `text` at line 1 column 15 · Antwort war: {"subject":"S"})"},
        {"Kontakt bereinigt", R"({"art":"contact"})",
         R"({"name":" Petra ","firma":"n/a","rolle":"  -  ","telefon":"null","mobil":"Unbekannt","fax":"keine","email":null})",
         R"({"kind":"contact","kontakt":{"name":"Petra","mobil":"Unbekannt"}})"},
        {"Kontakt ganz leer", R"({"art":"contact"})",
         R"({"name":null,"firma":null,"rolle":null,"telefon":null,"mobil":null,"fax":null,"email":null,"strasse":null,"plz":null,"ort":null,"land":null,"webseite":null})",
         R"({"kind":"contact","kontakt":{}})"},
    };
    for (const auto& f : faelle) EXPECT_EQ(geprueft(f.task, f.antwort), f.erwartet) << f.name;

    // 200 characters of the answer are shown whole, 201 cut.
    const std::string a200 = R"({"subject":")" + std::string(200 - 13, 'x') + "\"";
    // The 13 are the 12 characters of {"subject":" plus the closing quote, so 187 times x makes
    // 200. The object is not closed, so it cannot be parsed.
    ASSERT_EQ(a200.size(), 200u);
    EXPECT_TRUE(geprueft(R"({"art":"reply","choice":"c","details":""})", a200)
                    .ends_with("Antwort war: " + a200));
    // The added brace makes 201 characters and valid JSON, but `text` is missing. Reading still
    // fails, and the excerpt is now cut after 200 characters.
    EXPECT_TRUE(geprueft(R"({"art":"reply","choice":"c","details":""})", a200 + "}")
                    .ends_with("Antwort war: " + a200 + " …"));
}

// Runs the whole path over a connection, with the test server taking the place of the model, and
// looks at what was sent as well as at what came back.
TEST(AssistAufgabe, GegenDenEndpunkt) {
    EinbettTestserver fake;
    AssistKontext k;
    k.absender = "Petra";
    k.betreff = "Angebot";
    // Own words with a signature, followed by a quoted mail. The contact run must keep the first
    // part and drop the second, whereas the options run sends the context as it is.
    k.text =
        "Bitte um Zusage.\n\nPetra Sommer\nTel. 0711 123\n\nAm 1.3.2025 schrieb Max <max@x.de>:\n> "
        "Geht das?\n";
    // A thread entry that belongs in the options prompt and must be absent from the contact
    // prompt.
    k.verlauf = {{"01.03.2025 10:00", "Max", "Früher", true}};
    k.verbindung = modellverbindung_neu(fake.basis(), "m", std::nullopt, 60s, 10s);

    // An options answer with a capitalised kind is refused with its usage.
    fake.antworten(EinbettTestserver::chat(
        R"({"request":"R","options":[{"kind":"Zusage","title":"Werde ich umsetzen","effect":"E","needs":[]}]})",
        40, 9));
    const auto opt = assist_aufgabe_ausfuehren(k, task(R"({"art":"options"})"));
    ASSERT_FALSE(opt);
    EXPECT_EQ(assistfehler_text(opt.error()),
              "Antwort passt nicht zur erwarteten Form: „Zusage“ ist keine bekannte Art einer "
              "Entscheidung");
    // The counts 40 and 9 given to the server come back inside the error, so a refused answer can
    // still be accounted for.
    EXPECT_EQ(std::get<FormFehler>(opt.error()).verbrauch, (Verbrauch{40, 9}));
    auto [system, nutzer] = fake.letzte_nachrichten();
    // The context has no address form set, so the instruction sent must equal the one built with
    // nullopt.
    EXPECT_EQ(system, assist_anweisung(task(R"({"art":"options"})"), std::nullopt));
    EXPECT_EQ(nutzer, assist_kontext_text(k));
    // Ties assist_budget to the request: the 6000 for options arrives as max_tokens.
    EXPECT_EQ(fake.letzte_anfrage()["max_tokens"], 6000);

    // The contact sees the sender's own words only: no quoted mail, no thread.
    fake.antworten(EinbettTestserver::chat(R"({"name":"Petra Sommer","telefon":"0711 123"})"));
    const auto kontakt = assist_aufgabe_ausfuehren(k, task(R"({"art":"contact"})"));
    ASSERT_TRUE(kontakt) << assistfehler_text(kontakt.error());
    EXPECT_EQ(core::json::to_json(kontakt->antwort),
              R"({"kind":"contact","kontakt":{"name":"Petra Sommer","telefon":"0711 123"}})");
    // No counts were handed to the server for this answer, so its own defaults of 11 and 7 have to
    // come through.
    EXPECT_EQ(kontakt->verbrauch, (Verbrauch{11, 7}));
    std::tie(system, nutzer) = fake.letzte_nachrichten();
    // The text ends with the phone number: quoted mail, its header line and the blank lines before
    // it are gone, and the thread entry "Früher" does not appear.
    EXPECT_EQ(
        nutzer,
        "Absender: Petra\nBetreff: Angebot\n\nBitte um Zusage.\n\nPetra Sommer\nTel. 0711 123");

    // Every run asks again; nothing is cached.
    const auto vorher = fake.anfragen().size();
    // No new answer is set, so the server has to give its last one again; the request count rising
    // by one shows that the call really went out.
    ASSERT_TRUE(assist_aufgabe_ausfuehren(k, task(R"({"art":"contact"})")));
    EXPECT_EQ(fake.anfragen().size(), vorher + 1);

    // Without a connection the run has to end in the endpoint error instead of dereferencing an
    // empty pointer.
    k.verbindung.reset();
    const auto ohne = assist_aufgabe_ausfuehren(k, task(R"({"art":"tasks"})"));
    ASSERT_FALSE(ohne);
    EXPECT_EQ(assistfehler_text(ohne.error()), "Kein Endpunkt eingerichtet");
}

}  // namespace
}  // namespace kelvo::agent
