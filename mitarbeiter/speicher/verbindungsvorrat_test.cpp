#include "mitarbeiter/speicher/verbindungsvorrat.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

namespace fs = std::filesystem;

// A temporary table lives only on the connection that made it: it tells connections apart.
void markieren(GelieheneDb& db) {
    ASSERT_TRUE(db->verbindung.stapel("CREATE TEMP TABLE IF NOT EXISTS marke(x)"));
}

bool markiert(GelieheneDb& db) {
    auto a = db->verbindung.vorbereiten_einmalig(
        "SELECT count(*) FROM temp.sqlite_master WHERE name='marke'");
    EXPECT_TRUE(a);
    auto n = a->erste([](const store::Zeile& z) { return z.i64(0); });
    return n && *n && **n == 1;
}

GelieheneDb leihen(const fs::path& ordner) {
    auto db = GelieheneDb::leihen(ordner);
    EXPECT_TRUE(db) << (db ? "" : db.error().text);
    return std::move(*db);
}

TEST(GelieheneDb, DerFadenBekommtSeineVerbindungWiederAberNieZweimalZugleich) {
    platform::test::Testordner ordner;
    {
        auto erste = leihen(ordner.pfad());
        markieren(erste);
        erste->gespraech = 7;
        // Lent out: a borrow inside the command opens one of its own.
        auto innere = leihen(ordner.pfad());
        EXPECT_FALSE(markiert(innere));
    }
    // The outer one came back last and is kept, with the conversation as opened.
    auto wieder = leihen(ordner.pfad());
    EXPECT_TRUE(markiert(wieder));
    EXPECT_EQ(wieder->gespraech, 1);
    // Another thread never sees this thread's connection.
    bool dort = true;
    std::thread([&] {
        auto fremd = leihen(ordner.pfad());
        dort = markiert(fremd);
    }).join();
    EXPECT_FALSE(dort);
}

TEST(GelieheneDb, OffeneTransaktionUndErsetzteDateiGebenEineNeueVerbindung) {
    platform::test::Testordner ordner;
    {
        auto db = leihen(ordner.pfad());
        markieren(db);
        ASSERT_TRUE(db->verbindung.stapel(
            "BEGIN; INSERT INTO gespraeche(id,titel,zeit) VALUES(5,'Offen',0)"));
    }
    {
        // Closed with its transaction: the row is gone and the connection too.
        auto db = leihen(ordner.pfad());
        EXPECT_FALSE(markiert(db));
        auto a = db->verbindung.vorbereiten_einmalig("SELECT count(*) FROM gespraeche WHERE id=5");
        ASSERT_TRUE(a);
        auto n = a->erste([](const store::Zeile& z) { return z.i64(0); });
        ASSERT_TRUE(n && *n);
        EXPECT_EQ(**n, 0);
        markieren(db);
    }
    // A new file in the old one's place (a restored or reset data folder) is opened afresh.
    for (const char* endung : {"", "-wal", "-shm"})
        fs::remove(ordner.pfad() / (std::string("mitarbeiter.db") + endung));
    auto neu = leihen(ordner.pfad());
    EXPECT_FALSE(markiert(neu));
    EXPECT_TRUE(fs::exists(ordner.pfad() / "mitarbeiter.db"));
}

}  // namespace
}  // namespace kelvo::mitarbeiter
