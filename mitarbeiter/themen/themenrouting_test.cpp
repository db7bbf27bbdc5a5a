/*
 * Checks how a chat message finds its topic, first on the pure functions and then on whole sends
 * against a real store. The pure tests run tables of texts or decisions through the classifiers
 * and the choice matching. The routing tests build a `Themenwerkstatt`, send messages through it
 * and read the stored rows back with SQL, so they cover the answer as well as what was written.
 * State carries over between the sends of one test: an open question makes the next message its
 * answer, and `w.uhr` moves only where a test advances it. Sends without a given conversation go
 * to conversation 1.
 */
#include "mitarbeiter/themen/themenrouting.hpp"

#include <gtest/gtest.h>

#include "agent/mock_llm.hpp"
#include "mitarbeiter/chateingang/ignoriert.hpp"
#include "mitarbeiter/mail/mailbezug.hpp"
#include "mitarbeiter/rueckfragen/rueckfragen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/testdata/test_themen.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::mailquelle;
using test::Themenwerkstatt;

// One day in milliseconds. It equals the lifetime of an open question, and `w.uhr / kTag` gives
// the day number under which `verbrauch` counts calls.
constexpr std::int64_t kTag = 86'400'000;

// Builds a topic choice in which only id and title vary. `source` is null, so it does not count as
// a mail choice.
json wahl(const std::string& id, const std::string& titel) {
    return {{"conversationId", 2}, {"id", id}, {"source", nullptr}, {"title", titel}};
}

// Every text runs through all three classifiers, so a row also shows that the other two leave it
// alone.
TEST(Routingklassifikation, KurzantwortenArbeitsplanUndIgnorieren) {
    // The near misses mark the limits. In "okay!" the word is followed by neither a comma nor a
    // blank, and "janein" merely begins with a short answer. "Zeige meinen Arbeitsplan !" keeps a
    // blank once the "!" is taken off and so no longer equals the request, while "!?" directly
    // after the word is removed whole.
    const struct {
        std::string text;
        bool kurz, plan, ignorieren;
    } faelle[] = {
        {"Ok, danke", true, false, false},
        {"ja bitte", true, false, false},
        {"  Stop  ", true, false, false},
        {"okay!", false, false, false},
        {"janein", false, false, false},
        {"Später, bitte", true, false, false},
        {"Zeige meinen Arbeitsplan!?", false, true, false},
        {"  was ist heute wichtig..", false, true, false},
        {"Zeige meinen Arbeitsplan !", false, false, false},
        {"Diese E-Mails bitte künftig ignorieren", false, false, true},
        {"Diese Mails nicht mehr ignorieren", false, false, false},
        {"Ignoriere den Newsletter", false, false, false},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(ist_kurzantwort(f.text), f.kurz) << f.text;
        EXPECT_EQ(ist_arbeitsplan_anfrage(f.text), f.plan) << f.text;
        EXPECT_EQ(ist_ignorieranweisung(f.text), f.ignorieren) << f.text;
    }
}

// Both ends of the confidence range count: 0.9 and 1 pass, 0.89 and 1.01 do not. A number in a
// string, a boolean or null is no confidence, and "ask" is refused even at 1.0 because it names
// nothing to carry out.
TEST(Routingklassifikation, AnnehmbareEntscheidung) {
    // One choice of each kind, so that "mail" with "topic:2" fails although the id is on offer:
    // the choice must also fit the mode.
    const std::vector<json> wahlen = {
        wahl("topic:2", "Angebot"),
        {{"id", "mail:0"}, {"mailSource", {{"konto", "a"}, {"kennung", "m"}}}, {"title", "a"}}};
    const struct {
        json entscheidung;
        bool annehmbar;
    } faelle[] = {
        {{{"mode", "new"}, {"confidence", 0.9}}, true},
        {{{"mode", "new"}, {"confidence", 0.89}}, false},
        {{{"mode", "current"}, {"confidence", 1}}, true},
        {{{"mode", "new"}, {"confidence", 1.01}}, false},
        {{{"mode", "new"}, {"confidence", "0.95"}}, false},
        {{{"mode", "existing"}, {"cardId", "topic:2"}, {"confidence", 0.95}}, true},
        {{{"mode", "existing"}, {"cardId", "topic:9"}, {"confidence", 0.95}}, false},
        {{{"mode", "mail"}, {"cardId", "topic:2"}, {"confidence", 0.95}}, false},
        {{{"mode", "mail"}, {"cardId", "mail:0"}, {"confidence", 0.95}}, true},
        {{{"mode", "ask"}, {"confidence", 1.0}}, false},
        {"kein Objekt", false},
        // Wrong kinds and nulls.
        {{{"mode", "new"}, {"confidence", nullptr}}, false},
        {{{"mode", "new"}, {"confidence", true}}, false},
        {{{"mode", nullptr}, {"confidence", 1}}, false},
        {{{"mode", json::array({"new"})}, {"confidence", 1}}, false},
        {{{"mode", "existing"}, {"cardId", nullptr}, {"confidence", 0.95}}, false},
        {{{"mode", "existing"}, {"cardId", json::array({"topic:2"})}, {"confidence", 0.95}}, false},
        {{{"mode", "current"}, {"confidence", 18446744073709551615ULL}}, false},
    };
    // The decision is printed on failure because the rows have no name of their own.
    for (const auto& f : faelle)
        EXPECT_EQ(entscheidung_annehmbar(f.entscheidung, wahlen), f.annehmbar) << f.entscheidung;
}

// Only the eight labelled choices count, each by label, number or title without ASCII case.
TEST(Themenwahl, AntwortenZuordnen) {
    // Twelve choices are offered although eight count, so "9" and "T9" name entries that exist and
    // still find nothing. Index and number differ by one: `wahlen[1]` is "topic:2".
    std::vector<json> wahlen;
    for (int i = 1; i <= 12; ++i)
        wahlen.push_back(wahl("topic:" + std::to_string(i), "T" + std::to_string(i)));
    // An umlaut is outside ASCII, so its case is not folded: "Äpfel" picks topic:2 and "äpfel"
    // picks nothing, whereas "t4" finds "T4".
    wahlen[1]["title"] = "Äpfel";
    // Without a title the label falls back to "Thema", which is why "5. Zu „Thema“" picks this
    // choice.
    wahlen[4] = json{{"id", "topic:5"}};
    // Positions 7 and 8 now have titles that differ in case alone. "Doppelt" fits both, and an
    // ambiguous answer must give no decision instead of the first hit.
    wahlen[6]["title"] = "Doppelt";
    wahlen[7]["title"] = "doppelt";
    const struct {
        std::string antwort;
        json karte;  // null: no decision
    } faelle[] = {
        {"3", "topic:3"},   {" 3 ", "topic:3"},        {"03", nullptr},
        {"3.", nullptr},    {"1. Zu „T1“", "topic:1"}, {"t4", "topic:4"},
        {"äpfel", nullptr}, {"Äpfel", "topic:2"},      {"5. Zu „Thema“", "topic:5"},
        {"9", nullptr},     {"T9", nullptr},           {"Doppelt", nullptr},
    };
    for (const auto& f : faelle) {
        auto d = antwort_zuordnen(f.antwort, wahlen);
        if (f.karte.is_null()) {
            // `*d` is evaluated only when the expectation fails, and then `d` holds a value.
            EXPECT_FALSE(d) << f.antwort << " " << *d;
        } else {
            // Has to be an ASSERT, because the next line dereferences the optional.
            ASSERT_TRUE(d) << f.antwort;
            // A matched answer gets confidence 1.0, so it passes the same acceptance rule as a
            // decision of the model.
            EXPECT_EQ(*d, (json{{"cardId", f.karte}, {"confidence", 1.0}, {"mode", "existing"}}));
        }
    }
    // The fixed answers are compared exactly, unlike titles: the lower-case form of the new-topic
    // answer is not recognised.
    EXPECT_EQ((*antwort_zuordnen("In diesem Gespräch bleiben", wahlen))["mode"], "current");
    EXPECT_FALSE(antwort_zuordnen("als neues thema bearbeiten", wahlen));
    // The second reference is an empty object and gets substitute texts for account and subject.
    // What follows the last separator stays empty in both titles.
    const auto mails =
        mailwahlen_bilden({{{"konto", "a"}, {"kennung", "m"}, {"titel", "Hallo"}}, json::object()});
    EXPECT_EQ(mails[0]["title"], "a · Hallo · ");
    EXPECT_EQ(mails[1]["title"], "Postfach fehlt · Ohne Betreff · ");
    // Among mail choices a new topic is no valid answer; a number still picks the mail at that
    // position.
    EXPECT_FALSE(antwort_zuordnen("Als neues Thema bearbeiten", mails));
    EXPECT_EQ((*antwort_zuordnen("2", mails))["mode"], "mail");
}

// What the routing takes in at once gets its chat job; the rest waits for an answer.
TEST(Routing, DirektAufgenommenOderGefragt) {
    const struct {
        std::string text;
        bool direkt;
    } faelle[] = {
        {"Ok, danke", true},
        {"ja bitte", true},
        {"Zeige meinen Arbeitsplan!?", true},
        {"okay!", false},
        {"Zeige meinen Arbeitsplan !", false},
    };
    // Each text gets its own workshop; otherwise the question left open by one row would take the
    // next text as its answer.
    for (const auto& f : faelle) {
        Themenwerkstatt w;
        auto r = w.senden(f.text);
        ASSERT_TRUE(r) << f.text << ": " << r.error();
        EXPECT_EQ(*r, (json{{"awaitingTopic", !f.direkt}, {"conversationId", 1}})) << f.text;
        EXPECT_EQ(w.zahl("SELECT count(*) FROM arbeit WHERE art='chat'"), f.direkt ? 1 : 0);
        // The user's message is stored once on both roads, whether it gets a job or waits.
        EXPECT_EQ(w.zahl("SELECT count(*) FROM nachrichten WHERE rolle='nutzer'"), 1) << f.text;
        EXPECT_EQ(w.zahl("SELECT count(*) FROM agent_topic_routing"), f.direkt ? 0 : 1);
    }
}

// mock-llm decides four messages: 0.9 is carried out, 0.89 asks, no JSON and a JSON string ask.
TEST(Routing, ModellentscheidungMitMockLlm) {
    Themenwerkstatt w;
    auto antwort = [](const json& j) { return test::im_text(j.dump()); };
    // Matches on the opening words of the routing instruction, so the canned answers serve routing
    // requests alone.
    const std::string regel = "starts_with(body.messages[0].content, 'Ordne ausschließlich')";
    // The rules are numbered 0 to 3 and tied to the order of the four messages below that need a
    // decision. Answers to an open question cause no request and use up no number; inserting or
    // moving a routed message shifts the answers of those after it.
    agent::test::MockLlm mock(
        w.ablage.ordner.pfad(),
        test::sequenzregel(
            0, agent::test::mock_llm_antwortregel(regel, antwort({{"mode", "new"},
                                                                  {"cardId", ""},
                                                                  {"title", "Angebot Meier"},
                                                                  {"question", ""},
                                                                  {"confidence", 0.9}}))) +
            test::sequenzregel(
                1, agent::test::mock_llm_antwortregel(regel, antwort({{"mode", "new"},
                                                                      {"cardId", ""},
                                                                      {"title", "Rechnung"},
                                                                      {"question", ""},
                                                                      {"confidence", 0.89}}))) +
            test::sequenzregel(2, agent::test::mock_llm_antwortregel(regel, "kein JSON")) +
            test::sequenzregel(
                3, agent::test::mock_llm_antwortregel(regel, test::im_text("\"nur ein Text\""))));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());

    auto neu = w.senden("Bitte das Angebot für Meier vorbereiten");
    ASSERT_TRUE(neu) << neu.error();
    EXPECT_EQ((*neu)["awaitingTopic"], false);
    const auto thema = (*neu)["conversationId"].get<std::int64_t>();
    // A new topic gets a conversation of its own, and the message and its job are stored there,
    // not in conversation 1.
    EXPECT_NE(thema, 1);
    EXPECT_EQ(w.ablage.text("SELECT titel FROM gespraeche WHERE id=" + std::to_string(thema)),
              "Angebot Meier");
    EXPECT_EQ(w.zahl("SELECT gespraech FROM arbeit WHERE art='chat'"), thema);
    EXPECT_EQ(w.zahl("SELECT count(*) FROM nachrichten WHERE rolle='nutzer'"), 1);
    EXPECT_EQ(w.zahl("SELECT count(*) FROM nachrichten WHERE rolle='thema'"), 0);

    auto unsicher = w.senden("Wie steht es mit der Rechnung?");
    ASSERT_TRUE(unsicher) << unsicher.error();
    EXPECT_EQ(*unsicher, (json{{"awaitingTopic", true}, {"conversationId", 1}}));
    // The one job is still that of the first message; a question queues nothing.
    EXPECT_EQ(w.zahl("SELECT count(*) FROM arbeit"), 1);
    // The topic created above is already the first numbered suggestion, followed by the two fixed
    // answers.
    EXPECT_EQ(w.ablage.text("SELECT text FROM nachrichten WHERE rolle='topic_question'"),
              "```notices\n[{\"body\":\"Zu welchem Thema gehört deine Nachricht?\",\"category\":"
              "\"question\",\"title\":\"Welches Thema meinst du?\"}]\n```\n```vorschlaege\n"
              "[\"1. Zu „Angebot Meier“\",\"Als neues Thema bearbeiten\",\"In diesem Gespräch "
              "bleiben\"]\n```");
    // Staying here: one job for the waiting message, which stands once in the conversation.
    auto bleiben = w.senden("In diesem Gespräch bleiben");
    ASSERT_TRUE(bleiben) << bleiben.error();
    EXPECT_EQ(*bleiben, (json{{"awaitingTopic", false}, {"conversationId", 1}}));
    EXPECT_EQ(w.zahl("SELECT count(*) FROM arbeit WHERE gespraech=1"), 1);
    EXPECT_EQ(w.zahl("SELECT count(*) FROM nachrichten WHERE gespraech=1 AND text='Wie steht es "
                     "mit der Rechnung?'"),
              1);
    // The job points at the row of the waiting message, not at the answer "In diesem Gespräch
    // bleiben", which only settles where it belongs.
    EXPECT_EQ(w.zahl("SELECT json_extract(inhalt,'$.nachricht') FROM arbeit WHERE gespraech=1"),
              w.zahl("SELECT id FROM nachrichten WHERE text='Wie steht es mit der Rechnung?'"));
    EXPECT_EQ(w.zahl("SELECT count(*) FROM agent_topic_routing"), 0);

    // These use up rules 2 and 3. The second answer does parse as JSON but is a string, no object,
    // and must lead to a question as well. "Stopp" has to come in between, or the second text
    // would be read as an answer to the first question.
    for (const auto* text : {"Noch etwas ganz anderes", "Und noch eine Sache"}) {
        auto r = w.senden(text);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((*r)["awaitingTopic"], true) << text;
        auto stopp = w.senden(" Stopp ");
        ASSERT_TRUE(stopp) << stopp.error();
        EXPECT_EQ(*stopp, (json{{"awaitingTopic", false}, {"conversationId", 1}}));
        EXPECT_EQ(w.ablage.text("SELECT text FROM nachrichten ORDER BY id DESC LIMIT 1"),
                  std::string(kThemenfrageVerworfen));
    }
    // One job from the new topic and one from staying here; the two discarded messages added none.
    EXPECT_EQ(w.zahl("SELECT count(*) FROM arbeit"), 2);
    // Unusable answers count too: four requests give four usage entries and four calls on the day.
    EXPECT_EQ(w.verbrauch(std::string(kRoutinganlass)).size(), 4U);
    EXPECT_EQ(w.zahl("SELECT aufrufe FROM verbrauch"), 4);
}

// Without a model the budget and the usage stay; a used-up budget asks with its own text.
TEST(Routing, OhneModellUndTageslimit) {
    Themenwerkstatt w;
    // Set by hand because the function is called directly and not through `w.senden`.
    w.ablage.db.gespraech = 1;
    auto ohne = thema_per_modell_zuordnen(w.ablage.db, w.routing(), "x", std::nullopt, {});
    ASSERT_TRUE(ohne);
    // Without a model the decision carries no question text of its own, unlike the used-up budget
    // below.
    EXPECT_EQ(*ohne, (json{{"mode", "ask"}}));
    EXPECT_EQ(w.zahl("SELECT count(*) FROM verbrauch"), 0);
    w.modell_an("http://127.0.0.1:9/v1");
    w.einstellen(R"({"tageslimit":10})");
    // Ten calls against a limit of ten: the budget is used up at equality, not only beyond it.
    w.ablage.sql("INSERT INTO verbrauch(tag,aufrufe) VALUES(" + std::to_string(w.uhr / kTag) +
                 ",10)");
    auto voll = thema_per_modell_zuordnen(w.ablage.db, w.routing(), "x", std::nullopt, {});
    ASSERT_TRUE(voll) << voll.error();
    EXPECT_EQ((*voll)["question"],
              "Zu welchem Thema gehört deine Nachricht? Die automatische Zuordnung hat ihr "
              "Tageslimit erreicht.");
    // No usage entry for the routing: the limit takes effect before a request is made.
    EXPECT_TRUE(w.verbrauch(std::string(kRoutinganlass)).empty());
}

// Tests both sides of the limit: at exactly 86'400'000 ms the question has expired, one
// millisecond earlier "Stopp" still discards it. The returned answer is the same in both cases, so
// only the stored text tells them apart.
TEST(Routing, OffeneFrageLaeuftNach24StundenAb) {
    for (const std::int64_t alter : {kTag, kTag - 1}) {
        Themenwerkstatt w;
        ASSERT_TRUE(w.senden("okay!"));
        w.uhr += alter;
        auto r = w.senden("Stopp");
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, (json{{"awaitingTopic", false}, {"conversationId", 1}}));
        EXPECT_EQ(w.ablage.text("SELECT text FROM nachrichten ORDER BY id DESC LIMIT 1"),
                  std::string(alter == kTag ? kThemenfrageAbgelaufen : kThemenfrageVerworfen));
        // The user's "Stopp" is kept in the conversation as well, even when the question it
        // answers has expired.
        EXPECT_EQ(w.ablage.text("SELECT text FROM nachrichten WHERE rolle='nutzer' ORDER BY id "
                                "DESC LIMIT 1"),
                  "Stopp");
        EXPECT_EQ(w.zahl("SELECT count(*) FROM agent_topic_routing"), 0);
        EXPECT_EQ(w.zahl("SELECT count(*) FROM arbeit"), 0);
    }
}

// The question is shown only together with its pending row: a failed row stores nothing.
TEST(Routing, FrageNurMitOffenerZuordnung) {
    Themenwerkstatt w;
    w.ablage.sql(
        "CREATE TRIGGER nein BEFORE INSERT ON agent_topic_routing BEGIN SELECT "
        "RAISE(ABORT,'voll'); END");
    EXPECT_FALSE(w.senden("okay!"));
    // Not even the user's own message remains, since it shares the transaction with the question
    // and the pending row.
    EXPECT_EQ(w.zahl("SELECT count(*) FROM nachrichten"), 0);
}

TEST(Routing, ArchiviertFremderBereichUndFremdeMail) {
    Themenwerkstatt w;
    w.mail("m1", "Lieferung");
    const auto zwei = *gespraech_anlegen(w.ablage.db, "Zwei", 1);
    w.ablage.sql("UPDATE gespraeche SET archiviert=1 WHERE id=" + std::to_string(zwei));
    // An archived conversation is refused before anything is written, hence the empty message
    // table below.
    EXPECT_EQ(w.senden("Hallo", zwei).error().text,
              "Bitte das Gespräch vor dem Fortsetzen wieder öffnen.");
    EXPECT_EQ(w.zahl("SELECT count(*) FROM nachrichten"), 0);
    // A reply context naming another mail than the topic's own goes to a new topic, no model.
    json mail;
    {
        // The inner block gives the reader back before the send, which works with the same reader
        // of the runtime.
        auto leser = w.anwendung.leser->sperren();
        mail = *mailbezug_aufloesen(**leser, {{"art", "mail"}, {"konto", "a"}, {"kennung", "m1"}});
    }
    auto r = w.senden("Bitte um einen Entwurf zur Lieferung", 1, mail);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["awaitingTopic"], false);
    const auto thema = (*r)["conversationId"].get<std::int64_t>();
    EXPECT_EQ(w.zahl("SELECT conversation FROM agent_topics WHERE source_id='m1'"), thema);
    // The mail context travels with the job, so the chat that runs later still knows which mail is
    // meant.
    EXPECT_EQ(w.ablage.text("SELECT json_extract(inhalt,'$.kontext.kennung') FROM arbeit"), "m1");
    // In the mail's own topic the same context stays there.
    auto dort = w.senden("Und der Liefertermin?", thema, mail);
    ASSERT_TRUE(dort);
    EXPECT_EQ((*dort)["conversationId"], thema);
}

// A reply to an open settings question is taken in at once, not asked back as a topic.
TEST(Routing, EinstellungsantwortDirekt) {
    Themenwerkstatt w;
    w.einstellen(R"({"proaktiv":true})");
    auto& db = w.ablage.db;
    db.gespraech = 1;
    ASSERT_TRUE(rueckfragen_nutzung_erfassen(db, w.uhr));
    // Puts every area 1000 days off and then makes "briefing" due now, so that
    // `rueckfrage_waehlen` has one area to pick.
    w.ablage.sql("UPDATE rueckfragen SET faellig=" + std::to_string(w.uhr + 1000 * kTag));
    w.ablage.sql("UPDATE rueckfragen SET faellig=" + std::to_string(w.uhr) +
                 " WHERE bereich='briefing'");
    // Two checks: the call succeeded, and it found a question.
    auto f = rueckfrage_waehlen(db, w.uhr);
    ASSERT_TRUE(f && *f);
    const auto id = *nachricht_einfuegen(db, "assistent", "Gern.\n\n" + (*f)->second, w.uhr);
    // Links the stored message to its area. This row makes the question an open one that the
    // user's next message can answer.
    ASSERT_TRUE(db.verbindung.ausfuehren(
        "INSERT INTO rueckfragen_fragen(nachricht,bereich,gespraech,zeit) VALUES(?,?,?,?)", id,
        (*f)->first, 1, w.uhr));
    w.uhr += kTag;
    auto r = w.senden("Zum Tagesbriefing nie wieder fragen.");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["awaitingTopic"], false);
    EXPECT_EQ(w.zahl("SELECT count(*) FROM agent_topic_routing"), 0);
    EXPECT_EQ(w.ablage.text("SELECT modus FROM rueckfragen WHERE bereich='briefing'"), "nie");
}

// A chat job in a topic conversation carries its topic file into the model's request.
TEST(Routing, ThemenakteImChatauftrag) {
    Themenwerkstatt w;
    w.mail("m1");
    const auto thema = (*w.anlegen({{"source", mailquelle("m1")}}))["conversationId"];
    // The first rule fits any request, the second only one whose second message contains the topic
    // file's sentence. "Ohne Akte." would therefore show that the file did not reach the model.
    agent::test::MockLlm mock(
        w.ablage.ordner.pfad(),
        agent::test::mock_llm_antwortregel("@", test::im_text(test::schritt("Ohne Akte."))) +
            agent::test::mock_llm_antwortregel(
                "contains(body.messages[1].content, 'Dieses Gespräch besitzt eine eigene "
                "Themenakte.')",
                test::im_text(test::schritt("Mit Akte."))));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());
    // The job is queued directly, without routing, because only the building of the chat request
    // matters here.
    const auto job = w.einreihen("chat", {{"text", "Was steht an?"}, {"gespraech", thema}});
    w.zyklus();
    EXPECT_EQ(w.status(job), "erledigt");
    EXPECT_EQ(w.ablage.text("SELECT text FROM nachrichten WHERE rolle='assistent'"), "Mit Akte.");
}

// An answer to a card has no topic to find: with the daily limit used up and a topic question
// open, "Freigabe N: Ja" still approves its card, and no topic question or chat job follows.
TEST(Routing, EineFreigabeantwortGehtAnIhreKarte) {
    Themenwerkstatt w;
    w.ablage.db.gespraech = 1;
    w.modell_an("http://127.0.0.1:9/v1");
    w.einstellen(R"({"tageslimit":10})");
    w.ablage.sql("INSERT INTO verbrauch(tag,aufrufe) VALUES(" + std::to_string(w.uhr / kTag) +
                 ",10)");
    const auto job = w.chat("Merke dir: Rechnungen ablegen");
    ASSERT_TRUE(freigabe_anlegen(w.ablage.db, job, "auftrag.merken",
                                 {{"text", "Rechnungen ablegen"}}, w.uhr));
    const auto aktion = w.zahl("SELECT max(id) FROM aktionen");
    // The used-up budget turns this into an open topic question, which the approval answer below
    // must pass by.
    auto offen = w.senden("Noch etwas ganz anderes");
    ASSERT_TRUE(offen) << offen.error();
    ASSERT_EQ((*offen)["awaitingTopic"], true);
    const auto arbeiten = w.zahl("SELECT count(*) FROM arbeit");
    // The environment is built by hand to carry the card's fingerprint along with the answer.
    auto u = w.routing();
    u.fingerabdruck = w.ablage.karte(aktion);
    w.ablage.db.gespraech = 1;
    auto r = nutzernachricht_routen(w.ablage.db, u, "Freigabe " + std::to_string(aktion) + ": Ja",
                                    std::nullopt);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["awaitingTopic"], false);
    EXPECT_EQ(w.ablage.text("SELECT status FROM aktionen WHERE id=" + std::to_string(aktion)),
              "bestaetigt");
    // No chat job is newer than the one the card belongs to.
    EXPECT_EQ(
        w.zahl("SELECT count(*) FROM arbeit WHERE art='chat'"),
        w.zahl("SELECT count(*) FROM arbeit WHERE art='chat' AND id<=" + std::to_string(job)));
    // Exactly one job was added, and by the check before it is not a chat job.
    EXPECT_EQ(w.zahl("SELECT count(*) FROM arbeit"), arbeiten + 1);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
