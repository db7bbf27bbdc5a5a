/*
 * Exercises the assistant results against a test store: the content stamp, replacement by a newer
 * stamp, the lists of messages with and without a result, and pruning. Messages are inserted by
 * plain SQL, while most results go through store_save_assist_ergebnis. The last test compares the
 * early-stopping walk with a plain sorted query over the same rows.
 */
#include "store/mail/assistenz.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::speicher_mit_konten;
using test::sql;
using test::zahl;

TEST(Assistenz, InhaltsstempelIstFnv1a64) {
    struct Fall {
        std::string_view eingabe;
        const char* stempel;
    };
    // The NUL case needs its explicit length, as a string_view made from the bare literal would
    // end before the NUL byte.
    const Fall faelle[] = {
        {"", "cbf29ce484222325"},
        {"a", "af63dc4c8601ec8c"},
        {"foobar", "85944171f73967e8"},
        {std::string_view("\0", 1), "af63bd4c8601b7df"},
    };
    for (const auto& f : faelle) EXPECT_EQ(inhalt_stand_hash(f.eingabe), f.stempel);
}

TEST(Assistenz, ErgebnisGiltNurFuerSeinenStand) {
    auto s = speicher_mit_konten();
    ASSERT_TRUE(store_save_assist_ergebnis(s, "a", "m1", "kurz", "A", "alt", "m", 1));
    // Same account, message and kind with another stamp: the row is overwritten, so the count
    // stays 1 and stamp A finds nothing.
    ASSERT_TRUE(store_save_assist_ergebnis(s, "a", "m1", "kurz", "B", "neu", "m2", 2));
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM assist_ergebnis"), 1);
    EXPECT_FALSE(store_get_assist_ergebnis(s, "a", "m1", "kurz", "A").value().has_value());
    EXPECT_EQ(store_get_assist_ergebnis(s, "a", "m1", "kurz", "B").value(),
              (AssistErgebnis{"kurz", "neu", "m2", 2}));
    ASSERT_TRUE(store_save_assist_ergebnis(s, "a", "m1", "dringend", "B", "ja", "m", 3));
    auto alle = store_list_assist_ergebnisse(s, "a", "m1").value();
    ASSERT_EQ(alle.size(), 2u);
    // "dringend" was saved last but comes first, which shows that the list is ordered by kind and
    // not by time of saving.
    EXPECT_EQ(alle[0].art, "dringend");
}

TEST(Assistenz, NachrichtenMitUndOhneErgebnis) {
    auto s = speicher_mit_konten();
    sql(s,
        "INSERT INTO messages (id, account, folder, thread, from_email, received_at, is_read) "
        "VALUES ('gelesen-neu','a','inbox','t','x',30,1), "
        "('ungelesen-alt','a','inbox','t','x',10,0),"
        "('ungelesen-neu','a','inbox','t','x',20,0), ('vorgeprueft','a','inbox','t','x',5,0),"
        "('erledigt','a','inbox','t','x',1,0), ('anderswo','a','sent','t','x',1,0)");
    ASSERT_TRUE(store_save_assist_ergebnis(s, "a", "erledigt", "kurz", "alt", "x", "m", 1));
    ASSERT_TRUE(
        store_save_assist_ergebnis(s, "a", "vorgeprueft", "kurz", "s", "x", "vorpruefung", 1));
    ASSERT_TRUE(store_save_assist_ergebnis(s, "a", "anderswo", "kurz", "s", "x", "m", 1));
    ASSERT_TRUE(store_save_assist_ergebnis(s, "a", "ungelesen-neu", "lang", "s", "x", "m", 1));

    // "ungelesen-neu" has a result, but of kind "lang", so it still lacks "kurz". The read mail
    // comes last although it is the newest, at 30 against 20 and 10.
    EXPECT_EQ(store_list_messages_without_assist(s, "a", "inbox", "kurz", 10).value(),
              (std::vector<std::string>{"ungelesen-neu", "ungelesen-alt", "gelesen-neu"}));
    EXPECT_EQ(store_list_messages_without_assist(s, "a", "inbox", "kurz", 1).value(),
              (std::vector<std::string>{"ungelesen-neu"}));
    // "vorgeprueft" drops out because of its model and "anderswo" because of its folder.
    EXPECT_EQ(store_list_assisted_message_ids(s, "a", "kurz", "inbox").value(),
              (std::vector<std::string>{"erledigt"}));

    // Both deleted messages had one result each. The two that remain are the pre-check result and
    // the one of kind "lang".
    sql(s, "DELETE FROM messages WHERE id IN ('erledigt', 'anderswo')");
    EXPECT_EQ(store_prune_assist_ergebnisse(s).value(), 2);
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM assist_ergebnis"), 2);
}

// The walk down the page index answers what sorting the folder answered.
TEST(Assistenz, OhneErgebnisWieSortiert) {
    auto s = speicher_mit_konten();
    // 37 and 200 share no factor, so the 200 arrival times are all different, 0 to 199 in mixed
    // order. Without ties, the order by read flag and time is unambiguous and the two lists can be
    // compared directly.
    sql(s,
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199) INSERT "
        "INTO messages (id, account, folder, thread, from_email, received_at, is_read) SELECT 'm' "
        "|| i, 'a', 'inbox', 't', 'x', (i * 37) % 200, (i % 3) = 0 FROM n");
    // Takes out 31 multiples of 5 up to 150 and the 49 times above 150, which leaves 120 messages
    // without a result.
    sql(s,
        "INSERT INTO assist_ergebnis (account, id, art, stand, inhalt, modell, wann_ms) SELECT "
        "account, id, 'kurz', 's', 'x', 'm', 1 FROM messages WHERE received_at % 5 = 0 OR "
        "received_at > 150");
    const auto sortiert = [&](std::uint32_t limit) {
        auto a = s.db().vorbereiten(
            "SELECT m.id FROM messages m WHERE m.account = 'a' AND m.folder = 'inbox' AND NOT "
            "EXISTS (SELECT 1 FROM assist_ergebnis r WHERE r.account = m.account AND r.id = m.id "
            "AND r.art = 'kurz') ORDER BY m.is_read ASC, m.received_at DESC LIMIT ?1");
        return a->binden(limit).alle([](const Zeile& z) { return z.text(0); }).value();
    };
    // At most 67 of the 120 open messages are read, so limit 50 is met by unread ones alone, while
    // 130 and 200 exceed what there is and need the read ones too.
    for (const std::uint32_t limit : {0u, 1u, 3u, 50u, 130u, 200u})
        EXPECT_EQ(store_list_messages_without_assist(s, "a", "inbox", "kurz", limit).value(),
                  sortiert(limit))
            << limit;
}

}  // namespace
}  // namespace kelvo::store
