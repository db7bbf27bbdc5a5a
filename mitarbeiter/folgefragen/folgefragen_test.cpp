/*
 * Checks the text builder on its own, then the whole run against databases in a test folder. The
 * fixture holds a job with four sources, of which only the first two can ever get a question; the
 * other two fail on the mailbox release and on a mail that does not exist. The tests compare the
 * stored topic messages, the number of conversations opened and the job's content. Calls within
 * one test build on each other, because they share the databases and `inhalt`.
 */
#include "mitarbeiter/folgefragen/folgefragen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.hpp"
#include "mitarbeiter/anfrage/modellanfrage.hpp"
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// One fixed time for all runs, so no result depends on the clock.
constexpr std::int64_t kJetzt = 1'800'000'000'000;

TEST(ThemaFragetext, VorschlaegeNachIhrenRegeln) {
    // One character over the limit of 120.
    const std::string lang(121, 'x');
    // Null suggestions give no block, and the line break before the question is trimmed away.
    EXPECT_EQ(thema_fragetext_bauen("  Angebot von Müller ", "\nAntworten?", json()),
              "Angebot von Müller\n\nAntworten?");
    // Only the first "Ja" survives: then come a duplicate, a blank, a line break, a backtick, 121
    // characters and a number.
    EXPECT_EQ(thema_fragetext_bauen("", "Frage",
                                    json::array({"Ja", "Ja", " ", "a\nb", "mit `x`", lang, 7})),
              "Frage\n\n```vorschlaege\n[\"Ja\"]\n```");
    // " 1 " is stored trimmed, and the loop stops after the fourth accepted entry, so "5" and "6"
    // are dropped.
    EXPECT_EQ(thema_fragetext_bauen("", "Frage", json::array({" 1 ", "2", "3", "4", "5", "6"})),
              "Frage\n\n```vorschlaege\n[\"1\",\"2\",\"3\",\"4\"]\n```");
    EXPECT_EQ(thema_fragetext_bauen("", "", json::array()), "");
    // The built text keeps the approval answer; the caller's cleaning drops it.
    const auto text = thema_fragetext_bauen("", "Frage", json::array({"Freigabe 3: Ja", "Später"}));
    // `false` says that no approval is waiting; the approval answer has to go even then.
    EXPECT_EQ(freigabevorschlaege_entfernen(text, false),
              "Frage\n\n```vorschlaege\n[\"Später\"]\n```");
}

// tarvex.db with the full mailbox "a" (mails m1, m2, m3) and the switched-off "b" (mail n1).
struct Folgefragen : ::testing::Test, test::Ablage {
    // Declared before `b`, so the mailbox file is filled by the time the reader is set up on the
    // same folder.
    store::Store s = [this] {
        auto st = store::store_oeffnen(ordner.pfad() / "tarvex.db");
        EXPECT_TRUE(st);
        EXPECT_TRUE(st->db().stapel(
            "INSERT INTO accounts VALUES ('a','A','a@x.de','imap'),('b','B','b@x.de','imap');"
            "INSERT INTO account_settings VALUES ('a','ki_umfang','voll'),('b','ki_umfang','aus');"
            "INSERT INTO folders(id,account,name,role) VALUES ('inbox','a','Posteingang','inbox'),"
            "('inbox','b','Posteingang','inbox')"));
        // n1 really exists in "b", so its missing question proves the release check and not a
        // failed lookup.
        for (const auto& [id, konto] : std::vector<std::pair<std::string, std::string>>{
                 {"m1", "a"}, {"m2", "a"}, {"m3", "a"}, {"n1", "b"}})
            EXPECT_TRUE(
                store::store_upsert_message(*st, store::test::nachricht(id, 1000, "inbox", konto)));
        return std::move(*st);
    }();
    app::Betrieb b = test::leserbetrieb(ordner.pfad());
    // Counts new conversations only; a topic found again leaves it unchanged.
    std::int64_t angelegt = 0;

    // Opens a topic conversation per mail, finds it again the second time.
    Themenanlage anlegen = [this](MitarbeiterDb& d, store::Store&, const json& anfrage,
                                  std::int64_t jetzt) -> Ergebnis<json> {
        const std::string konto = anfrage["source"]["account"], id = anfrage["source"]["messageId"];
        // The coalesce yields 0 when there is no topic yet, which reads as false below.
        const auto gefunden = a_zahl(
            "SELECT coalesce((SELECT conversation FROM agent_topics WHERE "
            "source_account='" +
            konto + "' AND source_id='" + id + "'),0)");
        if (gefunden) return json{{"conversationId", gefunden}};
        auto g = gespraech_anlegen(d, "Thema " + id, jetzt);
        if (!g) return std::unexpected(g.error());
        ++angelegt;
        // This row links the mail to its conversation. The lookup above and the code under test
        // find the topic through it on the next call.
        sql("INSERT INTO agent_topics(conversation,origin_conversation,source_account,source_id,"
            "created_at) VALUES(" +
            std::to_string(*g) + ",1,'" + konto + "','" + id + "',0)");
        return json{{"conversationId", *g}};
    };
    std::int64_t a_zahl(const std::string& q) { return zahl(q); }

    // In order: m1 with a title, m2 without one, n1 in the switched-off mailbox, and an id with no
    // mail behind it.
    json inhalt = {
        {"notificationSources",
         json::array({{{"art", "mail"}, {"konto", "a"}, {"kennung", "m1"}, {"titel", "Angebot"}},
                      {{"art", "mail"}, {"konto", "a"}, {"kennung", "m2"}},
                      {{"art", "mail"}, {"konto", "b"}, {"kennung", "n1"}, {"titel", "Aus"}},
                      {{"art", "mail"}, {"konto", "a"}, {"kennung", "fehlt"}}})}};
    // Must stay below `inhalt`: members are initialised in the order of declaration, and the job
    // is stored with that content.
    std::int64_t job = *arbeit_einreihen(db, "ereignis", inhalt, 1);

    // Passes the member `inhalt` by reference, so what one call writes is still there for the
    // next.
    Ergebnis<void> anwenden(std::string_view antwort, const std::vector<json>& f) {
        return folgefragen_anwenden(db, b, job, inhalt, antwort, f, kJetzt, anlegen);
    }
    // The questions of all topics in the order of insertion; a failed query yields an empty list.
    std::vector<std::string> fragen() {
        std::vector<std::string> aus;
        auto q = db.verbindung.vorbereiten(
            "SELECT text FROM nachrichten WHERE rolle='thema' ORDER BY id");
        auto z = q->alle([](const store::Zeile& r) { return r.text(0); });
        return z ? *z : aus;
    }
};

TEST_F(Folgefragen, OhneFollowupsMitFrageZeichenEinmalJeMail) {
    ASSERT_TRUE(anwenden("Ich habe zwei neue Mails gesehen. Was tun?", {}));
    // The same job again: still two questions and two conversations in all, so a repeat must add
    // neither.
    ASSERT_TRUE(anwenden("Ich habe zwei neue Mails gesehen. Was tun?", {}));
    EXPECT_EQ(fragen(),
              (std::vector<std::string>{std::string(kStandardfrage), std::string(kStandardfrage)}));
    EXPECT_EQ(angelegt, 2);
    ASSERT_EQ(inhalt["followUpTopics"].size(), 2u);
    EXPECT_EQ(inhalt["followUpTopics"][0]["title"], "Angebot");
    // m2 has no title in its source, which comes out as null and not as an empty text.
    EXPECT_TRUE(inhalt["followUpTopics"][1]["title"].is_null());
    EXPECT_EQ(inhalt["followUpTopics"][0]["account"], "a");
    // The content in memory and the stored one have to be the same text.
    EXPECT_EQ(text("SELECT inhalt FROM arbeit WHERE id=" + std::to_string(job)),
              json_kompakt(inhalt));
}

TEST_F(Folgefragen, FollowupsJeMailUndGrenzen) {
    // m1 sits exactly on the 3,000 limit and passes; m2 is one character over and is skipped.
    // "andere" is not among the job's sources, and "b" is not released. The blank question of m1
    // falls back to the standard one, and of its four suggestions the builder drops two and the
    // approval cleaning one.
    const std::vector<json> f = {
        {{"account", "a"},
         {"messageId", "m1"},
         {"summary", std::string(3000, 's')},
         {"question", "   "},
         {"suggestions",
          json::array({"Freigabe 3: Ja", "Antwort mit `code`", std::string(121, 'x'), "Ablegen"})}},
        {{"account", "a"},
         {"messageId", "m2"},
         {"summary", std::string(3001, 's')},
         {"question", "Q"}},
        {{"account", "a"}, {"messageId", "andere"}, {"summary", ""}, {"question", "Nichts"}},
        {{"account", "b"}, {"messageId", "n1"}, {"summary", ""}, {"question", "Aus"}},
    };
    // The empty reply does not end the run early, because there are follow-ups.
    ASSERT_TRUE(anwenden("", f));
    const auto texte = fragen();
    ASSERT_EQ(texte.size(), 1u);
    EXPECT_EQ(texte[0], std::string(3000, 's') + "\n\n" + std::string(kStandardfrage) +
                            "\n\n```vorschlaege\n[\"Ablegen\"]\n```");
    ASSERT_EQ(inhalt["followUpTopics"].size(), 1u);
    EXPECT_EQ(inhalt["followUpTopics"][0]["question"], kStandardfrage);
}

TEST_F(Folgefragen, NichtsOhneVorschlaegeOderBeiGeschlossenemThema) {
    auto e = mitarbeiter_einstellungen_laden(db);
    ASSERT_TRUE(e);
    e->proaktiv = false;
    ASSERT_TRUE(meta_schreiben(db, "einstellungen", core::json::to_json(*e)));
    // Switched off, the run returns before it touches the content, although the reply has a
    // question mark.
    ASSERT_TRUE(anwenden("Was tun?", {}));
    EXPECT_FALSE(inhalt.contains("followUpTopics"));
    e->proaktiv = true;
    ASSERT_TRUE(meta_schreiben(db, "einstellungen", core::json::to_json(*e)));

    // Blank reply and no follow-ups: the early return again, so the key stays absent.
    ASSERT_TRUE(anwenden("  ", {}));
    EXPECT_FALSE(inhalt.contains("followUpTopics"));
    // A reply with text but no question mark gets past the early return, finds nothing to ask and
    // writes an empty list.
    ASSERT_TRUE(anwenden("Erledigt.", {}));
    EXPECT_EQ(inhalt["followUpTopics"], json::array());

    // An archived topic and a closed card get no new question; without a way to open topics only
    // an existing open one is used.
    ASSERT_TRUE(anlegen(db, s, {{"source", {{"account", "a"}, {"messageId", "m1"}}}}, kJetzt));
    ASSERT_TRUE(anlegen(db, s, {{"source", {{"account", "a"}, {"messageId", "m2"}}}}, kJetzt));
    const auto g1 = zahl("SELECT conversation FROM agent_topics WHERE source_id='m1'");
    const auto g2 = zahl("SELECT conversation FROM agent_topics WHERE source_id='m2'");
    sql("UPDATE gespraeche SET archiviert=1 WHERE id=" + std::to_string(g1));
    // The empty callback opens nothing: m1 is out because its conversation is archived, and m2
    // keeps its open topic g2.
    ASSERT_TRUE(folgefragen_anwenden(db, b, job, inhalt, "Was tun?", {}, kJetzt, {}));
    EXPECT_EQ(inhalt["followUpTopics"].size(), 1u);
    EXPECT_EQ(inhalt["followUpTopics"][0]["conversationId"], g2);
    // Closes the card of m2 as well, so both topics are closed now.
    sql("INSERT INTO agent_card_closures VALUES('topic:" + std::to_string(g2) + "'," +
        std::to_string(g2) + ",0)");
    // The callback is back and could supply a conversation, yet closed topics must not reach it.
    ASSERT_TRUE(anwenden("Was tun?", {}));
    EXPECT_EQ(inhalt["followUpTopics"], json::array());
}

}  // namespace
}  // namespace kelvo::mitarbeiter
