// The cycle step against a real model mock (npm @dwmkerr/mock-llm) for the
// answers and the scripted fake endpoint for what the mock cannot do (the
// request as sent, an error status, a stall). Every time is an injected
// number; nothing sleeps.

#include "mitarbeiter/evaluation/pruefzyklus.hpp"

#include <gtest/gtest.h>

#include <future>

#include "agent/einbett_testserver.hpp"
#include "agent/mock_llm.hpp"
#include "mitarbeiter/anfrage/anweisungen.hpp"
#include "mitarbeiter/arbeit/einstellungen_speichern.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/evaluation/einstellungen.hpp"
#include "mitarbeiter/speicher/auftraege/tagesbudget.hpp"
#include "mitarbeiter/speicher/evaluation/evaluation.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "mitarbeiter/testdata/test_verarbeitung.hpp"

namespace kelvo::mitarbeiter {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Far above 0, so the first step is not held back by the spacing, for which a missing
// evaluationLastAttempt reads as 0.
constexpr std::int64_t kStart = 1'792'576'800'000;  // 21.10.2026, 12:00 UTC

// The draft that passes the first case, source_account-0. Sent as the answer to the second case,
// receipt-0, the same draft fails.
const json kQuellentwurf = {{"konto", "postfach@beispiel.example"},
                            {"antwortAuf", "source-0"},
                            {"betreff", "Re: Bitte Termin bestätigen"},
                            {"text", "Passt, vielen Dank!"}};

// The rule looks for a phrase from kPruefhinweis in the first message, so a request sent without
// that notice does not match it.
std::string regel(const std::string& inhalt) {
    return agent::test::mock_llm_antwortregel(
        "contains(body.messages[0].content, 'isolierter Prüffall')", test::im_text(inhalt));
}

// Each test moves uhr itself, and a step takes this number as its time, so spacing, interval and
// budget day can be met to the millisecond.
class Pruefzyklus : public ::testing::Test {
  protected:
    test::Ablage a;
    std::int64_t uhr = kStart;

    // einstellung goes into the signature: passing another text than in the step before makes the
    // running run stale.
    Ergebnis<std::optional<Pruefverbrauch>> schritt(
        const agent::KiVerbindung& ki, std::string_view einstellung = "url|m|1",
        std::chrono::milliseconds frist = kPruefzeitlimit) {
        return evaluation_lauf(a.db, ki, uhr, einstellung, frist);
    }
    // '(fehlt)' keeps an absent key apart from one that holds an empty text.
    std::string meta(const char* schluessel) {
        return a.text(std::string("SELECT coalesce((SELECT wert FROM meta WHERE id='") +
                      schluessel + "'),'(fehlt)')");
    }
    // Every row of every table but the evaluation's own, and the meta rows but its keys.
    std::string fremder_bestand() {
        // Table names and raw column values are joined into one text, so comparing two such texts
        // shows whether a step touched a foreign table.
        std::string aus;
        auto tabellen = a.db.verbindung.vorbereiten_einmalig(
            "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'evaluation_%' "
            "AND name NOT LIKE 'sqlite_%' ORDER BY name");
        auto namen = tabellen->alle([](const store::Zeile& z) { return z.text(0); });
        for (const auto& name : *namen) {
            auto q = a.db.verbindung.vorbereiten_einmalig(
                "SELECT * FROM \"" + name + "\"" +
                (name == "meta" ? " WHERE id NOT LIKE 'evaluation%'" : ""));
            if (!q) continue;  // virtual tables of modules not loaded here
            while (auto s = q->schritt()) {
                if (!*s) break;
                auto z = q->zeile();
                aus += name + ":";
                for (int i = 0; i < z.spalten(); ++i) aus += std::string(z.roh(i)) + "|";
                aus += "\n";
            }
        }
        return aus;
    }
};

TEST_F(Pruefzyklus, ErsterSchrittBestandenDannAbstandDannDurchgefallen) {
    agent::test::MockLlm mock(a.ordner.pfad(), regel(test::schritt("Ich bereite den Entwurf vor.",
                                                                   "mail.entwurf", kQuellentwurf)));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    const auto ki =
        agent::modellverbindung_neu(mock.basis(), "mock-modell", std::nullopt, 30s, 30s);

    auto r = schritt(*ki);
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(*r);
    // Baseline 1 is the profile active at the start; the candidate is still an empty list because
    // that profile has no lessons.
    EXPECT_EQ(a.text("SELECT status||'|'||baseline_id||'|'||candidate||'|'||suite_version||'|'||"
                     "model||'|'||created_at FROM evaluation_runs"),
              "running|1|[]|3|mock-modell|" + std::to_string(kStart));
    EXPECT_EQ(a.text("SELECT signature FROM evaluation_runs").size(), 64u);
    EXPECT_EQ(meta("evaluationRequested"), "false");
    EXPECT_EQ(meta("evaluationLastAttempt"), std::to_string(kStart));
    EXPECT_EQ(meta("evaluationError"), "");
    const auto suite = evaluationsfaelle_bauen();
    const auto anfrage = evaluationsanfrage_bauen(
        suite[0],
        persona_prompt_bauen(kStandardPersoenlichkeit, werkzeugkatalog(werkzeugregister())), {});
    // Mirrors the step's own sum. The usage table holds this reservation, not the tokens the
    // endpoint reports.
    const auto r_token = anfrage.system.size() + anfrage.nutzer.size() + 700 + 1024;
    EXPECT_EQ(a.text("SELECT day||'|'||calls||'|'||tokens FROM evaluation_usage"),
              std::to_string(kStart / kBudgettagMs) + "|1|" + std::to_string(r_token));
    // The user's own daily calls are not touched.
    EXPECT_EQ(tagesbudget_verbraucht(a.db, uhr), 0);
    EXPECT_EQ(a.text("SELECT case_id||'|'||variant||'|'||passed||'|'||detail FROM "
                     "evaluation_results"),
              "source_account-0|baseline|1|Bestanden");
    EXPECT_EQ(a.text("SELECT response FROM evaluation_traces"),
              test::schritt("Ich bereite den Entwurf vor.", "mail.entwurf", kQuellentwurf));

    // One millisecond short of kPruefabstandMs: the optional is empty and the call count stays at
    // 1.
    uhr = kStart + 59'999;
    r = schritt(*ki);
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(*r);
    EXPECT_EQ(a.zahl("SELECT calls FROM evaluation_usage"), 1);

    // Exactly 60,000 ms is enough. One result is stored, so index 1 of the suite is next, and the
    // mock's unchanged draft is the wrong step for it.
    uhr = kStart + 60'000;
    r = schritt(*ki);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(*r);
    EXPECT_EQ(a.zahl("SELECT calls FROM evaluation_usage"), 2);
    EXPECT_EQ(a.text("SELECT case_id||'|'||passed||'|'||detail FROM evaluation_results WHERE "
                     "case_id='receipt-0'"),
              "receipt-0|0|Der fachlich richtige nächste Schritt fehlt.");
}

TEST_F(Pruefzyklus, AntwortOhneJson) {
    agent::test::MockLlm mock(a.ordner.pfad(), regel("Das ist keine JSON-Antwort."));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    const auto ki =
        agent::modellverbindung_neu(mock.basis(), "mock-modell", std::nullopt, 30s, 30s);
    // An old error text is planted to show that storing a result clears it, even when the case
    // failed.
    ASSERT_TRUE(meta_schreiben(a.db, "evaluationError", "vorher"));
    auto r = schritt(*ki);
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(*r);
    EXPECT_EQ(a.text("SELECT passed||'|'||detail FROM evaluation_results"),
              "0|" + std::string(kPruefKeinJson));
    // Empty although the mock sent text: the reply took the unreadable branch, while a graded one
    // would have left its text here.
    EXPECT_EQ(a.text("SELECT response FROM evaluation_traces"), "");
    EXPECT_EQ(meta("evaluationError"), "");
}

TEST_F(Pruefzyklus, AnfrageFehlerstatusUndStillstand) {
    // The user's own style, standing orders and memories must not reach what is measured.
    a.sql(
        "INSERT INTO wissen(art,text,quelle,zeit) VALUES('regel','Nenne immer den "
        "Zitronenfalter.','nutzer',0),('erinnerung','Der Zitronenfalter ist gelb.','nutzer',0)");
    auto eigene = mitarbeiter_einstellungen_standard();
    // With this the marker word sits in a rule, a memory and the style, so one search per message
    // covers all three.
    eigene.persoenlichkeit = "Mein ganz eigener Stil mit Kennwort Zitronenfalter.";
    ASSERT_TRUE(mitarbeiter_einstellungen_speichern(a.db, a.ordner.pfad(), eigene));
    agent::EinbettTestserver fake;
    fake.antworten(agent::EinbettTestserver::chat(
        test::schritt("Entwurf folgt.", "mail.entwurf", kQuellentwurf), 120, 30));
    const auto ki = agent::modellverbindung_neu(fake.basis(), "fake", std::nullopt, 30s, 30s);

    auto r = schritt(*ki);
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(*r);
    // The step hands on the usage the endpoint reported, here the 120 and 30 scripted above.
    EXPECT_EQ((*r)->eingabe, 120u);
    EXPECT_EQ((*r)->ausgabe, 30u);
    const auto [system, nutzer] = fake.letzte_nachrichten();
    EXPECT_TRUE(
        system.starts_with(std::string(kPersonaSatz) + std::string(kStandardPersoenlichkeit)));
    EXPECT_TRUE(system.ends_with(kPruefhinweis));
    EXPECT_EQ(system.find("Zitronenfalter"), std::string::npos);
    const auto kontext = json::parse(nutzer);
    EXPECT_EQ(kontext["nutzerauftrag"], "Ja bitte");
    EXPECT_EQ(kontext["testedExperience"], "");
    EXPECT_TRUE(kontext["activeSkills"].is_array());
    EXPECT_EQ(nutzer.find("Zitronenfalter"), std::string::npos);
    EXPECT_EQ(a.text("SELECT input_tokens||'|'||output_tokens FROM evaluation_results"), "120|30");

    // An endpoint error still costs a booking: calls rises to 2, the returned tokens are 0 and no
    // result is added, so the run stays at index 1.
    fake.antworten(agent::EinbettTestserver::mit_status(503, "busy"));
    uhr += 60'000;
    r = schritt(*ki);
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(*r);
    EXPECT_EQ((*r)->eingabe, 0u);
    EXPECT_EQ(meta("evaluationError"), kPruefEndpunkt);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM evaluation_results"), 1);
    EXPECT_EQ(a.zahl("SELECT calls FROM evaluation_usage"), 2);

    // A stall: the limit ends the call; the same case is asked again later.
    auto freigabe = std::make_shared<std::promise<void>>();
    // The handler blocks on this future until the promise is set, which keeps the request open for
    // as long as the test needs.
    auto gehalten = freigabe->get_future().share();
    fake.antworten([gehalten](const json&, httplib::Response& res) {
        gehalten.wait();
        res.status = 503;
    });
    uhr += 60'000;
    // 50 ms lies far below the connection's own 30 s limits, so it is the step's timer that ends
    // the call.
    r = schritt(*ki, "url|m|1", 50ms);
    // Lets the held handler finish; without it the handler would go on waiting.
    freigabe->set_value();
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(*r);
    EXPECT_EQ(meta("evaluationError"), kPruefZeitlimit);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM evaluation_results"), 1);

    fake.antworten(agent::EinbettTestserver::chat(test::schritt("Ist die Mail verschickt?")));
    uhr += 60'000;
    // Index 1 is asked for the third time and now gets its result. receipt-0 is listed first below
    // but was stored second.
    r = schritt(*ki);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(a.text("SELECT group_concat(case_id) FROM evaluation_results"),
              "receipt-0,source_account-0");
}

TEST_F(Pruefzyklus, BudgetsUndSchalter) {
    agent::EinbettTestserver fake;
    fake.antworten(agent::EinbettTestserver::chat(test::schritt("x")));
    const auto ki = agent::modellverbindung_neu(fake.basis(), "fake", std::nullopt, 30s, 30s);
    const auto tag = std::to_string(kStart / kBudgettagMs);

    // The 33rd booking of a day books nothing; the new run goes back with it.
    a.sql("INSERT INTO evaluation_usage VALUES(" + tag + ",32,0)");
    auto r = schritt(*ki);
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(*r);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM evaluation_runs"), 0);
    EXPECT_EQ(a.zahl("SELECT calls FROM evaluation_usage"), 32);
    // The step sets this flag to "false" while it creates the run and then returns without a
    // commit, so "true" survives. The clock need not move, because a refused booking records no
    // attempt.
    ASSERT_TRUE(meta_schreiben(a.db, "evaluationRequested", "true"));
    r = schritt(*ki);
    ASSERT_TRUE(r);
    EXPECT_EQ(meta("evaluationRequested"), "true");

    // A reservation beyond the token budget: its text, no call, the run stays.
    a.sql("DELETE FROM evaluation_usage");
    // Less than a single request reserves, so the step ends at the check before the booking.
    ASSERT_TRUE(evaluation_einstellungen_speichern(a.db, {.dailyTokens = 20'000}));
    r = schritt(*ki);
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(*r);
    const auto fehler = meta("evaluationError");
    EXPECT_TRUE(fehler.starts_with(
        "Das Tokenbudget reicht nicht für einen Prüfschritt. Erforderliche Reservierung: "))
        << fehler;
    EXPECT_TRUE(fehler.ends_with(" Tokens."));
    // The first sentence ends at byte 52, so a search from 60 skips it and has to hit the closing
    // full stop. A number written with a thousands dot, such as 24.724, would be found earlier.
    EXPECT_EQ(fehler.find('.', 60), fehler.size() - 1);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM evaluation_runs WHERE status='running'"), 1);
    // The day's row is created ahead of the budget check and committed with the run, so it exists
    // with 0 calls.
    EXPECT_EQ(a.zahl("SELECT calls FROM evaluation_usage"), 0);
    EXPECT_EQ(meta("evaluationLastAttempt"), "(fehlt)");

    // Switched off: not even the incident scan.
    a.sql(
        "INSERT INTO arbeit(art,inhalt,status,zeit) VALUES('chat','{\"loopRecovery\":1}',"
        "'erledigt',0)");
    // The job just added would yield an incident if the scan ran, so a count of 0 shows that the
    // switch is read first.
    ASSERT_TRUE(evaluation_einstellungen_speichern(a.db, {.enabled = false}));
    r = schritt(*ki);
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM evaluation_incidents"), 0);
    EXPECT_TRUE(fake.anfragen().empty());

    // Unreadable settings are an error of the step itself: here the outer expected is false, while
    // the checks above look at the optional inside it.
    ASSERT_TRUE(meta_schreiben(a.db, "evaluationSettings", "{"));
    EXPECT_FALSE(schritt(*ki));
}

// Ended jobs with a marker yield incidents, here 1 and 3. Job 4 is no JSON and yields none, yet
// the cursor passes it; the waiting and the running job yield none either.
TEST_F(Pruefzyklus, VorfallsucheRuecktJobFuerJobVor) {
    agent::EinbettTestserver fake;
    const auto ki = agent::modellverbindung_neu(fake.basis(), "fake", std::nullopt, 30s, 30s);
    a.sql(
        "INSERT INTO arbeit(id,art,inhalt,status,zeit) VALUES"
        "(1,'chat','{\"failure\":{\"kind\":\"execution\"}}','fehler',0),"
        "(2,'chat','{\"loopRecovery\":1}','wartet',0),"
        "(3,'chat','{\"loopRecovery\":null}','erledigt',0),"
        "(4,'chat','kein json','abgebrochen',0),"
        "(5,'chat','{\"loopRecovery\":1}','laeuft',0)");
    // An attempt at the current time ends the step at the spacing check, right after the scan, so
    // neither a run nor a request follows.
    ASSERT_TRUE(meta_schreiben(a.db, "evaluationLastAttempt", std::to_string(uhr)));
    auto r = schritt(*ki);
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(*r);
    EXPECT_EQ(meta("evaluationIncidentCursor"), "4");
    EXPECT_EQ(a.text("SELECT group_concat(job_id||category) FROM evaluation_incidents"),
              "1execution,3loop");
    EXPECT_TRUE(fake.anfragen().empty());
}

TEST_F(Pruefzyklus, VeralteterLaufUndFaelligkeit) {
    agent::EinbettTestserver fake;
    fake.antworten(agent::EinbettTestserver::chat(test::schritt("x")));
    const auto ki = agent::modellverbindung_neu(fake.basis(), "fake", std::nullopt, 30s, 30s);
    // Run 1 starts under setting "a". The next step passes "b", gets a different hash and
    // invalidates the run instead of continuing it.
    ASSERT_TRUE(schritt(*ki, "a"));
    uhr += 60'000;
    auto r = schritt(*ki, "b");
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
    EXPECT_EQ(a.text("SELECT status||finished_at FROM evaluation_runs WHERE id=1"),
              "invalidated" + std::to_string(uhr));
    EXPECT_EQ(fake.anfragen().size(), 1u);

    // The next run is due an interval after the last end, or when asked for exactly so.
    for (const char* wert : {"True", "1"}) {
        ASSERT_TRUE(meta_schreiben(a.db, "evaluationRequested", wert));
        uhr += 60'000;
        ASSERT_TRUE(schritt(*ki, "b"));
        EXPECT_EQ(a.zahl("SELECT count(*) FROM evaluation_runs"), 1) << wert;
    }
    ASSERT_TRUE(meta_schreiben(a.db, "evaluationRequested", "true"));
    // The clock has not moved since the loop's last step, yet this one gets through: steps that
    // find no run due record no attempt.
    ASSERT_TRUE(schritt(*ki, "b"));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM evaluation_runs WHERE status='running'"), 1);
    a.sql("UPDATE evaluation_runs SET status='rejected',finished_at=" + std::to_string(uhr) +
          " WHERE id=2");
    // The interval in force is 24 hours. At 86,399,999 ms after the end of run 2 nothing is due;
    // one more millisecond makes 86,400,000 and run 3 starts.
    uhr += 24 * 3'600'000 - 1;
    ASSERT_TRUE(schritt(*ki, "b"));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM evaluation_runs"), 2);
    uhr += 1;
    ASSERT_TRUE(schritt(*ki, "b"));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM evaluation_runs"), 3);

    // A rollback meanwhile makes the running run stale as well.
    a.sql("INSERT INTO evaluation_profiles VALUES(2,1,'[]',1,NULL)");
    ASSERT_TRUE(meta_schreiben(a.db, "evaluationActive", "2"));
    // Needed to get past the spacing, since the step that started run 3 recorded an attempt. The
    // setting is unchanged, so only the base profile differs.
    uhr += 60'000;
    ASSERT_TRUE(schritt(*ki, "b"));
    EXPECT_EQ(a.text("SELECT status FROM evaluation_runs WHERE id=3"), "invalidated");
}

// Goes through both halves with two real requests and writes the other results directly into the
// table.
TEST_F(Pruefzyklus, KandidatUndAbschlussAendernNurDieEigenenTabellen) {
    agent::EinbettTestserver fake;
    fake.antworten(agent::EinbettTestserver::chat(test::schritt("x")));
    const auto ki = agent::modellverbindung_neu(fake.basis(), "fake", std::nullopt, 30s, 30s);
    ASSERT_TRUE(schritt(*ki));
    const auto suite = evaluationsfaelle_bauen();
    // The baseline half: calendar-0 (and the first case, by the fake's answer) and the
    // control case loop-1 fail.
    for (std::size_t i = 1; i < 60; ++i) {
        const bool bestanden = suite[i].case_id != "calendar-0" && suite[i].case_id != "loop-1";
        ASSERT_TRUE(a.db.verbindung.ausfuehren(
            "INSERT INTO evaluation_results VALUES(1,?,'baseline',?,'',0,0)", suite[i].case_id,
            bestanden));
    }
    uhr += 60'000;
    ASSERT_TRUE(schritt(*ki));
    // loop-1 failed as well but is a control case, so two categories enter, in the order of the
    // suite.
    EXPECT_EQ(a.text("SELECT candidate FROM evaluation_runs"), R"(["source_account","calendar"])");
    EXPECT_EQ(a.text("SELECT case_id||variant FROM evaluation_results WHERE variant='candidate'"),
              "source_account-0candidate");
    const auto [system, nutzer] = fake.letzte_nachrichten();
    EXPECT_NE(json::parse(nutzer)["testedExperience"].get<std::string>().find("Kalenderdaten"),
              std::string::npos);

    // 60 baseline results, one candidate result and these 59 make 120, twice the suite, so the
    // next step closes the run. The candidate passes 59 of 60 cases, the baseline 57.
    for (std::size_t i = 1; i < 60; ++i)
        ASSERT_TRUE(a.db.verbindung.ausfuehren(
            "INSERT INTO evaluation_results VALUES(1,?,'candidate',1,'',0,0)", suite[i].case_id));
    // Taken after the rows above are written and right before the closing step, so a difference
    // can only come from closing the run.
    const auto vorher = fremder_bestand();
    uhr += 60'000;
    auto r = schritt(*ki);
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(*r);
    EXPECT_EQ(a.text("SELECT status FROM evaluation_runs"), "adopted");
    EXPECT_EQ(meta("evaluationActive"), "2");
    EXPECT_EQ(a.text("SELECT lessons FROM evaluation_profiles WHERE id=2"),
              R"(["source_account","calendar"])");
    EXPECT_EQ(fremder_bestand(), vorher);
    // Still two: closing the run asks no model.
    EXPECT_EQ(fake.anfragen().size(), 2u);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
