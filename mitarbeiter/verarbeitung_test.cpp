/*
 * Drives whole jobs through the co-worker's processing against a local model endpoint and checks
 * what they leave behind. A test builds a Werkstatt, starts a mock or embedded server, points the
 * model at it with modell_an, queues a job and then calls zyklus once per attempt. Waiting is
 * played by adding to w.uhr, not by sleeping. The outcome is read back from the job's status and
 * content, from the status line under meta, and from the counters by SQL.
 */
#include "mitarbeiter/verarbeitung.hpp"

#include <gtest/gtest.h>

#include "agent/einbett_testserver.hpp"
#include "agent/mock_llm.hpp"
#include "mitarbeiter/eigene_werkzeuge.hpp"
#include "mitarbeiter/test_verarbeitung.hpp"
#include "store/verbrauch.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::schritt;
using test::Werkstatt;

// Expected word for word in two places, the job's failure message and the status line, so new
// wording in the processing has to be carried over here. The adjacent pieces join into one string.
constexpr std::string_view kDreiVersuche =
    "Die KI konnte nach drei Versuchen keinen gültigen nächsten Arbeitsschritt liefern. Die "
    "Antwort "
    "enthält fehlende Felder, einen unbekannten Werkzeugnamen oder ungültige Werkzeugargumente. "
    "Der "
    "letzte Schritt wurde nicht ausgeführt; bisherige Ergebnisse bleiben gespeichert.";

// The seeded chat "Hallo" against mock-llm, which answers only a request
// whose system text is the co-worker's instructions.
TEST(Verarbeitung, HalloMitMockLlm) {
    Werkstatt w;
    // The mock works in the Werkstatt's folder, so w is declared first and, by reverse
    // destruction, outlives it.
    agent::test::MockLlm mock(
        w.ablage.ordner.pfad(),
        agent::test::mock_llm_antwortregel(
            "starts_with(body.messages[0].content, 'Du bist Kel, der persönliche Mitarbeiter "
            "innerhalb Fenra Kelvo. Sprich Deutsch. Stil: ')",
            test::im_text(schritt("Hallo zurück."))));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());
    const auto job = w.chat("Hallo");
    w.zyklus();
    EXPECT_EQ(w.status(job), "erledigt");
    EXPECT_EQ(w.ablage.text("SELECT text FROM nachrichten WHERE rolle='assistent' AND arbeit=" +
                            std::to_string(job)),
              "Hallo zurück.");
    EXPECT_EQ(w.meta("status"), "Bereit");
    // A day's row is keyed by the clock in milliseconds divided by the length of a day, rounded
    // down: 172'800'500 gives day 2.
    EXPECT_EQ(w.ablage.zahl("SELECT aufrufe FROM verbrauch WHERE tag=" +
                            std::to_string(w.uhr / 86'400'000)),
              1);
    // The same call is also booked in the store opened from the data folder, there with its
    // occasion, model and conversation.
    auto mail = store::store_open_in_data_dir(w.ablage.ordner.pfad());
    ASSERT_TRUE(mail);
    auto a =
        mail->db().vorbereiten("SELECT anlass,modell,conversation_id,konto FROM llm_verbrauch");
    ASSERT_TRUE(a);
    auto zeile =
        a->erste([](const store::Zeile& z) -> std::expected<std::string, store::StoreError> {
            return *z.text(0) + "|" + *z.text(1) + "|" + std::to_string(*z.i64(2)) + "|" +
                   *z.text(3);
        });
    // Two checks in one: the first fails on a store error, the second when the query found no row.
    ASSERT_TRUE(zeile && *zeile);
    EXPECT_EQ(**zeile, "desktop-agent|mock-modell|1|");
    // The first step fixed the connections' state and ran the analysis once.
    const auto inhalt = w.inhalt(job);
    // Compared as a JSON string of two brackets; an actual empty array would not be equal to it.
    EXPECT_EQ(inhalt["anbindungenStand"], "[]");
    EXPECT_EQ(inhalt["analyseVersucht"], true);
}

// Unknown tools are format failures: the third ends the job, no action.
TEST(Verarbeitung, UnbekanntesWerkzeugDreimal) {
    Werkstatt w;
    agent::test::MockLlm mock(
        w.ablage.ordner.pfad(),
        agent::test::mock_llm_antwortregel(
            "@", test::im_text(schritt("", "mail.gibtsnicht", {{"konto", "a"}}))));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());
    const auto job = w.chat("Tu etwas");
    for (int i = 0; i < 2; ++i) {
        w.zyklus();
        EXPECT_EQ(w.status(job), "wartet");
        EXPECT_EQ(w.inhalt(job)["formatversuche"], i + 1);
        EXPECT_EQ(w.inhalt(job)["bereitMs"], w.uhr + 1'500);
        EXPECT_EQ(
            w.meta("status"),
            "Die KI-Antwort war unvollständig. Kelvo fordert den nächsten Schritt erneut an …");
        // Moves the clock exactly onto bereitMs, the first moment at which the job is due again.
        w.uhr += 1'500;
    }
    // The third unusable answer: formatversuche stood at 2, and now the job ends instead of being
    // put back to wait.
    w.zyklus();
    EXPECT_EQ(w.status(job), "fehler");
    const auto inhalt = w.inhalt(job);
    EXPECT_EQ(inhalt["failure"]["message"], kDreiVersuche);
    EXPECT_EQ(inhalt["failure"]["kind"], "model_format");
    EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM aktionen"), 0);
    EXPECT_EQ(w.meta("status"), kDreiVersuche);
}

// 429 and 503 wait 60, 120, 240 s on the injected clock; the fourth 503 and
// any 404 end the job.
TEST(Verarbeitung, ModellfehlerWiederholenUndEnden) {
    // wiederholungen counts the waits before the deciding cycle: 503 with 3 means four requests,
    // 404 with 0 fails on its first.
    struct Fall {
        int status;
        int wiederholungen;
    };
    for (const auto& f : {Fall{429, 1}, Fall{503, 3}, Fall{404, 0}}) {
        Werkstatt w;
        agent::EinbettTestserver fake;
        fake.antworten(agent::EinbettTestserver::mit_status(f.status, "{\"error\":\"x\"}"));
        w.modell_an(fake.basis());
        const auto job = w.chat("Hallo");
        for (int i = 1; i <= f.wiederholungen; ++i) {
            w.zyklus();
            ASSERT_EQ(w.status(job), "wartet") << f.status;
            // Doubles from 60, as i starts at 1: 30 << 1 is 60, 30 << 2 is 120, 30 << 3 is 240.
            const auto sekunden = 30 << i;
            EXPECT_EQ(w.inhalt(job)["netzversuche"], i);
            EXPECT_EQ(w.inhalt(job)["bereitMs"], w.uhr + sekunden * 1'000);
            EXPECT_EQ(w.meta("status"),
                      "KI vorübergehend nicht erreichbar; erneuter Leseversuch in " +
                          std::to_string(sekunden) + " Sekunden.");
            // Not before its time.
            w.uhr += sekunden * 1'000 - 1;
            // One millisecond early, a cycle must leave the job alone; the unchanged counter shows
            // that no attempt was made.
            w.zyklus();
            EXPECT_EQ(w.inhalt(job)["netzversuche"], i);
            w.uhr += 1;
        }
        if (f.status == 429) {
            // A 429 is retried; the answer then comes.
            fake.antworten(agent::EinbettTestserver::chat(schritt("Da bin ich."), 12, 5));
            w.zyklus();
            EXPECT_EQ(w.status(job), "erledigt");
            continue;
        }
        w.zyklus();
        EXPECT_EQ(w.status(job), "fehler") << f.status;
        // Counts rows, not calls: the attempts of a case fall on one day and share its row, even
        // the four of the 503 case, spread over 420 seconds.
        EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM verbrauch"), 1);
    }
}

// A full budget stops background work for the day; a chat is answered.
TEST(Verarbeitung, TageslimitHaeltHintergrundarbeit) {
    Werkstatt w;
    agent::EinbettTestserver fake;
    fake.antworten(agent::EinbettTestserver::chat(schritt("Gelesen."), 3, 2));
    w.modell_an(fake.basis());
    w.einstellen(R"({"aktiv":true,"tageslimit":10})");
    const auto tag = w.uhr / 86'400'000;
    // Puts the day's counter at the limit before the first cycle, so that the event job meets a
    // budget already used up.
    w.ablage.sql("INSERT INTO verbrauch(tag,aufrufe) VALUES(" + std::to_string(tag) + ",10)");
    const auto ereignis = w.einreihen(
        "ereignis",
        {{"gespraech", 1},
         {"ereignisse", json::array({{{"art", "mail"}, {"konto", "a"}, {"kennung", "m1"}}})}});
    w.zyklus();
    EXPECT_EQ(w.status(ereignis), "budget");
    // The job keeps the day on which it was stopped, in the same day number as the usage row.
    EXPECT_EQ(w.inhalt(ereignis)["budgetTag"], tag);
    EXPECT_EQ(
        w.meta("status"),
        "Tageslimit erreicht. Wartende Arbeit wird morgen fortgesetzt; das Limit kannst du im "
        "Chat anpassen.");
    // Has to be checked before the chat is queued, since the chat sends a request of its own.
    EXPECT_TRUE(fake.anfragen().empty());
    const auto chat = w.chat("Hallo");
    w.zyklus();
    EXPECT_EQ(w.status(chat), "erledigt");
    // The answered chat leaves the counter at the limit of 10, whereas the first test's chat
    // raised it to 1.
    EXPECT_EQ(w.ablage.zahl("SELECT aufrufe FROM verbrauch WHERE tag=" + std::to_string(tag)), 10);
    // The booking reports the endpoint's tokens.
    auto mail = store::store_open_in_data_dir(w.ablage.ordner.pfad());
    ASSERT_TRUE(mail);
    auto summe = store::store_sum_llm_verbrauch(*mail, 0);
    ASSERT_TRUE(summe);
    // 3 and 2 are the token counts given to the fake answer above. The sums match a single call,
    // so the stopped event booked nothing.
    EXPECT_EQ(summe->eingabe_token, 3);
    EXPECT_EQ(summe->ausgabe_token, 2);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
