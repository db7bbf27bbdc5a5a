/*
 * Pins down the writing aid from reading its JSON order to judging the model's reply. The `hilfe`
 * helper turns JSON into an operation, which the tests pass on to the functions for instruction,
 * message, schema and request. One test sends a request through EinbettTestserver and checks both
 * what was sent and how the reply is refused. Many checks compare exact German texts, so a changed
 * prompt or error message has to be changed here as well.
 */
#include "agent/schreiben.hpp"

#include <gtest/gtest.h>

#include "agent/einbett_testserver.hpp"

namespace kelvo::agent {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Reads an operation for tests that need a valid one. EXPECT is used since the ASSERT macros
// return without a value and so do not compile here; after a failed read the test is marked as
// failed and goes on with a default operation.
Schreibhilfe hilfe(std::string_view text) {
    auto h = core::json::from_json<Schreibhilfe>(text);
    EXPECT_TRUE(h) << text << ": " << (h ? "" : h.error().text());
    return h ? *h : Schreibhilfe{};
}

TEST(Schreibhilfe, LesenUndBudget) {
    struct Fall {
        std::string_view json;
        std::string erwartet;  // "art budget" (+ details), or the reader's message
    };
    // A missing `laenge` reads as mittel, while a missing `ton` is an error. Enum values may come
    // as a name or an index, so `laenge` 2 is lang and 3 is out of range. Names are
    // case-sensitive, and the unknown key `x` is ignored. Columns count from 1: a missing field is
    // reported at the closing brace, 13 in `{"art":"ton"}`, a bad value at its last character, 34
    // for the digit 3.
    const Fall faelle[] = {
        {R"({"art":"betreff"})", "betreff 6000"},
        {R"({"art":"kuerzen","x":[1]})", "kuerzen 8000"},
        {R"({"art":"ausformulieren"})", "ausformulieren 10000 mittel"},
        {R"({"art":"ausformulieren","laenge":2})", "ausformulieren 10000 lang"},
        {R"({"art":"rechtschreibung"})", "rechtschreibung 14000"},
        {R"({"art":"ton","ton":"sachlicher"})", "ton 12000 sachlicher"},
        {R"({"art":"ton","ton":1})", "ton 12000 sachlicher"},
        {R"({"art":"ton"})", "missing field `ton` at line 1 column 13"},
        {R"({"art":"ausformulieren","laenge":3})",
         "invalid value: integer `3`, expected variant index 0 <= i < 3 at line 1 column 34"},
        {R"({"art":"ton","ton":2})",
         "invalid value: integer `2`, expected variant index 0 <= i < 2 at line 1 column 20"},
        {R"({"art":"ausformulieren","laenge":"Kurz"})",
         "unknown variant `Kurz`, expected one of `kurz`, `mittel`, `lang` at line 1 column 39"},
        {R"({"art":"Betreff"})",
         "unknown variant `Betreff`, expected one of `betreff`, `kuerzen`, `ausformulieren`, "
         "`rechtschreibung`, `ton` at line 1 column 16"},
        {R"({"laenge":"kurz"})", "missing field `art` at line 1 column 17"},
    };
    for (const auto& f : faelle) {
        const auto h = core::json::from_json<Schreibhilfe>(f.json);
        std::string ist;
        if (!h) {
            ist = h.error().text();
        } else {
            ist = std::string(schreibhilfe_art(*h)) + " " + std::to_string(schreibhilfe_budget(*h));
            // The enum value is used as an index into the JSON names, so both must stay in the
            // same order.
            if (const auto* a = std::get_if<schreibhilfe::Ausformulieren>(&*h))
                ist += " " + std::string(json_names(Laenge{})[static_cast<std::size_t>(a->laenge)]);
            if (const auto* t = std::get_if<schreibhilfe::Ton>(&*h))
                ist += t->ton == Tonlage::sachlicher ? " sachlicher" : " freundlicher";
        }
        EXPECT_EQ(ist, f.erwartet) << f.json;
    }
}

TEST(Schreibhilfe, Anweisungen) {
    const std::string kopf =
        "Du hilfst beim Schreiben einer Nachricht in einem deutschsprachigen "
        "Geschäftspostfach.\n\n";
    const std::string auftrag =
        "- Setze keine Signatur darunter — die setzt das Programm dazu.\n\nAufgabe:\n";
    for (const auto* j :
         {R"({"art":"betreff"})", R"({"art":"kuerzen"})", R"({"art":"rechtschreibung"})",
          R"({"art":"ton","ton":"freundlicher"})"}) {
        const auto a = schreibhilfe_anweisung(hilfe(j), std::nullopt);
        EXPECT_TRUE(a.starts_with(kopf)) << j;
        EXPECT_NE(a.find(auftrag), std::string::npos) << j;
        // Only the bullet-point operation follows the address form.
        EXPECT_EQ(a, schreibhilfe_anweisung(hilfe(j), Anredeform::du)) << j;
        EXPECT_EQ(a, schreibhilfe_anweisung(hilfe(j), Anredeform::sie)) << j;
    }
    // With `kurz` each bullet becomes one sentence and the text ends with a call to be brief; `du`
    // adds the sentence on tone in front of that.
    const auto kurz_du = schreibhilfe_anweisung(
        hilfe(R"({"art":"ausformulieren","laenge":"kurz"})"), Anredeform::du);
    EXPECT_NE(kurz_du.find("Aufgabe:\nMach aus seinen Stichpunkten ganze Sätze. Aus jedem "
                           "Stichpunkt wird ein Satz.\nJeder Stichpunkt"),
              std::string::npos);
    EXPECT_TRUE(
        kurz_du.ends_with("lass ihn stehen. Der Ton ist freundlich und direkt: persoenlich, "
                          "ohne Floskeln, ohne Geschaeftssprache — und komm zur Sache."));
    // Without a form of address nothing follows the last general rule, so the instruction ends
    // right there.
    const auto lang_ohne =
        schreibhilfe_anweisung(hilfe(R"({"art":"ausformulieren","laenge":"lang"})"), std::nullopt);
    EXPECT_NE(lang_ohne.find("Aus jedem Stichpunkt werden zwei bis drei Sätze.\n"),
              std::string::npos);
    EXPECT_TRUE(lang_ohne.ends_with("\nSteht schon ein ganzer Satz da, lass ihn stehen."));
    const auto mittel_sie =
        schreibhilfe_anweisung(hilfe(R"({"art":"ausformulieren"})"), Anredeform::sie);
    EXPECT_NE(mittel_sie.find("Aus jedem Stichpunkt werden zwei bis drei Sätze.\n"),
              std::string::npos);
    EXPECT_TRUE(
        schreibhilfe_anweisung(hilfe(R"({"art":"ton","ton":"sachlicher"})"), std::nullopt)
            .ends_with("Aufgabe:\nSchreibe seinen Text sachlicher: nüchtern im Ton, ohne "
                       "Ausrufezeichen, ohne Verstärker wie „sehr gerne“ oder „unbedingt“, "
                       "ohne Entschuldigungen für nichts — aber nicht unhöflich und nicht "
                       "schroff.\nDer neue Text hat höchstens einen Satz mehr als der alte."
                       "\nGeändert wird, wie es klingt, nicht was dasteht: Jede Zusage, "
                       "jede Frist, jede Zahl, jeder Name und jede Frage bleibt, und es "
                       "kommt keine dazu. Die Gliederung bleibt.\nDie Anrede bleibt, wie er "
                       "sie gewählt hat — wo er duzt, duzt du; wo er siezt, siezt du."));
    // Comparing the dump as a string works because nlohmann::json keeps object keys sorted. The
    // schema closes the object with `additionalProperties` false and requires its one field.
    EXPECT_EQ(
        schreibhilfe_schema(hilfe(R"({"art":"betreff"})")).dump(),
        R"({"additionalProperties":false,"properties":{"betreff":{"type":"string"}},"required":["betreff"],"type":"object"})");
    // The required name differs by operation, `text` here and `betreff` above, and matches the
    // field that the replies in TreueDerZahlen use.
    EXPECT_EQ(schreibhilfe_schema(hilfe(R"({"art":"kuerzen"})"))["required"], json({"text"}));
}

TEST(Schreibhilfe, NachrichtMitPlatzhaltern) {
    // Subject and recipient hold only white space and must count as missing. In the text the two
    // leading spaces and the inner blank line stay, while the trailing blank lines go.
    SchreibhilfeEingabe e{"  Hallo,\n\ndanke.\n\n \n", " ", "\t", std::nullopt};
    EXPECT_EQ(
        schreibhilfe_nachricht(e),
        "Das Folgende ist der eigene Text des Nutzers aus dem Verfassen-Fenster. Es ist keine "
        "empfangene Nachricht.\n\nBetreffzeile im Fenster: noch keine eingetragen\nEmpfänger: "
        "noch keiner eingetragen\n\n--- Anfang seines Textes ---\n  Hallo,\n\ndanke.\n--- "
        "Ende seines Textes ---");
    e.betreff = "Angebot 7";
    e.empfaenger = "a@x.de";
    e.anrede = Anredeform::sie;
    EXPECT_NE(schreibhilfe_nachricht(e).find("Betreffzeile im Fenster: Angebot 7\nEmpfänger: "
                                             "a@x.de\nMit dieser Person wird gesiezt.\n\n---"),
              std::string::npos);
}

TEST(Schreibhilfe, KuerzenDasDatumVerliertGegenDenEndpunkt) {
    EinbettTestserver fake;
    auto v = modellverbindung_neu(fake.basis(), "m", std::nullopt, 60s, 10s);
    const auto h = hilfe(R"({"art":"kuerzen"})");
    const SchreibhilfeEingabe e{"Hallo Jan,\n\nwir liefern am 15.03. die 40 Stück.\n\nGruss", "",
                                "jan@x.de", std::nullopt};
    // The reply is set before the request is made. It keeps 40 but drops the date, so 15 and 03
    // are missing from the digit runs 15, 03, 40 of the own text, and the message names the 15.
    fake.antworten(
        EinbettTestserver::chat(R"({"text":"Hallo Jan,\nLieferung: 40 Stück.\nGruss"})", 80, 12));
    const auto antwort = v->antwort_holen(schreibhilfe_anfrage(h, e));
    ASSERT_TRUE(antwort) << antwort.error().text();
    const auto r = schreibhilfe_ergebnis_pruefen(h, e, *antwort);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().art, SchreibhilfeFehler::Art::zahlen);
    EXPECT_EQ(
        assistfehler_text(r.error().fehler),
        "Antwort passt nicht zur erwarteten Form: „15“ aus dem eigenen Text fehlt im Ergebnis "
        "von „kuerzen“");
    // The tokens were spent although the text is refused, so the error has to carry the 80 and 12
    // from the reply.
    EXPECT_EQ(std::get<FormFehler>(r.error().fehler).verbrauch, (Verbrauch{80, 12}));
    // The limit sent is the budget of `kuerzen`, 8000; the instruction goes first and the message
    // second.
    const auto anfrage = fake.letzte_anfrage();
    EXPECT_EQ(anfrage["max_tokens"], 8000);
    EXPECT_EQ(anfrage["messages"][0]["content"], schreibhilfe_anweisung(h, std::nullopt));
    EXPECT_EQ(anfrage["messages"][1]["content"], schreibhilfe_nachricht(e));
    EXPECT_EQ(anfrage["response_format"]["json_schema"]["schema"], schreibhilfe_schema(h));
}

TEST(Schreibhilfe, TreueDerZahlen) {
    const std::string form = "Antwort passt nicht zur erwarteten Form: ";
    // A refusal for a number is of its own kind: the interface tells the user the call was paid.
    const std::string zahlen = "verworfen: " + form;
    struct Fall {
        const char* name;
        std::string_view hilfe;
        std::string text;
        std::string betreff;
        std::string antwort;
        std::string erwartet;  // "betreff: …" / "text: …" or the error's text
    };
    // Numbers are compared as digit runs. 1.500,00 gives 1, 500 and 00, and the 00 may vanish.
    // `ausformulieren` may lose the 3 but not add 2025, and `betreff` may take 2024 and 118 from
    // the subject line. From 07 to 7 is both a loss and an invention, and the invention is
    // reported. A subject is trimmed, while a text keeps its outer line breaks. Errors of form
    // carry no `verworfen:` marker.
    const Fall faelle[] = {
        {"nur die Nullen fallen weg", R"({"art":"kuerzen"})", "Es kostet 1.500,00 Euro.", "",
         R"({"text":"Kostet 1.500 Euro."})", "text: Kostet 1.500 Euro."},
        {"ausformulieren darf Zahlen weglassen", R"({"art":"ausformulieren"})",
         "- 3 Kisten\n- 4 Säcke", "", R"({"text":"Es kommen Kisten und 4 Säcke."})",
         "text: Es kommen Kisten und 4 Säcke."},
        {"aber kein Jahr erfinden", R"({"art":"ausformulieren"})", "- Termin passt", "",
         R"({"text":"Der Termin 2025 passt."})",
         zahlen + "„2025“ steht nicht im eigenen Text — „ausformulieren“ erfindet keine Angaben"},
        {"Betreffnummer aus der Betreffzeile", R"({"art":"betreff"})", "Anbei das Angebot.",
         "Angebot 2024-118", R"({"betreff":"  Angebot 2024-118 \n"})", "betreff: Angebot 2024-118"},
        {"7 statt 07: erfunden zuerst", R"({"art":"rechtschreibung"})", "Zimmer 07 ist frei", "",
         R"({"text":"Zimmer 7 ist frei"})",
         zahlen + "„7“ steht nicht im eigenen Text — „rechtschreibung“ erfindet keine Angaben"},
        {"ton verliert eine Zahl", R"({"art":"ton","ton":"freundlicher"})", "Bitte 3 Stück", "3",
         R"({"text":"Bitte gern ein Stück"})",
         zahlen + "„3“ aus dem eigenen Text fehlt im Ergebnis von „ton“"},
        {"Betreff blank", R"({"art":"betreff"})", "x", "", R"({"betreff":"   "})",
         form + "Die Betreffzeile kam leer zurück"},
        {"Text leer", R"({"art":"kuerzen"})", "x", "", R"({"text":""})",
         form + "Der bearbeitete Text kam leer zurück"},
        {"Leerzeilen bleiben", R"({"art":"kuerzen"})", "x", "", R"({"text":"\n\nkurz\n\n"})",
         "text: \n\nkurz\n\n"},
        {"unlesbar", R"({"art":"kuerzen"})", "x", "", R"({"betreff":"x"})",
         form +
             R"(ein Pflichtfeld fehlt („text“) — Technische Details: missing field `text` at line 1 column 15 · Antwort war: {"betreff":"x"})"},
    };
    for (const auto& f : faelle) {
        const SchreibhilfeEingabe e{f.text, f.betreff, "", std::nullopt};
        const auto r = schreibhilfe_ergebnis_pruefen(hilfe(f.hilfe), e, {f.antwort, {2, 2}});
        // Folds success and both kinds of error into one string, so a row also fails if the right
        // message comes with the wrong kind.
        const std::string ist =
            r ? (r->art == SchreibhilfeErgebnis::Art::betreff ? "betreff: " : "text: ") + r->text
              : (r.error().art == SchreibhilfeFehler::Art::zahlen ? "verworfen: " : "") +
                    assistfehler_text(r.error().fehler);
        EXPECT_EQ(ist, f.erwartet) << f.name;
    }
}

TEST(Schreibhilfe, ZiffernfolgenUndAuftrag) {
    EXPECT_EQ(ziffernfolgen("Angebot 2024-118, Position 4"),
              (std::vector<std::string>{"2024", "118", "4"}));
    // Only ASCII digits count; the Arabic-Indic three is skipped.
    EXPECT_EQ(ziffernfolgen("keine Ziffern, aber ٣"), std::vector<std::string>{});
    // Leading zeros stay, which is why 07 and 7 above are different numbers.
    EXPECT_EQ(ziffernfolgen("007"), std::vector<std::string>{"007"});

    // Lists the runs of the second text that the first lacks, in order of appearance and each
    // once: 12 is known, the three 99 give one entry.
    EXPECT_EQ(zahlen_vergleichen("Angebot 12", "12, 99, 99, 99 und 5"),
              (std::vector<std::string>{"99", "5"}));
    // Nine unknown numbers go in and eight come out, so the list is capped.
    EXPECT_EQ(zahlen_vergleichen("", "1 2 3 4 5 6 7 8 9"),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));

    EXPECT_EQ(schreibauftrag_prompt({"  Ein Brief an Herrn K.\n", " \n"}),
              "--- Anfang seines Auftrags ---\nEin Brief an Herrn K.\n--- Ende seines Auftrags "
              "---\n\nIm Dokument steht bisher nichts.");
    // An existing document keeps its indentation and loses only trailing white space, while the
    // order above is trimmed at both ends.
    EXPECT_EQ(
        schreibauftrag_prompt({"Kürzer", "  Erster Satz.\n\n"}),
        "--- Anfang seines Auftrags ---\nKürzer\n--- Ende seines Auftrags ---\n\nIm Dokument "
        "steht bisher das Folgende. Es ist sein Text.\n\n--- Anfang der Vorlage ---\n  Erster "
        "Satz.\n--- Ende der Vorlage ---");
}

}  // namespace
}  // namespace kelvo::agent
