/*
 * Tests the resolving of mail references against real stores in test directories. A fixture with
 * one account, two nested folders and two mails serves the tests of single references, folder
 * paths and job lists. The tests for the last answer and for notification sources use the
 * co-worker's own database instead and fill its tables by SQL. Expected values are mostly whole
 * JSON values or exact message texts, so an added key or a changed order of checks shows up as a
 * failure.
 */
#include "mitarbeiter/mail/mailbezug.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/konten.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// tarvex.db in a data directory: account "k" with "Posteingang / Projekte"
// holding m1 and a mail without subject.
struct Postlage {
    Postlage() {
        auto s = store::store_open_in_data_dir(ordner.pfad());
        EXPECT_TRUE(s);
        speicher.emplace(std::move(*s));
        EXPECT_TRUE(store::store_add_account(*speicher, "k", "K", "k@x.de", "imap"));
        core::Folder eingang{.id = "in", .account = "k", .name = "Posteingang"};
        core::Folder projekte{.id = "pr", .account = "k", .parent = "in", .name = "Projekte"};
        const std::vector<core::Folder> liste{eingang, projekte};
        EXPECT_TRUE(store::store_replace_folders(*speicher, "k", liste));
        auto m1 = store::test::nachricht("m1", 1000, "pr", "k");
        m1.subject = "AW: Lieferung 12";
        EXPECT_TRUE(store::store_upsert_message(*speicher, m1));
        // The second mail covers the fallbacks: a folder id missing from the list, a subject of
        // blanks only and a sender without a name.
        auto ohne = store::test::nachricht("m2", 2000, "weg", "k");
        ohne.subject = "  ";
        ohne.from = core::Address{std::nullopt, "b@x.de"};
        EXPECT_TRUE(store::store_upsert_message(*speicher, ohne));
    }
    // Declared before the store so that it is destroyed after it: the store closes while its
    // directory object still exists.
    platform::test::Testordner ordner;
    std::optional<store::Store> speicher;
};

// Takes JSON values instead of strings so that the cases can also pass null or a number as account
// or id.
json bezug(json konto, json kennung) {
    return {{"art", "mail"}, {"konto", std::move(konto)}, {"kennung", std::move(kennung)}};
}

TEST(Mailbezug, AufloesenUndAbweisen) {
    Postlage l;
    auto m1 = mailbezug_aufloesen(*l.speicher, bezug("k", "m1"));
    ASSERT_TRUE(m1) << m1.error();
    // Comparing the compact text, not the parsed value, also fixes the key order of the stored
    // form.
    EXPECT_EQ(json_kompakt(*m1),
              R"({"art":"mail","folder":"Posteingang / Projekte","kennung":"m1","konto":"k",)"
              R"("receivedAt":1000,"resolved":true,"senderEmail":"absender@x.de",)"
              R"("senderName":"Absender","titel":"AW: Lieferung 12"})");
    // A blank subject reads "Ohne Betreff"; a folder the list does not know gives no path.
    auto m2 = mailbezug_aufloesen(*l.speicher, bezug("k", "m2"));
    ASSERT_TRUE(m2) << m2.error();
    EXPECT_EQ((*m2)["titel"], "Ohne Betreff");
    EXPECT_EQ((*m2)["folder"], "");
    // Without a sender name the label falls back to the address.
    EXPECT_EQ((*m2)["senderName"], "b@x.de");

    // Each row breaks one rule or several, and the expected text shows which check comes first:
    // the empty object lacks all three members, yet the missing account is reported. Account names
    // are matched with case and blanks intact, so "K" and " k " find no mail. A value of the wrong
    // type counts as missing.
    const struct {
        json bezug;
        std::string_view text;
    } faelle[] = {
        {bezug("k", "m9"), kMailbezugFort},
        {bezug("K", "m1"), kMailbezugFort},
        {bezug(" k ", "m1"), kMailbezugFort},  // untrimmed
        {bezug("", "m1"), kMailbezugOhnePostfach},
        {bezug("\xC2\xA0 ", "m1"), kMailbezugOhnePostfach},  // no-break space
        {json::object(), kMailbezugOhnePostfach},
        {bezug("k", " "), kMailbezugOhneKennung},
        {bezug(nullptr, "m1"), kMailbezugOhnePostfach},
        {bezug("k", 7), kMailbezugOhneKennung},
        {{{"art", "termin"}, {"konto", "k"}, {"kennung", "m1"}}, kMailbezugUngueltig},
        {{{"art", "Mail"}, {"konto", "k"}, {"kennung", "m1"}}, kMailbezugUngueltig},
        {{{"konto", "k"}, {"kennung", "m1"}}, kMailbezugUngueltig},
        {json::array(), kMailbezugOhnePostfach},
    };
    for (const auto& f : faelle) {
        auto r = mailbezug_aufloesen(*l.speicher, f.bezug);
        ASSERT_FALSE(r) << f.bezug;
        EXPECT_EQ(r.error().text, f.text) << f.bezug;
    }
}

// The limit counts the whole compact text, extra keys included.
TEST(Mailbezug, GroessenGrenze) {
    Postlage l;
    auto b = bezug("k", "m1");
    // The size with an empty `x`: the plain reference has 41 bytes and `,"x":""` adds 7, which
    // makes 48. Filling in 3,952 letters, one byte each and none escaped, gives exactly 4,000.
    const auto leer = json_kompakt(b).size() + std::string(R"(,"x":"")").size();
    b["x"] = std::string(kMailbezugGroesse - leer, 'a');
    ASSERT_EQ(json_kompakt(b).size(), kMailbezugGroesse);
    EXPECT_TRUE(mailbezug_aufloesen(*l.speicher, b));
    // One letter more makes 4,001 bytes, the first size that is refused.
    b["x"] = b["x"].get<std::string>() + "a";
    EXPECT_EQ(mailbezug_aufloesen(*l.speicher, b).error().text, kMailbezugUngueltig);
}

// A loop ends at the folder that repeats; a chain of 40 keeps the 32 lowest.
TEST(Mailbezug, OrdnerpfadSchleifeUndTiefe) {
    Postlage l;
    std::vector<core::Folder> liste{{.id = "a", .account = "k", .parent = "b", .name = "A"},
                                    {.id = "b", .account = "k", .parent = "a", .name = "B"}};
    // Builds t0 as the root and hangs every further folder under the one before, so t39 lies at
    // the bottom of 40 levels.
    for (int i = 0; i < 40; ++i)
        liste.push_back(
            {.id = "t" + std::to_string(i),
             .account = "k",
             .parent = i ? std::optional<std::string>("t" + std::to_string(i - 1)) : std::nullopt,
             .name = "N" + std::to_string(i)});
    ASSERT_TRUE(store::store_replace_folders(*l.speicher, "k", liste));
    ASSERT_TRUE(
        store::store_upsert_message(*l.speicher, store::test::nachricht("ma", 1, "a", "k")));
    ASSERT_TRUE(
        store::store_upsert_message(*l.speicher, store::test::nachricht("mt", 1, "t39", "k")));
    // The walk starts at a, goes on to its parent b and stops when a comes up again; each name
    // appears once.
    EXPECT_EQ((*mailbezug_aufloesen(*l.speicher, bezug("k", "ma")))["folder"], "B / A");
    const std::string tief = (*mailbezug_aufloesen(*l.speicher, bezug("k", "mt")))["folder"];
    // From t39 upwards 32 names reach as far as t8, because 39 - 8 + 1 = 32; N7 to N0 are cut off.
    // Checking both ends shows that the top is dropped and not the mail's own folder.
    EXPECT_EQ(tief.substr(0, 5), "N8 / ");
    EXPECT_EQ(tief.substr(tief.size() - 3), "N39");
}

TEST(Mailbezug, AuftraegeAufloesen) {
    Postlage l;
    // Marked as resolved but without a title, so that resolving it again would visibly change it.
    const json schon{{"art", "mail"}, {"konto", "k"}, {"kennung", "m1"}, {"resolved", true}};
    // One record for each path: a mail that exists, one that is gone, one already resolved, a null
    // context and no context at all.
    json auftraege = json::array({
        {{"id", 1}, {"context", {{"art", "mail"}, {"konto", "k"}, {"kennung", "m1"}}}},
        {{"id", 2}, {"context", {{"konto", "k"}, {"kennung", "gone"}, {"resolved", false}}}},
        {{"id", 3}, {"context", schon}},
        {{"id", 4}, {"context", nullptr}},
        {{"id", 5}},
    });
    auto b = test::leserbetrieb(l.ordner.pfad());
    auftrag_mailbezug_aufloesen(b, auftraege);
    EXPECT_EQ(auftraege[0]["context"]["titel"], "AW: Lieferung 12");
    EXPECT_EQ(auftraege[0]["context"]["resolved"], true);
    // The comparison covers the whole object: the old `resolved` false is gone, and `art`, which
    // the record lacked, has been added.
    EXPECT_EQ(
        auftraege[1]["context"],
        json({{"art", "mail"}, {"konto", "k"}, {"kennung", "gone"}, {"titel", kMailangabenFort}}));
    EXPECT_EQ(auftraege[2]["context"], schon);
    EXPECT_EQ(auftraege[3]["context"], nullptr);
    EXPECT_FALSE(auftraege[4].contains("context"));

    // A poisoned reader leaves every mail unavailable.
    b.leser->sperren()->vergiften();
    // A fresh record is needed, since the first one above is now resolved and would be skipped.
    // Its mail m1 does exist, so the placeholder can only come from the reader.
    json einer = json::array({{{"context", {{"konto", "k"}, {"kennung", "m1"}}}}});
    auftrag_mailbezug_aufloesen(b, einer);
    EXPECT_EQ(einer[0]["context"]["titel"], kMailangabenFort);
}

// The latest of answer, user message and topic question decides.
TEST(Mailbezug, LetzteAntwort) {
    test::Ablage a;
    // A failed read returns null, which differs from the empty array, so an error cannot pass for
    // "no references".
    const auto bezuege = [&] {
        auto r = letzte_antwort_mailbezuege(a.db.verbindung, 1);
        EXPECT_TRUE(r) << (r ? "" : r.error().text);
        return r ? json(*r) : json();
    };
    EXPECT_EQ(bezuege(), json::array());
    // Job 1 has both members, to show that `kontext` wins; job 2 has only the sources, job 3 has a
    // payload that is no JSON, and job 4 belongs to conversation 2. Only job 1 has an answer so
    // far. All messages share the same `zeit`, so the steps below rest on the row added last
    // counting as the latest.
    a.sql(R"(INSERT INTO arbeit(id,art,inhalt,zeit,gespraech) VALUES
      (1,'chat','{"kontext":{"konto":"k","kennung":"m1"},"notificationSources":[1,2]}',1,1),
      (2,'ereignis','{"notificationSources":[{"kennung":"m2"}]}',1,1),
      (3,'ereignis','kaputt',1,1),
      (4,'chat','{"kontext":{"kennung":"fremd"}}',1,2);
      INSERT INTO nachrichten(id,rolle,text,zeit,gespraech,arbeit) VALUES
      (1,'assistent','a',1,1,1);)");
    // The single `kontext` object comes back wrapped in a list, the same shape as the sources.
    EXPECT_EQ(bezuege(), json::parse(R"([{"konto":"k","kennung":"m1"}])"));
    a.sql(
        "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech,arbeit) VALUES "
        "(2,'assistent','b',1,1,2)");
    EXPECT_EQ(bezuege(), json::parse(R"([{"kennung":"m2"}])"));
    a.sql(
        "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech,arbeit) VALUES "
        "(3,'nutzer','c',1,1,0)");
    // The user spoke last, so the references of the older answers no longer count.
    EXPECT_EQ(bezuege(), json::array());
    // An answer whose job belongs to another conversation, or whose payload is no JSON.
    a.sql(
        "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech,arbeit) VALUES "
        "(4,'assistent','d',1,1,4)");
    EXPECT_EQ(bezuege(), json::array());
    a.sql(
        "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech,arbeit) VALUES "
        "(5,'assistent','e',1,1,3)");
    EXPECT_EQ(bezuege(), json::array());
}

TEST(Mailbezug, BenachrichtigungsquellenEinmalJeMail) {
    test::Ablage a;
    {
        auto s = store::store_open_in_data_dir(a.ordner.pfad());
        ASSERT_TRUE(s);
        ASSERT_TRUE(store::store_add_account(*s, "k", "K", "k@x.de", "imap"));
        ASSERT_TRUE(store::store_upsert_message(*s, store::test::nachricht("m1", 5, "in", "k")));
    }
    // The job starts as running, so that the change to waiting can be seen at the end.
    a.sql(
        "INSERT INTO arbeit(id,art,inhalt,status,zeit,gespraech) VALUES "
        "(1,'ereignis','{}','laeuft',1,1)");
    // The four events stand for a mail that resolves, an entry of another kind, a repeat of the
    // first mail and a mail that is gone.
    json inhalt = {{"ereignisse", json::parse(R"([
        {"art":"mail","konto":"k","kennung":"m1","titel":"T"},
        {"art":"termin","konto":"k","kennung":"m1"},
        {"art":"mail","konto":"k","kennung":"m1","titel":"doppelt"},
        {"art":"mail","konto":"k","kennung":"weg","titel":"Alt"}])")}};
    auto b = test::leserbetrieb(a.ordner.pfad());
    ASSERT_TRUE(benachrichtigungsquellen_eintragen(a.db, 1, b, inhalt));
    const auto& q = inhalt["notificationSources"];
    // Four events give two entries: the appointment is passed over and the repeat is dropped.
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0]["resolved"], true);
    // The title comes from the store and replaces the event's "T"; only the entry that cannot be
    // resolved keeps the event's title.
    EXPECT_EQ(q[0]["titel"], "Betreff m1");
    EXPECT_EQ(q[1], json::parse(R"({"art":"mail","kennung":"weg","konto":"k","resolved":false,)"
                                R"("titel":"Alt"})"));
    EXPECT_EQ(a.text("SELECT status FROM arbeit WHERE id=1"), "wartet");
    // The stored payload must equal the one in memory, new list included.
    EXPECT_EQ(json::parse(a.text("SELECT inhalt FROM arbeit WHERE id=1")), inhalt);

    // The job is already waiting here, and requeuing it succeeds all the same. A payload without
    // events still gets the member, as an empty list.
    json ohne = json::object();
    ASSERT_TRUE(benachrichtigungsquellen_eintragen(a.db, 1, b, ohne));
    EXPECT_EQ(ohne["notificationSources"], json::array());
}

}  // namespace
}  // namespace kelvo::mitarbeiter
