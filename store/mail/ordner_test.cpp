/*
 * Exercises the folder functions against real test databases, mixing store calls with plain SQL so
 * that stored state can be set up and checked without the functions under test. The smaller tests
 * cover replacing, reading, deleting, counting and marking, mostly with a second account or folder
 * that must stay untouched. Two tests open a pair of connections: one for waiting on a write lock,
 * one for figures that must notice the other side's writes. The last test compares
 * store_count_recent_messages_by_folder after many kinds of change with a count made from the
 * listed messages.
 */
#include "store/mail/ordner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "store/konten.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/seiten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using core::Folder;
using core::FolderRole;
using test::speicher_mit_konten;
using test::sql;
using test::zahl;

// Builds a record whose values differ from the defaults: total 7 and unread 3 would show if the
// two columns were swapped or dropped.
Folder ordner(std::string id, FolderRole rolle, std::optional<std::string> parent = {}) {
    // The record's account is ignored on write; the parameter counts.
    Folder f;
    f.id = std::move(id);
    f.account = "falsch";
    f.parent = std::move(parent);
    f.name = "Name";
    f.role = rolle;
    f.total = 7;
    f.unread = 3;
    return f;
}

// Keeps the order of the list, so a comparison checks sequence as well as content.
std::vector<std::string> ids(const std::vector<Folder>& liste) {
    std::vector<std::string> r;
    for (const auto& f : liste) r.push_back(f.id);
    return r;
}

TEST(Ordner, ErsetzenBehaeltDieListenreihenfolgeUndDasKontoDesAufrufs) {
    auto s = speicher_mit_konten();
    // A child before its parent stays before it.
    const std::vector<Folder> liste{ordner("kind", FolderRole::other, "eltern"),
                                    ordner("eltern", FolderRole::inbox),
                                    ordner("a", FolderRole::sent)};
    ASSERT_TRUE(store_replace_folders(s, "a", liste));
    // Account b's list contains none of a's ids. If the replacement were not bound to its account,
    // a's folders would count as gone.
    ASSERT_TRUE(store_replace_folders(s, "b", std::vector<Folder>{ordner("x", FolderRole::junk)}));
    auto gelesen = store_list_folders(s, "a");
    ASSERT_TRUE(gelesen) << gelesen.error().text();
    ASSERT_EQ(ids(*gelesen), (std::vector<std::string>{"kind", "eltern", "a"}));
    // Comparing the whole record covers parent, name, role and both counters at once. The account
    // is set to a, since the reader fills it from its parameter and "falsch" must not come back.
    auto kind = ordner("kind", FolderRole::other, "eltern");
    kind.account = "a";
    EXPECT_EQ((*gelesen)[0], kind);
    EXPECT_EQ((*gelesen)[1].parent, std::nullopt);
    EXPECT_EQ((*gelesen)[2].role, FolderRole::sent);
}

// The second "neu" violates a primary key, so the transaction ends without a commit and "alt" is
// still listed.
TEST(Ordner, DoppelteKennungLaesstDieAlteListeStehen) {
    auto s = speicher_mit_konten();
    ASSERT_TRUE(
        store_replace_folders(s, "a", std::vector<Folder>{ordner("alt", FolderRole::inbox)}));
    auto r = store_replace_folders(
        s, "a",
        std::vector<Folder>{ordner("neu", FolderRole::inbox), ordner("neu", FolderRole::sent)});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, StoreError::Kind::Db);
    EXPECT_EQ(ids(store_list_folders(s, "a").value()), (std::vector<std::string>{"alt"}));

    // An empty list is valid and clears the account. That it succeeds right after the failure also
    // shows that the connection was left usable.
    ASSERT_TRUE(store_replace_folders(s, "a", std::vector<Folder>{}));
    EXPECT_TRUE(store_list_folders(s, "a").value().empty());
}

// Rows are written by plain SQL because store_replace_folders writes role words derived from the
// enum, and could not store "Inbox" or "spam".
TEST(Ordner, RollenwoerterGeltenNurExakt) {
    auto s = speicher_mit_konten();
    struct Fall {
        const char* wort;
        FolderRole rolle;
    };
    const Fall faelle[] = {{"inbox", FolderRole::inbox}, {"drafts", FolderRole::drafts},
                           {"sent", FolderRole::sent},   {"trash", FolderRole::trash},
                           {"junk", FolderRole::junk},   {"archive", FolderRole::archive},
                           {"other", FolderRole::other}, {"Inbox", FolderRole::other},
                           {"spam", FolderRole::other},  {"", FolderRole::other}};
    int i = 0;
    for (const auto& f : faelle) {
        // The counter makes the ids f0 to f9, and the insertion order lets row k be checked
        // against case k.
        sql(s, "INSERT INTO folders (id, account, name, role) VALUES ('f" + std::to_string(i++) +
                   "', 'a', 'n', '" + f.wort + "')");
    }
    auto liste = store_list_folders(s, "a");
    ASSERT_TRUE(liste);
    // Stops the test on a wrong size, as the loop below indexes faelle by the position in liste.
    ASSERT_EQ(liste->size(), std::size(faelle));
    for (std::size_t k = 0; k < liste->size(); ++k)
        EXPECT_EQ((*liste)[k].role, faelle[k].rolle) << faelle[k].wort;
}

TEST(Ordner, ZaehlerAusserhalbDesBereichsSindEinFehler) {
    auto s = speicher_mit_konten();
    // 4294967296 is 2^32, one more than a 32-bit counter holds; cut down silently it would read as
    // 0.
    sql(s,
        "INSERT INTO folders (id, account, name, role, total) VALUES ('f','a','n','inbox', "
        "4294967296)");
    // One bad row fails the whole call instead of being left out of the list.
    auto liste = store_list_folders(s, "a");
    ASSERT_FALSE(liste);
    EXPECT_EQ(liste.error().kind, StoreError::Kind::Db);
}

// Three folders cover the combinations: messages only, row only, and both. The message "fremd"
// shares the folder id nur-post but belongs to account b, so it shows whether the account is part
// of the condition.
TEST(Ordner, LoeschenTrenntNachrichtenVonOrdnerzeilen) {
    auto s = speicher_mit_konten();
    sql(s,
        "INSERT INTO folders (id, account, name, role) VALUES ('nur-post','a','n','other'), "
        "('nur-zeile','a','n','other'), ('beides','a','n','other');"
        "INSERT INTO sync_state (account, collection, state, updated_at) VALUES "
        "('a','nur-post','s',1), ('a','nur-zeile','s',1), ('a','beides','s',1);"
        "INSERT INTO folder_settings (account, folder, favorit) VALUES ('a','nur-zeile',1);"
        "INSERT INTO messages (id, account, folder, thread, from_email, received_at) VALUES "
        "('p1','a','nur-post','t','x',1), ('p2','a','nur-post','t','x',1), "
        "('z1','a','nur-zeile','t','x',1), ('b1','a','beides','t','x',1), "
        "('fremd','b','nur-post','t','x',1)");
    const std::vector<std::string> post{"nur-post", "beides"};
    const std::vector<std::string> zeilen{"nur-zeile", "beides"};
    auto weg = store_delete_folders(s, "a", post, zeilen);
    ASSERT_TRUE(weg) << weg.error().text();
    auto sortiert = *weg;
    // SQLite does not promise an order for RETURNING rows, so the ids are sorted before comparing.
    std::ranges::sort(sortiert);
    EXPECT_EQ(sortiert, (std::vector<std::string>{"b1", "p1", "p2"}));
    // nur-post lost its messages but was not in the second list, so its row stays, and with it the
    // one remaining sync state.
    EXPECT_EQ(ids(store_list_folders(s, "a").value()), (std::vector<std::string>{"nur-post"}));
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM sync_state"), 1);
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM messages WHERE account='a'"), 1);  // z1
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM messages WHERE account='b'"), 1);
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM folder_settings"), 1);  // marks are not touched
}

// The other connection commits while the deletion waits: the deletion must
// wait for the lock (busy timeout) and then take the new message with it,
// not fail at once with "database is locked".
TEST(Ordner, LoeschenWartetAufDieAndereVerbindung) {
    // Two connections to the same database: a deletes while b holds the write lock.
    test::Zwei zwei;
    sql(zwei.a,
        "INSERT INTO accounts VALUES ('a','A','a@x.de','imap');"
        "INSERT INTO folders (id, account, name, role) VALUES ('f','a','n','other');"
        "INSERT INTO messages (id, account, folder, thread, from_email, received_at) VALUES "
        "('alt','a','f','t','x',1)");
    std::vector<std::string> weg_ids;
    {
        // The lock has to be taken before the deletion starts, otherwise there would be nothing to
        // wait for. The block ends its life before the final count.
        test::Schreibsperre sperre(zwei.b,
                                   "INSERT INTO messages (id, account, folder, thread, from_email, "
                                   "received_at) VALUES ('neu','a','f','t','x',2)",
                                   std::chrono::milliseconds(300));
        const std::vector<std::string> f{"f"};
        auto weg = store_delete_folders(zwei.a, "a", f, f);
        ASSERT_TRUE(weg) << weg.error().text();
        weg_ids = *weg;
    }
    std::ranges::sort(weg_ids);
    // "neu" in the answer shows that the deletion saw the state after the other connection's
    // commit, not one from before the wait.
    EXPECT_EQ(weg_ids, (std::vector<std::string>{"alt", "neu"}));
    EXPECT_EQ(zahl(zwei.a, "SELECT COUNT(*) FROM messages"), 0);
}

// The folder "bleibt" has the same kinds of rows as "weg", so a deletion that forgot its folder
// condition would show in each table.
TEST(Ordner, EinzelnerOrdnerGehtGanz) {
    auto s = speicher_mit_konten();
    sql(s,
        "INSERT INTO folders (id, account, name, role) VALUES ('weg','a','n','other'), "
        "('bleibt','a','n','other');"
        "INSERT INTO sync_state (account, collection, state, updated_at) VALUES "
        "('a','weg','s',1), ('a','bleibt','s',1);"
        "INSERT INTO folder_settings (account, folder, favorit) VALUES ('a','weg',1);"
        "INSERT INTO messages (id, account, folder, thread, from_email, received_at) VALUES "
        "('w1','a','weg','t','x',1), ('b1','a','bleibt','t','x',1)");
    auto weg = store_delete_folder(s, "a", "weg");
    ASSERT_TRUE(weg) << weg.error().text();
    EXPECT_EQ(*weg, std::vector<std::string>{"w1"});
    EXPECT_EQ(ids(store_list_folders(s, "a").value()), (std::vector<std::string>{"bleibt"}));
    // group_concat shows at once which rows are left: had both survived, the text would hold two
    // names and a comma.
    EXPECT_EQ(test::text(s, "SELECT group_concat(collection) FROM sync_state"), "bleibt");
    EXPECT_EQ(test::text(s, "SELECT group_concat(id) FROM messages"), "b1");
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM folder_settings"), 1);  // marks are not touched
}

// Nothing is inserted into folders: the figures follow the messages, not the folder list. Plain
// inserts are enough to bring the kept counts up to date.
TEST(Ordner, ZaehlerJeOrdnerNurFuerOrdnerMitPost) {
    auto s = speicher_mit_konten();
    sql(s,
        "INSERT INTO messages (id, account, folder, thread, from_email, received_at, is_read) "
        "VALUES ('1','a','inbox','t','x',1,0), ('2','a','inbox','t','x',1,1), "
        "('3','a','gelesen','t','x',1,1), ('4','b','inbox','t','x',1,0)");
    auto z = store_count_messages_by_folder(s, "a");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->size(), 2u);
    // Total first, then unread: messages 1 and 2 are in inbox and just the first is unread.
    // Message 4 belongs to b and must not raise the figure.
    EXPECT_EQ(z->at("inbox"), (FolderCounts{2, 1}));
    EXPECT_EQ(z->at("gelesen"), (FolderCounts{1, 0}));
}

// Folder f gets its position first and its favourite second, so the second write takes the
// conflict branch and must leave the position alone. The other two folders have one mark each and
// show the defaults of a new row.
TEST(Ordner, FavoritUndPositionStoerenSichNicht) {
    auto s = speicher_mit_konten();
    ASSERT_TRUE(store_set_folder_rang(s, "a", "f", 4));
    ASSERT_TRUE(store_set_folder_favorit(s, "a", "f", true));
    ASSERT_TRUE(store_set_folder_favorit(s, "a", "nur-favorit", true));
    ASSERT_TRUE(store_set_folder_rang(s, "a", "nur-rang", 1));
    auto e = store_list_folder_settings(s, "a");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->at("f"), (FolderSetting{true, 4}));
    EXPECT_EQ(e->at("nur-favorit"), (FolderSetting{true, std::nullopt}));
    EXPECT_EQ(e->at("nur-rang"), (FolderSetting{false, 1}));

    // Removing the position goes through the same conflict branch and must keep the favourite.
    ASSERT_TRUE(store_set_folder_rang(s, "a", "f", std::nullopt));
    // Stores a value the setter does not write, to show that nonzero reads as true and does not
    // fail the list.
    sql(s, "UPDATE folder_settings SET favorit = 2 WHERE folder = 'nur-favorit'");
    e = store_list_folder_settings(s, "a");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->at("f"), (FolderSetting{true, std::nullopt}));
    EXPECT_EQ(e->at("nur-favorit"), (FolderSetting{true, std::nullopt}));
    EXPECT_TRUE(store_list_folder_settings(s, "b").value().empty());
}

// --- figures of the newest messages, against the specified count ----------

std::string zahlen_text(const std::map<std::string, FolderCounts>& m) {
    std::string t;
    for (const auto& [ordner, z] : m)
        t += ordner + "=" + std::to_string(z.total) + "/" + std::to_string(z.unread) + " ";
    return t;
}

// As the pass counted them: the newest `limit` list rows, counted per folder.
std::string gezaehlt(Store& s, const std::string& konto, std::uint32_t limit) {
    auto zeilen = store_list_recent_messages(s, konto, limit);
    EXPECT_TRUE(zeilen) << zeilen.error().text();
    std::map<std::string, FolderCounts> m;
    for (const auto& z : zeilen.value_or(std::vector<MessageRow>{})) {
        // The index operator creates a folder's entry with zeros on first sight, so a folder
        // without unread messages still appears with 0.
        ++m[z.folder].total;
        if (!z.is_read) ++m[z.folder].unread;
    }
    return zahlen_text(m);
}

// Copies the unordered answer into a sorted map so that its text can be compared with gezaehlt.
std::string gemerkt(Store& s, const std::string& konto, std::uint32_t limit) {
    auto z = store_count_recent_messages_by_folder(s, konto, limit);
    EXPECT_TRUE(z) << z.error().text();
    if (!z) return {};
    return zahlen_text({z->begin(), z->end()});
}

// Every kind of write, on the connection that keeps the figures or on another
// one (also plain SQL as a build without the figures writes it), leaves the
// kept figures equal to a fresh count of the newest messages. The keeping
// connection asks with one limit throughout, so its figures from before each
// write are put to the test; the other connection asks around the boundary.
TEST(Ordner, NeuesteZahlenGleichenDerZaehlungNachJederAenderung) {
    test::Zwei zwei;
    auto& s = zwei.a;
    auto& anderer = zwei.b;
    sql(s,
        "INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph'), ('b', 'B', 'b@x.de', "
        "'imap')");
    constexpr std::uint32_t kGrenze = 10;
    const char* ordner_[] = {"inbox", "archiv", "papierkorb"};
    // Ties: three messages share each received_at, also across the boundary.
    for (int i = 0; i < 30; ++i) {
        // Gives n10 to n39 with received_at from 100 to 109, one message per folder at each time.
        // The ten newest are the nine at 107 to 109 plus n30, the highest id at 106, so the limit
        // cuts through a tie and the order by id matters.
        auto m = test::nachricht("n" + std::to_string(10 + i), 100 + i / 3, ordner_[i % 3]);
        // Alternating by i while folders go by threes leaves five read and five unread messages in
        // each folder, so flip finds both kinds.
        m.is_read = i % 2 == 0;
        ASSERT_TRUE(store_upsert_message(s, m));
    }
    // Account b's messages lie at 105, in the middle of a's times, and would shift a's figures if
    // the accounts were mixed.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(
            store_upsert_message(s, test::nachricht("b" + std::to_string(i), 105, "inbox", "b")));
    // The first question meets figures remembered before the latest write, the second those just
    // refreshed. Both must equal the count from the rows.
    auto vergleichen = [&](const std::string& schritt) {
        SCOPED_TRACE(schritt);
        EXPECT_EQ(gemerkt(s, "a", kGrenze), gezaehlt(s, "a", kGrenze));
        // Asked again with nothing changed: the kept figures.
        const auto n = test::zahl(s, "SELECT count(*) FROM messages WHERE account = 'a'");
        // Up to the limit the function answers from the kept counts and does not fill the slot, so
        // the slot is inspected just above it.
        if (n > kGrenze) {
            ASSERT_TRUE(s.neueste_ordnerzahlen());
            EXPECT_EQ(s.neueste_ordnerzahlen()->stand,
                      test::zahl(s, "SELECT sum(stand) FROM ordner_bestand WHERE account = 'a'"));
        }
        EXPECT_EQ(gemerkt(s, "a", kGrenze), gezaehlt(s, "a", kGrenze));
        // n is where the function changes from counting rows to the kept counts, so both
        // neighbours are asked, along with the small limits 0 and 1. The changing limits keep
        // replacing the slot of this connection.
        for (auto limit : {std::int64_t{0}, std::int64_t{1}, n - 1, n, n + 1}) {
            // With n at 0, n - 1 is -1, which the cast alone would turn into 4294967295.
            const auto l = static_cast<std::uint32_t>(std::max<std::int64_t>(limit, 0));
            EXPECT_EQ(gemerkt(anderer, "a", l), gezaehlt(anderer, "a", l)) << "Grenze " << l;
        }
        // Limit 3 is below b's five messages, so b is counted from its rows as well.
        EXPECT_EQ(gemerkt(anderer, "b", 3), gezaehlt(anderer, "b", 3));
    };
    vergleichen("Anfang");

    // At 500 it is the newest message and pushes another out of the ten.
    ASSERT_TRUE(store_upsert_message(s, test::nachricht("neu", 500)));
    vergleichen("neue Nachricht");
    // At 5 it lies far below the ten newest: the account grows, yet the figures for this limit
    // must stay the same.
    ASSERT_TRUE(store_upsert_message(s, test::nachricht("alt", 5, "archiv")));
    vergleichen("alte Nachricht");
    ASSERT_TRUE(store_upsert_message(s, test::nachricht("n37", 109, "inbox")));
    vergleichen("verschoben");
    // n11 rises from 100 to 200 and enters the ten newest, while n38 falls from 109 to 1 and
    // leaves them.
    ASSERT_TRUE(store_upsert_message(s, test::nachricht("n11", 200, "archiv")));
    ASSERT_TRUE(store_upsert_message(s, test::nachricht("n38", 1, "papierkorb")));
    vergleichen("umdatiert");

    // One of the newest becomes read and an older one of the same folder
    // unread: the folder's own counts and stamp stay as they were.
    auto flip = [&](Store& w, const std::string& ordner) {
        const auto neu =
            test::text(w, "SELECT id FROM messages WHERE account = 'a' AND folder = '" + ordner +
                              "' AND is_read = 0 ORDER BY received_at DESC, id "
                              "DESC LIMIT 1");
        const auto alt =
            test::text(w, "SELECT id FROM messages WHERE account = 'a' AND folder = '" + ordner +
                              "' AND is_read = 1 ORDER BY received_at, id LIMIT 1");
        // Taken before the two writes and compared afterwards, to prove that this row really gives
        // no hint of the change. Without that proof the comparison after flip would not put the
        // read stamp to the test.
        const auto vorher = test::text(w,
                                       "SELECT anzahl || '/' || ungelesen || '/' || stand FROM "
                                       "ordner_bestand WHERE account = 'a' AND folder = '" +
                                           ordner + "'");
        ASSERT_TRUE(store_set_message_read(w, "a", neu, true));
        ASSERT_TRUE(store_set_message_read(w, "a", alt, false));
        EXPECT_EQ(test::text(w,
                             "SELECT anzahl || '/' || ungelesen || '/' || stand FROM "
                             "ordner_bestand WHERE account = 'a' AND folder = '" +
                                 ordner + "'"),
                  vorher);
    };
    flip(s, "inbox");
    vergleichen("gelesen hebt sich im Ordner auf");
    // Back and forth on one message ends with the flags it started with, so the figures must come
    // out unchanged.
    ASSERT_TRUE(store_set_message_read(s, "a", "neu", true));
    ASSERT_TRUE(store_set_message_read(s, "a", "neu", false));
    vergleichen("gelesen hin und zurück");

    // Removing the newest message lets an older one move up into the ten.
    ASSERT_TRUE(store_delete_message(s, "a", "neu"));
    vergleichen("geloescht");
    // The cut at 101 lies below the ten newest, which reach down to 106 at this point.
    ASSERT_TRUE(store_delete_messages_before(s, "a", 101));
    vergleichen("Aufbewahrung");

    // The write happens on the other connection, so s can notice it just through the stamps in the
    // database.
    flip(anderer, "archiv");
    vergleichen("andere Verbindung hebt gelesen auf");
    ASSERT_TRUE(store_upsert_message(anderer, test::nachricht("anders", 300, "papierkorb")));
    vergleichen("andere Verbindung neu");

    // Goes past the store functions: sql1 at 108 enters the ten newest and sql2 at 2 does not, n36
    // changes its place among equal times by its new id, n34 drops from 108 to 104, and n33
    // disappears.
    sql(anderer,
        "INSERT INTO messages (id, account, folder, thread, from_email, received_at, is_read) "
        "VALUES ('sql1', 'a', 'inbox', 't', 'x@y', 108, 0), ('sql2', 'a', 'archiv', 't', "
        "'x@y', 2, 1);"
        "UPDATE messages SET id = 'n99' WHERE account = 'a' AND id = 'n36';"
        "UPDATE messages SET folder = 'archiv', is_read = 1 WHERE account = 'a' AND id = 'n35';"
        "UPDATE messages SET received_at = 104 WHERE account = 'a' AND id = 'n34';"
        "DELETE FROM messages WHERE account = 'a' AND id = 'n33';");
    vergleichen("einfaches SQL");
    {
        // The same exchange as in flip, but without store_set_message_read: the read stamp has to
        // move for plain SQL too.
        auto neu = test::text(anderer,
                              "SELECT id FROM messages WHERE account = 'a' AND folder = "
                              "'papierkorb' AND is_read = 0 ORDER BY received_at DESC, "
                              "id DESC LIMIT 1");
        auto alt = test::text(anderer,
                              "SELECT id FROM messages WHERE account = 'a' AND folder = "
                              "'papierkorb' AND is_read = 1 ORDER BY received_at, id "
                              "LIMIT 1");
        sql(anderer, "UPDATE messages SET is_read = 1 WHERE account = 'a' AND id = '" + neu +
                         "'; UPDATE messages SET is_read = 0 WHERE account = 'a' AND id = '" + alt +
                         "'");
    }
    vergleichen("einfaches SQL hebt gelesen auf");

    // Down to the boundary and over it again.
    while (test::zahl(s, "SELECT count(*) FROM messages WHERE account = 'a'") > kGrenze - 1) {
        // Removes the oldest message one at a time until 9 are left, comparing at each step, so
        // the change from counted to kept figures at 10 is crossed.
        sql(anderer,
            "DELETE FROM messages WHERE account = 'a' AND id = (SELECT id FROM messages "
            "WHERE account = 'a' ORDER BY received_at, id LIMIT 1)");
        vergleichen("bis zur Grenze");
    }
    // Grows from 9 to 12. From 11 on the slot counts again, and figures left there from before the
    // shrinking must not be given out for the new messages.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(
            store_upsert_message(s, test::nachricht("z" + std::to_string(i), 50, "archiv")));
        vergleichen("über die Grenze");
    }

    // Figures seen inside a transaction that is then rolled back: the next
    // write brings the stamps back to the same sum with other messages.
    {
        auto t = Transaktion::beginnen(s.db());
        ASSERT_TRUE(t);
        ASSERT_TRUE(store_upsert_message(s, test::nachricht("zurueck", 900, "inbox")));
        // The figures must be right inside the open transaction too, including the message that is
        // about to vanish.
        EXPECT_EQ(gemerkt(s, "a", kGrenze), gezaehlt(s, "a", kGrenze));
        t->rollback();
    }
    // Same time as the message rolled back but in archiv instead of inbox: figures remembered from
    // inside the transaction would still name inbox.
    ASSERT_TRUE(store_upsert_message(s, test::nachricht("danach", 900, "archiv")));
    vergleichen("zurueckgenommen");

    const std::string archiv[] = {"archiv"};
    // Takes a whole folder out of the newest messages in one call, so older ones from the other
    // folders move up.
    ASSERT_TRUE(store_delete_folders(s, "a", archiv, archiv));
    vergleichen("Ordner entfernt");
    // Account a must stay as it was, while for b both ways of counting have to agree on an account
    // that is gone.
    ASSERT_TRUE(store_delete_account(anderer, "b"));
    vergleichen("anderes Konto entfernt");
}

}  // namespace
}  // namespace kelvo::store
