/*
 * Checks the stage report, its wording for the user and the question that pauses a job, all
 * against a test database. Etappenlage supplies that database with the running job 3; the tests
 * add action rows, a dialog or a plan and compare the report as a whole or field by field. Two
 * sources are set against each other: the dialog passed in as JSON and the rows in `aktionen`, and
 * it is the rows that confirm a change. The last tests cover what etappenfrage_stellen writes and
 * how single tool results are classified.
 */
#include "mitarbeiter/freigabe/etappen.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/ablauf/ablauf.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "mitarbeiter/werkzeuge/testdata/test_werkzeuge.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// The `remaining` entry of a report without a plan. etappe_fuer_nutzer swaps it for a shorter
// sentence that does not mention the plan; DieKarteSagtWasAufDichWartet compares that one.
constexpr std::string_view kOhnePlan =
    "Der vollständige Auftrag ist noch nicht als erledigt bestätigt; ein vollständiger "
    "Teilaufgabenplan liegt noch nicht vor.";

// Job 3 starts as `laeuft` with empty content. The content under test goes to bericht() as an
// argument, so a test can vary it without touching the stored row.
struct Etappenlage : test::Ablage {
    Etappenlage() {
        sql("INSERT INTO arbeit(id,art,inhalt,zeit,status) VALUES(3,'chat','{}',0,'laeuft')");
    }
    json bericht(const json& inhalt) {
        // Called without `vorrat`, so nothing kept is used; the comparison with the kept variant
        // further down relies on that. EXPECT stands here because ASSERT cannot leave a non-void
        // function; after an error the null JSON is returned instead.
        auto b = etappenbericht_erstellen(r, db, 3, inhalt);
        EXPECT_TRUE(b) << b.error();
        return b ? *b : json();
    }
    Werkzeugregister r = test::vollregister();
};

TEST(Etappenbericht, OhneDialogUndPlan) {
    Etappenlage l;
    // The whole object is compared, so a field added to the report has to be added here too.
    // `stepLimit` is written as 32 and not as kEtappenSchritte, so a change of that constant shows
    // up.
    EXPECT_EQ(l.bericht(json::object()), json({{"completed", json::array()},
                                               {"issues", json::array()},
                                               {"next", etappen_folgetext(false)},
                                               {"number", 1},
                                               {"remaining", {kOhnePlan}},
                                               {"stepLimit", 32},
                                               {"stepsUsed", 0},
                                               {"waiting", false}}));
    // Stage counters that are no non-negative integers.
    for (const json& n : {json(-1), json(2.5), json("3")})
        EXPECT_EQ(l.bericht({{"stageNumber", n}})["number"], 1);
    // The stage starts at index 9 of a dialog with a single entry: a start beyond the end must
    // count as no steps, not as a negative number.
    EXPECT_EQ(l.bericht({{"stageNumber", 4},
                         {"stageStart", 9},
                         {"dialog", {{{"werkzeug", "mail.lesen"}}}},
                         {"stageQuestion", json::object()}})["stepsUsed"],
              0);
}

TEST(Etappenbericht, BelegteErgebnisseUndProbleme) {
    Etappenlage l;
    // The rows are chosen to disagree with the dialog. mail.senden is unclear here though its
    // dialog result says ok; mail.verschieben has two rows with the same arguments, one unclear
    // and one done, and is reported as done; choose_file stores `null` where the dialog entry has
    // no arguments; mail.entwurf has no row.
    l.sql(R"(INSERT INTO aktionen(arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) VALUES
      (3,'mail.senden','{"an":"a"}','ausgang_pruefen',NULL,0,1),
      (3,'mail.verschieben','{"id":1}','ausgang_pruefen',NULL,0,1),
      (3,'mail.verschieben','{"id":1}','erledigt','{"eingereiht":true}',0,1),
      (3,'aufgaben.speichern','{"name":"A"}','erledigt','{}',0,1),
      (3,'aufgaben.speichern','{"name":"B"}','erledigt','kaputt',0,1),
      (3,'desktop.choose_file','null','erledigt','{"status":"queued","requestId":4}',0,1))");
    // Calls and results are separate entries, and a result is either a JSON value or text holding
    // JSON. The last three entries break the pattern: a call that carries its own result, a result
    // that is no JSON, and a call with nothing after it.
    const json dialog = {
        {{"werkzeug", "mail.lesen"}, {"argumente", {{"id", 1}}}},
        {{"ergebnis", "{\"betreff\":\"x\"}"}},
        {{"werkzeug", "mail.lesen"}, {"argumente", {{"id", 2}}}},
        {{"ergebnis", {{"ok", true}}}},
        {{"werkzeug", "mail.suchen"}},
        {{"ergebnis", {{"fehler", std::string(400, 'f')}}}},
        {{"werkzeug", "mail.senden"}, {"argumente", {{"an", "a"}}}},
        {{"ergebnis", {{"ok", true}}}},
        {{"werkzeug", "mail.entwurf"}, {"argumente", json::object()}},
        {{"ergebnis", {{"ok", true}}}},
        {{"werkzeug", "mail.verschieben"}, {"argumente", {{"id", 1}}}},
        {{"ergebnis", {{"ok", true}}}},
        {{"werkzeug", "aufgaben.speichern"}, {"argumente", {{"name", "A"}}}},
        {{"ergebnis", "{}"}},
        {{"werkzeug", "aufgaben.speichern"}, {"argumente", {{"name", "B"}}}},
        {{"ergebnis", "{}"}},
        {{"werkzeug", "desktop.choose_file"}},
        {{"ergebnis", {{"status", "queued"}, {"requestId", 4}}}},
        {{"werkzeug", "mail.lesen"}, {"ergebnis", {{"ok", true}}}},
        {{"ergebnis", "kein json"}},
        {{"werkzeug", "mail.liste"}},
    };
    const auto b = l.bericht({{"dialog", dialog}, {"stageStart", 2}});
    // mail.lesen has no action row and is reported on its dialog result alone. The move is worded
    // as queued because its stored result says `eingereiht`, which the dialog does not. The two
    // aufgaben.speichern calls give one line.
    EXPECT_EQ(b["completed"],
              json({"Mail gelesen",
                    "Mail zum Verschieben vorgemerkt – eingereiht, "
                    "Serverausgang noch zu prüfen",
                    "Aufgabe gespeichert", "An die Oberfläche übergeben – Ergebnis noch offen"}));
    // The 400-character error is cut to 350. The `ok` in the dialog confirms neither the sent
    // mail, whose row is unclear, nor the draft, which has no row.
    EXPECT_EQ(b["issues"],
              json({std::string(350, 'f'),
                    "E-Mail zum Versand übergeben: Ergebnis unklar – keine Erfolgsbestätigung",
                    "Entwurf ablegen: keine bestätigte Ausführung protokolliert"}));
    // From index 2 on, ten entries name a tool but nine steps are counted, so naming a tool is not
    // enough to make a step.
    EXPECT_EQ(b["stepsUsed"], 9);
}

// The chat's poll keeps what each confirmed change's stored result adds: over every result in
// turn under the same actions, two actions of one tool with different results beside each other,
// the report is the one read without anything kept.
TEST(Etappenbericht, GehalteneBewertungenFolgenDenGespeichertenBytes) {
    Etappenlage l;
    l.sql(
        R"(INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) VALUES
      (11,3,'aufgaben.speichern','{"name":"A"}','erledigt','{}',0,1),
      (12,3,'aufgaben.speichern','{"name":"B"}','erledigt','{}',0,1),
      (13,3,'mail.verschieben','{"id":1}','erledigt','{}',0,1))");
    // The dialog results stay `{}` in all rounds, so differences between the rounds' reports come
    // from the stored rows.
    const json dialog = {
        {{"werkzeug", "aufgaben.speichern"}, {"argumente", {{"name", "A"}}}}, {{"ergebnis", "{}"}},
        {{"werkzeug", "aufgaben.speichern"}, {"argumente", {{"name", "B"}}}}, {{"ergebnis", "{}"}},
        {{"werkzeug", "mail.verschieben"}, {"argumente", {{"id", 1}}}},       {{"ergebnis", "{}"}},
    };
    // SQL literals with their own quotes, so that NULL can stand in the same list. The two
    // `fehler` entries carry the same message in different bytes.
    const std::vector<std::string> ergebnisse{"'{}'",
                                              "'{\"eingereiht\":true}'",
                                              "'kaputt'",
                                              "'{\"fehler\":\"weg\"}'",
                                              "NULL",
                                              "''",
                                              "'{\"status\":\"queued\",\"requestId\":4}'",
                                              "'{\"ok\":false}'",
                                              "'{\"queued\":true}'",
                                              "'{\"fehler\":\"weg\",\"x\":1}'"};
    const json inhalt = {{"dialog", dialog}};
    // Thirty rounds give each of the three actions each of the ten results once, since 3 and 10
    // share no factor. Round 4, for example, updates id 11 + 4 % 3 = 12 with result 28 % 10 = 8,
    // the `queued` one. From round 1 on, actions 11 and 12 hold different results.
    for (std::size_t runde = 0; runde < ergebnisse.size() * 3; ++runde) {
        const auto id = std::to_string(11 + runde % 3);
        l.sql("UPDATE aktionen SET ergebnis=" + ergebnisse[(runde * 7) % ergebnisse.size()] +
              " WHERE id=" + id);
        // A value kept by action id or by tool, not by the result's bytes, would return an earlier
        // round's text here and differ from the fresh report.
        auto gehalten = etappenbericht_erstellen(l.r, l.db, 3, inhalt, true);
        ASSERT_TRUE(gehalten) << gehalten.error();
        EXPECT_EQ(*gehalten, l.bericht(inhalt)) << runde;
    }
}

TEST(Etappenbericht, Planschritte) {
    Etappenlage l;
    auto plan = ablauf_anlegen(
        l.db.verbindung, 1, {{"titel", "P"}, {"ziel", "Z"}, {"schritte", {"A", "B", "C"}}}, 3, 1);
    ASSERT_TRUE(plan) << plan.error();
    // All three steps are marked done, but with different evidence: A cites the finished action 40
    // and a document, B cites action 41, whose outcome is unclear, and C cites action 40 with its
    // id as text.
    l.sql(
        "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit,gespraech) VALUES"
        "(40,3,'mail.senden','{}','erledigt',0,1),(41,3,'mail.senden','{}','ausgang_pruefen',0,1);"
        "UPDATE mitarbeiter_schritte SET arbeit=3,status='erledigt',belege=CASE nummer "
        "WHEN 1 THEN '[{\"art\":\"aktion\",\"id\":40},{\"art\":\"dokument\",\"id\":1}]' "
        "WHEN 2 THEN '[{\"art\":\"aktion\",\"id\":41}]' ELSE "
        "'[{\"art\":\"aktion\",\"id\":\"40\"}]' END");
    // The status `erledigt` is not enough when the cited action does not confirm it, so B and C
    // remain, and B as the first of them is `next`.
    auto b = l.bericht(json::object());
    EXPECT_EQ(b["completed"], json({"A"}));
    EXPECT_EQ(b["remaining"], json({"B", "C"}));
    EXPECT_EQ(b["next"], "B");
    // With no evidence listed nothing contradicts the status: the steps count as done and the
    // final check is left.
    l.sql("UPDATE mitarbeiter_schritte SET belege='[]'");
    b = l.bericht(json::object());
    EXPECT_EQ(b["remaining"], json({"Abschließende Prüfung und Gesamtantwort."}));
    EXPECT_EQ(b["next"], "Die Ergebnisse abschließend prüfen und die Gesamtantwort erstellen.");
}

// The job card says what waits on the user and what comes next in the program's words; the
// model keeps its own next-step text.
TEST(Etappenbericht, DieKarteSagtWasAufDichWartet) {
    Etappenlage l;
    // Builds the model's report from the current rows, then rewords it. The status is the
    // argument; the stored job stays `laeuft` throughout this test.
    const auto fuer_nutzer = [&](std::string_view status) {
        auto b = etappe_fuer_nutzer(l.db, 3, l.bericht(json::object()), status);
        EXPECT_TRUE(b) << b.error();
        return b ? *b : json();
    };
    EXPECT_EQ(l.bericht(json::object())["next"], etappen_folgetext(false));
    // In the third case two moves wait for approval but the tool is named once, and the finished
    // mail.lesen is left out. The fourth shows that an open approval goes before the stage
    // question, even in `stage_wait`.
    const struct {
        const char* aktionen;  // the job's actions, as stored
        const char* status;    // the job's
        const char* next;
    } faelle[] = {
        {"", "laeuft", "Ich arbeite mit den bisherigen Ergebnissen am Auftrag weiter."},
        {"", "stage_wait",
         "Wartet auf deine Antwort im Chat, ob ich mit der nächsten Etappe weitermache."},
        {"('mail.verschieben','freigabe'),('mail.verschieben','freigabe'),"
         "('mail.senden','freigabe'),('mail.lesen','erledigt')",
         "freigabe", "Wartet auf deine Freigabe: E-Mail verschieben, E-Mail senden."},
        {"('mail.senden','freigabe')", "stage_wait", "Wartet auf deine Freigabe: E-Mail senden."},
        {"('mail.senden','erledigt')", "erledigt", ""},
        {"('mail.senden','fehlgeschlagen')", "fehler", ""},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.status + std::string(" ") + f.aktionen);
        // Approvals left from the previous case would otherwise still be reported as waiting.
        l.sql("DELETE FROM aktionen");
        // SQL allows no empty VALUES list, so a case without actions skips the insert. `column1`
        // and `column2` are SQLite's names for the columns of a VALUES table.
        if (*f.aktionen)
            l.sql(
                std::string("INSERT INTO aktionen(werkzeug,status,arbeit,argumente,zeit,gespraech) "
                            "SELECT column1,column2,3,'{}',0,1 FROM (VALUES ") +
                f.aktionen + ")");
        const auto b = fuer_nutzer(f.status);
        EXPECT_EQ(b["next"], f.next);
        EXPECT_EQ(b["remaining"], json({"Der Auftrag ist noch nicht als erledigt bestätigt."}));
    }
    // A plan's next step is the user's own; with every step done the answer comes next.
    l.sql("DELETE FROM aktionen");
    auto plan = ablauf_anlegen(l.db.verbindung, 1,
                               {{"titel", "P"}, {"ziel", "Z"}, {"schritte", {"A", "B"}}}, 3, 1);
    ASSERT_TRUE(plan) << plan.error();
    l.sql("UPDATE mitarbeiter_schritte SET arbeit=3, status='erledigt' WHERE nummer=1");
    EXPECT_EQ(fuer_nutzer("laeuft")["next"], "B");
    l.sql("UPDATE mitarbeiter_schritte SET status='erledigt'");
    const auto fertig = fuer_nutzer("laeuft");
    EXPECT_EQ(fertig["next"], "Ich prüfe die Ergebnisse und schreibe die Antwort.");
    EXPECT_EQ(fertig["remaining"], json({"Abschließende Prüfung und Gesamtantwort."}));
}

TEST(Etappenfrage, FrageKarteUndPause) {
    Etappenlage l;
    // The text is longer than the question quotes, and `stageHistory` is a number where a list
    // belongs, to show that such content does not stop the question.
    const std::string lang(300, 'x');
    const json inhalt{{"text", lang}, {"failure", {{"message", "m"}}}, {"stageHistory", 5}};
    ASSERT_TRUE(etappenfrage_stellen(l.r, l.db, 3, inhalt, 777));
    const auto frage = l.text("SELECT text FROM nachrichten WHERE rolle='stage_question'");
    // The quoted text ends after 240 characters. The next step is worded as for a running job, not
    // as waiting for an answer, although the job ends in `stage_wait`. The fenced block holds the
    // suggested answers as a JSON array.
    EXPECT_EQ(frage, "Für „" + std::string(240, 'x') +
                         "“ habe ich eine Etappe bearbeitet. Den bisherigen Stand und die offenen "
                         "Punkte siehst du in der Auftragskarte. Als Nächstes: " +
                         "Ich arbeite mit den bisherigen Ergebnissen am Auftrag weiter." +
                         "\n\nSoll ich mit der nächsten Etappe weitermachen?\n```vorschlaege\n"
                         "[\"Ja, mach mit der nächsten Etappe weiter.\",\"Später, bitte "
                         "pausieren.\"]\n```");
    EXPECT_EQ(l.text("SELECT text FROM nachrichten WHERE rolle='job'"), "{\"jobId\":3}");
    EXPECT_EQ(l.zahl("SELECT count(*) FROM nachrichten WHERE arbeit=3"), 2);
    EXPECT_EQ(l.text("SELECT status FROM arbeit WHERE id=3"), "stage_wait");
    const auto m = l.zahl("SELECT id FROM nachrichten WHERE rolle='stage_question'");
    // The job refers to the question by message id, so the message has to be inserted before this
    // content can be written. The keys stand in alphabetical order because nlohmann::json sorts
    // them.
    EXPECT_EQ(l.text("SELECT json_extract(inhalt,'$.stageQuestion') FROM arbeit"),
              "{\"answered\":false,\"messageId\":" + std::to_string(m) + ",\"time\":777}");
    // The 5 is replaced by a new array holding one entry.
    EXPECT_EQ(l.zahl("SELECT json_array_length(inhalt,'$.stageHistory') FROM arbeit"), 1);
    // json_type yields SQL NULL for a missing path but the text 'null' for a JSON null, so this
    // shows that the key itself is gone.
    EXPECT_EQ(l.zahl("SELECT json_type(inhalt,'$.failure') IS NULL FROM arbeit"), 1);
    EXPECT_EQ(l.text("SELECT json_extract(inhalt,'$.text') FROM arbeit"), lang);
    EXPECT_EQ(l.text("SELECT wert FROM meta WHERE id='status'"),
              "Etappe pausiert – ich warte auf deine Antwort im Chat.");
    // A job no longer active, or cleaned up, is left alone.
    l.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status) VALUES(4,'chat','{}',0,'abgebrochen'),"
        "(5,'chat','{\"bereinigt\":1}',0,'wartet')");
    // Leaving a job alone counts as success, not as an error. The message count stays at the two
    // written for job 3.
    ASSERT_TRUE(etappenfrage_stellen(l.r, l.db, 4, json::object(), 1));
    ASSERT_TRUE(etappenfrage_stellen(l.r, l.db, 5, json::object(), 1));
    EXPECT_EQ(l.zahl("SELECT count(*) FROM nachrichten"), 2);
    EXPECT_EQ(l.text("SELECT group_concat(status) FROM arbeit WHERE id>3"), "abgebrochen,wartet");
}

TEST(Etappen, ErfolgUndOffeneSchritte) {
    // The cases fix the edges: `fehler` counts by its presence, even when null; `ok` must be the
    // boolean false to mean failure, so the text "false" passes; a step without a status is open;
    // and a failed result reports no open steps, whatever its list holds.
    const struct {
        json ergebnis;
        bool erfolg, offen;
    } faelle[] = {
        {json::object(), true, false},
        {json(3), false, false},
        {{{"fehler", nullptr}}, false, false},
        {{{"ausgefuehrt", false}}, false, false},
        {{{"abgelehnt", true}}, false, false},
        {{{"success", false}}, false, false},
        {{{"ok", "false"}}, true, false},
        {{{"status", "abgelaufen"}}, false, false},
        {{{"schritte", json::array()}}, true, false},
        {{{"schritte", {{{"status", "erledigt"}}, json::object()}}}, true, true},
        {{{"ok", false}, {"schritte", {json::object()}}}, false, false},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(werkzeugergebnis_ist_erfolg(f.ergebnis), f.erfolg) << f.ergebnis.dump();
        EXPECT_EQ(ergebnis_hat_offene_schritte(f.ergebnis), f.offen) << f.ergebnis.dump();
    }
    // Text is parsed as JSON, so "[1]" becomes an array. Unparsable text and a missing `ergebnis`
    // both give nullopt, so a caller cannot tell them apart.
    EXPECT_EQ(dialogergebnis_lesen({{"ergebnis", "[1]"}}), json({1}));
    EXPECT_EQ(dialogergebnis_lesen({{"ergebnis", "nein"}}), std::nullopt);
    EXPECT_EQ(dialogergebnis_lesen(json::object()), std::nullopt);
    EXPECT_EQ(erledigt_bezeichnung("gedaechtnis.suchen"), "Vorhandenes Wissen geprüft");
    // An unknown tool name gets a general phrase, not an error or the raw name.
    EXPECT_EQ(erledigt_bezeichnung("x"), "Werkzeugergebnis liegt vor");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
