/*
 * Checks the analysis from two sides: as part of a whole chat job run by `zyklus()`, and by
 * calling it directly against a server with a prepared answer. What counts is read back from the
 * database: the note under `analyseHinweis:1`, the stored statements and the booked tokens. Each
 * case builds its own `Werkstatt`, so bookings and notes of one case don't reach the next.
 */
#include "mitarbeiter/lauf/nachrichtenanalyse.hpp"

#include <gtest/gtest.h>

#include "agent/einbett_testserver.hpp"
#include "agent/mock_llm.hpp"
#include "mitarbeiter/kontext/analyse.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/testdata/test_verarbeitung.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::schritt;
using test::Werkstatt;

// The `zitat` in `analyseantwort` is a literal part of this sentence. Change one without the other
// and the statement is no longer backed by the message, which makes the take-over fail.
constexpr std::string_view kNachricht = "Das Budget für Projekt Atlas beträgt 5000 Euro.";

// `sicherheit` sets the value of the statement only; the topic keeps 0.9. The `thema` of the
// statement repeats the title in `themen`.
std::string analyseantwort(double sicherheit = 0.9) {
    return json{{"themen", {{{"titel", "Projekt Atlas"}, {"sicherheit", 0.9}}}},
                {"fakten",
                 {{{"art", "fakt"},
                   {"thema", "Projekt Atlas"},
                   {"schluessel", "projekt-atlas/budget"},
                   {"text", "Das Budget beträgt 5000 Euro."},
                   {"zitat", "Budget für Projekt Atlas beträgt 5000 Euro"},
                   {"bestehend", 0},
                   {"sicherheit", sicherheit},
                   {"begruendung", ""}}}}}
        .dump();
}

// mock-llm tells the analysis from the chat step by the opening of the system text; the chat
// step already sees the memory the analysis stored, found by the search for the request.
TEST(Nachrichtenanalyse, EinmalVorDemKontextMitMockLlm) {
    Werkstatt w;
    w.einstellen(R"({"kontext":{"themenAutomatisch":true}})");
    // Each rule matches the start of the system text, so the two requests of one job get different
    // answers whatever their order.
    agent::test::MockLlm mock(
        w.ablage.ordner.pfad(),
        agent::test::mock_llm_antwortregel("starts_with(body.messages[0].content, 'Ordne eine "
                                           "neue Nutzernachricht')",
                                           test::im_text(analyseantwort())) +
            agent::test::mock_llm_antwortregel(
                "starts_with(body.messages[0].content, 'Du bist Kel')",
                test::im_text(schritt("Notiert."))));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());
    const auto job = w.chat(std::string(kNachricht));
    // One cycle covers both the analysis and the chat step, which is why each shows one booking
    // below.
    w.zyklus();
    EXPECT_EQ(w.status(job), "erledigt");
    // The counts are 0 of 0 because no statement was stored before this message; the new one isn't
    // compared with itself.
    EXPECT_EQ(w.meta("analyseHinweis:1"),
              "Letzte Analyse: 0 von 0 gespeicherten Aussagen verglichen. Neue Aussagen sind mit "
              "Originalzitaten belegt; Abweichungen bleiben bis zur Klärung offen.");
    EXPECT_EQ(w.ablage.text("SELECT text FROM gedaechtnis_versionen"),
              "Das Budget beträgt 5000 Euro.");
    const auto stand = json::parse(w.meta("kontextStand:1"));
    ASSERT_EQ(stand["geladeneErinnerungen"].size(), 1U) << stand;
    // The search of the first step found it for the request.
    EXPECT_EQ(stand["geladeneErinnerungen"][0]["grund"], "Suchtreffer zur aktuellen Frage");
    EXPECT_EQ(w.verbrauch("desktop-gedaechtnis-analyse").size(), 1U);
    EXPECT_EQ(w.verbrauch("desktop-agent").size(), 1U);
    // The analysis books no call of the daily budget.
    EXPECT_EQ(w.ablage.zahl("SELECT aufrufe FROM verbrauch"), 1);
    // Analysed once: a second run for the same message asks nothing and keeps the note.
    w.ablage.sql("UPDATE meta SET wert='vorher' WHERE id='analyseHinweis:1'");
    // The note was set to `vorher` by hand just before. Had the second run written its note again,
    // even with the same words, the marker would be gone.
    const auto nachricht = w.inhalt(job)["nachricht"].get<std::int64_t>();
    ASSERT_TRUE(nachricht_analysieren(w.ablage.db, *w.modell, w.anwendung, job, nachricht));
    EXPECT_EQ(w.meta("analyseHinweis:1"), "vorher");
    EXPECT_EQ(w.verbrauch("desktop-gedaechtnis-analyse").size(), 1U);
}

// The request may take 85 % of the window less the analysis answer's 2,500 tokens.
TEST(Nachrichtenanalyse, NutzbaresFenster) {
    // 85 % of 16,384 is 13,926.4; less 2,500 and rounded down that leaves 11,426.
    EXPECT_EQ(kontext::analysefenster(16'384), 11'426U);
    EXPECT_EQ(kontext::analysefenster(250'000), 210'000U);
    EXPECT_EQ(kontext::analysefenster(2'942), 0U);  // 2,500 left, nothing for the request
    // One token more tips it: 85 % of 2,943 is 2,501.55, so one whole token remains.
    EXPECT_EQ(kontext::analysefenster(2'943), 1U);
    // 85 % is 850 here, less than the answer's share. The result must stop at 0 and not turn
    // negative or wrap round.
    EXPECT_EQ(kontext::analysefenster(1'000), 0U);
}

// Runs each row through the same direct call and compares where it ended and what was booked.
// Together the rows cover the length limit, answers of the wrong shape, a failing server, a low
// certainty and a quote that the message doesn't contain.
TEST(Nachrichtenanalyse, GrenzenUndUnbrauchbareAntworten) {
    // `gebucht` lists the expected bookings as input/output tokens; an empty list means that no
    // model call took place. An empty `hinweis` stands for a refused take-over whose text isn't
    // compared.
    struct Fall {
        std::string nachricht;
        agent::EinbettTestserver::Antwort antwort;
        std::string hinweis;
        std::vector<std::string> gebucht;
    };
    const std::string leer = R"({"themen":[],"fakten":[]})";
    // 24,000 letters are the last length accepted and 24,001 the first refused; with plain ASCII,
    // bytes and characters count alike. A chat step or an extra key makes the answer unusable, yet
    // its 9/4 tokens are booked. Status 500 books 0/0. A certainty of 0.79 is answered with a
    // note, not an error. The rows expecting 11/7 pass no counts to `chat`, so those are the
    // server's own.
    const std::vector<Fall> faelle{
        {std::string(24'000, 'a'),
         agent::EinbettTestserver::chat(leer, 20, 3),
         "Letzte Analyse: 0 von 0 gespeicherten Aussagen verglichen. Neue Aussagen sind mit "
         "Originalzitaten belegt; Abweichungen bleiben bis zur Klärung offen.",
         {"20/3"}},
        {std::string(24'001, 'a'),
         agent::EinbettTestserver::chat(leer),
         std::string(kontext::kAnalyseZuGross),
         {}},
        {std::string(kNachricht),
         agent::EinbettTestserver::chat(schritt("Hallo"), 9, 4),
         std::string(kontext::kAnalyseUnvollstaendig),
         {"9/4"}},
        {std::string(kNachricht),
         agent::EinbettTestserver::chat(R"({"themen":[],"fakten":[],"hinweis":"x"})", 9, 4),
         std::string(kontext::kAnalyseUnvollstaendig),
         {"9/4"}},
        // The array form reads like the object form.
        {std::string(kNachricht),
         agent::EinbettTestserver::chat(R"([[["A",0.9]],[]])", 5, 5),
         "Letzte Analyse: 0 von 0 gespeicherten Aussagen verglichen. Neue Aussagen sind mit "
         "Originalzitaten belegt; Abweichungen bleiben bis zur Klärung offen.",
         {"5/5"}},
        {std::string(kNachricht),
         agent::EinbettTestserver::mit_status(500, "{}"),
         std::string(kontext::kAnalyseNichtVerfuegbar),
         {"0/0"}},
        {std::string(kNachricht),
         agent::EinbettTestserver::chat(analyseantwort(0.79)),
         "Letzte Analyse: 0 von 0 gespeicherten Aussagen verglichen. Unsichere Zuordnungen wurden "
         "nicht übernommen.",
         {"11/7"}},
        {std::string(kNachricht),
         agent::EinbettTestserver::chat(
             R"({"themen":[{"titel":"A","sicherheit":0.9}],"fakten":[{"art":"fakt","thema":"A","schluessel":"a/b","text":"t","zitat":"nicht in der Nachricht","bestehend":0,"sicherheit":0.9,"begruendung":""}]})"),
         "",
         {"11/7"}},
    };
    for (const auto& f : faelle) {
        Werkstatt w;
        w.einstellen(R"({"kontext":{"themenAutomatisch":true}})");
        agent::EinbettTestserver fake;
        fake.antworten(f.antwort);
        w.modell_an(fake.basis());
        // The message is stored first because the analysis takes it by id. The job is queued but
        // no cycle runs, so the only request can come from the direct call below.
        const auto id = *nachricht_einfuegen(w.ablage.db, "nutzer", f.nachricht, w.uhr);
        const auto job = w.einreihen("chat", {{"text", f.nachricht}, {"nachricht", id}});
        auto r = nachricht_analysieren(w.ablage.db, *w.modell, w.anwendung, job, id);
        if (f.hinweis.empty()) {
            // A rejected take-over keeps its own text and stores nothing.
            ASSERT_FALSE(r);
            EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM gedaechtnis_versionen"), 0);
        } else if (r) {
            // The expected text may arrive in two ways: a success writes it as the note, a failure
            // returns it as the error. The table leaves open which one applies.
            EXPECT_EQ(w.meta("analyseHinweis:1"), f.hinweis) << f.nachricht.size();
        } else {
            EXPECT_EQ(r.error().text, f.hinweis) << f.nachricht.size();
        }
        // Compared for failures too, since an answer that can't be used has still cost its tokens.
        EXPECT_EQ(w.verbrauch("desktop-gedaechtnis-analyse"), f.gebucht) << f.hinweis;
    }
}

// A failed analysis leaves its text as the note and the job goes on; switched off, nothing runs.
TEST(Nachrichtenanalyse, FehlschlagAlsHinweisImAuftrag) {
    // Both settings get the same server and the same message, so every difference below comes from
    // the switch alone.
    for (const bool an : {true, false}) {
        Werkstatt w;
        w.einstellen(an ? R"({"kontext":{"themenAutomatisch":true}})" : "{}");
        agent::EinbettTestserver fake;
        // The server gives this chat step to every request. For the analysis it is unusable, for
        // the chat step it is valid, so one fails while the job still finishes.
        fake.antworten(agent::EinbettTestserver::chat(schritt("Hallo zurück.")));
        w.modell_an(fake.basis());
        const auto job = w.chat("Hallo Kel, wie geht es?");
        w.zyklus();
        EXPECT_EQ(w.status(job), "erledigt");
        // The job is marked as tried even with the setting off; the mark doesn't tell whether a
        // request was sent.
        EXPECT_EQ(w.inhalt(job)["analyseVersucht"], true);
        EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM meta WHERE id='analyseHinweis:1'"),
                  an ? 1 : 0);
        if (an) {
            EXPECT_EQ(w.meta("analyseHinweis:1"), kontext::kAnalyseUnvollstaendig);
        }
        // Switched on, the analysis and the chat step make two requests; switched off, the chat
        // step is the only one.
        EXPECT_EQ(fake.anfragen().size(), an ? 2U : 1U);
    }
}

}  // namespace
}  // namespace kelvo::mitarbeiter
