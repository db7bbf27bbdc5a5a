/*
 * Drives topic cards from creation to closure against real test databases and reads the effect
 * back with SQL, so a wrong row fails even when the returned value looks right. Conversation 1 is
 * the usual origin, and the handle's `gespraech` decides which conversation a call works for, so
 * tests set it before calling an operation directly. Operations that look at mails get the store
 * from the locked reader. The cases build on one another: a created topic is found again, read as
 * a topic file, listed, and finally closed together with its jobs and actions.
 */
#include "mitarbeiter/themen/themen.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/testdata/test_themen.hpp"
#include "mitarbeiter/themen/themenrouting.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::mailquelle;
using test::Themenwerkstatt;

// The refusal of the creation itself. The tool's check answers an overlong title with
// kWerkzeugtitelZuLang instead, so the wording tells a maintainer which of the two paths refused.
constexpr std::string_view kTitelZuLang = "Der Thementitel darf höchstens 200 Zeichen enthalten.";

// The empty request becomes "Neues Thema" with its question; nothing is queued.
TEST(Themenanlage, NeuesThemaOhneTitelUndMail) {
    Themenwerkstatt w;
    auto r = w.anlegen(json::object());
    ASSERT_TRUE(r) << r.error();
    const auto id = (*r)["conversationId"].get<std::int64_t>();
    // The whole object is compared, so an extra key fails too: a fresh topic carries no
    // `noChange`, and `source` is present as null when no mail was given.
    EXPECT_EQ(*r, (json{{"conversationId", id},
                        {"created", true},
                        {"hint", std::string(kThemaAngelegt)},
                        {"source", nullptr},
                        {"title", "Neues Thema"}}));
    const auto n = std::to_string(id);
    EXPECT_EQ(w.ablage.text("SELECT titel FROM gespraeche WHERE id=" + n), "Neues Thema");
    // The opening question is stored in the new conversation under the role `thema`, apart from
    // the user's and assistant's messages, and it quotes the title that was chosen as fallback.
    EXPECT_EQ(w.ablage.text("SELECT text FROM nachrichten WHERE rolle='thema' AND gespraech=" + n),
              "Was soll ich zu „Neues Thema“ machen?");
    EXPECT_EQ(w.zahl("SELECT origin_conversation FROM agent_topics WHERE conversation=" + n), 1);
    EXPECT_EQ(w.zahl("SELECT count(*) FROM gespraech_themen WHERE gespraech=" + n), 1);
    EXPECT_EQ(w.zahl("SELECT count(*) FROM arbeit"), 0);
}

// One mail has one topic: the second request finds it, a card request links the card to it.
TEST(Themenanlage, GleicheMailZweimal) {
    Themenwerkstatt w;
    w.mail("m1", "Lieferung 12");
    // No title is given, so the mail's subject becomes the title. The padded summary shows that
    // the description is trimmed before it opens the first message, followed by a blank line and
    // the question naming the sender.
    auto erst = w.anlegen({{"source", mailquelle("m1")}, {"summary", "  Kunde wartet  "}});
    ASSERT_TRUE(erst) << erst.error();
    const auto id = (*erst)["conversationId"];
    EXPECT_EQ((*erst)["title"], "Lieferung 12");
    EXPECT_EQ((*erst)["source"]["senderEmail"], "absender@x.de");
    EXPECT_EQ(w.ablage.text("SELECT text FROM nachrichten WHERE rolle='thema'"),
              "Kunde wartet\n\nWas soll ich zu „Lieferung 12“ von Absender machen?");
    // The title of 300 bytes would be refused for a new topic. It does no harm here because the
    // topic already held by the mail answers first, and its own title stays.
    auto zweit = w.anlegen(
        {{"source", mailquelle("m1")}, {"originCard", "job:4"}, {"title", std::string(300, 'x')}});
    ASSERT_TRUE(zweit) << zweit.error();
    EXPECT_EQ((*zweit)["conversationId"], id);
    EXPECT_EQ((*zweit)["noChange"], true);
    EXPECT_EQ((*zweit)["created"], false);
    EXPECT_EQ((*zweit)["hint"], std::string(kThemaWiedergefunden));
    EXPECT_EQ(w.zahl("SELECT count(*) FROM agent_topics"), 1);
    // The request found the topic by its mail, yet it also named a card, so the card is tied to
    // that conversation. The next request relies on this row, as it names only the card and no
    // mail.
    EXPECT_EQ(w.zahl("SELECT conversation FROM agent_card_conversations WHERE card_id='job:4'"),
              id.get<std::int64_t>());
    // The same card from the same origin is answered by its conversation.
    auto karte = w.anlegen({{"originCard", "job:4"}});
    ASSERT_TRUE(karte);
    // An answer found through the card is shorter than one found through the mail: no `hint`, no
    // `noChange`, and `source` is null although the topic does have a mail.
    EXPECT_EQ(*karte, (json{{"conversationId", id},
                            {"created", false},
                            {"source", nullptr},
                            {"title", "Lieferung 12"}}));
    // Archived, the mail's topic still holds the mail.
    w.ablage.sql("UPDATE gespraeche SET archiviert=1 WHERE id=" + id.dump());
    EXPECT_EQ(w.anlegen({{"source", mailquelle("m1")}}).error().text,
              "Zu dieser Mail existiert bereits ein archiviertes Thema. Öffne es in der "
              "Gesprächsverwaltung erneut.");
}

// Refusals leave the database as it was.
TEST(Themenanlage, GrenzenUndAblehnungen) {
    Themenwerkstatt w;
    const std::string umlaute(100, 'x');
    // Each request breaks one rule. The title has 201 bytes left once its spaces are trimmed, the
    // summary is one character over 3,000, the mail does not exist, and an account of a single
    // space counts as missing even though a message id is given.
    const struct {
        json anfrage;
        std::string fehler;
    } faelle[] = {
        {{{"title", "  " + std::string(201, 't') + " "}}, std::string(kTitelZuLang)},
        {{{"summary", std::string(3001, 's')}}, "Die Themenbeschreibung ist zu lang."},
        {{{"source", mailquelle("fehlt")}},
         "Die ausgewählte Mail ist nicht mehr vorhanden. Bitte öffne sie erneut; es wurde keine "
         "Mail einbezogen."},
        {{{"source", {{"account", " "}, {"messageId", "m"}}}}, "Postfach für den Mailbezug fehlt."},
    };
    for (const auto& f : faelle) {
        auto r = w.anlegen(f.anfrage);
        ASSERT_FALSE(r) << f.anfrage;
        EXPECT_EQ(r.error().text, f.fehler) << f.anfrage;
    }
    // The one row is the origin conversation, so no refused request left a conversation behind.
    EXPECT_EQ(w.zahl("SELECT count(*) FROM gespraeche"), 1);
    // Exactly 200 bytes and 3,000 characters pass; a mail subject is cut on a whole character.
    std::string titel = std::string(198, 'a') + "ä";
    // The title is 198 one-byte letters plus a two-byte "ä", which makes exactly 200 bytes. The
    // summary is 3,002 characters raw and passes because its length is taken after trimming.
    auto genau = w.anlegen({{"title", titel}, {"summary", " " + std::string(3000, 'z') + " "}});
    ASSERT_TRUE(genau) << genau.error();
    EXPECT_EQ((*genau)["title"], titel);
    w.mail("lang", std::string(199, 'b') + "ü" + std::string(100, 'c'));
    // A title of blanks counts as none, so the subject is used and shortened, not refused. It
    // holds 199 + 2 + 100 bytes; a cut at byte 200 would split the "ü", so the title ends after
    // the 199 letters before it.
    auto lang = w.anlegen({{"source", mailquelle("lang")}, {"title", "   "}});
    ASSERT_TRUE(lang) << lang.error();
    EXPECT_EQ((*lang)["title"], std::string(199, 'b'));
    // From an archived conversation no topic.
    w.ablage.sql("UPDATE gespraeche SET archiviert=1 WHERE id=1");
    EXPECT_EQ(w.anlegen(json::object()).error().text,
              "Aus einem archivierten Gespräch kann kein neues Thema angelegt werden.");
}

// The topic file follows the handle's conversation: the same call gives null for conversation 1
// and a filled object once the handle has moved into the topic. Null is a successful result here,
// so callers must look at the value as well as at success.
TEST(Themenakte, NurFuerThemengespraeche) {
    Themenwerkstatt w;
    w.ablage.db.gespraech = 1;
    auto allgemein = themenakte_kontext(w.ablage.db);
    ASSERT_TRUE(allgemein);
    EXPECT_TRUE(allgemein->is_null());
    w.mail("m1");
    const auto id =
        (*w.anlegen({{"source", mailquelle("m1")}, {"summary", "S"}}))["conversationId"];
    w.ablage.db.gespraech = id.get<std::int64_t>();
    auto akte = themenakte_kontext(w.ablage.db);
    ASSERT_TRUE(akte);
    EXPECT_EQ((*akte)["memory"], std::string(kThemenakteHinweis));
    EXPECT_EQ((*akte)["originConversation"], 1);
    EXPECT_EQ((*akte)["source"]["kennung"], "m1");
    EXPECT_EQ((*akte)["summary"], "S");
    // An unreadable stored description is no failure.
    w.ablage.sql("UPDATE agent_topics SET source_context='{kaputt'");
    // The stored text is broken JSON. Only `source` turns null; the call itself still succeeds, so
    // one damaged row does not take the topic file away from the conversation.
    EXPECT_TRUE((*themenakte_kontext(w.ablage.db))["source"].is_null());
}

// The model's road: the check refuses by bytes and an archived origin, then the creation runs.
TEST(Themenwerkzeug, PruefungVorDerAnlage) {
    Themenwerkstatt w;
    w.mail("m1");
    auto leser = w.anwendung.leser->sperren();
    ASSERT_TRUE(leser);
    auto& db = w.ablage.db;
    // An empty `fehler` marks a request that must pass. The title is measured after trimming, so
    // 200 letters between two spaces are accepted. The summary is measured as given: one space
    // plus 3,000 letters is 3,001 and refused here, while the creation accepts 3,000 letters
    // between spaces.
    const struct {
        json argumente;
        std::string fehler;
    } faelle[] = {
        {{{"title", std::string(201, 'a')}}, std::string(kWerkzeugtitelZuLang)},
        {{{"title", " " + std::string(200, 'a') + " "}}, ""},
        {{{"title",
           [] {
               // One hundred two-byte and one hundred one-byte characters: 200 characters but 300
               // bytes. The refusal proves that the limit counts bytes.
               std::string t;
               for (int i = 0; i < 200; ++i) t += i < 100 ? "ä" : "a";
               return t;
           }()}},
         std::string(kWerkzeugtitelZuLang)},
        {{{"summary", " " + std::string(3000, 's')}}, std::string(kWerkzeugtitelZuLang)},
        {{{"source", mailquelle("fehlt")}},
         "Die ausgewählte Mail ist nicht mehr vorhanden. Bitte öffne sie erneut; es wurde keine "
         "Mail einbezogen."},
    };
    for (const auto& f : faelle) {
        // The handle's conversation is the origin whose archiving the check looks at, so each case
        // starts from the open conversation 1.
        db.gespraech = 1;
        auto r = themenwerkzeug_pruefen(db, **leser, f.argumente);
        if (f.fehler.empty())
            EXPECT_TRUE(r) << f.argumente;
        else
            EXPECT_EQ(r.error().text, f.fehler) << f.argumente;
    }
    auto erst = themenwerkzeug_ausfuehren(db, **leser, {{"source", mailquelle("m1")}}, w.uhr);
    ASSERT_TRUE(erst) << erst.error();
    // Repeating the call is no error: the check lets a mail with an open topic through, and the
    // creation then returns that topic with `noChange`. Only an archived topic makes the check
    // refuse, as the next step shows.
    auto zweit = themenwerkzeug_ausfuehren(db, **leser, {{"source", mailquelle("m1")}}, w.uhr);
    ASSERT_TRUE(zweit);
    EXPECT_EQ((*zweit)["noChange"], true);
    w.ablage.sql("UPDATE gespraeche SET archiviert=1 WHERE id=" + (*erst)["conversationId"].dump());
    EXPECT_EQ(themenwerkzeug_pruefen(db, **leser, {{"source", mailquelle("m1")}}).error().text,
              "Zu dieser Mail gibt es ein archiviertes Thema. Zum Wiederöffnen die "
              "Gesprächsverwaltung verwenden.");
    w.ablage.sql("UPDATE gespraeche SET archiviert=1 WHERE id=1");
    EXPECT_EQ(themenwerkzeug_pruefen(db, **leser, json::object()).error().text,
              "Das Ursprungsgespräch ist archiviert.");
    EXPECT_EQ(w.zahl("SELECT count(*) FROM agent_topics"), 1);
}

// A job card: its job cancelled, waiting and approved actions rejected, one closing message.
TEST(Kartenabschluss, AuftragskarteEinmal) {
    Themenwerkstatt w;
    const auto job = w.einreihen("chat", {{"text", "Bitte erledigen"}});
    const auto fertig = w.einreihen("chat", {{"text", "Schon erledigt"}});
    w.ablage.sql("UPDATE arbeit SET status='erledigt' WHERE id=" + std::to_string(fertig));
    // One action for each side of the rule: `freigabe` and `bestaetigt` can still be stopped and
    // become `abgelehnt`, while `erledigt` and `failed` are outcomes and must stay as they are.
    for (const auto* status : {"freigabe", "bestaetigt", "erledigt", "failed"})
        w.ablage.sql(std::string("INSERT INTO aktionen(arbeit,werkzeug,argumente,status,zeit,"
                                 "gespraech) VALUES(") +
                     std::to_string(job) + ",'mail.senden','{}','" + status + "',1,1)");
    w.ablage.sql("INSERT INTO aktionen(arbeit,werkzeug,argumente,status,zeit,gespraech) VALUES(" +
                 std::to_string(fertig) + ",'mail.senden','{}','freigabe',1,1)");
    auto& db = w.ablage.db;
    db.gespraech = 1;
    const std::string karte = "job:" + std::to_string(job);
    ASSERT_TRUE(karte_abschliessen(db, karte, 5));
    // Closing again succeeds without effect. The closure keeps time 5 and not 9, and there is
    // still a single closing message.
    ASSERT_TRUE(karte_abschliessen(db, karte, 9));
    EXPECT_EQ(w.status(job), "abgebrochen");
    EXPECT_EQ(w.ablage.text("SELECT group_concat(status) FROM aktionen WHERE arbeit=" +
                            std::to_string(job)),
              "abgelehnt,abgelehnt,erledigt,failed");
    EXPECT_EQ(w.zahl("SELECT closed_at FROM agent_card_closures WHERE card_id='" + karte + "'"), 5);
    EXPECT_EQ(w.zahl("SELECT count(*) FROM nachrichten WHERE rolle='assistent'"), 1);
    EXPECT_EQ(w.ablage.text("SELECT text FROM nachrichten WHERE rolle='assistent'"),
              std::string(kKarteErledigt));
    // A done job keeps its status, its waiting action is still rejected; "+" and zeros count.
    ASSERT_TRUE(karte_abschliessen(db, "job:+0" + std::to_string(fertig), 7));
    EXPECT_EQ(w.status(fertig), "erledigt");
    EXPECT_EQ(w.ablage.text("SELECT status FROM aktionen WHERE arbeit=" + std::to_string(fertig)),
              "abgelehnt");
    // The closure is stored under the card text exactly as it was passed, sign and zero included,
    // although the number was read as the plain job id.
    EXPECT_EQ(w.zahl("SELECT count(*) FROM agent_card_closures WHERE card_id='job:+0" +
                     std::to_string(fertig) + "'"),
              1);
}

// The prefix picks the refusal: anything starting with `job` gets the job card's text, every other
// card here the topic card's. A well-formed job number is then still refused unless it is a chat
// job of the handle's conversation.
TEST(Kartenabschluss, UngueltigeKartenAendernNichts) {
    Themenwerkstatt w;
    const auto fremd = *gespraech_anlegen(w.ablage.db, "Anderes", 1);
    const auto job = w.einreihen("chat", {{"text", "x"}, {"gespraech", fremd}});
    const auto ereignis = w.einreihen("ereignis", {{"text", "x"}});
    // Twenty nines exceed the 19 digits of the largest 64-bit integer, so the number must be
    // refused and not wrapped. Conversations 1 and `fremd` exist but are no topics, so their
    // numbers make no valid topic card. The last job does lie in reach but is of kind `ereignis`,
    // not `chat`.
    const struct {
        std::string karte;
        std::string_view fehler;
    } faelle[] = {
        {"job", kAufgabenkarteUngueltig},
        {"job:", kAufgabenkarteUngueltig},
        {"job:+", kAufgabenkarteUngueltig},
        {"job:x1", kAufgabenkarteUngueltig},
        {"job:7:8", kAufgabenkarteUngueltig},
        {"job:" + std::string(20, '9'), kAufgabenkarteUngueltig},
        {"topic:1", kThemenkarteUngueltig},
        {"topic:" + std::to_string(fremd), kThemenkarteUngueltig},
        {"note:3", kThemenkarteUngueltig},
        {"job:" + std::to_string(job), kAuftragFremd},
        {"job:" + std::to_string(ereignis), kAuftragFremd},
    };
    for (const auto& f : faelle) {
        w.ablage.db.gespraech = 1;
        auto r = karte_abschliessen(w.ablage.db, f.karte, 5);
        ASSERT_FALSE(r) << f.karte;
        EXPECT_EQ(r.error().text, f.fehler) << f.karte;
    }
    EXPECT_EQ(w.zahl("SELECT count(*) FROM agent_card_closures"), 0);
    EXPECT_EQ(w.status(job), "wartet");
    // A closing message that cannot be stored leaves neither closure nor status.
    w.ablage.sql(
        "CREATE TRIGGER nein BEFORE INSERT ON nachrichten BEGIN SELECT "
        "RAISE(ABORT,'voll'); END");
    // The handle moves to the job's own conversation, so the ownership check that refused this
    // card above now passes and the trigger is what makes the call fail. The closure and the job's
    // new status must then be rolled back together with the message.
    w.ablage.db.gespraech = fremd;
    EXPECT_FALSE(karte_abschliessen(w.ablage.db, "job:" + std::to_string(job), 5));
    EXPECT_EQ(w.status(job), "wartet");
    EXPECT_EQ(w.zahl("SELECT count(*) FROM agent_card_closures"), 0);
}

// A topic card stops its own jobs and the job cards opened into it, in their origin.
TEST(Kartenabschluss, ThemenkarteMitGeoeffneterAuftragskarte) {
    Themenwerkstatt w;
    const auto job = w.einreihen("chat", {{"text", "Angebot prüfen"}});
    w.ablage.db.gespraech = 1;
    auto leser = w.anwendung.leser->sperren();
    ASSERT_TRUE(leser);
    auto offen = karte_oeffnen(w.ablage.db, **leser, "job:" + std::to_string(job), w.uhr);
    ASSERT_TRUE(offen) << offen.error();
    EXPECT_EQ((*offen)["created"], true);
    const auto thema = (*offen)["conversationId"].get<std::int64_t>();
    // Opened twice, the card leads to the same conversation.
    auto wieder = karte_oeffnen(w.ablage.db, **leser, "job:" + std::to_string(job), w.uhr);
    ASSERT_TRUE(wieder);
    EXPECT_EQ(*wieder, (json{{"conversationId", thema}, {"created", false}}));
    EXPECT_TRUE(w.ablage
                    .text("SELECT text FROM nachrichten WHERE rolle='thema' AND gespraech=" +
                          std::to_string(thema))
                    .starts_with("Ursprünglicher Wunsch: Angebot prüfen\n\n"));
    // This job is queued in the topic itself, while the first one still belongs to conversation 1.
    // Closing the topic card has to reach both, the first through the link made when its card was
    // opened.
    const auto drinnen = w.einreihen("chat", {{"text", "weiter"}, {"gespraech", thema}});
    w.ablage.db.gespraech = thema;
    ASSERT_TRUE(karte_abschliessen(w.ablage.db, "topic:" + std::to_string(thema), 5));
    EXPECT_EQ(w.status(job), "abgebrochen");
    EXPECT_EQ(w.status(drinnen), "abgebrochen");
}

// The card list: topics and open jobs, without what the user dealt with or that vanished.
TEST(Kartenliste, VerbirgtErledigtesUndVerschwundenes) {
    Themenwerkstatt w;
    w.mail("m1");
    w.mail("m2");
    const auto eins =
        (*w.anlegen({{"source", mailquelle("m1")}}))["conversationId"].get<std::int64_t>();
    const auto zwei =
        (*w.anlegen({{"source", mailquelle("m2")}}))["conversationId"].get<std::int64_t>();
    const auto drei = (*w.anlegen({{"title", "Drei"}}))["conversationId"].get<std::int64_t>();
    // Only this job gets a card of its own. The request for the work plan is left out by its text,
    // and the job inside topic `eins` is left out because that topic already has a card.
    const auto offen = w.einreihen("chat", {{"text", std::string(200, 'j')}});
    w.einreihen("chat", {{"text", "Zeige meinen Arbeitsplan!"}});
    w.einreihen("chat", {{"text", "im Thema"}, {"gespraech", eins}});
    w.ablage.sql("INSERT INTO agent_card_closures VALUES('topic:" + std::to_string(drei) +
                 "',1,1)");
    w.mail_loeschen("m2");
    auto leser = w.anwendung.leser->sperren();
    ASSERT_TRUE(leser);
    w.ablage.db.gespraech = 1;
    auto karten = themenkarten_laden(w.ablage.db, &**leser);
    ASSERT_TRUE(karten) << karten.error();
    std::vector<std::string> ids;
    for (const auto& k : *karten) ids.push_back(k["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"topic:" + std::to_string(eins),
                                             "job:" + std::to_string(offen)}));
    // The title comes from the job's text, cut from 200 to 160 characters.
    EXPECT_EQ((*karten)[1]["title"], std::string(160, 'j'));
    EXPECT_EQ((*karten)[1]["status"], "wartet");
    EXPECT_EQ((*karten)[0]["status"], "wartet");
    // Without the store the topic of the deleted mail stays.
    auto ohne = themenkarten_laden(w.ablage.db, nullptr);
    ASSERT_TRUE(ohne);
    // Two topics and one job: the closed topic `drei` stays hidden, since closures do not depend
    // on the store. The later topic `zwei` now comes first.
    EXPECT_EQ(ohne->size(), 3U);
    EXPECT_EQ((*ohne)[0]["conversationId"], zwei);
}

// The routing's choices wait for no holder of the reader: held elsewhere, the card of a deleted
// mail stays among them; free, it is left out.
TEST(Kartenliste, WahlenWartenNichtAufDenLeser) {
    Themenwerkstatt w;
    w.mail("m1");
    w.mail("m2");
    (void)w.anlegen({{"source", mailquelle("m1")}});
    (void)w.anlegen({{"source", mailquelle("m2")}});
    w.mail_loeschen("m2");
    w.ablage.db.gespraech = 1;
    auto frei = themenwahlen_laden(w.ablage.db, w.anwendung);
    ASSERT_TRUE(frei) << frei.error();
    EXPECT_EQ(frei->size(), 1U);
    // Two signals fix the order between the threads: `gehalten` says the reader is locked, and
    // `freigeben` lets the holder give it back.
    std::promise<void> gehalten, freigeben;
    std::thread halter([&] {
        auto leser = w.anwendung.leser->sperren();
        gehalten.set_value();
        freigeben.get_future().wait();
    });
    // Without this wait the call below could run before the lock is taken, and the test would then
    // measure the free case twice.
    gehalten.get_future().wait();
    auto belegt = themenwahlen_laden(w.ablage.db, w.anwendung);
    // Released and joined before the assertion on purpose: a failing ASSERT leaves the test at
    // once, and destroying a thread that is still joinable ends the whole program. If the call
    // above waited for the reader, this line would never be reached and the test would hang.
    freigeben.set_value();
    halter.join();
    ASSERT_TRUE(belegt) << belegt.error();
    EXPECT_EQ(belegt->size(), 2U);
}

// An approved action that was rejected since it was loaded never starts.
TEST(Kartenabschluss, AbgelehnteAktionBeginntNicht) {
    test::Ablage a;
    a.sql(
        "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit,gespraech) VALUES"
        "(1,1,'mail.senden','{}','bestaetigt',1,1),(2,1,'mail.senden','{}','abgelehnt',1,1)");
    // The status in the database decides, not what the caller loaded earlier. Action 1 is still
    // `bestaetigt`, so it moves to `laeuft` and the call gives true; action 2 gives false and
    // keeps `abgelehnt`. This is what makes the rejection at a card's closure hold.
    EXPECT_EQ(bestaetigte_aktion_beginnen(a.db, 1), true);
    EXPECT_EQ(bestaetigte_aktion_beginnen(a.db, 2), false);
    EXPECT_EQ(a.text("SELECT group_concat(status) FROM aktionen"), "laeuft,abgelehnt");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
