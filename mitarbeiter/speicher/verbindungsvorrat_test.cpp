#include "mitarbeiter/speicher/verbindungsvorrat.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

// Whether a borrow on another thread gets the marked connection.
bool anderswo_markiert(const fs::path& ordner) {
    bool dort = false;
    std::thread([&] {
        auto fremd = leihen(ordner);
        dort = markiert(fremd);
    }).join();
    return dort;
}

TEST(GelieheneDb, DieVerbindungKommtWiederAufJedemFadenAberNieZweimalZugleich) {
    platform::test::Testordner ordner;
    {
        auto erste = leihen(ordner.pfad());
        markieren(erste);
        erste->gespraech = 7;
        // Lent out: a borrow inside the command opens one of its own.
        auto innere = leihen(ordner.pfad());
        EXPECT_FALSE(markiert(innere));
        // So does a borrow on another thread meanwhile.
        EXPECT_FALSE(anderswo_markiert(ordner.pfad()));
    }
    // The outer one came back last and is lent first, with the conversation as opened.
    {
        auto wieder = leihen(ordner.pfad());
        EXPECT_TRUE(markiert(wieder));
        EXPECT_EQ(wieder->gespraech, 1);
    }
    // Given back, it serves the next command on any thread.
    EXPECT_TRUE(anderswo_markiert(ordner.pfad()));
    // Another data folder never gets it.
    platform::test::Testordner anderer;
    auto dort_neu = leihen(anderer.pfad());
    EXPECT_FALSE(markiert(dort_neu));
}

// The count that stands for other processes' commits in the chat's mark: it moves once for each
// commit the lent connection did not make, and not again when the same commit is looked at from
// another thread (each thread's own look at it rebuilt the chat's report for nothing).
TEST(GelieheneDb, FremdeFestschreibungenZaehlenJedeEinmalAufJedemFaden) {
    platform::test::Testordner ordner;
    auto blick = [&] {
        auto db = leihen(ordner.pfad());
        auto n = fremde_festschreibungen(db);
        EXPECT_TRUE(n) << (n ? "" : n.error().text);
        return n.value_or(0);
    };
    auto auf_anderem_faden = [&] {
        std::uint64_t n = 0;
        std::thread([&] { n = blick(); }).join();
        return n;
    };
    auto fremd = mitarbeiter_db_oeffnen(ordner.pfad());
    ASSERT_TRUE(fremd);
    std::int64_t titel = 0;
    const auto fremd_schreiben = [&] {
        ASSERT_TRUE(fremd->verbindung.stapel("INSERT INTO gespraeche(titel,zeit) VALUES('F'," +
                                             std::to_string(++titel) + ")"));
    };
    const auto selbst_schreiben = [&] {
        auto db = leihen(ordner.pfad());
        ASSERT_TRUE(db->verbindung.stapel("INSERT INTO gespraeche(titel,zeit) VALUES('S',0)"));
    };
    struct Fall {
        const char* was;
        std::function<void()> schreiben;
        std::function<std::uint64_t()> sehen;
        bool bewegt;
    };
    const std::vector<Fall> faelle{
        {"nothing, same thread", [] {}, blick, false},
        {"nothing, another thread", [] {}, auf_anderem_faden, false},
        {"another connection's commit, another thread", fremd_schreiben, auf_anderem_faden, true},
        {"the same commit, this thread", [] {}, blick, false},
        {"another connection's commit, this thread", fremd_schreiben, blick, true},
        {"the same commit, another thread", [] {}, auf_anderem_faden, false},
        {"the lent connection's own commit", selbst_schreiben, auf_anderem_faden, false},
    };
    auto vorher = blick();
    for (const auto& f : faelle) {
        f.schreiben();
        const auto jetzt = f.sehen();
        EXPECT_EQ(jetzt != vorher, f.bewegt) << f.was;
        vorher = jetzt;
    }
    // While the kept one is lent, another borrower's fresh connection cannot tell: it moves.
    auto lent = leihen(ordner.pfad());
    EXPECT_NE(auf_anderem_faden(), vorher);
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
