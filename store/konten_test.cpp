/*
 * Drives the account functions against an in-memory store and checks the effect twice: in the
 * value returned and in the rows left in the tables. Most tests start from speicher_mit_konten,
 * which supplies accounts 'a' and 'b', and the ones about overview, deletion and wiping add the
 * rows of bestand_anlegen. Account 'b' is the control: what it holds must survive whatever is done
 * to 'a'. Results are unwrapped only after an ASSERT on them, since a failed std::expected holds
 * no value to read.
 */
#include "store/konten.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::speicher_mit_konten;
using test::sql;
using test::zahl;

// Takes its argument by value, so the caller's list keeps its order. The two removing functions
// promise no order for the ids they answer, and sorting keeps the tests from depending on one.
std::vector<std::string> sortiert(std::vector<std::string> v) {
    std::ranges::sort(v);
    return v;
}

// Messages, settings and PIM rows of account 'a', plus one message of 'b'.
void bestand_anlegen(Store& s) {
    // The rows differ on purpose. Message m2 lies in 'sent', which has no row in folders, so 'a'
    // counts 1 folder but 2 messages. Of the two tasks only 'aus-mail' names a source message,
    // which is what sets it apart from the provider's when the account is wiped.
    sql(s,
        "INSERT INTO messages (id, account, folder, thread, from_email, received_at) VALUES "
        "('m1','a','inbox','t','x@y.de',1), ('m2','a','sent','t','x@y.de',2), "
        "('m3','b','inbox','t','x@y.de',3);"
        "INSERT INTO folders (id, account, name, role) VALUES ('inbox','a','Posteingang','inbox');"
        "INSERT INTO account_settings VALUES ('a','protokoll','imap'), ('a','farbe','blau');"
        "INSERT INTO folder_settings (account, folder, favorit) VALUES ('a','inbox',1);"
        "INSERT INTO sync_state (account, collection, state, updated_at) VALUES "
        "('a','inbox','s',1);"
        "INSERT INTO baseline VALUES ('a','inbox','');"
        "INSERT INTO embed_queue (doc_key, account, text, enqueued_at) VALUES ('a/m1','a','t',1);"
        "INSERT INTO outbox (client_token, account, payload, created_at) VALUES "
        "('o1','a','{}',1);"
        "INSERT INTO kontakte (id, account) VALUES ('k1','a');"
        "INSERT INTO kontaktordner (id, account) VALUES ('ko','a');"
        "INSERT INTO termine (id, account, beginn_ms, ende_ms) VALUES ('t1','a',1,2);"
        "INSERT INTO aufgaben (id, account, quelle_nachricht) VALUES ('vom-anbieter','a',NULL), "
        "('aus-mail','a','m1');"
        "INSERT INTO notizen (id, account, erstellt_ms, geaendert_ms) VALUES ('n1','a',1,1);"
        "INSERT INTO assist_ergebnis VALUES ('a','m1','kurz','s','i','m',1);");
}

TEST(Konten, ZweitesAnlegenBehaeltDenErstenNamen) {
    auto s = speicher_mit_konten();
    ASSERT_TRUE(store_add_account(s, "c", "Erster", "c@x.de", "imap"));
    ASSERT_TRUE(store_add_account(s, "c", "Zweiter", "c2@x.de", "graph"));
    EXPECT_EQ(test::text(s, "SELECT display_name || email || backend FROM accounts WHERE id='c'"),
              "Ersterc@x.deimap");
}

TEST(Konten, UebersichtZaehltUndNenntDasProtokoll) {
    auto s = speicher_mit_konten();
    bestand_anlegen(s);
    ASSERT_TRUE(store_add_account(s, "c", "Leer", "c@x.de", "imap"));
    // Stored but empty, in contrast to 'b', which has no such row. The default "graph" may replace
    // only a missing setting, so the query must not treat both alike.
    ASSERT_TRUE(store_set_account_setting(s, "c", "protokoll", ""));
    ASSERT_TRUE(store_set_account_setting(s, "c", "eas_haupt", "a"));
    auto u = store_list_accounts_overview(s);
    ASSERT_TRUE(u) << u.error().text();
    // The last field rises in the order the rows were added.
    const std::vector<AccountOverviewRow> erwartet{
        {"a", "A", 1, 2, "imap", "", "", 1},
        {"b", "B", 0, 1, "graph", "", "", 2},  // no setting: "graph"
        {"c", "Leer", 0, 0, "", "", "a", 3},   // an empty setting stays empty
    };
    // Compares whole rows through the defaulted operator==, so the order of the accounts and each
    // field count.
    EXPECT_EQ(*u, erwartet);
}

// Bytes decide, not numbers or letters regardless of case: '1' (0x31) < '9' (0x39) < 'A' (0x41) <
// 'a' (0x61) < 'b'. So "10" comes before "9", and "A" before "a".
TEST(Konten, KennungenInBytereihenfolge) {
    auto s = store_open_in_memory();
    ASSERT_TRUE(s);
    for (auto id : {"b", "A", "a", "9", "10"}) ASSERT_TRUE(store_add_account(*s, id, "", "", ""));
    auto ids = store_list_account_ids(*s);
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, (std::vector<std::string>{"10", "9", "A", "a", "b"}));
}

TEST(Konten, EntfernenNimmtAllesDesKontosMitUndNenntSeineNachrichten) {
    auto s = speicher_mit_konten();
    bestand_anlegen(s);
    auto ids = store_delete_account(s, "a");
    ASSERT_TRUE(ids) << ids.error().text();
    EXPECT_EQ(sortiert(*ids), (std::vector<std::string>{"m1", "m2"}));
    // A table tied to accounts belongs in this list once bestand_anlegen fills it; without a row
    // of 'a' beforehand, the count of 0 would prove nothing.
    for (auto tabelle : {"accounts", "messages", "folders", "account_settings", "folder_settings",
                         "sync_state", "baseline", "embed_queue", "outbox", "kontakte",
                         "kontaktordner", "termine", "aufgaben", "notizen"}) {
        // The accounts table names the account in id, the others in account.
        EXPECT_EQ(zahl(s, std::string("SELECT COUNT(*) FROM ") + tabelle +
                              (std::string(tabelle) == "accounts" ? " WHERE id='a'"
                                                                  : " WHERE account='a'")),
                  0)
            << tabelle;
    }
    // Not tied to an account: the assistant's results stay until pruned.
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM assist_ergebnis"), 1);
    // This is m3, the only message of the other account.
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM messages WHERE account='b'"), 1);

    // An unknown id is a success with an empty list, not an error, so callers can't tell from the
    // result whether the account existed.
    auto nichts = store_delete_account(s, "unbekannt");
    ASSERT_TRUE(nichts);
    EXPECT_TRUE(nichts->empty());
}

TEST(Konten, WischenBehaeltKontoEinstellungenUndEigeneDaten) {
    auto s = speicher_mit_konten();
    bestand_anlegen(s);
    auto ids = store_clear_account_data(s, "a");
    ASSERT_TRUE(ids) << ids.error().text();
    EXPECT_EQ(sortiert(*ids), (std::vector<std::string>{"m1", "m2"}));

    // Pairs a query with the count it must give after the wipe: 1 for what stays, 0 for what goes.
    struct Fall {
        const char* abfrage;
        std::int64_t anzahl;
    };
    // The task 'aus-mail' stays even though m1, the message it was made from, is deleted in the
    // same wipe; 'vom-anbieter' has no source message and goes with the synchronised data.
    const Fall faelle[] = {
        {"SELECT COUNT(*) FROM accounts WHERE id='a'", 1},
        {"SELECT COUNT(*) FROM account_settings WHERE account='a' AND key='protokoll'", 1},
        {"SELECT COUNT(*) FROM outbox WHERE account='a'", 1},
        {"SELECT COUNT(*) FROM kontaktordner WHERE account='a'", 1},
        {"SELECT COUNT(*) FROM notizen WHERE account='a'", 1},
        {"SELECT COUNT(*) FROM aufgaben WHERE account='a' AND id='aus-mail'", 1},
        {"SELECT COUNT(*) FROM aufgaben WHERE account='a' AND id='vom-anbieter'", 0},
        {"SELECT COUNT(*) FROM messages WHERE account='a'", 0},
        {"SELECT COUNT(*) FROM folders WHERE account='a'", 0},
        {"SELECT COUNT(*) FROM folder_settings WHERE account='a'", 0},
        {"SELECT COUNT(*) FROM sync_state WHERE account='a'", 0},
        {"SELECT COUNT(*) FROM baseline WHERE account='a'", 0},
        {"SELECT COUNT(*) FROM embed_queue WHERE account='a'", 0},
        {"SELECT COUNT(*) FROM kontakte WHERE account='a'", 0},
        {"SELECT COUNT(*) FROM termine WHERE account='a'", 0},
        {"SELECT COUNT(*) FROM messages WHERE account='b'", 1},
    };
    // The query is printed on failure, as the counts alone would not show which table is wrong.
    for (const auto& f : faelle) EXPECT_EQ(zahl(s, f.abfrage), f.anzahl) << f.abfrage;
}

TEST(Konten, EinstellungenLesenSchreibenUndFremdschluessel) {
    auto s = speicher_mit_konten();
    // Two layers: the outer expected says the read worked, the inner optional is empty because
    // there is no such row.
    auto leer = store_get_account_setting(s, "a", "x");
    ASSERT_TRUE(leer);
    EXPECT_FALSE(leer->has_value());
    ASSERT_TRUE(store_set_account_setting(s, "a", "x", "1"));
    ASSERT_TRUE(store_set_account_setting(s, "a", "x", "2"));
    EXPECT_EQ(store_get_account_setting(s, "a", "x").value(), "2");

    // No account row matches, so the foreign key refuses the insert and the failure arrives as a
    // database error.
    auto fehler = store_set_account_setting(s, "unbekannt", "x", "1");
    ASSERT_FALSE(fehler);
    EXPECT_EQ(fehler.error().kind, StoreError::Kind::Db);
}

TEST(Konten, AuffrischmarkeEinesZugsEntfernen) {
    auto s = speicher_mit_konten();
    // The mark is an ordinary setting of the account, so it can be set with the general setter as
    // long as the key comes from move_refresh_key.
    ASSERT_TRUE(store_set_account_setting(s, "a", move_refresh_key("t1"), "1"));
    EXPECT_EQ(move_refresh_key("t1"), "outgoing_move_refresh:t1");
    ASSERT_TRUE(store_clear_move_refresh(s, "b", "t1"));  // another account's mark stays
    // Counts the settings of all accounts; speicher_mit_konten brings none, so the 1 is the mark
    // of 'a'.
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM account_settings"), 1);
    ASSERT_TRUE(store_clear_move_refresh(s, "a", "t1"));
    ASSERT_TRUE(store_clear_move_refresh(s, "a", "t1"));  // gone already: no error
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM account_settings"), 0);
}

TEST(Konten, EinstellungEntfernenTrifftNurDiesesKonto) {
    auto s = speicher_mit_konten();
    ASSERT_TRUE(store_set_account_setting(s, "a", "x", "1"));
    ASSERT_TRUE(store_set_account_setting(s, "a", "y", "1"));
    ASSERT_TRUE(store_set_account_setting(s, "b", "x", "1"));
    ASSERT_TRUE(store_delete_account_setting(s, "a", "x"));
    ASSERT_TRUE(store_delete_account_setting(s, "a", "x"));  // gone already: no error
    // Not limited to an account: of the two rows with key 'x' only that of 'b' is left.
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM account_settings WHERE key = 'x'"), 1);
    EXPECT_EQ(store_get_account_setting(s, "a", "y").value(), "1");
}

}  // namespace
}  // namespace kelvo::store
