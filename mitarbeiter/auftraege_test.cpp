/*
 * Fills the job and action tables by plain SQL and checks what the status line, the job list and
 * the retry make of them. States that normally take a whole run, such as a failed job with a
 * finished mail action, are thus set up in one or two lines. Whether a job may be retried depends
 * on its failure kind and on its recorded actions together, so the cases vary both. The retry
 * opens the database through the data directory, and its effect is read back over the fixture's
 * connection.
 */
#include "mitarbeiter/auftraege.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

struct Auftragslage : test::Ablage {
    std::int64_t job(const char* art, const char* status, const json& inhalt) {
        auto r =
            db.verbindung.ausfuehren("INSERT INTO arbeit(art,inhalt,zeit,status) VALUES(?,?,5,?)",
                                     std::string(art), json_text(inhalt), std::string(status));
        EXPECT_TRUE(r);
        return db.verbindung.letzte_rowid();
    }
    void aktion(std::int64_t arbeit, const char* status, const char* ergebnis = nullptr) {
        auto r = db.verbindung.ausfuehren(
            "INSERT INTO aktionen(arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) "
            "VALUES(?,'mail.senden','{}',?,?,0,1)",
            arbeit, std::string(status),
            ergebnis ? std::optional<std::string>(ergebnis) : std::nullopt);
        EXPECT_TRUE(r);
    }
    // Loads the list anew on each call, so rows added since then count. An id that is not listed
    // gives a null value, and the checks on it then fail.
    json eintrag(std::int64_t id) {
        auto l = auftragsliste_laden(db);
        EXPECT_TRUE(l) << l.error();
        for (const auto& e : *l)
            if (e["id"] == id) return e;
        return json();
    }
};

TEST(Auftragsstand, StatuszeileJeLage) {
    Auftragslage l;
    EXPECT_EQ(*aktueller_auftrag_stand(l.db), json({{"jobId", nullptr}, {"status", "Bereit"}}));
    EXPECT_TRUE(auftragsliste_laden(l.db)->empty());
    const auto w1 = l.job("chat", "wartet", {{"ausstehend", {{"werkzeug", "aufgaben.speichern"}}}});
    // This newer waiting job has no prepared step, and the status line still names w1.
    l.job("chat", "wartet", json::object());
    EXPECT_EQ(*aktueller_auftrag_stand(l.db),
              json({{"jobId", w1},
                    {"status",
                     "Aufgabe vorbereitet – wartet auf freien Kontozugriff. Noch nicht "
                     "gespeichert."}}));
    // Without a WHERE both waiting jobs now hold a prepared step; a tool other than
    // aufgaben.speichern gets the general wording here.
    l.sql("UPDATE arbeit SET inhalt='{\"ausstehend\":{\"werkzeug\":\"kontakte.speichern\"}}'");
    EXPECT_EQ((*aktueller_auftrag_stand(l.db))["status"],
              "Arbeitsschritt vorbereitet – wartet auf freien Kontozugriff.");
    // A job marked laeuft comes before the waiting ones, but reads as queued until the meta
    // entries below name it as the running one.
    const auto lauf = l.job("chat", "laeuft", json::object());
    EXPECT_EQ(*aktueller_auftrag_stand(l.db),
              json({{"jobId", lauf}, {"status", "Dein Auftrag ist eingereiht."}}));
    ASSERT_TRUE(meta_schreiben(l.db, "runningJob", std::to_string(lauf)));
    ASSERT_TRUE(meta_schreiben(l.db, "runningConversation", "1"));
    EXPECT_EQ((*aktueller_auftrag_stand(l.db))["status"], "Kel bearbeitet deinen Auftrag …");
    ASSERT_TRUE(meta_schreiben(l.db, "status", "Lese Mails"));
    EXPECT_EQ((*aktueller_auftrag_stand(l.db))["status"], "Lese Mails");
    // Unreadable job JSON makes the status an error instead of falling back to a default line.
    l.sql("UPDATE arbeit SET inhalt='kaputt' WHERE id=" + std::to_string(lauf));
    EXPECT_FALSE(aktueller_auftrag_stand(l.db));
}

TEST(Auftragsliste, TitelFehlerUndWiederholbarkeit) {
    Auftragslage l;
    const auto blank = l.job("ereignis", "erledigt", {{"text", "   "}});
    const auto lang =
        l.job("chat", "erledigt", {{"text", std::string(300, 'y')}, {"kontext", {{"k", 1}}}});
    // The second dialog entry has no werkzeug, so steps lists only mail.lesen.
    const auto modell = l.job("chat", "fehler",
                              {{"failure", {{"kind", "model_format"}, {"message", "M"}}},
                               {"dialog", {{{"werkzeug", "mail.lesen"}}, {{"x", 1}}}},
                               {"bereitMs", 9}});
    // Same failure kind as modell, which may be retried; the action still waiting for approval
    // makes this one uncertain and blocks the retry.
    const auto offen = l.job("chat", "fehler", {{"failure", {{"kind", "model_format"}}}});
    l.aktion(offen, "freigabe");
    // A finished action blocks the retry; mail_ohne has the same failure kind without an action
    // and may be retried.
    const auto mail_mit = l.job("chat", "fehler", {{"failure", {{"kind", "mail_preparation"}}}});
    l.aktion(mail_mit, "erledigt");
    const auto mail_ohne = l.job("chat", "fehler", {{"failure", {{"kind", "mail_preparation"}}}});
    // No failure is stored here; the action's result says that it was not executed and failed
    // validation, which is enough for a retry.
    const auto daten = l.job("chat", "fehler", json::object());
    l.aktion(daten, "failed", "{\"ausgefuehrt\":false,\"failureKind\":\"validation\"}");
    const auto anbieter =
        l.job("chat", "fehler", {{"failure", {{"kind", "provider_validation"}, {"message", "P"}}}});
    const auto ausfuehrung = l.job("chat", "fehler", {{"failure", {{"kind", "execution"}}}});
    const auto sieben = l.job("freigabe", "fehler", json::object());
    ASSERT_TRUE(
        nachricht_einfuegen(l.db, "assistent",
                            "Auftrag " + std::to_string(daten) +
                                ": ablauf.schritt: Ablauf gehört nicht zu diesem Gespräch. x",
                            1));
    ASSERT_TRUE(
        nachricht_einfuegen(l.db, "assistent", "Auftrag " + std::to_string(sieben) + ": Grund", 1));
    // A number that merely ends in the id: for job 10 this reads Auftrag 110. Its text must not be
    // taken as the error of job 10.
    ASSERT_TRUE(nachricht_einfuegen(l.db, "assistent",
                                    "Auftrag 1" + std::to_string(sieben) + ": Fremd", 1));

    EXPECT_EQ(l.eintrag(blank)["title"], "Neue Einträge prüfen");
    EXPECT_TRUE(l.eintrag(blank)["stage"].is_null());
    EXPECT_EQ(l.eintrag(lang)["title"], std::string(240, 'y'));
    EXPECT_EQ(l.eintrag(lang)["context"], json({{"k", 1}}));
    const auto m = l.eintrag(modell);
    EXPECT_EQ(m["steps"], json({"mail.lesen"}));
    EXPECT_EQ(m["retryAt"], 9);
    EXPECT_EQ(m["error"], "M");
    EXPECT_TRUE(m["stage"].is_object());
    EXPECT_EQ(l.eintrag(sieben)["error"], "Grund");
    EXPECT_EQ(l.eintrag(sieben)["title"], "Bestätigte Aktion ausführen");
    const struct {
        std::int64_t id;
        bool wiederholbar, unsicher;
    } faelle[] = {
        {modell, true, false},       {offen, false, true},   {mail_mit, false, false},
        {mail_ohne, true, false},    {daten, true, false},   {anbieter, true, false},
        {ausfuehrung, false, false}, {sieben, false, false}, {lang, false, false},
    };
    for (const auto& f : faelle) {
        const auto e = l.eintrag(f.id);
        EXPECT_EQ(e["retryable"], f.wiederholbar) << f.id;
        EXPECT_EQ(e["uncertainActions"], f.unsicher) << f.id;
    }
    EXPECT_EQ(l.eintrag(daten)["error"],
              "Die angegebenen Werkzeugdaten waren ungültig. Die betroffenen Aufrufe wurden vor "
              "jeder Änderung abgewiesen. Du kannst diesen Auftrag mit den vorhandenen Angaben "
              "erneut versuchen.");
    EXPECT_EQ(l.eintrag(anbieter)["error"], "P");
    EXPECT_EQ(l.eintrag(mail_mit)["completedActions"], 1);
}

TEST(Auftragswiederholung, NurEinmalUndNurWiederholbare) {
    Auftragslage l;
    const auto id = l.job("chat", "fehler",
                          {{"failure", {{"kind", "model_format"}}},
                           {"formatErrorReason", "r"},
                           {"formatversuche", 3},
                           {"netzversuche", 2},
                           {"bereitMs", 99},
                           {"dialog", {{{"werkzeug", "mail.lesen"}}}},
                           {"text", "T"}});
    ASSERT_TRUE(auftrag_erneut_versuchen(l.ordner.pfad(), std::nullopt, id));
    EXPECT_EQ(l.text("SELECT status FROM arbeit"), "wartet");
    // failure and formatErrorReason are gone, the counters 3 and 2 and the bereitMs of 99 are back
    // to 0, and two further counters are added at 0. dialog and text stay, so the step already
    // taken is not lost.
    EXPECT_EQ(json::parse(l.text("SELECT inhalt FROM arbeit")),
              json({{"bereitMs", 0},
                    {"dialog", {{{"werkzeug", "mail.lesen"}}}},
                    {"formatversuche", 0},
                    {"mailPreparationErrors", 0},
                    {"netzversuche", 0},
                    {"text", "T"},
                    {"validationCorrections", 0}}));
    // The first call set the job to wartet, so a second one finds no failed job to retry.
    EXPECT_EQ(auftrag_erneut_versuchen(l.ordner.pfad(), std::nullopt, id).error(),
              kNichtWiederholbar);
    // The failure kind alone would allow a retry, as it did for the first job; bereinigt rules it
    // out.
    const auto versteckt =
        l.job("chat", "fehler", {{"failure", {{"kind", "model_format"}}}, {"bereinigt", 1}});
    EXPECT_EQ(auftrag_erneut_versuchen(l.ordner.pfad(), 1, versteckt).error(), kNichtWiederholbar);
    // The job is not retryable by now either, so this error shows that the missing conversation
    // takes precedence.
    EXPECT_EQ(auftrag_erneut_versuchen(l.ordner.pfad(), 7, id).error(), kGespraechFehlt);
    EXPECT_EQ(l.text("SELECT status FROM arbeit WHERE id=" + std::to_string(versteckt)), "fehler");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
