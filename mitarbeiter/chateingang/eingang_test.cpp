/*
 * Feeds user texts to nutzernachricht_verarbeiten and reads the effect back with SQL from the
 * tables arbeit, nachrichten and meta. Paused stage jobs are written straight into arbeit, so the
 * intake judges exactly the JSON given here. The cases cover texts that resume a stage, texts that
 * leave it paused, and refused texts that must write nothing. The fixed ids in the SQL and JSON
 * rely on a fresh Ablage.
 */
#include "mitarbeiter/chateingang/eingang.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using test::Ablage;

// A stage job (id 5) whose question is message `frage`.
void etappe(Ablage& a, const std::string& inhalt) {
    // `inhalt` is pasted between single quotes, so it must not contain one; the fixed id 5 allows
    // one call per database.
    a.sql("INSERT INTO arbeit(id,art,inhalt,zeit,status) VALUES(5,'chat','" + inhalt +
          "',0,'stage_wait')");
}

TEST(Eingang, EtappenantwortenWeiterUndPause) {
    // A job without stageNumber counts as stage 1: resumed, it holds 2, while a stored 3 becomes
    // 4.
    const struct {
        const char* text;
        const char* inhalt;
        const char* status;     // of job 5 afterwards
        std::int64_t chatjobs;  // new chat jobs
        std::int64_t etappe;    // stageNumber afterwards (-1: unchanged)
    } faelle[] = {
        {"Ja, bitte!",
         R"({"stageQuestion":{"messageId":1},"dialog":[{"werkzeug":"a"},{"ergebnis":1}]})",
         "wartet", 0, 2},
        {"weiter", R"({"stageQuestion":{"messageId":1},"stageNumber":3})", "wartet", 0, 4},
        {"Ja bitte sofort", R"({"stageQuestion":{"messageId":1}})", "stage_wait", 1, -1},
        {"nein", R"({"stageQuestion":{"messageId":1}})", "stage_wait", 0, -1},
        // A question that is not the newest entry is not answered by a short yes.
        {"ja", R"({"stageQuestion":{"messageId":99}})", "stage_wait", 1, -1},
        // The explicit request resumes the only paused job even after a no.
        {"Mach mit der nächsten Etappe weiter.",
         R"({"stageQuestion":{"messageId":99,"answered":true}})", "wartet", 0, 2},
    };
    for (const auto& f : faelle) {
        Ablage a;
        // First message of a fresh database, so it gets id 1, the messageId that the matching
        // cases name.
        ASSERT_TRUE(nachricht_einfuegen(a.db, "stage_question", "Weiter?", 1));
        etappe(a, f.inhalt);
        ASSERT_TRUE(nutzernachricht_verarbeiten(a.db, f.text, std::nullopt, 10)) << f.text;
        EXPECT_EQ(a.text("SELECT status FROM arbeit WHERE id=5"), f.status) << f.text;
        EXPECT_EQ(a.zahl("SELECT count(*) FROM arbeit WHERE art='chat' AND id!=5"), f.chatjobs)
            << f.text;
        if (f.etappe > 0) {
            EXPECT_EQ(a.zahl("SELECT json_extract(inhalt,'$.stageNumber') FROM arbeit WHERE id=5"),
                      f.etappe);
            // json_type gives SQL NULL only for a missing path, so the key must be gone, not
            // merely set to null.
            EXPECT_EQ(
                a.zahl("SELECT json_type(inhalt,'$.stageQuestion') IS NULL FROM arbeit WHERE id=5"),
                1);
            EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='status'"),
                      "Nächste Etappe eingereiht");
        }
        // The text is stored once whatever it led to, even for "nein", which creates no job.
        EXPECT_EQ(a.zahl("SELECT count(*) FROM nachrichten WHERE rolle='nutzer'"), 1) << f.text;
    }
}

TEST(Eingang, StufenStartZaehltWerkzeugschritte) {
    Ablage a;
    ASSERT_TRUE(nachricht_einfuegen(a.db, "stage_question", "Weiter?", 1));
    // Of the four entries only "a" and "b" are tool steps with a text name; the result and the
    // numeric 3 do not count, hence stageStart 2.
    etappe(
        a,
        R"({"stageQuestion":{"messageId":1},"dialog":[{"werkzeug":"a"},{"ergebnis":1},{"werkzeug":"b"},{"werkzeug":3}]})");
    ASSERT_TRUE(nutzernachricht_verarbeiten(a.db, "weiter", std::nullopt, 10));
    EXPECT_EQ(a.zahl("SELECT json_extract(inhalt,'$.stageStart') FROM arbeit WHERE id=5"), 2);
    EXPECT_EQ(a.text("SELECT text FROM nachrichten WHERE rolle='stage_status'"),
              "Ich mache mit der nächsten Etappe weiter und nutze die bisherigen Ergebnisse.");
}

TEST(Eingang, ZweiPausierteEtappenOhnePassendeFrageWerdenChat) {
    Ablage a;
    a.sql(
        "INSERT INTO arbeit(art,inhalt,zeit,status) VALUES('chat','{}',0,'stage_wait'),"
        "('chat','{}',0,'stage_wait')");
    ASSERT_TRUE(nutzernachricht_verarbeiten(a.db, "Mach mit der nächsten Etappe weiter.",
                                            std::nullopt, 10));
    // With two candidates the explicit request picks neither: both stay paused and the text
    // becomes one ordinary chat job.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM arbeit WHERE status='stage_wait'"), 2);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM arbeit WHERE status='wartet'"), 1);
}

TEST(Eingang, ArchiviertesOderFehlendesGespraechSchreibtNichts) {
    Ablage a;
    ASSERT_TRUE(gespraech_anlegen(a.db, "Alt", 1));
    a.sql("UPDATE gespraeche SET archiviert=1 WHERE id=2");
    // An archived conversation still exists for this check; the refusal below comes from the
    // message intake.
    ASSERT_TRUE(gespraech_vorhanden_pruefen(a.db, 2));
    EXPECT_EQ(nutzernachricht_verarbeiten(a.db, "Hallo", std::nullopt, 1).error().text,
              "Bitte das Gespräch vor dem Fortsetzen wieder öffnen.");
    a.db.gespraech = 77;
    EXPECT_FALSE(nutzernachricht_verarbeiten(a.db, "Hallo", std::nullopt, 1));
    // Checked after both refusals, so neither left a message or job behind.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM nachrichten"), 0);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM arbeit"), 0);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
