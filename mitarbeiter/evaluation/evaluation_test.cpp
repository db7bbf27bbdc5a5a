/*
 * Drives the evaluation's store, settings, run comparison and control commands against a database
 * created per test, and checks the outcome mostly by direct SQL. Tables of cases hold input and
 * expected result side by side. Times are passed in as small plain numbers, so stored times can be
 * compared exactly. The fixture in the middle fills in a whole run's results, from which the
 * comparison must derive the status.
 */
#include "mitarbeiter/speicher/evaluation/evaluation.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/anfrage/richtlinien.hpp"
#include "mitarbeiter/evaluation/abschluss.hpp"
#include "mitarbeiter/evaluation/einstellungen.hpp"
#include "mitarbeiter/evaluation/steuerung.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// The defaults as exact text, shared by the settings and report tests: a changed default, field
// name or field order shows up in both.
constexpr const char* kVorgaben =
    R"({"enabled":true,"dailyCalls":32,"dailyTokens":2000000,"intervalHours":24,"autoAdopt":true})";

// A new database holds one profile without parent, run or lessons, and every other evaluation
// table is empty.
TEST(Evaluationsspeicher, FrischUndWiederholtGeoeffnet) {
    test::Ablage a;
    EXPECT_EQ(a.zahl("SELECT count(*) FROM evaluation_profiles"), 1);
    EXPECT_EQ(a.text("SELECT lessons FROM evaluation_profiles WHERE id=1"), "[]");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM evaluation_profiles WHERE parent_id IS NULL AND "
                     "run_id IS NULL AND created_at=0"),
              1);
    for (const char* t : {"evaluation_runs", "evaluation_results", "evaluation_traces",
                          "evaluation_usage", "evaluation_incidents", "evaluation_events"})
        EXPECT_EQ(a.zahl(std::string("SELECT count(*) FROM ") + t), 0) << t;
    // The first profile is altered before the second opening; if opening wrote the initial row
    // again, the change would be lost.
    a.sql("UPDATE evaluation_profiles SET lessons='[\"loop\"]' WHERE id=1");
    auto zweite = a.oeffnen();
    EXPECT_EQ(a.text("SELECT lessons FROM evaluation_profiles WHERE id=1"), "[\"loop\"]");
    EXPECT_EQ(evaluation_lektionen_laden(zweite, 1), std::vector<std::string>{"loop"});
}

// The stored pointer counts only if the whole text is one integer with at most one sign;
// everything else falls back to profile 1.
TEST(Evaluationsspeicher, AktivesProfilAusMeta) {
    test::Ablage a;
    struct Fall {
        std::optional<std::string> text;
        std::int64_t profil;
    };
    // Blanks are not trimmed, so " 7" gives 1, while "+7" gives 7. Twenty nines overflow 64 bits
    // and give 1 as well; the last row is the largest value that still fits.
    const std::vector<Fall> faelle{
        {std::nullopt, 1},
        {"", 1},
        {"abc", 1},
        {"+", 1},
        {"-", 1},
        {" 7", 1},
        {"7 ", 1},
        {"+-3", 1},
        {"++7", 1},
        {"99999999999999999999", 1},
        {"+7", 7},
        {"-3", -3},
        {"9223372036854775807", 9223372036854775807},
    };
    for (const auto& f : faelle) {
        // A missing row and an empty text are separate cases, so the first is made by deleting the
        // row.
        if (f.text)
            ASSERT_TRUE(meta_schreiben(a.db, "evaluationActive", *f.text));
        else
            a.sql("DELETE FROM meta WHERE id='evaluationActive'");
        EXPECT_EQ(evaluation_aktives_profil(a.db), f.profil) << f.text.value_or("(fehlt)");
    }
    EXPECT_EQ(evaluation_lektionen_laden(a.db, 1), std::vector<std::string>{});
    // The pointer is not checked against the profiles: -3 was accepted as active above, and only
    // loading its lessons fails.
    EXPECT_FALSE(evaluation_lektionen_laden(a.db, -3));
    // `{}` is valid JSON but no list, and must be an error instead of counting as no lessons.
    a.sql("INSERT INTO evaluation_profiles(id,lessons,created_at) VALUES(2,'{}',0)");
    EXPECT_FALSE(evaluation_lektionen_laden(a.db, 2));
    EXPECT_EQ(letztes_laufende(a.db), 0);
    EXPECT_EQ(ergebnisse_zaehlen(a.db, 1), 0);
    // With two runs marked as running, the one with the higher id is returned.
    a.sql(
        "INSERT INTO evaluation_runs VALUES(4,'running','s','m',3,1,'[]',0,NULL),"
        "(7,'running','t','m',3,1,'[]',0,NULL)");
    auto lauf = laufender_lauf(a.db);
    ASSERT_TRUE(lauf && *lauf);
    EXPECT_EQ((*lauf)->id, 7);
}

// Expected results without a value mark texts that must be refused.
TEST(Evaluationseinstellungen, LesenAusTextUndWert) {
    struct Fall {
        const char* text;
        std::optional<EvaluationSettings> ergebnis;
    };
    const EvaluationSettings vorgabe;
    // The array form fills the fields by position, so `[false,5]` sets `enabled` and `dailyCalls`;
    // a sixth element has no field and fails. Unknown keys are ignored, but a repeated known key
    // is refused even with the same value. 4294967295 is the largest 32-bit value and 4294967296
    // no longer fits. 500 calls are read without complaint, as the ranges are not the reader's
    // concern.
    const std::vector<Fall> faelle{
        {"{}", vorgabe},
        {"[]", vorgabe},
        {R"( {"dailyCalls":10,"andere":[1,2]} )", EvaluationSettings{.dailyCalls = 10}},
        {"[false,5]", EvaluationSettings{.enabled = false, .dailyCalls = 5}},
        {R"({"dailyTokens":4294967295})", EvaluationSettings{.dailyTokens = 4294967295u}},
        {R"({"dailyCalls":500})", EvaluationSettings{.dailyCalls = 500}},
        {R"({"enabled":true,"enabled":true})", std::nullopt},
        {R"({"dailyTokens":-1})", std::nullopt},
        {R"({"dailyTokens":4294967296})", std::nullopt},
        {R"({"intervalHours":1.5})", std::nullopt},
        {R"({"enabled":"false"})", std::nullopt},
        {R"({"dailyCalls":"3"})", std::nullopt},
        {R"({"dailyCalls":null})", std::nullopt},
        {"[true,1,2,3,true,6]", std::nullopt},
        {"{} {}", std::nullopt},
        {"{}x", std::nullopt},
        {"5", std::nullopt},
    };
    for (const auto& f : faelle) {
        auto e = evaluationseinstellungen_lesen(f.text);
        EXPECT_EQ(e ? std::optional(*e) : std::nullopt, f.ergebnis) << f.text;
        if (!f.ergebnis) {
            EXPECT_FALSE(e.error().text.empty());
        }
    }
    // The parsed value follows the same rules as the text: positions fill fields, a scalar and a
    // sixth element are refused.
    EXPECT_EQ(evaluationseinstellungen_aus_wert(json::array({false, 5})),
              (EvaluationSettings{.enabled = false, .dailyCalls = 5}));
    EXPECT_FALSE(evaluationseinstellungen_aus_wert(json(5)));
    EXPECT_FALSE(evaluationseinstellungen_aus_wert(json::array({true, 1, 2, 3, true, 6})));
    EXPECT_EQ(evaluationseinstellungen_text(vorgabe), kVorgaben);
}

// Shows both sides of each limit and that a refusal writes nothing.
TEST(Evaluationseinstellungen, KonfigurierenPrueftDieBereiche) {
    test::Ablage a;
    EXPECT_EQ(evaluation_einstellungen_laden(a.db), EvaluationSettings{});
    struct Fall {
        EvaluationSettings e;
        bool angenommen;
    };
    // Each row changes one field of the defaults, so a refusal can only come from that field. The
    // upper token limit needs no row of its own: it is the default, and the accepted rows that
    // leave the tokens alone carry it.
    const std::vector<Fall> faelle{
        {{.dailyCalls = 0}, false},       {{.dailyCalls = 65}, false},
        {{.dailyCalls = 1}, true},        {{.dailyCalls = 64}, true},
        {{.dailyTokens = 19'999}, false}, {{.dailyTokens = 2'000'001}, false},
        {{.dailyTokens = 20'000}, true},  {{.intervalHours = 0}, false},
        {{.intervalHours = 169}, false},  {{.intervalHours = 1}, true},
        {{.intervalHours = 168}, true},   {{.enabled = false}, true},
    };
    for (const auto& f : faelle) {
        // The marker is written anew for each row: it must survive a refusal and be replaced by
        // the whole record on success.
        ASSERT_TRUE(meta_schreiben(a.db, "evaluationSettings", "vorher"));
        auto r = evaluation_konfigurieren(a.ordner.pfad(), f.e);
        EXPECT_EQ(r.has_value(), f.angenommen) << evaluationseinstellungen_text(f.e);
        EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='evaluationSettings'"),
                  f.angenommen ? evaluationseinstellungen_text(f.e) : "vorher");
        if (!f.angenommen) {
            EXPECT_EQ(r.error().text, kEvaluationsbudgetUngueltig);
        }
    }
    // A damaged stored record must be reported and not silently replaced by the defaults.
    ASSERT_TRUE(meta_schreiben(a.db, "evaluationSettings", R"({"dailyCalls":"3"})"));
    EXPECT_FALSE(evaluation_einstellungen_laden(a.db));
}

TEST(Evaluationsvorfaelle, AusDemAuftragsinhalt) {
    test::Ablage a;
    struct Fall {
        json inhalt;
        std::vector<std::string> kategorien;
    };
    // `loopRecovery` counts by being present, even as null. Corrections count only as an integer
    // above zero, so 0, -1 and 2.0 give nothing. A failure needs an object with a text as `kind`,
    // and content that is no object yields no incident.
    const std::vector<Fall> faelle{
        {{{"loopRecovery", nullptr}}, {"loop"}},
        {{{"calendarAnswerCorrections", 0}}, {}},
        {{{"calendarAnswerCorrections", 2}}, {"calendar"}},
        {{{"calendarAnswerCorrections", 2.0}}, {}},
        {{{"calendarAnswerCorrections", -1}}, {}},
        {{{"failure", {{"kind", "execution"}}}}, {"execution"}},
        {{{"failure", {{"kind", "model_format"}}}, {"loopRecovery", 1}}, {"loop", "model_format"}},
        {{{"failure", {{"kind", "mail_preparation"}}}}, {"mail_preparation"}},
        {{{"failure", {{"kind", 1}}}}, {}},
        {{{"failure", "execution"}}, {}},
        {json::array({1}), {}},
        {"text", {}},
    };
    std::int64_t job = 0;
    for (const auto& f : faelle) {
        // Each row gets a job number of its own, so incidents of earlier rows cannot mix in.
        ++job;
        ASSERT_TRUE(evaluation_vorfaelle_erfassen(a.db, job, f.inhalt, 100));
        // Recording the same job again must succeed and keep the first time: the query asks for
        // 100, so a row overwritten with 200 would be missing. Sorting by category makes the
        // comparison independent of insertion order.
        ASSERT_TRUE(evaluation_vorfaelle_erfassen(a.db, job, f.inhalt, 200));
        auto q = a.db.verbindung.vorbereiten_einmalig(
            "SELECT category FROM evaluation_incidents WHERE job_id=? AND created_at=100 ORDER BY "
            "category");
        ASSERT_TRUE(q);
        q->binden(job);
        auto gefunden = q->alle([](const store::Zeile& z) { return z.text(0); });
        ASSERT_TRUE(gefunden);
        EXPECT_EQ(*gefunden, f.kategorien) << f.inhalt.dump();
    }
}

TEST(Evaluationsvorfaelle, GepruefteErfahrungDesAktivenProfils) {
    test::Ablage a;
    // The initial profile has no lessons, so the text is empty, without even the heading.
    EXPECT_EQ(gepruefte_erfahrung_text(a.db), "");
    a.sql("INSERT INTO evaluation_profiles VALUES(2,1,'[\"loop\",\"calendar\"]',5,1)");
    ASSERT_TRUE(meta_schreiben(a.db, "evaluationActive", "2"));
    const auto& t = richtlinientabelle();
    // The lessons "loop" and "calendar" stand for the guideline table's entries at index 2 and 3;
    // each becomes one bullet under the heading.
    EXPECT_EQ(gepruefte_erfahrung_text(a.db), "\n" + std::string(kErfahrungsueberschrift) + "\n- " +
                                                  std::string(t[2].second) + "\n- " +
                                                  std::string(t[3].second));
    // Unreadable lessons are an error here, to be told apart from the empty text of a profile
    // without lessons.
    a.sql("UPDATE evaluation_profiles SET lessons='{}' WHERE id=2");
    EXPECT_FALSE(gepruefte_erfahrung_text(a.db));
}

// A run of the whole suite with chosen results, ended by the comparison.
class Abschluss : public ::testing::Test {
  protected:
    test::Ablage a;
    std::vector<EvaluationCase> suite = evaluationsfaelle_bauen();

    // The comparison ends an existing run, so each test starts with run 1 still running on profile
    // 1.
    void SetUp() override {
        a.sql("INSERT INTO evaluation_runs VALUES(1,'running','s','m',3,1,'[]',0,NULL)");
    }
    // The baseline passes 40 cases; the candidate `kandidat`, its extra ones outside the
    // control cases. `kontrolle`: the last control case fails with the baseline only;
    // `verlust`: the candidate loses the first case.
    void ergebnisse(std::size_t kandidat, bool kontrolle, bool verlust) {
        // Cases 0 to 9 and 30 to 59 pass, which makes 10 + 30 = 40; cases 10 to 29 are left as
        // room for the candidate's gains.
        std::vector<bool> b(60), k;
        for (std::size_t i = 0; i < 60; ++i) b[i] = i >= 30 || i < 10;
        // Case 59 is failed and case 10 passed in exchange, so the baseline stays at 40.
        if (kontrolle) {
            b[59] = false;
            b[10] = true;
        }
        k = b;
        // For `kandidat` 42 two extra passes are needed. With `kontrolle` case 59 takes one and
        // case 11 the other; without it cases 11 and 12 take them. The argument must be at least
        // 40, and at least 41 with `kontrolle`, or the unsigned count wraps around.
        std::size_t mehr = kandidat - 40;
        if (kontrolle) {
            k[59] = true;
            --mehr;
        }
        for (std::size_t i = 11; mehr > 0; ++i, --mehr) k[i] = true;
        // Taken off after the gains: 42 becomes 41, still above 40, so a rejection can only come
        // from the lost case.
        if (verlust) k[0] = false;
        // Both variants need a row for every case, as the comparison fails on a missing one.
        // Elements of `vector<bool>` are proxies, hence the cast to a real bool before binding.
        for (std::size_t i = 0; i < suite.size(); ++i)
            for (auto [variante, bestanden] : {std::pair{"baseline", b[i]}, {"candidate", k[i]}})
                ASSERT_TRUE(a.db.verbindung.ausfuehren(
                    "INSERT INTO evaluation_results VALUES(1,?,?,?,'',0,0)", suite[i].case_id,
                    variante, static_cast<bool>(bestanden)));
    }
    std::string status() { return a.text("SELECT status FROM evaluation_runs WHERE id=1"); }
};

// Covers each way to a status and checks that only an adoption leaves anything besides the ended
// run.
TEST_F(Abschluss, Entscheidungstabelle) {
    struct Fall {
        std::size_t kandidat;
        bool kontrolle, verlust, automatisch;
        std::vector<std::string> lektionen;
        const char* status;
    };
    const std::vector<std::string> calendar{"calendar"};
    // In order: a gain confirmed by a control case, the same without automatic adoption, the same
    // with a lost case, a tie at 40, a gain without a control case, and a confirmed gain whose
    // empty lessons equal those of the active profile.
    const std::vector<Fall> faelle{
        {42, true, false, true, calendar, "adopted"},
        {42, true, false, false, calendar, "review"},
        {42, true, true, true, calendar, "rejected"},
        {40, false, false, true, calendar, "rejected"},
        {42, false, false, true, calendar, "review"},
        {42, true, false, true, {}, "review"},
    };
    for (const auto& f : faelle) {
        // Rows share one database, so everything the previous row wrote is removed and the run
        // reopened. Profile 1 stays, being the baseline of every row.
        a.sql(
            "DELETE FROM evaluation_results; DELETE FROM evaluation_profiles WHERE id>1;"
            "DELETE FROM evaluation_events; DELETE FROM meta WHERE id='evaluationActive';"
            "UPDATE evaluation_runs SET status='running',finished_at=NULL");
        ergebnisse(f.kandidat, f.kontrolle, f.verlust);
        ASSERT_TRUE(evaluation_abschliessen(a.db, 1, 1, f.lektionen, suite, 77, f.automatisch));
        EXPECT_EQ(status(), f.status) << f.kandidat << f.kontrolle << f.verlust << f.automatisch;
        EXPECT_EQ(a.zahl("SELECT finished_at FROM evaluation_runs WHERE id=1"), 77);
        const bool neu = std::string_view(f.status) == "adopted";
        EXPECT_EQ(a.zahl("SELECT count(*) FROM evaluation_profiles"), neu ? 2 : 1);
        EXPECT_EQ(a.zahl("SELECT count(*) FROM evaluation_events"), neu ? 1 : 0);
        if (neu) {
            EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='evaluationActive'"), "2");
            // The new profile must name its parent, its run and the time of the ending; the event
            // must refer to the same profile.
            EXPECT_EQ(a.zahl("SELECT count(*) FROM evaluation_profiles WHERE id=2 AND "
                             "parent_id=1 AND lessons='[\"calendar\"]' AND run_id=1 AND "
                             "created_at=77"),
                      1);
            EXPECT_EQ(a.zahl("SELECT count(*) FROM evaluation_events WHERE profile_id=2 AND "
                             "action='adopted' AND created_at=77"),
                      1);
        }
    }
}

// One missing candidate result is enough to stop the comparison; as the status is written last,
// the run is still running afterwards.
TEST_F(Abschluss, FehlendesErgebnisLaesstDenLaufOffen) {
    ergebnisse(42, true, false);
    a.sql("DELETE FROM evaluation_results WHERE case_id='toc_source-1' AND variant='candidate'");
    EXPECT_FALSE(evaluation_abschliessen(a.db, 1, 1, {"calendar"}, suite, 77, true));
    EXPECT_EQ(status(), "running");
}

// These results would be adopted on profile 1, but profile 2 has become active since the run
// began. The run goes to review, and the two existing profiles remain the only ones.
TEST_F(Abschluss, NurAufDerEigenenBasis) {
    ergebnisse(42, true, false);
    a.sql("INSERT INTO evaluation_profiles VALUES(2,1,'[]',5,NULL)");
    ASSERT_TRUE(meta_schreiben(a.db, "evaluationActive", "2"));
    ASSERT_TRUE(evaluation_abschliessen(a.db, 1, 1, {"calendar"}, suite, 77, true));
    EXPECT_EQ(status(), "review");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM evaluation_profiles"), 2);
}

// Compares the whole report as text, so field names, order and empty values are all fixed. A never
// stored error appears as null.
TEST(Evaluationssteuerung, FrischerBericht) {
    test::Ablage a;
    auto b = evaluation_bericht(a.db, 5);
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(core::json::to_json(*b),
              std::string(R"({"settings":)") + kVorgaben +
                  R"(,"activeProfile":1,"canRollback":false,"lessons":[],"suiteVersion":3,)"
                  R"("caseCount":60,"usage":{"calls":0,"reservedTokens":0},"runs":[],)"
                  R"("incidents":[],"error":null})");
}

TEST(Evaluationssteuerung, BerichtMitLaeufen) {
    test::Ablage a;
    // Eleven runs, one more than the report lists, so that the cut is visible.
    for (int i = 1; i <= 11; ++i)
        a.sql("INSERT INTO evaluation_runs VALUES(" + std::to_string(i) +
              ",'rejected','s','m',3,1,'[]'," + std::to_string(i) + "," + std::to_string(i) + ")");
    // The results go in as b-0, a-0, z-0, an order that differs from the expected one, and only
    // a-0 has a trace. "loop" occurs in two jobs and "calendar" in one.
    a.sql(
        "UPDATE evaluation_runs SET status='running',finished_at=NULL WHERE id=11;"
        "INSERT INTO evaluation_results VALUES(11,'b-0','candidate',1,'Bestanden',3,4),"
        "(11,'a-0','candidate',0,'x',1,2),(11,'z-0','baseline',0,'y',0,0);"
        "INSERT INTO evaluation_traces VALUES(11,'a-0','candidate','{}');"
        "INSERT INTO evaluation_usage VALUES(2,3,4000);"
        "INSERT INTO evaluation_incidents VALUES(1,'loop',0),(2,'loop',0),(2,'calendar',0);");
    ASSERT_TRUE(meta_schreiben(a.db, "evaluationError", ""));
    // Two whole budget days plus 5 ms fall on day 2, the day of the usage row inserted above.
    auto bericht = evaluation_bericht(a.db, 2 * kBudgettagMs + 5);
    ASSERT_TRUE(bericht) << bericht.error();
    const auto b = std::optional(core::json::to_value(*bericht));
    const auto& laeufe = (*b)["runs"];
    ASSERT_EQ(laeufe.size(), 10u);
    // Newest first: runs 11 down to 2 are listed and run 1 drops out.
    EXPECT_EQ(laeufe[0]["id"], 11);
    EXPECT_EQ(laeufe[9]["id"], 2);
    EXPECT_TRUE(laeufe[0]["finishedAt"].is_null());
    EXPECT_EQ(laeufe[1]["finishedAt"], 10);
    EXPECT_EQ(laeufe[1]["results"], json::array());
    const auto& r = laeufe[0]["results"];
    ASSERT_EQ(r.size(), 3u);
    // The baseline comes before the candidate, and within a variant the case id decides: z-0, then
    // a-0, then b-0.
    EXPECT_EQ(r[0]["caseId"], "z-0");
    EXPECT_EQ(r[1], json({{"caseId", "a-0"},
                          {"variant", "candidate"},
                          {"passed", false},
                          {"detail", "x"},
                          {"inputTokens", 1},
                          {"outputTokens", 2},
                          {"response", "{}"}}));
    // Without a stored trace the response is an empty text and not left out.
    EXPECT_EQ(r[2]["response"], "");
    EXPECT_EQ((*b)["usage"], json({{"calls", 3}, {"reservedTokens", 4000}}));
    EXPECT_EQ((*b)["incidents"], json::parse(R"([{"category":"calendar","count":1},)"
                                             R"({"category":"loop","count":2}])"));
    // An error stored as empty text stays empty text, unlike the null of the fresh report.
    EXPECT_EQ((*b)["error"], "");
}

// Checks which refusal wins when several apply, and that refused commands add no meta rows.
TEST(Evaluationssteuerung, AktionenUndIhreAbweisungen) {
    test::Ablage a;
    struct Fall {
        const char* aktion;
        std::int64_t erwartet;
        std::optional<std::string_view> fehler;
    };
    ASSERT_TRUE(evaluation_einstellungen_speichern(a.db, {.enabled = false}));
    // The expected profile is compared first: with 2 even the unknown "Run" reports the changed
    // state. Command names must match exactly, so capitals or a trailing blank make them unknown.
    // Profile 1 has no parent to return to.
    const std::vector<Fall> faelle{
        {"run", 2, kErfahrungsstandGeaendert}, {"Run", 2, kErfahrungsstandGeaendert},
        {"run", 1, kPruefkreislaufAus},        {"rollback", 1, kKeinVorherigerStand},
        {"Run", 1, kUnbekannterPruefbefehl},   {"rollback ", 1, kUnbekannterPruefbefehl},
    };
    const auto vorher = a.zahl("SELECT count(*) FROM meta");
    for (const auto& f : faelle) {
        auto r = evaluation_steuern(a.db, f.aktion, f.erwartet, 9);
        ASSERT_FALSE(r) << f.aktion;
        EXPECT_EQ(r.error().text, *f.fehler) << f.aktion;
    }
    EXPECT_EQ(a.zahl("SELECT count(*) FROM meta"), vorher);
    ASSERT_TRUE(evaluation_einstellungen_speichern(a.db, {}));
    // Asking twice is allowed; the second request succeeds and the flag simply stays set.
    ASSERT_TRUE(evaluation_steuern(a.db, "run", 1, 9));
    ASSERT_TRUE(evaluation_steuern(a.db, "run", 1, 9));
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='evaluationRequested'"), "true");
}

// A rollback moves the pointer, switches automatic adoption off, ends the running run and notes an
// event.
TEST(Evaluationssteuerung, RollbackEinenSchrittZurueck) {
    test::Ablage a;
    // The profiles form the chain 5, 3, 1 with gaps in the ids, so the step back must follow the
    // parent and cannot be the id minus one. One run is still open and one already finished.
    a.sql(
        "INSERT INTO evaluation_profiles VALUES(3,1,'[\"loop\"]',5,1),(5,3,'[\"calendar\"]',6,2);"
        "INSERT INTO evaluation_runs VALUES(4,'running','s','m',3,5,'[]',0,NULL),"
        "(2,'adopted','s','m',3,3,'[]',0,6);");
    ASSERT_TRUE(meta_schreiben(a.db, "evaluationActive", "5"));
    ASSERT_TRUE(evaluation_einstellungen_speichern(a.db, {.dailyCalls = 7}));
    ASSERT_TRUE(evaluation_steuern(a.db, "rollback", 5, 99));
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='evaluationActive'"), "3");
    // Only `autoAdopt` changes; the seven daily calls show that the rest of the record is kept.
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='evaluationSettings'"),
              evaluationseinstellungen_text({.dailyCalls = 7, .autoAdopt = false}));
    // The open run is closed with the time of the rollback, while the finished one below keeps its
    // status.
    EXPECT_EQ(a.text("SELECT status||finished_at FROM evaluation_runs WHERE id=4"),
              "invalidated99");
    EXPECT_EQ(a.text("SELECT status FROM evaluation_runs WHERE id=2"), "adopted");
    // The event names profile 5, the one being left, and not the one returned to.
    EXPECT_EQ(a.text("SELECT profile_id||action||created_at FROM evaluation_events"),
              "5rollback99");
    auto b = evaluation_bericht(a.db, 100);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->activeProfile, 3);
    // Profile 3 still has parent 1, so another step back is possible.
    EXPECT_TRUE(b->canRollback);

    // Unreadable settings: nothing changes.
    ASSERT_TRUE(meta_schreiben(a.db, "evaluationSettings", "{"));
    EXPECT_FALSE(evaluation_steuern(a.db, "rollback", 3, 100));
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='evaluationActive'"), "3");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM evaluation_events"), 1);
    // Never stored: the defaults without automatic adoption.
    a.sql("DELETE FROM meta WHERE id='evaluationSettings'");
    ASSERT_TRUE(evaluation_steuern(a.db, "rollback", 3, 100));
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='evaluationSettings'"),
              evaluationseinstellungen_text({.autoAdopt = false}));
    // The second step follows the parent of profile 3 and ends at the initial profile.
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='evaluationActive'"), "1");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
