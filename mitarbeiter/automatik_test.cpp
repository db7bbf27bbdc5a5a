/*
 * Checks the gates for tool calls and background jobs: access against the set of full-access
 * accounts, the accounts recorded in a job, calendar mailboxes in a chat, and the combined check
 * of a call. There are two return styles. automatik_zugriff_pruefen, kalenderpostfach_pruefen and
 * werkzeugruf_vorpruefen return a refusal text, so an empty result lets the call through, while
 * automatikzugriff_pruefen is true when the job may go on. Refusals are compared by their opening
 * words only.
 */
#include "mitarbeiter/automatik.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/test_mitarbeiter.hpp"
#include "store/store.hpp"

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
    // Nested arguments count too: a foreign konto inside anhang, or a numeric one inside a list,
    // is refused although the outer konto is a. The key matters as well: workspace.unread_mail
    // passes with account but not with konto.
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
            EXPECT_FALSE(r) << f.name << " " << *r;
        } else {
            ASSERT_TRUE(r) << f.name << f.argumente.dump();
            EXPECT_TRUE(r->starts_with(f.anfang)) << *r;
        }
    }
    // With an empty set even the account allowed above is refused.
    EXPECT_TRUE(automatik_zugriff_pruefen("mail.lesen", {{"konto", "a"}}, {}));
}

TEST(Automatik, StandFesthaltenUndEreignisse) {
    const Vollzugriff set{"a"};
    json ereignis = {{"ereignisse", json::array({{{"konto", "a"}}, {{"konto", "b"}}, {{"x", 1}}})}};
    // The call edits the job it is given: the event of b and the one without a konto drop out, and
    // the accounts it was checked with are kept in automatikKonten.
    EXPECT_TRUE(automatikzugriff_pruefen("ereignis", ereignis, set));
    EXPECT_EQ(ereignis["ereignisse"], json::array({{{"konto", "a"}}}));
    EXPECT_EQ(ereignis["automatikKonten"], json::array({"a"}));
    EXPECT_TRUE(automatikzugriff_pruefen("ereignis", ereignis, set));
    // The kept accounts must match the current set: a alone passes again, a and b together do not,
    // even though access has only grown.
    EXPECT_FALSE(automatikzugriff_pruefen("ereignis", ereignis, Vollzugriff{"a", "b"}));
    json fremd = {{"ereignisse", json::array({{{"konto", "b"}}})}};
    EXPECT_FALSE(automatikzugriff_pruefen("ereignis", fremd, set));
    // Steps already taken without recorded accounts are refused; the empty job below has neither
    // and may start.
    json mit_schritten = {{"dialog", json::array({{{"werkzeug", "mail.lesen"}}})}};
    EXPECT_FALSE(automatikzugriff_pruefen("impuls", mit_schritten, set));
    json neu = json::object();
    EXPECT_TRUE(automatikzugriff_pruefen("impuls", neu, set));
}

TEST(Automatik, KalenderpostfachImChat) {
    test::Ablage ablage;
    auto mail = store::store_open_in_data_dir(ablage.ordner.pfad());
    ASSERT_TRUE(mail);
    ASSERT_TRUE(mail->db().stapel(
        "INSERT INTO accounts VALUES "
        "('voll@x.de','V','voll@x.de','imap'),('Chef@X.de','C','c','imap');"
        "INSERT INTO account_settings(account,key,value) VALUES ('Chef@X.de','ki_umfang','aus')"));
    const auto& d = ablage.ordner.pfad();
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
    Vorpruefung p{.name = "agent.create_topic",
                  .db = ablage.db,
                  .argumente = quelle,
                  .set = &set,
                  .art = "ereignis",
                  .proaktiv = false};
    const auto r = werkzeugruf_vorpruefen(p);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->starts_with("Neue Themen im Hintergrund"));
    // With the rest of the call unchanged, proaktiv alone lifts the refusal.
    p.proaktiv = true;
    EXPECT_FALSE(werkzeugruf_vorpruefen(p));
    // In a chat with no account set the call passes although proaktiv is false again.
    p.set = nullptr;
    p.art = "chat";
    p.proaktiv = false;
    EXPECT_FALSE(werkzeugruf_vorpruefen(p));
}

}  // namespace
}  // namespace kelvo::mitarbeiter
