/*
 * Tests both resolving functions against a store in a test directory. Postlage fills that store
 * with one account, two nested folders and two mails; the first test resolves references through
 * the open store, the second hands job arrays to the function that opens the store by path itself.
 * The expected texts repeat the fixture's values, so the two have to change together.
 */
#include "mitarbeiter/mailbezug.hpp"

#include <gtest/gtest.h>

#include <fstream>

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
        // `weg` is absent from the folder list, so this mail exercises the fallback to the folder
        // id; its nameless sender exercises the empty `senderName`.
        auto ohne = store::test::nachricht("m2", 2000, "weg", "k");
        ohne.subject = "  ";
        ohne.from = core::Address{std::nullopt, "b@x.de"};
        EXPECT_TRUE(store::store_upsert_message(*speicher, ohne));
    }
    // Declared before the store, so it is built first and destroyed last: the store goes before
    // its directory.
    platform::test::Testordner ordner;
    std::optional<store::Store> speicher;
};

json bezug(json konto, json kennung) {
    return {{"art", "mail"}, {"konto", std::move(konto)}, {"kennung", std::move(kennung)}};
}

TEST(Mailbezug, AufloesenUndAbweisen) {
    Postlage l;
    auto m1 = mailbezug_aufloesen(*l.speicher, bezug("k", "m1"));
    ASSERT_TRUE(m1) << m1.error();
    // Comparing the whole text pins the key order as well as the values.
    EXPECT_EQ(json_text(*m1),
              R"({"art":"mail","folder":"Posteingang / Projekte","kennung":"m1","konto":"k",)"
              R"("receivedAt":1000,"resolved":true,"senderEmail":"absender@x.de",)"
              R"("senderName":"Absender","titel":"AW: Lieferung 12"})");
    // A blank subject reads "Ohne Betreff"; a folder the list does not know keeps its id.
    auto m2 = mailbezug_aufloesen(*l.speicher, bezug("k", "m2"));
    ASSERT_TRUE(m2) << m2.error();
    EXPECT_EQ((*m2)["titel"], "Ohne Betreff");
    EXPECT_EQ((*m2)["folder"], "weg");
    EXPECT_EQ((*m2)["senderName"], "");

    // In order: unknown id, account in other case, empty account, blank id, null account, number
    // as id, other `art`, and an array in place of an object.
    const json ungueltig[] = {
        bezug("k", "m9"),
        bezug("K", "m1"),
        bezug("", "m1"),
        bezug("k", " "),
        bezug(nullptr, "m1"),
        bezug("k", 7),
        {{"art", "termin"}, {"konto", "k"}, {"kennung", "m1"}},
        json::array(),
    };
    for (const auto& b : ungueltig) {
        auto r = mailbezug_aufloesen(*l.speicher, b);
        ASSERT_FALSE(r) << b;
        EXPECT_EQ(r.error(), kMailbezugUngueltig) << b;
    }
}

TEST(Mailbezug, AuftraegeAufloesen) {
    Postlage l;
    // Carries no title, so finding it unchanged afterwards proves that a resolved context is
    // skipped.
    const json schon{{"art", "mail"}, {"konto", "k"}, {"kennung", "m1"}, {"resolved", true}};
    // Job 2 has no `art` and `resolved` false: it is looked up, not found, and comes back with
    // `art` filled in and `resolved` gone.
    json auftraege = json::array({
        {{"id", 1}, {"context", {{"art", "mail"}, {"konto", "k"}, {"kennung", "m1"}}}},
        {{"id", 2}, {"context", {{"konto", "k"}, {"kennung", "gone"}, {"resolved", false}}}},
        {{"id", 3}, {"context", schon}},
        {{"id", 4}, {"context", nullptr}},
        {{"id", 5}},
    });
    auftrag_mailbezug_aufloesen(l.ordner.pfad(), auftraege);
    EXPECT_EQ(auftraege[0]["context"]["titel"], "AW: Lieferung 12");
    EXPECT_EQ(auftraege[0]["context"]["resolved"], true);
    EXPECT_EQ(
        auftraege[1]["context"],
        json({{"art", "mail"}, {"konto", "k"}, {"kennung", "gone"}, {"titel", kMailangabenFort}}));
    EXPECT_EQ(auftraege[2]["context"], schon);
    EXPECT_EQ(auftraege[3]["context"], nullptr);
    EXPECT_FALSE(auftraege[4].contains("context"));

    // A mail store that cannot be opened leaves every mail unavailable.
    platform::test::Testordner anders;
    // A plain file stands in for the data directory, so no store can be opened beneath it.
    const auto datei = anders.pfad() / "keinordner";
    std::ofstream(datei) << "x";
    json einer = json::array({{{"context", {{"konto", "k"}, {"kennung", "m1"}}}}});
    auftrag_mailbezug_aufloesen(datei, einer);
    EXPECT_EQ(einer[0]["context"]["titel"], kMailangabenFort);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
