/*
 * Checks the mail assistant from the prompt text to the finished assessment or its error text. The
 * context tests compare assist_kontext_text with exact strings and a fixture, and another test
 * pins the instruction and the schema. The endpoint test runs mail_einschaetzen against
 * EinbettTestserver, which plays back a prepared chat answer and records the request for later
 * comparison. The last two tests hand ReadError values straight to the functions that word the
 * German reasons.
 */
#include "agent/assist.hpp"

#include <gtest/gtest.h>

#include "agent/einbett_testserver.hpp"
#include "agent/testdaten.hpp"

namespace kelvo::agent {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

using test::testdatei;

// Sample mail with one foreign and one own entry in its thread. The first entry has white space at
// both ends, which trimming removes; the second has a name that `ich` replaces because eigen is
// set. The fixture depends on these values, so both have to change together.
AssistKontext kontext() {
    AssistKontext k;
    k.konto = "ich@firma.de";
    k.absender = "Petra Sommer";
    k.betreff = "AW: Lieferung 4711";
    k.text = "Danke!\n\nViele Grüße\nPetra\n";
    k.anrede = Anredeform::sie;
    k.verlauf = {{"03.03.2025 09:15", "Petra Sommer",
                  "  Guten Tag,\nkönnen Sie bis Freitag liefern?\n\n", false},
                 {"04.03.2025 11:02", "Max Muster", "Ja, das klappt.", true}};
    return k;
}

TEST(AssistKontextText, GleichtDerVorlage) {
    // The fixture is written from the layout rules, byte for byte.
    EXPECT_EQ(assist_kontext_text(kontext()), testdatei("kontext_mit_verlauf.txt"));
}

TEST(AssistKontextText, OhneVerlaufUndOhneAnrede) {
    auto k = kontext();
    k.verlauf.clear();
    k.anrede.reset();
    // The two leading blanks are expected back in the result: the body is taken as it is, while
    // thread entries are trimmed.
    k.text = "  Text\n";
    EXPECT_EQ(assist_kontext_text(k),
              "Absender: Petra Sommer\nBetreff: AW: Lieferung 4711\n\n  Text\n");
    // The fixture covers the formal address, this the informal one; the line belongs directly
    // after the subject.
    k.anrede = Anredeform::du;
    EXPECT_EQ(assist_kontext_text(k),
              "Absender: Petra Sommer\nBetreff: AW: Lieferung 4711\nMit dieser Person wird "
              "geduzt.\n\n  Text\n");
}

TEST(AssistKontextText, NurDerVerlaufWirdGekuerzt) {
    auto k = kontext();
    // One character over the limit for thread entries. The first entry must come back as 4000
    // characters plus the cut mark; the second, shortened by substr(1) to exactly 4000, must stay
    // whole.
    const std::string lang(4001, 'x');
    k.verlauf = {{"z", "n", lang, false}, {"z", "n", lang.substr(1), false}};
    k.text = std::string(10000, 'y');
    const auto t = assist_kontext_text(k);
    // The search string runs on to the `===` marker, so a cut mark wrongly added to the second
    // entry would make it fail.
    EXPECT_NE(t.find("--- z · n ---\n" + lang.substr(1) + " …\n\n--- z · n ---\n" + lang.substr(1) +
                     "\n\n==="),
              std::string::npos);
    // The body is longer than the limit for the thread and must still arrive in full.
    EXPECT_TRUE(t.ends_with("\n\n" + k.text));
}

TEST(Einschaetzung, AnweisungUndSchema) {
    const auto a = einschaetzung_anweisung();
    // size() counts bytes, not characters: in UTF-8 an umlaut takes two and a dash three. Any
    // deliberate rewording of the instruction has to adjust these numbers.
    EXPECT_EQ(a.size(), 1376u);
    EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 14);
    EXPECT_TRUE(a.ends_with("ist es `niedrig`."));
    // nlohmann::json keeps object keys sorted, so the dump starts with `additionalProperties`
    // whatever order the code writes them in. Arrays such as `required` keep their written order.
    EXPECT_EQ(
        einschaetzung_schema().dump(),
        R"({"additionalProperties":false,"properties":{"bullets":{"items":{"type":"string"},"maxItems":4,"minItems":1,"type":"array"},"needs_reply":{"type":"boolean"},"priority":{"enum":["hoch","mittel","niedrig"],"type":"string"}},"required":["priority","bullets","needs_reply"],"type":"object"})");
}

TEST(Einschaetzung, GegenDenEndpunkt) {
    EinbettTestserver fake;
    auto v = modellverbindung_neu(fake.basis(), "m", std::nullopt, 60s, 10s);
    const auto k = kontext();
    struct Fall {
        const char* name;
        std::string antwort;
        std::string erwartet;  // the assessment as written, or the error's text
    };
    // Successes and refusals share one table. The first row shows that the reader drops an extra
    // key and takes five points although the schema allows four; the second gives the fields by
    // position, in the order of json_fields. The columns in the error texts mark the last
    // character of the refused value: in the `Hoch` row, 12 characters up to the colon plus 6 for
    // the quoted word make 18.
    const Fall faelle[] = {
        {"fuenf Punkte, Leerpunkt bleibt",
         R"({"priority":"hoch","bullets":["a"," ","c","d","e"],"needs_reply":true,"extra":1})",
         R"({"priority":"hoch","bullets":["a"," ","c","d","e"],"needs_reply":true})"},
        {"Reihenform", R"(["niedrig",["x"],false])",
         R"({"priority":"niedrig","bullets":["x"],"needs_reply":false})"},
        {"leere Liste", R"({"priority":"hoch","bullets":[],"needs_reply":true})",
         "Antwort passt nicht zur erwarteten Form: Kurzfassung ist leer"},
        {"nur Leerpunkte", R"({"priority":"hoch","bullets":[" ","\t"],"needs_reply":true})",
         "Antwort passt nicht zur erwarteten Form: Kurzfassung ist leer"},
        {"Hoch gross", R"({"priority":"Hoch","bullets":["a"],"needs_reply":true})",
         "Antwort passt nicht zur erwarteten Form: ein Wert ist keiner der erlaubten („Hoch“) — "
         "Technische Details: unknown variant `Hoch`, expected one of "
         "`hoch`, `mittel`, `niedrig` at line 1 column 18 · Antwort war: "
         R"({"priority":"Hoch","bullets":["a"],"needs_reply":true})"},
        {"needs_reply als Text", R"({"priority":"hoch","bullets":["a"],"needs_reply":"true"})",
         "Antwort passt nicht zur erwarteten Form: ein Wert hat die falsche Art — Technische "
         "Details: invalid type: string \"true\", expected a boolean at line 1 column 55 · "
         "Antwort war: "
         R"({"priority":"hoch","bullets":["a"],"needs_reply":"true"})"},
    };
    for (const auto& f : faelle) {
        // The counts differ from the defaults of chat, 11 and 7, so the checks below prove that
        // these very numbers were passed through.
        fake.antworten(EinbettTestserver::chat(f.antwort, 30, 4));
        const auto r = mail_einschaetzen(*v, k);
        if (r) {
            EXPECT_EQ(core::json::to_json(r->antwort), f.erwartet) << f.name;
            EXPECT_EQ(r->verbrauch, (Verbrauch{30, 4})) << f.name;
        } else {
            EXPECT_EQ(assistfehler_text(r.error()), f.erwartet) << f.name;
            // Form errors keep the usage, so that it is still booked.
            ASSERT_TRUE(std::holds_alternative<FormFehler>(r.error())) << f.name;
            EXPECT_EQ(std::get<FormFehler>(r.error()).verbrauch, (Verbrauch{30, 4})) << f.name;
        }
    }
    // Reads the request of the last row, which stands for the others because k stays the same. The
    // server returns two empty strings unless the request held exactly two messages, so that is
    // checked as well.
    const auto [system, nutzer] = fake.letzte_nachrichten();
    EXPECT_EQ(system, einschaetzung_anweisung());
    EXPECT_EQ(nutzer, assist_kontext_text(k));
    EXPECT_EQ(fake.letzte_anfrage()["max_tokens"], 6000);
    EXPECT_EQ(fake.letzte_anfrage()["response_format"]["json_schema"]["schema"],
              einschaetzung_schema());

    // A model error passes through unchanged.
    fake.antworten(EinbettTestserver::mit_status(500, ""));
    const auto r = mail_einschaetzen(*v, k);
    ASSERT_FALSE(r);
    // Status 500 ends the call before any answer is read, so the error holds the other alternative
    // than the rows above.
    EXPECT_TRUE(std::holds_alternative<ModellFehler>(r.error()));
}

// The reader's English never stands in front: each of its refusals has a German reason.
TEST(Einschaetzung, LesefehlerGrundDeutsch) {
    // Rows with several names in backticks show that only the first is quoted. The two `invalid`
    // rows share one reason without a name, and messages with no known beginning fall back to the
    // last one.
    const struct {
        const char* meldung;
        const char* grund;
    } faelle[] = {
        {"missing field `kind`", "ein Pflichtfeld fehlt („kind“)"},
        {"unknown field `x`, expected one of `a`", "ein unbekanntes Feld („x“)"},
        {"duplicate field `text`", "ein Feld steht doppelt („text“)"},
        {"unknown variant `Hoch`, expected one of `hoch`",
         "ein Wert ist keiner der erlaubten („Hoch“)"},
        {"invalid type: string \"1\", expected u32", "ein Wert hat die falsche Art"},
        {"invalid length 5, expected at most 4 items", "ein Wert hat die falsche Art"},
        {"EOF while parsing an object", "die Antwort bricht mitten ab"},
        {"expected value", "die Antwort ist kein lesbares JSON"},
        {"trailing characters", "die Antwort ist kein lesbares JSON"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(lesefehler_grund({f.meldung, 1, 149}), f.grund) << f.meldung;
}

TEST(Einschaetzung, LesefehlerZeigtHoechstens200Zeichen) {
    const core::json::ReadError e{"expected value", 1, 1};
    // Exactly 200 characters are shown whole; the call below passes 201 and gets 200 plus the cut
    // mark.
    EXPECT_EQ(antwort_lesefehler(std::string(200, 'a'), {}, e).text,
              "die Antwort ist kein lesbares JSON — Technische Details: expected value at line 1 "
              "column 1 · Antwort war: " +
                  std::string(200, 'a'));
    // Compares the whole FormFehler, so the usage of 1 and 2 must come through along with the
    // text.
    EXPECT_EQ(antwort_lesefehler(std::string(201, 'a'), {1, 2}, e),
              (FormFehler{"die Antwort ist kein lesbares JSON — Technische Details: expected "
                          "value at line 1 column 1 · Antwort war: " +
                              std::string(200, 'a') + " …",
                          {1, 2}}));
}

}  // namespace
}  // namespace kelvo::agent
