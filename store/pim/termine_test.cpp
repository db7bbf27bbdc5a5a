/*
 * Tests the event store against a database from speicher_mit_konten, a new one for each test.
 * Events are written through the upsert and checked by reading them back, by window lists or by
 * direct SQL on the table. The cases cover the round trip, overwriting, refused writes, window
 * edges, deletion with kept events and damaged JSON.
 */
#include "store/pim/termine.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using core::Address;
using core::CalendarEvent;
using test::speicher_mit_konten;
using test::sql;
using test::zahl;

// Fields not set here keep their defaults, which the overwrite test relies on to see old values
// cleared.
CalendarEvent termin(std::string id, std::int64_t beginn, std::int64_t ende,
                     std::string account = "a") {
    CalendarEvent e;
    e.id = std::move(id);
    e.account = std::move(account);
    // Uses e.id because the parameter has been moved from by now.
    e.title = "Termin " + e.id;
    e.starts_at = beginn;
    e.ends_at = ende;
    return e;
}

// Keeps the order of the list, so comparing the result also checks the sorting.
std::vector<std::string> ids(const std::vector<CalendarEvent>& v) {
    std::vector<std::string> r;
    for (const auto& e : v) r.push_back(e.id);
    return r;
}

TEST(Termine, VollerDatensatzHinUndZurueck) {
    auto s = speicher_mit_konten();
    CalendarEvent e = termin("t1", 1000, 2000);
    e.collection = "kalender";
    e.all_day = true;
    e.location = "Raum 1";
    e.body = "Beschreibung";
    e.organizer = Address{std::nullopt, "chef@x.de"};
    e.attendees = {Address{"Anna", "anna@x.de"}, Address{std::nullopt, "bob@x.de"}};
    e.recurrence = "FREQ=WEEKLY";
    e.extensions = {{"ews.change_key", "ck"}, {"a", "b"}};
    ASSERT_TRUE(store_upsert_termin(s, e));
    // The stored text is pinned as well as the round trip: a missing name is written as null, and
    // the extension keys come out sorted although they were given the other way round.
    EXPECT_EQ(test::text(s, "SELECT organisator FROM termine"),
              R"({"name":null,"email":"chef@x.de"})");
    EXPECT_EQ(test::text(s, "SELECT extensions FROM termine"),
              R"({"a":"b","ews.change_key":"ck"})");
    auto gelesen = store_get_termin(s, "a", "t1");
    ASSERT_TRUE(gelesen) << gelesen.error().text();
    EXPECT_EQ(*gelesen, e);
    // The same id under another account is a successful answer without an event, not an error.
    EXPECT_FALSE(store_get_termin(s, "b", "t1").value().has_value());
}

TEST(Termine, UeberschreibenErsetztJedeSpalte) {
    auto s = speicher_mit_konten();
    CalendarEvent e = termin("t1", 1000, 2000);
    e.collection = "alt";
    e.body = "alt";
    e.location = "alt";
    ASSERT_TRUE(store_upsert_termin(s, e));
    // Has no collection, body or location, so equality below fails if any "alt" survives the
    // second write.
    CalendarEvent neu = termin("t1", 5000, 6000);
    ASSERT_TRUE(store_upsert_termin(s, neu));
    EXPECT_EQ(store_get_termin(s, "a", "t1").value(), neu);
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM termine"), 1);
}

TEST(Termine, EndeVorBeginnWirdZumBeginn) {
    auto s = speicher_mit_konten();
    ASSERT_TRUE(store_upsert_termin(s, termin("t1", 5000, 1000)));
    auto e = store_get_termin(s, "a", "t1").value();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ends_at, 5000);
}

TEST(Termine, LeereKennungSchreibtNichts) {
    auto s = speicher_mit_konten();
    auto r = store_upsert_termin(s, termin("", 1, 2));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, StoreError::Kind::Corrupt);
    EXPECT_EQ(r.error().text(), "Beschädigter Datensatz: Termin ohne Kennung");
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM termine"), 0);

    // This id passes the function's own check; the refusal comes from the database, which doesn't
    // know the account, hence the other error kind.
    auto fremd = store_upsert_termin(s, termin("t", 1, 2, "unbekannt"));
    ASSERT_FALSE(fremd);
    EXPECT_EQ(fremd.error().kind, StoreError::Kind::Db);
}

// Point event P at 100, event L over [100, 200), event V ending at 100.
TEST(Termine, FensterUeberschneidung) {
    auto s = speicher_mit_konten();
    ASSERT_TRUE(store_upsert_termin(s, termin("P", 100, 100)));
    ASSERT_TRUE(store_upsert_termin(s, termin("L", 100, 200)));
    ASSERT_TRUE(store_upsert_termin(s, termin("V", 50, 100)));
    // Same times as P but in account b: it must not turn up in any case below.
    ASSERT_TRUE(store_upsert_termin(s, termin("X", 100, 100, "b")));
    struct Fall {
        std::int64_t von, bis;
        std::vector<std::string> erwartet;
    };
    // In [0, 1000) V leads with its start at 50, then L comes before P by id although P was
    // written first. In [99, 100) only V fits: its end 100 lies after 99 and its start 50 before
    // 100, while P and L start at 100 and fail the second test. The empty range at 150 still finds
    // L, since 200 > 150 and 100 < 150.
    const Fall faelle[] = {
        {100, 101, {"L", "P"}},  // same start: by id
        {0, 1000, {"V", "L", "P"}},
        {0, 100, {"V"}},    // ends at the range's end: P and L start there
        {101, 300, {"L"}},  // P is over by then
        {100, 100, {}},     // empty range: nothing starts before and ends after
        {150, 150, {"L"}},  // an instant inside L
        {200, 300, {}},     // L ends exactly at von
        {99, 100, {"V"}},
    };
    for (const auto& f : faelle) {
        auto liste = store_list_termine_in_range(s, "a", f.von, f.bis);
        ASSERT_TRUE(liste) << liste.error().text();
        EXPECT_EQ(ids(*liste), f.erwartet) << "[" << f.von << ", " << f.bis << ")";
    }
}

TEST(Termine, AbgleichLoeschtNurWasImFensterBeginntUndFehlt) {
    auto s = speicher_mit_konten();
    ASSERT_TRUE(store_upsert_termin(s, termin("davor", 0, 500)));  // lasts into the window
    ASSERT_TRUE(store_upsert_termin(s, termin("bleibt", 100, 200)));
    ASSERT_TRUE(store_upsert_termin(s, termin("weg", 150, 160)));
    ASSERT_TRUE(store_upsert_termin(s, termin("am-ende", 300, 400)));
    auto im_fenster = store_list_termin_ids_in_range(s, "a", 100, 300);
    ASSERT_TRUE(im_fenster);
    // The id query promises no order, so the test sorts before comparing.
    std::ranges::sort(*im_fenster);
    EXPECT_EQ(*im_fenster, (std::vector<std::string>{"bleibt", "weg"}));

    const std::vector<CalendarEvent> behalten{termin("bleibt", 100, 200)};
    // The list is now "bleibt", "weg", "weg": the first is kept, the second removes a row and the
    // third finds none, so the count is 1 and three of the four rows remain.
    auto doppelt = *im_fenster;
    doppelt.push_back("weg");
    EXPECT_EQ(store_delete_termine(s, "a", doppelt, behalten).value(), 1);
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM termine"), 3);

    // Having no ids removes nothing, whatever is kept; `kept` only shields ids and never selects
    // rows.
    EXPECT_EQ(store_delete_termine(s, "a", std::vector<std::string>{}, behalten).value(), 0);
    EXPECT_EQ(store_delete_termine(s, "a", std::vector<std::string>{"bleibt"}, behalten).value(),
              0);
    // The single deletion knows no kept events, so "bleibt" goes now, and the repeat reports false
    // rather than an error.
    EXPECT_TRUE(store_delete_termin(s, "a", "bleibt").value());
    EXPECT_FALSE(store_delete_termin(s, "a", "bleibt").value());
}

TEST(Termine, BeschaedigtesJsonLiestSichNachsichtig) {
    auto s = speicher_mit_konten();
    CalendarEvent e = termin("t1", 1, 2);
    e.organizer = Address{"Chef", "chef@x.de"};
    e.attendees = {Address{"Anna", "anna@x.de"}};
    e.extensions = {{"k", "v"}};
    ASSERT_TRUE(store_upsert_termin(s, e));
    // Written by direct SQL because the upsert produces well-formed JSON. Each column is damaged
    // differently: text that doesn't parse, an object where a list belongs, and a number where an
    // extension's value should be text.
    sql(s,
        "UPDATE termine SET organisator = '{kaputt', teilnehmer = '{\"email\":\"x\"}', "
        "extensions = '{\"k\":5}'");
    auto gelesen = store_get_termin(s, "a", "t1").value();
    ASSERT_TRUE(gelesen);
    EXPECT_FALSE(gelesen->organizer);
    EXPECT_TRUE(gelesen->attendees.empty());
    EXPECT_TRUE(gelesen->extensions.empty());
    // The damaged row still counts as an event in the list and doesn't make the whole query fail.
    EXPECT_EQ(store_list_termine_in_range(s, "a", 0, 10).value().size(), 1u);
}

}  // namespace
}  // namespace kelvo::store
