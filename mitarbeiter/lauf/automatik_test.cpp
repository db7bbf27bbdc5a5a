/*
 * Checks the guards for background jobs, mostly with tables whose rows hold a call and the start
 * of the refusal it should get. Comparing only the start ties a row to the branch that refused
 * without fixing the full wording. Some tests work on plain JSON and a literal set, others fill a
 * mail store in a temporary Ablage and let the code load the set or the mail from it. The later
 * tests go through werkzeugruf_vorpruefen, where the order of the checks decides which text comes
 * back.
 */
#include "mitarbeiter/lauf/automatik.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/mail/mailbezug.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "store/konten.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/store.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

TEST(Automatik, ZugriffDerHintergrundarbeit) {
    const Vollzugriff set{"a"};
    const std::string postfach = "Automatische Postfachzugriffe";
    const std::string verknuepft = "Ein verknüpftes Postfach";
    struct Fall {
        std::string name;
        json argumente;
        std::string anfang;  // empty: allowed
    };
    // The expected text shows which check stopped the call. A wrong or missing top-level konto
    // gives the postfach text; a nested konto "b", or the number 7 below liste, gives the
    // verknuepft text because the top level was fine. The two workspace.unread_mail rows differ
    // only in the key, since that tool reads account. The journal is refused although its konto is
    // allowed, and ablauf.liste passes with no mailbox at all.
    const std::vector<Fall> faelle{
        {"mail.lesen", {{"konto", "a"}, {"kennung", "1"}}, ""},
        {"mail.lesen", {{"konto", "b"}}, postfach},
        {"mail.lesen", {{"konto", "a"}, {"anhang", {{"konto", "b"}}}}, verknuepft},
        {"mail.lesen", {{"konto", "a"}, {"liste", {{{"konto", 7}}}}}, verknuepft},
        {"kalender.lesen", {{"kennung", "1"}}, postfach},
        {"buero.funktionen", {{"konto", "a"}}, ""},
        {"workspace.unread_mail", {{"konto", "a"}}, "Automatische Mailübersichten"},
        {"workspace.unread_mail", {{"account", "a"}}, ""},
        {"workspace.capabilities", json::object(), "Diese Arbeitsplatzübersicht"},
        {"agent.audit_log", {{"konto", "a"}}, "Das vollständige Gesprächsjournal"},
        {"agent.create_topic",
         {{"source", {{"account", "a"}, {"messageId", ""}}}},
         "Automatische Themen"},
        {"agent.create_topic", {{"source", {{"account", "a"}, {"messageId", "m"}}}}, ""},
        {"ablauf.liste", json::object(), ""},
    };
    for (const auto& f : faelle) {
        const auto r = automatik_zugriff_pruefen(f.name, f.argumente, set);
        if (f.anfang.empty()) {
            // The streamed *r is evaluated only when the expectation fails, and then r holds a
            // value.
            EXPECT_FALSE(r) << f.name << " " << *r;
        } else {
            // ASSERT rather than EXPECT, because the next line dereferences r.
            ASSERT_TRUE(r) << f.name << f.argumente.dump();
            EXPECT_TRUE(r->starts_with(f.anfang)) << *r;
        }
    }
    // With an empty set no mailbox is allowed, so the konto that passed in the first row is
    // refused.
    EXPECT_TRUE(automatik_zugriff_pruefen("mail.lesen", {{"konto", "a"}}, {}));
}

TEST(Automatik, StandFesthaltenUndEreignisse) {
    const Vollzugriff set{"a"};
    // Three events go in: "a" is in the set, "b" is not, and the third has no konto. Only the
    // first is left, and the set is recorded as ["a"].
    json ereignis = {{"ereignisse", json::array({{{"konto", "a"}}, {{"konto", "b"}}, {{"x", 1}}})}};
    EXPECT_TRUE(automatikzugriff_pruefen("ereignis", ereignis, set));
    EXPECT_EQ(ereignis["ereignisse"], json::array({{{"konto", "a"}}}));
    EXPECT_EQ(ereignis["automatikKonten"], json::array({"a"}));
    // A second run with the same set passes: the record matches and the narrowed list still holds
    // its event.
    EXPECT_TRUE(automatikzugriff_pruefen("ereignis", ereignis, set));
    // Widening the set counts as a change too, even though the one remaining event belongs to "a".
    EXPECT_FALSE(automatikzugriff_pruefen("ereignis", ereignis, Vollzugriff{"a", "b"}));
    // Nothing is recorded yet, so the set itself is accepted; the call fails because narrowing
    // removes the only event.
    json fremd = {{"ereignisse", json::array({{{"konto", "b"}}})}};
    EXPECT_FALSE(automatikzugriff_pruefen("ereignis", fremd, set));
    // One step in dialog and no automatikKonten: the job cannot be given a set after the fact.
    json mit_schritten = {{"dialog", json::array({{{"werkzeug", "mail.lesen"}}})}};
    EXPECT_FALSE(automatikzugriff_pruefen("impuls", mit_schritten, set));
    // A fresh job that is not an event job passes without any ereignisse.
    json neu = json::object();
    EXPECT_TRUE(automatikzugriff_pruefen("impuls", neu, set));
}

// The access set from a real tarvex.db: a mailbox's own scope wins when it
// is not blank, else the global switch decides.
TEST(Automatik, KiZugriffAusDemMailspeicher) {
    struct Fall {
        std::string name;
        std::string sql;
        Vollzugriff erwartet;
    };
    // The expected sets hold the first column of accounts. For the last three mailboxes the third
    // column differs, so a mix-up of the two would show.
    const std::string konten =
        "INSERT INTO accounts VALUES ('a@x.de','A','a@x.de','imap'),('b@x.de','B','b','imap'),"
        "('c@x.de','C','c','imap'),('d@x.de','D','d','imap');";
    // In the second case the switch is off and only " Voll " counts, whatever its case and outer
    // blanks; c has no scope of its own and follows the switch. In the third the switch is on: a
    // has no scope and d a blank one, so both follow it, while "Aus" and "knopf" keep b and c out.
    // With neither switch nor scopes, all four are in.
    const std::vector<Fall> faelle{
        {"ohne Schalter und Umfang", konten, {"a@x.de", "b@x.de", "c@x.de", "d@x.de"}},
        {"aus, nur ein Voll",
         konten + "INSERT INTO meta(key,value) VALUES('ki_automatisch','0');"
                  "INSERT INTO account_settings(account,key,value) VALUES"
                  "('a@x.de','ki_umfang',' Voll '),('b@x.de','ki_umfang','Aus'),"
                  "('d@x.de','ki_umfang','irgendwas')",
         {"a@x.de"}},
        {"an, Aus und Anderes nie",
         konten + "INSERT INTO meta(key,value) VALUES('ki_automatisch','1');"
                  "INSERT INTO account_settings(account,key,value) VALUES"
                  "('b@x.de','ki_umfang','Aus'),('c@x.de','ki_umfang','knopf'),"
                  "('d@x.de','ki_umfang','  ')",
         {"a@x.de", "d@x.de"}},
    };
    for (const auto& f : faelle) {
        // A new Ablage for each case, because every script inserts the same four accounts and a
        // leftover switch would change the next result.
        test::Ablage ablage;
        auto mail = store::store_open_in_data_dir(ablage.ordner.pfad());
        ASSERT_TRUE(mail);
        ASSERT_TRUE(mail->db().stapel(f.sql)) << f.name;
        auto set = ki_zugriff_laden(mail->db());
        ASSERT_TRUE(set) << set.error();
        EXPECT_EQ(*set, f.erwartet) << f.name;
        // The same folder is read a second time through a Betrieb, so both overloads of
        // ki_zugriff_laden must agree on the set.
        auto b = test::leserbetrieb(ablage.ordner.pfad());
        auto direkt = ki_zugriff_laden(b);
        ASSERT_TRUE(direkt) << direkt.error();
        EXPECT_EQ(*direkt, f.erwartet) << f.name;
    }
}

// A job that waited while its recorded set went stale is refused: a scope
// switched from Voll to Aus, or a record that is null.
TEST(Automatik, VeralteterStandWirdAbgewiesen) {
    json chat = json::object();
    // The first call records ["a","b"]; the next one arrives with "a" gone and is refused,
    // although "b" is still allowed.
    ASSERT_TRUE(automatikzugriff_pruefen("chat", chat, Vollzugriff{"a", "b"}));
    EXPECT_FALSE(automatikzugriff_pruefen("chat", chat, Vollzugriff{"b"}));
    // A null record is not the same as none. The key exists, so it is compared with the empty list
    // and differs; without the key this chat job would have been accepted as a first run.
    json leer = {{"automatikKonten", nullptr}};
    EXPECT_FALSE(automatikzugriff_pruefen("chat", leer, Vollzugriff{}));
    // Entries with "x" (not in the set), 5 (not a text) and no konto drop out. The other two stay
    // whole and in input order, b before a.
    const json gemischt = json::array({{{"konto", "b"}, {"n", 1}},
                                       {{"konto", "x"}},
                                       {{"konto", 5}},
                                       {{"n", 2}},
                                       {{"konto", "a"}, {"n", 3}}});
    EXPECT_EQ(ereignisse_auf_konten_beschraenken(gemischt, Vollzugriff{"a", "b"}),
              json::array({{{"konto", "b"}, {"n", 1}}, {{"konto", "a"}, {"n", 3}}}));
}

TEST(Automatik, KalenderpostfachImChat) {
    test::Ablage ablage;
    auto mail = store::store_open_in_data_dir(ablage.ordner.pfad());
    ASSERT_TRUE(mail);
    ASSERT_TRUE(mail->db().stapel(
        "INSERT INTO accounts VALUES "
        "('voll@x.de','V','voll@x.de','imap'),('Chef@X.de','C','c','imap');"
        "INSERT INTO account_settings(account,key,value) VALUES ('Chef@X.de','ki_umfang','aus')"));
    auto d = test::leserbetrieb(ablage.ordner.pfad());
    const std::string nicht_voll = "Dieses Postfach steht nicht auf Voll";
    struct Fall {
        std::string name;
        json argumente;
        std::string auftrag;
        std::string anfang;
    };
    const std::vector<Fall> faelle{
        {"kalender.termine", {{"konto", "voll@x.de"}}, "", ""},
        {"kalender.termine", {{"konto", "Chef@X.de"}}, "Zeig den Kalender von chef@x.de", ""},
        {"kalender.termine", {{"konto", "Chef@X.de"}}, "Zeig nichts außer chef@x.de.", nicht_voll},
        {"kalender.termine", {{"konto", "Chef@X.de"}}, "Zeig chef@x.de, nicht meinen", nicht_voll},
        {"kalender.termine", {{"konto", "Chef@X.de"}}, "Zeig nichts von chef@x.de nicht.", ""},
        {"kalender.lesen", json::object(), "", "Für die Kalenderprüfung bitte ein konkretes"},
        {"mail.lesen", {{"konto", "Chef@X.de"}}, "", ""},
    };
    for (const auto& f : faelle) {
        const auto r = kalenderpostfach_pruefen(d, f.name, f.argumente, f.auftrag);
        if (f.anfang.empty()) {
            EXPECT_FALSE(r) << f.auftrag << ": " << *r;
        } else {
            ASSERT_TRUE(r) << f.auftrag;
            EXPECT_TRUE(r->starts_with(f.anfang)) << *r;
        }
    }
}

TEST(Automatik, VorpruefungThemaImHintergrund) {
    test::Ablage ablage;
    const Vollzugriff set{"a"};
    const json quelle = {{"source", {{"account", "a"}, {"messageId", "m"}}}};
    // betrieb stays null, so the check for excluded mails is skipped and no mail store is needed.
    // p refers to quelle and set, which must outlive it.
    Vorpruefung p{.name = "agent.create_topic",
                  .db = ablage.db,
                  .argumente = quelle,
                  .set = &set,
                  .art = "ereignis",
                  .proaktiv = false};
    // The source is valid for the set, so the refusal can only come from proaktiv being false.
    const auto r = werkzeugruf_vorpruefen(p);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->starts_with("Neue Themen im Hintergrund"));
    p.proaktiv = true;
    EXPECT_FALSE(werkzeugruf_vorpruefen(p));
    // A chat job has no set and may create topics even with suggestions switched off.
    p.set = nullptr;
    p.art = "chat";
    p.proaktiv = false;
    EXPECT_FALSE(werkzeugruf_vorpruefen(p));
}

// A mail the user told Kel to leave out gets no topic from a background job; a chat job asks
// only the topic module, and another mail of the same sender still passes.
TEST(Automatik, ThemaZuAusgeschlossenerMailImHintergrund) {
    test::Ablage ablage;
    auto b = test::leserbetrieb(ablage.ordner.pfad());
    {
        // The block ends this access before the checks below ask for the reader of the same b.
        auto zugriff = b.leser->sperren();
        ASSERT_TRUE(zugriff);
        auto& s = **zugriff;
        ASSERT_TRUE(store::store_add_account(s, "a", "A", "a@x.de", "imap"));
        // Both mails share sender and mailbox and differ in id and subject, so a rule that matched
        // by sender alone would also stop m2.
        for (auto [id, betreff] : {std::pair{"m1", "Newsletter 12"}, {"m2", "Rechnung"}}) {
            auto m = store::test::nachricht(id, 1000, "inbox", "a");
            m.subject = betreff;
            m.from = core::Address{"Max", "max@beispiel.de"};
            ASSERT_TRUE(store::store_upsert_message(s, m));
        }
    }
    const json mail1 = {{"art", "mail"},
                        {"konto", "a"},
                        {"kennung", "m1"},
                        {"senderEmail", "max@beispiel.de"},
                        {"titel", "Newsletter 12"},
                        {"resolved", true}};
    // The rule text names no mail. What it refers to is found through its job: wissen points to
    // job 7, whose kontext holds m1, and a completed auftrag.merken action belongs to that same
    // job.
    ablage.sql(
        "INSERT OR IGNORE INTO gedaechtnis_themen(id,titel) VALUES(1,'Allgemein');"
        "INSERT OR IGNORE INTO gespraech_themen VALUES(1,1);"
        "INSERT INTO arbeit(id,art,inhalt,zeit,gespraech,status) VALUES(7,'chat','" +
        json_kompakt({{"text", "Solche Mails bitte nicht mehr beachten"}, {"kontext", mail1}}) +
        "',0,1,'erledigt');"
        "INSERT INTO aktionen(arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) "
        "VALUES(7,'auftrag.merken','{}','erledigt','{\"gespeichert\":true}',0,1);"
        "INSERT INTO wissen(art,text,quelle,zeit,gespraech,kreis,arbeit) "
        "VALUES('regel','Solche Mails bitte nicht mehr beachten','Nutzer',0,1,1,7)");
    const Vollzugriff set{"a"};
    // Builds the call as the job kind requires: chat gets no set, other kinds get {"a"}. proaktiv
    // is true throughout, so the pause on suggestions cannot hide the result under test.
    const auto pruefen = [&](const char* kennung, std::string_view art) {
        const json argumente = {{"source", {{"account", "a"}, {"messageId", kennung}}}};
        const bool chat = art == "chat";
        return werkzeugruf_vorpruefen({.name = "agent.create_topic",
                                       .db = ablage.db,
                                       .argumente = argumente,
                                       .set = chat ? nullptr : &set,
                                       .art = art,
                                       .proaktiv = true,
                                       .betrieb = &b});
    };
    EXPECT_EQ(pruefen("m1", "ereignis"),
              "Diese Mail ist durch eine Nutzerregel ausgeschlossen. Kein Thema und keine "
              "Rückfrage dazu anlegen.");
    EXPECT_EQ(pruefen("m2", "ereignis"), std::nullopt);
    // The same mail that stops the event job passes here, since the exclusion check is left out
    // for chat.
    EXPECT_EQ(pruefen("m1", "chat"), std::nullopt);
    // m9 was never stored. The set guard only wants a non-empty messageId and lets it through;
    // resolving the mail then fails, and that error text becomes the refusal.
    EXPECT_EQ(pruefen("m9", "impuls"), std::string(kMailbezugFort));
}

}  // namespace
}  // namespace kelvo::mitarbeiter
