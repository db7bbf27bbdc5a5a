/*
 * Checks the mail exclusion from the inside out: subject normalising, rule matching and
 * instruction wording as plain tables, then the steps that need a database. The database tests
 * write jobs, messages and rules through Regellage and call the loaders on them. The last test
 * also needs a reader on the same folder and a tool register, because events are looked up in the
 * mail store and steps are kept by tool kind.
 */
#include "mitarbeiter/chateingang/ignoriert.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/chateingang/testdata/test_regellage.hpp"
#include "mitarbeiter/werkzeuge/testdata/test_werkzeuge.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::Regellage;

TEST(Ignoriert, BetreffNormalisieren) {
    // The third case combines the hard parts: three prefixes, one with a blank before its colon, a
    // tab, a double blank, an umlaut and two digit runs. "Antwort" is not a known prefix and
    // stays.
    const struct {
        const char* vorher;
        const char* nachher;
    } faelle[] = {
        {"AW: Lieferung 12", "lieferung #"},
        {"WG:  Lieferung 345", "lieferung #"},
        {" Re: fwd : FW:Äpfel\t und  Birnen 2024-05 ", "äpfel und birnen #-#"},
        {"Antwort: Lieferung", "antwort: lieferung"},
        {"", ""},
        {"RE:", ""},
    };
    for (const auto& f : faelle) EXPECT_EQ(betreff_normalisieren(f.vorher), f.nachher) << f.vorher;
}

TEST(Ignoriert, RegelnTreffen) {
    const json gegeben{{"konto", "k"},
                       {"kennung", "m1"},
                       {"senderEmail", "Max@Beispiel.de"},
                       {"titel", "AW: Lieferung 12"},
                       {"resolved", true}};
    // Builds a set with a single rule; a null `mail` means the rule was given about `gegeben`. The
    // circle "1" plays no part in matching.
    const auto mit = [&](bool allgemein, bool ganz, json mail = nullptr) {
        return Ausschlussregeln{{{mail.is_null() ? gegeben : mail, allgemein, ganz}}, "1"};
    };
    auto mail = [](const char* konto, const char* kennung, const char* absender, const char* titel,
                   bool aufgeloest = true) {
        return json{{"konto", konto},
                    {"kennung", kennung},
                    {"senderEmail", absender},
                    {"titel", titel},
                    {"resolved", aufgeloest}};
    };
    // The first four cases have no wider scope, so only account and id count: the fourth mail has
    // the right sender and subject and still passes. The later ones widen the rule and change one
    // thing at a time: the resolved mark, the subject, the sender. Subjects that are "Ohne
    // Betreff" or only digits match nothing, not even the same subject.
    const struct {
        Ausschlussregeln regeln;
        json mail;
        bool ignoriert;
    } faelle[] = {
        {mit(false, false), mail("k", "m1", "x", "y"), true},
        {mit(false, false), mail("K", "m1", "x", "y"), false},
        {mit(false, false), mail("k2", "m1", "x", "y"), false},
        {mit(false, false), mail("k", "m2", "Max@Beispiel.de", "WG:  Lieferung 345"), false},
        {mit(true, false), mail("k", "m2", "max@beispiel.DE", "WG:  Lieferung 345"), true},
        {mit(true, false), mail("k", "m2", "max@beispiel.DE", "WG:  Lieferung 345", false), false},
        {mit(true, false), mail("k", "m2", "max@beispiel.de", "Rechnung"), false},
        {mit(true, true), mail("k", "m2", "max@beispiel.de", "Rechnung"), true},
        {mit(true, false), mail("k", "m2", "moritz@beispiel.de", "AW: Lieferung 1"), false},
        {mit(true, false, mail("k", "m1", "a@b.de", "Ohne Betreff")),
         mail("k", "m2", "a@b.de", "Ohne Betreff"), false},
        {mit(true, false, mail("k", "m1", "a@b.de", "12 - 34")),
         mail("k", "m2", "a@b.de", "56 - 78"), false},
        {mit(true, false), json(nullptr), false},
        {Ausschlussregeln{}, mail("k", "m1", "x", "y"), false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(mail_ist_ignoriert(f.regeln, f.mail), f.ignoriert) << f.mail.dump();
}

TEST(Ignoriert, Ignorieranweisung) {
    // "Diese E-Mails bitte NICHT mehr ignorieren" needs lower-casing and the hyphen removed, and
    // is then recognised as taking back. "Mails von Max bearbeiten" names mail but holds no phrase
    // that excludes it.
    const struct {
        const char* text;
        bool anweisung;
    } faelle[] = {
        {"Künftig alle Mails von diesem Absender nicht mehr beachten", true},
        {"Solche Mails bitte nicht mehr beachten", true},
        {"Diese Mail nicht mehr beachten", true},
        {"Diese Mail wieder beachten", false},
        {"Diese E-Mails bitte NICHT mehr ignorieren", false},
        {"Ignoriere diese Nachricht", true},
        {"ignoriere das", false},  // names no mail
        {"Bitte ignoriere solche", true},
        {"Zu dieser Mail keine Rückfragen mehr", true},
        {"Mails von Max bearbeiten", false},
        {"", false},
    };
    for (const auto& f : faelle) EXPECT_EQ(ist_ignorieranweisung(f.text), f.anweisung) << f.text;
}

TEST(Ignoriert, MailkontextEinesAuftrags) {
    Regellage l;
    // Message ids set the order: 10, 12 and 14 are the replies right before the user messages 11,
    // 13 and 15, and belong to jobs 4, 5 and 6. Job 3 therefore goes from message 11 to reply 10
    // and on to the context of job 4. Message 16 is linked to job 4 as well, but comes from the
    // user, so job 9 finds nothing.
    l.sql(
        "INSERT INTO agent_topics(conversation,origin_conversation,source_context,created_at) "
        "VALUES(2,1,'{\"quelle\":\"thema\"}',0);"
        "INSERT INTO arbeit(id,art,inhalt,zeit,gespraech) VALUES"
        "(1,'chat','{\"kontext\":{\"eigen\":1}}',0,1),"
        "(2,'chat','{}',0,2),"
        "(3,'chat','{\"nachricht\":11}',0,1),"
        "(4,'chat','{\"kontext\":{\"antwort\":1}}',0,1),"
        "(5,'ereignis','{\"notificationSources\":[{\"q\":1}]}',0,1),"
        "(6,'ereignis','{\"notificationSources\":[{\"q\":1},{\"q\":2}]}',0,1),"
        "(7,'chat','{\"nachricht\":13}',0,1),"
        "(8,'chat','{\"nachricht\":15}',0,1),"
        "(9,'chat','{\"nachricht\":17}',0,1);"
        "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech,arbeit) VALUES"
        "(10,'assistent','a',0,1,4),(11,'nutzer','f',0,1,0),"
        "(12,'assistent','b',0,1,5),(13,'nutzer','f',0,1,0),"
        "(14,'assistent','c',0,1,6),(15,'nutzer','f',0,1,0),"
        "(16,'nutzer','d',0,1,4),(17,'nutzer','f',0,1,0);");
    const struct {
        std::int64_t arbeit, gespraech;
        json erwartet;
    } faelle[] = {
        {1, 1, {{"eigen", 1}}},
        {2, 2, {{"quelle", "thema"}}},  // without its own, the topic's source
        {3, 1, {{"antwort", 1}}},       // the reply before the message
        {7, 1, {{"q", 1}}},             // its one notification source
        {8, 1, nullptr},                // two sources name no one mail
        {9, 1, nullptr},                // the user spoke last
    };
    for (const auto& f : faelle) {
        auto k = arbeit_mailkontext_laden(l.db.verbindung, f.arbeit, f.gespraech);
        ASSERT_TRUE(k) << f.arbeit << ": " << k.error();
        // An empty optional turns into a null value here, which is what the nullptr cases expect.
        EXPECT_EQ(k->value_or(json()), f.erwartet) << f.arbeit;
    }
    // Job 1 belongs to conversation 1; asked for under conversation 2 it counts as missing, which
    // is an error and not an empty result.
    EXPECT_FALSE(arbeit_mailkontext_laden(l.db.verbindung, 1, 2));
}

TEST(Ignoriert, RegelnAusDemChat) {
    Regellage l;
    // Names the sender, so it reaches all his mails; it also contains "künftig", which alone would
    // give the narrower scope by subject.
    l.regel(1, 1, "Künftig alle Mails von diesem Absender nicht mehr beachten", l.mail("m1"));
    // Stored in conversation 2 but in the same circle, so it must load while the handle is on
    // conversation 1.
    l.regel(2, 2, "Solche Mails bitte nicht mehr beachten", l.mail("m1"));
    l.regel(3, 1, "Diese Mail nicht mehr beachten", l.mail("m3"));
    l.regel(4, 1, "Diese Mail wieder beachten", l.mail("m1"));
    // Worded as a proper exclusion, but its job failed; the next one differs in that its result
    // says nothing was stored.
    l.regel(5, 1, "Diese Nachricht nicht mehr bearbeiten", l.mail("m1"), "failed");
    l.regel(6, 1, "Diese Mail nicht mehr behandeln", l.mail("m1"), "erledigt",
            {{"gespeichert", false}});
    l.regel(7, 1, "Solche Mail nicht mehr berücksichtigen",
            {{"art", "mail"}, {"konto", "k"}, {"kennung", "m1"}});        // never resolved
    l.regel(8, 3, "Solche Nachricht nicht mehr beachten", l.mail("m1"));  // another circle
    l.regel(9, 2, "Diese Mail nicht mehr beachten", l.mail("m1"));        // the same text again

    auto r = mail_ausschlussregeln_laden(l.db);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->kreis, "1");
    // Rules 1, 2, 3 and 9 remain. Rule 4 takes an instruction back, 5 and 6 were not stored
    // successfully, 7 has no resolved mail and 8 lies in another circle. Rule 9 repeats the words
    // of 3 about another mail, and both must survive.
    ASSERT_EQ(r->regeln.size(), 4u);
    std::vector<std::tuple<std::string, bool, bool>> gelesen;
    for (const auto& g : r->regeln)
        gelesen.emplace_back(g.mail["kennung"].get<std::string>(), g.allgemein, g.ganzer_absender);
    // Sorted because the order in which rules load is not what this test checks.
    std::sort(gelesen.begin(), gelesen.end());
    EXPECT_EQ(
        gelesen,
        (std::vector<std::tuple<std::string, bool, bool>>{
            {"m1", false, false}, {"m1", true, false}, {"m1", true, true}, {"m3", false, false}}));

    // Conversation 2 shares the circle the rules were loaded for; conversation 3 does not.
    auto kreis = gespraech_im_regelkreis(l.db.verbindung, 2, *r);
    ASSERT_TRUE(kreis);
    EXPECT_TRUE(*kreis);
    kreis = gespraech_im_regelkreis(l.db.verbindung, 3, *r);
    ASSERT_TRUE(kreis);
    EXPECT_FALSE(*kreis);

    // A job about m2 (same sender) is ignored through the sender-wide rule.
    l.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit) VALUES(20,'chat',"
        "'{\"kontext\":{\"konto\":\"k\",\"kennung\":\"m2\",\"senderEmail\":"
        "\"MAX@beispiel.de\",\"titel\":\"x\",\"resolved\":true}}',0),"
        "(21,'chat','{}',0)");
    // Neither id nor subject "x" fits a rule, so only the sender can decide, and its capitals must
    // not matter.
    auto ignoriert = arbeit_mail_ist_ignoriert(l.db, 20);
    ASSERT_TRUE(ignoriert) << ignoriert.error();
    EXPECT_TRUE(*ignoriert);
    // Job 21 has no mail at all: that is a plain no, even with a sender-wide rule present.
    ignoriert = arbeit_mail_ist_ignoriert(l.db, 21);
    ASSERT_TRUE(ignoriert) << ignoriert.error();
    EXPECT_FALSE(*ignoriert);
}

// A database from before rules kept their job: on opening, each rule gets the job whose text it
// is, and excludes as before.
TEST(Ignoriert, AlteRegelnFindenIhrenAuftragBeimOeffnen) {
    Regellage l;
    l.regel(1, 1, "Solche Mails bitte nicht mehr beachten", l.mail("m1"));
    l.regel(2, 1, "Diese Mail nicht mehr beachten", l.mail("m3"));
    // Removes the link between rule and job, leaving the table as it was before that column
    // existed.
    l.sql("UPDATE wissen SET arbeit=NULL; ALTER TABLE wissen DROP COLUMN arbeit;");
    // A second handle on the same folder; opening it is what adds the column again and fills it.
    auto neu = mitarbeiter_db_oeffnen(l.ordner.pfad());
    ASSERT_TRUE(neu) << neu.error();
    // The circle is taken from the handle's conversation, so it has to be chosen before rules are
    // loaded.
    neu->gespraech = 1;
    EXPECT_EQ(l.text("SELECT group_concat(arbeit,',') FROM (SELECT arbeit FROM wissen ORDER BY "
                     "id)"),
              "1,2");
    auto r = mail_ausschlussregeln_laden(*neu);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->regeln.size(), 2u);
    EXPECT_EQ(r->regeln[0].mail["kennung"], "m1");
    // The scope is read from the words again and was not lost with the column: "Solche" makes the
    // rule general.
    EXPECT_TRUE(r->regeln[0].allgemein);
    EXPECT_EQ(r->regeln[1].mail["kennung"], "m3");
}

TEST(Ignoriert, EreignisseEntfernen) {
    Regellage l;
    const auto reg = test::vollregister();
    // Covers the kinds of dialog entry: a reading step with its result, a changing step with its
    // result, a changing step without one, and a tool name that is no text.
    const json fortschritt{{"dialog", json::array({{{"werkzeug", "mail.lesen"}},
                                                   {{"ergebnis", 1}},
                                                   {{"werkzeug", "mail.senden"}},
                                                   {{"ergebnis", 2}},
                                                   {{"werkzeug", "mail.senden"}},
                                                   {{"werkzeug", 7}}})},
                           {"ausstehend", 3},
                           {"notificationSources", json::array()},
                           {"followUpTopics", json::array()}};
    // Works on a copy, so the calls below each start from the same progress even though they
    // change their content in place.
    const auto inhalt_mit = [&](json ereignisse) {
        json i = fortschritt;
        i["ereignisse"] = std::move(ereignisse);
        return i;
    };
    const json e_m1{{"art", "mail"}, {"konto", "k"}, {"kennung", "m1"}};
    const json e_m3{{"art", "mail"}, {"konto", "k"}, {"kennung", "m3"}};
    // Same account and id as e_m1 but another kind; it must stay, because only events of kind
    // "mail" are compared with the rules.
    const json e_termin{{"art", "termin"}, {"konto", "k"}, {"kennung", "m1"}};

    // No rules: nothing is touched, even an empty list counts as events left.
    json leer = inhalt_mit(json::array());
    auto b = test::leserbetrieb(l.ordner.pfad());
    auto r = ignorierte_ereignisse_entfernen(l.db, b, leer, reg);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(*r);
    // Progress stays complete as well, since the function returns before it reads any event.
    EXPECT_EQ(leer, inhalt_mit(json::array()));

    // A rule about m1 and its subject: m1 goes, m3 and the appointment stay.
    l.regel(1, 1, "Solche Mails nicht mehr beachten", l.mail("m1"));
    json gemischt = inhalt_mit(json::array({e_m1, e_m3, e_termin}));
    r = ignorierte_ereignisse_entfernen(l.db, b, gemischt, reg);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(*r);
    EXPECT_EQ(gemischt["ereignisse"], json::array({e_m3, e_termin}));
    // Only the steps of writing tools remain, each with its result.
    EXPECT_EQ(gemischt, json({{"ereignisse", json::array({e_m3, e_termin})},
                              {"dialog", json::array({{{"werkzeug", "mail.senden"}},
                                                      {{"ergebnis", 2}},
                                                      {{"werkzeug", "mail.senden"}}})}}));

    // Every event ignored (m2 by its normalised subject): none left.
    json alle =
        inhalt_mit(json::array({e_m1, {{"art", "mail"}, {"konto", "k"}, {"kennung", "m2"}}}));
    // With only a reading step, nothing is worth keeping, so the "dialog" key must vanish
    // altogether.
    alle["dialog"] = json::array({{{"werkzeug", "mail.lesen"}}});
    r = ignorierte_ereignisse_entfernen(l.db, b, alle, reg);
    ASSERT_TRUE(r) << r.error();
    // False tells the caller that no event is left to work on; the empty list itself stays in the
    // content.
    EXPECT_FALSE(*r);
    EXPECT_EQ(alle, json({{"ereignisse", json::array()}}));

    // Nothing removed: the job's progress stays. A mail the store does not
    // know is matched by its id alone.
    const json e_weg{{"art", "mail"},
                     {"konto", "k"},
                     {"kennung", "weg"},
                     {"senderEmail", "max@beispiel.de"},
                     {"titel", "Lieferung 1"}};
    // e_weg has a sender and subject that would fit the rule, but as the store does not know it
    // and it lacks `resolved`, these do not count.
    json nichts = inhalt_mit(json::array({e_m3, e_weg}));
    r = ignorierte_ereignisse_entfernen(l.db, b, nichts, reg);
    ASSERT_TRUE(r) << r.error();
    // Even the reading steps are still there: progress is only reset once an event has gone.
    EXPECT_EQ(nichts, inhalt_mit(json::array({e_m3, e_weg})));
}

}  // namespace
}  // namespace kelvo::mitarbeiter
