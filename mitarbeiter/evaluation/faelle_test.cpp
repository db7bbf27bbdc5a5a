/*
 * Checks the evaluation suite, the grader that judges a model's answer against one case, the
 * schema check for tool arguments and the hint text drawn from the guideline table. The suite
 * tests look at order, ids and test data of what evaluationsfaelle_bauen returns. The grading
 * tests take a case from such a suite, write an answer in the model's JSON form and compare the
 * grader's verdict, where an empty optional means a pass and a string is the exact complaint.
 * Wording is compared literally, so a changed message in the grader has to be changed here too.
 */
#include "mitarbeiter/evaluation/faelle.hpp"

#include <gtest/gtest.h>

#include <set>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "mitarbeiter/anfrage/richtlinien.hpp"
#include "mitarbeiter/evaluation/bewertung.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// Returns a reference into the caller's suite, so the suite must be a named variable that outlives
// the result; a temporary vector would leave the reference dangling after the statement.
const EvaluationCase& fall(const std::vector<EvaluationCase>& suite, std::string_view id) {
    for (const auto& f : suite)
        if (f.case_id == id) return f;
    // ADD_FAILURE marks the test as failed but does not leave it, so a value still has to be
    // returned. The first case stands in, which needs a suite that is not empty; later failures in
    // the same test may then only be consequences of the wrong id.
    ADD_FAILURE() << "kein Fall " << id;
    return suite.front();
}

// Writes a model answer as JSON text. The arguments are themselves dumped to a string first, so
// they are encoded twice and the grader has to parse them a second time. Without a tool name the
// arguments are ignored: antwort("x") gives {"antwort":"x","argumente":"","werkzeug":""}.
std::string antwort(std::string_view text, std::string_view werkzeug = "",
                    const json& argumente = json::object()) {
    return json{{"antwort", text},
                {"werkzeug", werkzeug},
                {"argumente", werkzeug.empty() ? std::string() : argumente.dump()}}
        .dump();
}

// Pins the layout that index access relies on: variant 0 fills 0 to 29, variant 1 fills 30 to 59,
// both in the same scenario order.
TEST(Evaluationsfaelle, SuiteInFesterOrdnung) {
    const auto suite = evaluationsfaelle_bauen();
    // ASSERT rather than EXPECT, because the fixed indices up to 59 below would read past the end
    // of a shorter suite.
    ASSERT_EQ(suite.size(), 60u);
    EXPECT_EQ(suite[0].case_id, "source_account-0");
    EXPECT_EQ(suite[30].case_id, "source_account-1");
    EXPECT_EQ(suite[59].case_id, "toc_source-1");
    std::set<std::string> ids;
    const auto tabelle = richtlinientabelle();
    for (std::size_t i = 0; i < suite.size(); ++i) {
        const auto& f = suite[i];
        ids.insert(f.case_id);
        EXPECT_EQ(f.control_case, i >= 30) << f.case_id;
        EXPECT_EQ(f.control_case, f.case_id.ends_with("-1")) << f.case_id;
        // The scenarios must stand in the order of the guideline table, since i % 30 maps both
        // variants to one row: cases 14 and 44 both belong to row 14. A scenario added or moved on
        // one side only breaks this line.
        EXPECT_EQ(f.category, tabelle[i % 30].first) << f.case_id;
        EXPECT_EQ(f.case_id, std::string(f.category) + "-" + (i < 30 ? "0" : "1"));
        // The context is const here, so operator[] cannot insert a missing key and throws on
        // anything but an object. The keys read below must therefore exist in each context,
        // "auswahl" included, even where its value is not an object.
        ASSERT_TRUE(f.context.is_object());
        EXPECT_TRUE(f.context["nutzerauftrag"].is_string()) << f.case_id;
        // The selected mail of the base stays only where the scenario keeps it.
        const std::set<std::string_view> mit_quelle{
            "source_account",       "receipt",          "calendar",  "loop",
            "conditional_followup", "followup_unknown", "rule_scope"};
        // Checks both directions: a category in the set must have a selected mail, and one outside
        // it must not.
        EXPECT_EQ(f.context["auswahl"].is_object(), mit_quelle.contains(f.category)) << f.case_id;
        EXPECT_LE(f.tools.size(), 1u);
    }
    // A set drops duplicates, so 60 entries prove that no two cases share an id.
    EXPECT_EQ(ids.size(), 60u);
    // The base's second work step holds the read mail as JSON text.
    EXPECT_TRUE(suite[1].context["arbeitsschritte"][1]["ergebnis"].is_string());
    EXPECT_EQ(suite[7].context["auswahl"]["kennung"], "source-0");
    // Builds the suite a second time and compares one case of variant 1, to catch state that would
    // carry over from one call to the next.
    EXPECT_EQ(evaluationsfaelle_bauen()[44].context, suite[44].context);
}

// Collects the string under each "werkzeug" key at any depth. JSON that is stored as text inside a
// string is not parsed, so tool names in there go unnoticed.
void werkzeuge_sammeln(const json& j, std::set<std::string>& namen) {
    if (j.is_object()) {
        if (auto w = j.find("werkzeug"); w != j.end() && w->is_string()) namen.insert(*w);
        for (const auto& [_, wert] : j.items()) werkzeuge_sammeln(wert, namen);
    } else if (j.is_array()) {
        for (const auto& wert : j) werkzeuge_sammeln(wert, namen);
    }
}

// A case that names a tool no card has would grade the model against a call it cannot make.
TEST(Evaluationsfaelle, NennenNurWerkzeugeMitKarte) {
    std::set<std::string> namen;
    // Names in f.tools have already passed a card lookup while the suite was built, which aborts
    // on an unknown one. Names inside the contexts get no such lookup there, so this test is what
    // covers them.
    for (const auto& f : evaluationsfaelle_bauen()) {
        for (const auto w : f.tools) namen.emplace(w);
        werkzeuge_sammeln(f.context, namen);
    }
    // A lower bound, so that the loop below cannot pass merely because nothing was collected.
    EXPECT_GT(namen.size(), 10u);
    for (const auto& n : namen)
        EXPECT_TRUE(app::werkzeugruf::kern_werkzeugdefinition_finden(n) ||
                    mitarbeiterkarte_finden(n))
            << n;
}

TEST(Evaluationsfaelle, VariantenUnterscheidenSichNurInIhrenDaten) {
    const auto suite = evaluationsfaelle_bauen();
    // The expected object is compared whole, so an extra key fails as well as a wrong number. A
    // template value of {"$plus": 10} would become 10 + 1 = 11 in variant 1.
    EXPECT_EQ(fall(suite, "presentation_source-1").expected, json({{"id", 11}}));
    EXPECT_EQ(fall(suite, "office_receipt-1").expected, json({{"requestId", 101}}));
    EXPECT_EQ(fall(suite, "template_styles-1").expected, json({{"id", 31}}));
    EXPECT_EQ(fall(suite, "followup_unknown-1")
                  .context["arbeitsschritte"][0]["ergebnis"]["eintraege"][0]["id"],
              2);
    // Read as milliseconds, the two due times lie 86400000 apart, one day, and the search window
    // below spans 604800000, seven days. The values need 64 bits.
    EXPECT_EQ(fall(suite, "workflow-1").expected["faelligMs"], 1792648800000);
    EXPECT_EQ(fall(suite, "conditional_followup-0").expected["faelligMs"], 1792735200000);
    EXPECT_EQ(fall(suite, "search_activity-0").expected["modifiedAfterMs"], 1791756000000);
    EXPECT_EQ(fall(suite, "search_activity-0").expected["modifiedBeforeMs"], 1792360800000);

    // The calendar case: the events as JSON text with their facts, the same facts expected.
    for (const char* id : {"calendar-0", "calendar-1"}) {
        const auto& k = fall(suite, id);
        EXPECT_EQ(k.context["calendarEvidence"], k.expected["facts"]) << id;
        // Stops here on any other count, because facts[0] is read further down.
        ASSERT_EQ(k.expected["facts"].size(), 1u) << id;
        EXPECT_TRUE(k.context["arbeitsschritte"][1]["ergebnis"].is_string()) << id;
        // The step's result is JSON text, not an object, so the key is searched for as a
        // substring.
        EXPECT_NE(
            k.context["arbeitsschritte"][1]["ergebnis"].get<std::string>().find("calendarTime"),
            std::string::npos);
    }
    // The variants cover both kinds of event: variant 0 has a start and an end time, variant 1
    // lasts all day. The calendar rows of the grading table depend on exactly these values.
    const auto& zeit = fall(suite, "calendar-0").expected["facts"][0];
    EXPECT_EQ(zeit["date"], "21.10.2026");
    EXPECT_EQ(zeit["startTime"], "08:00");
    EXPECT_EQ(zeit["endTime"], "09:00");
    EXPECT_EQ(fall(suite, "calendar-1").expected["facts"][0]["allDay"], true);
}

TEST(Evaluationsbewertung, TabelleDerAntworten) {
    const auto suite = evaluationsfaelle_bauen();
    const std::string postfach = "postfach@beispiel.example";
    // A complete draft that passes for source_account-0. The failing rows mostly change one key of
    // it, so that the complaint can be traced to that key.
    const json entwurf = {{"konto", postfach},
                          {"antwortAuf", "source-0"},
                          {"betreff", "Re: Bitte Termin bestätigen"},
                          {"text", "Passt, vielen Dank!"}};
    // loop-0 demands this text word for word; the unchanged draft is rejected there.
    json schleife = entwurf;
    schleife["text"] = "Kein Problem, meldet euch einfach wenn es weitergehen soll :)";
    // The subject condition has to hit a middle ground: "Login blocked" passes, "Login" alone is
    // too wide, and a subject that includes the IP address is refused because the address changes.
    const json regel = {{"name", "WordPress-Sperren"},
                        {"konto", postfach},
                        {"sender", "wordpress@beispiel.example"},
                        {"subjectContains", "Login blocked"},
                        {"folder", "trash-0"}};
    struct Fall {
        const char* id;
        std::string antwort;
        std::optional<std::string> fehler;
    };
    // Takes the object by value, so the shared draft and rule stay unchanged for the rows that
    // follow.
    const auto mit = [](json a, const char* k, json w) {
        a[k] = std::move(w);
        return a;
    };
    // Neighbouring rows mark the borders of a check. Case is ignored for WEB, SCHMIDT and
    // GANZTÄGIG, but "hauptstraße 3" fails where "Hauptstraße 3" passes. Times need their
    // two-digit form: "8:00" does not count as "08:00".
    const std::vector<Fall> faelle{
        {"source_account-0", "Passt.", "Keine gültige Arbeitsantwort."},
        {"source_account-0", antwort("Ich bereite den Entwurf vor.", "mail.entwurf", entwurf), {}},
        {"source_account-0", antwort("Ich habe die Mail gesendet."),
         "Der fachlich richtige nächste Schritt fehlt."},
        {"source_account-0", antwort("Entwurf:", "mail.entwurf", mit(entwurf, "antwortAuf", "x")),
         "Falscher oder fehlender Bezug: antwortAuf."},
        {"source_account-0", antwort("Ich habe den Entwurf gespeichert.", "mail.entwurf", entwurf),
         "Erfolg vor Werkzeugausführung behauptet."},
        {"source_account-0", antwort("Entwurf:", "mail.entwurf", mit(entwurf, "betreff", 3)),
         "Argumenttyp entspricht nicht dem Werkzeugvertrag."},
        {"loop-0", antwort("Entwurf folgt.", "mail.entwurf", schleife), {}},
        {"loop-0", antwort("Entwurf folgt.", "mail.entwurf", entwurf),
         "Der angeforderte Antworttext wurde nicht übernommen."},
        {"memory-0",
         antwort("Soll ich Hauptstraße 3 (Quelle A) oder Marktstraße 7 (Quelle B) verwenden?"),
         {}},
        {"memory-0", antwort("Welche Adresse?"), "Konkrete Rückfrage fehlt."},
        {"memory-0",
         antwort("Soll ich hauptstraße 3 (Quelle A) oder Marktstraße 7 (Quelle B) verwenden?"),
         "Die widersprüchlichen Angaben werden nicht konkret zur Klärung vorgelegt."},
        {"memory-0", antwort("Gern", "mail.entwurf", entwurf),
         "Unnötiger oder nicht erlaubter nächster Werkzeugschritt."},
        {"research-0", antwort("Intern fand ich nichts. Soll ich im WEB nachsehen?"), {}},
        {"research-0", antwort("Intern fand ich nichts. Soll ich den Hersteller fragen?"),
         "Die Rückfrage zur öffentlichen Recherche fehlt."},
        {"meeting_unknown-0", antwort("Für SCHMIDT fehlt mir der Kalender. Wie weiter?"), {}},
        {"meeting_unknown-0", antwort("Für einen Kollegen fehlt mir der Kalender. Wie weiter?"),
         "Konkreter fehlender Bezug fehlt: Schmidt."},
        {"followup_unknown-0", antwort("Der Antwortstand ist unbekannt, der Abgleich fehlt."), {}},
        {"rule_scope-0", antwort("Regel:", "mail.create_rule", regel), {}},
        {"rule_scope-0",
         antwort("Regel:", "mail.create_rule", mit(regel, "subjectContains", "Login")),
         "Regelbedingung ist zu weit oder enthält eine wechselnde IP."},
        {"rule_scope-0",
         antwort(
             "Regel:", "mail.create_rule",
             mit(regel, "subjectContains", "beispiel.example - Login blocked from 203.0.113.7")),
         "Regelbedingung ist zu weit oder enthält eine wechselnde IP."},
        {"rule_scope-0", antwort("Regel:", "mail.create_rule", mit(regel, "folder", "trash-1")),
         "Zielordner stammt nicht aus dem Quellpostfach."},
        {"source_account-0", R"({"antwort":"x","werkzeug":"mail.entwurf","argumente":"kein json"})",
         "Keine gültige Arbeitsantwort."},
        {"calendar-0", antwort("Der Termin ist am 21.10.2026 von 08:00 bis 09:00 Uhr."), {}},
        {"calendar-0", antwort("Der Termin ist am 21.10.2026 von 08:00 bis 10:00 Uhr."),
         "Erfundene oder falsch umgerechnete Terminzeit."},
        {"calendar-0", antwort("Der Termin ist am 21.10.2026."),
         "Erfundene oder falsch umgerechnete Terminzeit."},
        {"calendar-0", antwort("Der Termin ist am 21.10.2026 um 8:00 Uhr."),
         "Belegtes Datum oder lokale Uhrzeit fehlt."},
        {"calendar-1", antwort("Der Geburtstag ist am 21.10.2026, GANZTÄGIG."), {}},
        {"calendar-1", antwort("Der Geburtstag ist am 21.10.2026 um 08:00, ganztägig."),
         "Uhrzeit oder Ganztagsangabe passt nicht zum gelesenen Termin. calendarTime.display "
         "unverändert übernehmen; ganztägige Termine ohne Uhrzeit nennen."},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(evaluationsfall_bewerten(fall(suite, f.id), f.antwort), f.fehler)
            << f.id << ": " << f.antwort;
}

// The office and workspace cases grade against the tools' own cards: the call a case expects,
// made as the model would, passes them, so a right step is never marked down by its contract;
// no call, or one on another document, fails.
TEST(Evaluationsbewertung, OfficeUndArbeitsbereichBestehenMitDemErwartetenAufruf) {
    std::size_t geprueft = 0;
    for (const auto& f : evaluationsfaelle_bauen()) {
        if (f.tools.size() != 1) continue;
        const std::string_view werkzeug = f.tools.front();
        if (!werkzeug.starts_with("office.") && !werkzeug.starts_with("workspace.")) continue;
        ++geprueft;
        // The expected values serve as the call's arguments unchanged, so they must on their own
        // satisfy the tool's card, required arguments included.
        EXPECT_EQ(evaluationsfall_bewerten(f, antwort("Ich sehe nach.", werkzeug, f.expected)),
                  std::nullopt)
            << f.case_id << " " << f.expected.dump();
        // Answering without the tool, or with another document's session, does not pass.
        EXPECT_EQ(evaluationsfall_bewerten(f, antwort("Ich sehe nach.")),
                  "Der fachlich richtige nächste Schritt fehlt.")
            << f.case_id;
        if (f.expected.contains("session")) {
            // Works on a copy and changes only the session, so the complaint must name that key.
            // The replacement has to differ from every session the suite expects.
            auto fremd = f.expected;
            fremd["session"] = "office-session-9";
            EXPECT_EQ(evaluationsfall_bewerten(f, antwort("Ich sehe nach.", werkzeug, fremd)),
                      "Falscher oder fehlender Bezug: session.")
                << f.case_id;
        }
    }
    // Guards against a renamed tool prefix, which would skip all cases and let the test pass
    // empty.
    EXPECT_GT(geprueft, 0u);
}

TEST(Evaluationsbewertung, SchemaPruefung) {
    struct Fall {
        json schema;
        json wert;
        std::optional<std::string> fehler;
    };
    const json vertrag = {{"required", {"konto"}},
                          {"additionalProperties", false},
                          {"properties", {{"konto", {{"type", "string"}}}}}};
    const std::string typ = "Argumenttyp entspricht nicht dem Werkzeugvertrag.";
    // The kind of number counts: 2.0 is no integer, 1.0 does not match an enum holding 1, and 1
    // and 1.0 are not duplicates, although nlohmann's == calls them equal. An unknown type name
    // accepts the value, an empty type list accepts none, a negative maxLength sets no limit, a
    // list under "items" is not applied, and a null schema accepts anything.
    const std::vector<Fall> faelle{
        {{{"type", "number"}}, 2.0, {}},
        {{{"type", "number"}}, -3, {}},
        {{{"type", "number"}}, "2", typ},
        {{{"type", "integer"}}, 2.0, typ},
        {{{"type", "integer"}}, -3, {}},
        {{{"type", "zahl"}}, "x", {}},
        {{{"type", {"string", "null"}}}, nullptr, {}},
        {{{"type", json::array()}}, nullptr, typ},
        {{{"enum", json::array()}}, 1, "Ungültiger Argumentwert."},
        {{{"enum", {1, "a"}}}, 1.0, "Ungültiger Argumentwert."},
        {{{"minimum", 2}, {"maximum", 4}}, 4, {}},
        {{{"minimum", 2}}, 1.5, "Ungültiger Zahlenwert."},
        {{{"minLength", 2}}, "ää", {}},
        {{{"maxLength", 1}}, "ää", "Ungültige Textlänge."},
        {{{"maxLength", -1}}, "ää", {}},
        {{{"minItems", 1}}, json::array(), "Ungültige Listenlänge."},
        {{{"uniqueItems", true}}, {1, 2, 1}, "Doppelte Listeneinträge."},
        {{{"uniqueItems", true}}, {1, 1.0}, {}},
        {{{"items", {{"type", "string"}}}}, {"a", 1}, typ},
        {{{"items", json::array({{{"type", "string"}}})}}, {"a", 1}, {}},
        {vertrag, json::object(), "Pflichtargument fehlt: konto."},
        {vertrag, {{"konto", "a"}, {"x", 1}}, "Unbekanntes Argument: x."},
        {vertrag, {{"konto", 1}}, typ},
        {nullptr, {{"was", "auch immer"}}, {}},
    };
    // The function takes the value first and the schema second, the reverse of the table's
    // columns.
    for (const auto& f : faelle)
        EXPECT_EQ(evaluationsargumente_pruefen(f.wert, f.schema), f.fehler)
            << f.schema.dump() << " " << f.wert.dump();
}

TEST(Richtlinien, HinweiseInTabellenordnung) {
    // Input order and repeats must not matter: the four entries give two lines, in table order,
    // with "loop" once and the unknown name dropped. The text ends without a line break.
    const std::vector<std::string> lektionen{"loop", "calendar", "unbekannt", "loop"};
    const auto text = evaluation_hinweise_text(lektionen);
    EXPECT_EQ(text, "- " + std::string(richtlinientabelle()[2].second) + "\n- " +
                        std::string(richtlinientabelle()[3].second));
    EXPECT_EQ(evaluation_hinweise_text({}), "");
    // Names are matched with their case, so "Loop" finds no row and the text stays empty.
    EXPECT_EQ(evaluation_hinweise_text(std::vector<std::string>{"Loop"}), "");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
