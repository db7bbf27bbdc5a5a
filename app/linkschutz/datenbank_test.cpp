/*
 * Tests opening the link protection's database and reading its feed state. The cases cover a new
 * file, several threads racing to create it, an existing file whose rows must survive, paths that
 * cannot work, and values outside the allowed ranges. Most tests look at the tables through SQL of
 * their own, so they depend on the column order of the schema.
 */
#include "app/linkschutz/datenbank.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "app/linkschutz/test_linkschutz.hpp"

namespace kelvo::app {
namespace {

// A new file in a folder that does not exist yet: folder, tables, the one row, WAL, private.
TEST(LinkschutzDb, NeueDatei) {
    test::Linkschutzordner o;
    auto l = linkschutz_neu(o.ordner / "a" / "b");
    // This connection is closed again at once, so the open further down meets a finished file and
    // must accept it as well.
    ASSERT_TRUE(linkschutz_db_oeffnen(*l));
    EXPECT_TRUE(std::filesystem::exists(o.ordner / "a" / "b" / "phishtank.sqlite3"));
    auto db = linkschutz_db_oeffnen(*l);
    auto a = db->vorbereiten("SELECT * FROM feed_state");
    ASSERT_TRUE(a->schritt().value());
    std::string zeile;
    for (int i = 0; i < a->zeile().spalten(); ++i) zeile += std::string(a->zeile().roh(i)) + "|";
    // Empty places are NULL columns: id 1, two missing times, three zeros for next update, entry
    // count and failures, then no etag, last-modified or error.
    EXPECT_EQ(zeile, "1|||0|0|0||||");
    EXPECT_EQ(db->vorbereiten("PRAGMA journal_mode")
                  ->erste([](const store::Zeile& z) { return z.text(0); })
                  .value(),
              "wal");
    const auto rechte = std::filesystem::status(l->pfad).permissions();
    EXPECT_EQ(rechte & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
}

// The feed thread and a link check open a database that does not exist yet at the same time:
// both get it, while their connections come and go.
TEST(LinkschutzDb, ErstesOeffnenGleichzeitig) {
    // The race is over once the file is in WAL mode, so each round starts with a folder that does
    // not exist yet.
    for (int runde = 0; runde < 40; ++runde) {
        test::Linkschutzordner o;
        auto l = linkschutz_neu(o.ordner / "neu");
        std::atomic<int> fehler{0};
        {
            // Leaving this block joins the threads, so the error count is final when it is
            // checked.
            std::vector<std::jthread> faeden;
            for (int f = 0; f < 4; ++f)
                faeden.emplace_back([&] {
                    for (int i = 0; i < 5; ++i)
                        if (auto db = linkschutz_db_oeffnen(*l);
                            !db || !db->ausfuehren("UPDATE feed_state SET failures=failures+1"))
                            ++fehler;
                });
        }
        ASSERT_EQ(fehler, 0) << runde;
        auto db = linkschutz_db_oeffnen(*l);
        ASSERT_TRUE(db);
        // Four threads with five updates each make 20; a smaller number would mean that an update
        // was lost or the row was created anew.
        EXPECT_EQ(db->vorbereiten("SELECT failures FROM feed_state")
                      ->erste([](const store::Zeile& z) { return z.i64(0); })
                      .value(),
                  20);
    }
}

TEST(LinkschutzDb, VorhandeneZeilenBleiben) {
    test::Linkschutzordner o;
    o.ausfuehren(
        "INSERT INTO domain_exceptions VALUES('beispiel.de', 1);"
        "UPDATE feed_state SET entry_count=7, error='x'");
    // Applies the schema a second time; neither the tables nor the filled state row may be reset
    // by it.
    ASSERT_TRUE(linkschutz_db_oeffnen(*o.linkschutz));
    EXPECT_EQ(o.text("SELECT * FROM domain_exceptions"), "beispiel.de|1");
    EXPECT_EQ(o.text("SELECT entry_count, error FROM feed_state"), "7|x");
}

TEST(LinkschutzDb, Fehler) {
    test::Linkschutzordner o;
    // A file where the folder should be.
    std::ofstream(o.ordner / "datei") << "x";
    // A path component is a regular file, so creating the folder fails and the folder text comes
    // back, not the database text.
    EXPECT_EQ(linkschutz_db_oeffnen(*linkschutz_neu(o.ordner / "datei" / "unter")).error(),
              kLinkschutzOrdnerFehlt);
    // A file that is no database.
    std::filesystem::create_directory(o.ordner / "keinedb");
    // SQLite may open such a file without complaint and notice the missing header only at the
    // first statement; that failure has to surface as the database text too.
    std::ofstream(o.ordner / "keinedb" / "phishtank.sqlite3") << std::string(4096, 'x');
    EXPECT_EQ(linkschutz_db_oeffnen(*linkschutz_neu(o.ordner / "keinedb")).error(),
              kLinkschutzDbFehler);
}

// The constraints hold, and a count outside 0..2^32-1 makes the read fail.
TEST(LinkschutzDb, Beschraenkungen) {
    test::Linkschutzordner o;
    auto db = o.db();
    EXPECT_FALSE(db.stapel("INSERT INTO feed_state(id) VALUES(2)"));
    EXPECT_FALSE(db.stapel("INSERT INTO domain_exceptions VALUES('a.de', 2)"));
    ASSERT_TRUE(feed_stand_lesen(db));
    // The table itself accepts these values. Each statement first resets the column spoiled before
    // it, so one column at a time is wrong. 'bald' stays text in an INTEGER column because it does
    // not convert to a number.
    for (const char* sql : {"UPDATE feed_state SET failures=-1",
                            "UPDATE feed_state SET failures=0, entry_count=4294967296",
                            "UPDATE feed_state SET entry_count=0, next_update_at='bald'"}) {
        ASSERT_TRUE(db.stapel(sql));
        EXPECT_EQ(feed_stand_lesen(db).error(), kLinkschutzDbFehler) << sql;
    }
    // The largest 32-bit count still reads, and the number in `next_update_at` replaces the text
    // from the last case.
    ASSERT_TRUE(db.stapel("UPDATE feed_state SET next_update_at=5, entry_count=4294967295"));
    EXPECT_EQ(feed_stand_lesen(db)->entry_count, 4'294'967'295u);
}

}  // namespace
}  // namespace kelvo::app
