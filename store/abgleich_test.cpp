/*
 * Runs the sync-state and baseline functions against real stores and checks the outcome through
 * their own getters and through plain SQL on the tables. Each test builds its own store, and the
 * table-driven one builds a fresh store per case, so no rows carry over. Two helpers read the
 * baseline of account "a": one gives its ids in sorted order, the other tells whether the marker
 * row exists. The mailbox check at the end gets its rows by SQL, which sets up every mix of
 * folders, states and markers directly.
 */
#include "store/abgleich.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::speicher_mit_konten;
using test::zahl;

// Sorted because the store promises no order, so callers can compare against a literal list. A
// failed read is recorded by the EXPECT and then goes on as an empty list; a test expecting an
// empty baseline still fails.
std::vector<std::string> basis(Store& s, std::string_view sammlung = "inbox") {
    auto ids = store_list_baseline_ids(s, "a", sammlung);
    EXPECT_TRUE(ids);
    auto r = ids.value_or(std::vector<std::string>{});
    std::ranges::sort(r);
    return r;
}

// `value()` throws when the query failed, so an error cannot pass for "no marker".
bool marke(Store& s, std::string_view sammlung = "inbox") {
    return store_count_baseline_marker(s, "a", sammlung).value();
}

TEST(Abgleich, NeuerStandHebtDenAbschlussAuf) {
    auto s = speicher_mit_konten();
    EXPECT_FALSE(store_get_sync_state(s, "a", "inbox").value().has_value());
    ASSERT_TRUE(store_set_sync_state(s, "a", "inbox", "modseq:1", 10));
    ASSERT_TRUE(store_set_sync_completed_at(s, 20, "a", "inbox"));
    EXPECT_EQ(zahl(s, "SELECT completed_at FROM sync_state"), 20);

    // A new state must drop the completion of the run before it: the 20 set above has to be gone,
    // or a half-read folder would count as finished.
    ASSERT_TRUE(store_set_sync_state(s, "a", "inbox", "modseq:2", 30));
    EXPECT_EQ(store_get_sync_state(s, "a", "inbox").value(), "modseq:2");
    // `quote` turns SQL NULL into the text NULL; joined bare with `||`, it would make the whole
    // result NULL.
    EXPECT_EQ(test::text(s, "SELECT updated_at || '|' || quote(completed_at) FROM sync_state"),
              "30|NULL");

    // Completed once more, since the second state already left the column NULL and the clear would
    // otherwise prove nothing.
    ASSERT_TRUE(store_set_sync_completed_at(s, 40, "a", "inbox"));
    ASSERT_TRUE(store_clear_sync_completed(s, "a", "inbox"));
    EXPECT_EQ(test::text(s, "SELECT quote(completed_at) FROM sync_state"), "NULL");
    EXPECT_FALSE(store_get_sync_state(s, "b", "inbox").value().has_value());
}

TEST(Abgleich, AbschlussOhneStandLegtNichtsAn) {
    auto s = speicher_mit_konten();
    // Updating a missing row is a success, not an error; the count below shows that neither call
    // made a row with a completion but no state.
    ASSERT_TRUE(store_set_sync_completed_at(s, 20, "a", "fehlt"));
    ASSERT_TRUE(store_clear_sync_completed(s, "a", "fehlt"));
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM sync_state"), 0);
}

TEST(Abgleich, BasisMitMarkeSammelnUndLeeren) {
    auto s = speicher_mit_konten();
    EXPECT_FALSE(marke(s));
    ASSERT_TRUE(store_reset_baseline(s, "a", "inbox"));
    EXPECT_TRUE(marke(s));
    EXPECT_TRUE(basis(s).empty());

    // The empty id is the marker's own key and "a" comes twice, so four entries leave two ids, and
    // the marker stays.
    const std::vector<std::string> seite{"a", "", "a", "b"};
    ASSERT_TRUE(store_add_baseline_ids(s, "a", "inbox", seite));
    EXPECT_EQ(basis(s), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(marke(s));

    // A new reset starts over.
    ASSERT_TRUE(store_reset_baseline(s, "a", "inbox"));
    EXPECT_TRUE(basis(s).empty());

    ASSERT_TRUE(store_add_baseline_ids(s, "a", "inbox", std::vector<std::string>{"c"}));
    ASSERT_TRUE(store_clear_baseline(s, "a", "inbox"));
    EXPECT_FALSE(marke(s));
    EXPECT_TRUE(basis(s).empty());
}

// Adding ids does not start a collection: they are kept, yet only a reset writes the marker.
TEST(Abgleich, KennungenOhneMarkeWerdenTrotzdemGespeichert) {
    auto s = speicher_mit_konten();
    ASSERT_TRUE(store_add_baseline_ids(s, "a", "other", std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(basis(s, "other"), (std::vector<std::string>{"x", "y"}));
    EXPECT_FALSE(marke(s, "other"));
    EXPECT_TRUE(basis(s).empty());
}

// Whole only once every listed folder has a state whose last run read its feed to the end and
// no listing under way, for the account asked about alone.
TEST(Abgleich, GanzesPostfachErstNachJedemOrdner) {
    struct Fall {
        const char* name;
        std::vector<std::string> schritte;  // SQL over folders "inbox" and "sent" of "a"
        bool ganz;
    };
    const std::string beide =
        "INSERT INTO folders (id, account, name, role) VALUES ('inbox', 'a', 'Posteingang', "
        "'inbox'), ('sent', 'a', 'Gesendet', 'sent')";
    // `completed_at` is filled (2), so such a row stands for a run that reached the end of the
    // feed.
    const auto stand = [](const char* konto, const char* ordner) {
        return std::string(
                   "INSERT INTO sync_state (account, collection, state, updated_at, "
                   "completed_at) VALUES ('") +
               konto + "', '" + ordner + "', 's', 1, 2)";
    };
    // A later run stored its token midway through the folder's changes and stopped.
    const auto unvollendet = [](const char* ordner) {
        return std::string(
                   "UPDATE sync_state SET completed_at = NULL WHERE account = 'a' AND "
                   "collection = '") +
               ordner + "'";
    };
    const auto marke_setzen = [](const char* ordner) {
        return std::string("INSERT INTO baseline (account, collection, id) VALUES ('a', '") +
               ordner + "', '')";
    };
    // In the case with the other account, "sent" has a state under "b" only; matching states by
    // collection alone would wrongly answer true. The last case has an id but no marker, so no
    // listing is under way and the mailbox counts as whole.
    const std::vector<Fall> faelle = {
        {"keine Ordnerliste", {}, false},
        {"Ordner ohne Stand", {beide}, false},
        {"ein Ordner fehlt noch", {beide, stand("a", "inbox")}, false},
        {"Stand nur beim anderen Konto", {beide, stand("a", "inbox"), stand("b", "sent")}, false},
        {"Liste läuft noch",
         {beide, stand("a", "inbox"), stand("a", "sent"), marke_setzen("sent")},
         false},
        {"jeder Ordner gelistet", {beide, stand("a", "inbox"), stand("a", "sent")}, true},
        {"späterer Lauf blieb stehen",
         {beide, stand("a", "inbox"), stand("a", "sent"), unvollendet("inbox")},
         false},
        {"Kennungen ohne Marke",
         {beide, stand("a", "inbox"), stand("a", "sent"),
          "INSERT INTO baseline (account, collection, id) VALUES ('a', 'sent', 'x')"},
         true},
    };
    for (const auto& f : faelle) {
        auto s = speicher_mit_konten();
        for (const auto& schritt : f.schritte) test::sql(s, schritt);
        auto ganz = store_postfach_ganz(s, "a");
        // This checks that the query worked; the answer itself, which may rightly be false, is
        // compared next.
        ASSERT_TRUE(ganz) << f.name;
        EXPECT_EQ(*ganz, f.ganz) << f.name;
    }
}

}  // namespace
}  // namespace kelvo::store
