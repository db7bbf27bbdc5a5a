#include "app/status.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/abgleich/fts_nachtragen.hpp"
#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "platform/testdata/posix_sperren.hpp"
#include "store/mail/einbettung.hpp"
#include "store/test_kontenablage.hpp"

namespace kelvo::app {
namespace {

TEST(Status, SemantikBereitNurOhneWarteschlangeUndMitVektoren) {
    auto kern = test::kern_mit(std::make_shared<test::TestAnbieter>());
    test::nachricht_speichern(kern.haupt.speicher, store::test::nachricht("m1", 1));
    struct Fall {
        const char* name;
        bool vektor, wartend;
        bool bereit;
    };
    const Fall faelle[] = {
        {"leer", false, false, false},
        {"nur_warteschlange", false, true, false},
        {"vektor_und_warteschlange", true, true, false},
        {"vektor", true, false, true},
    };
    for (const auto& f : faelle) {
        store::test::sql(kern.haupt.speicher, "DELETE FROM embed_queue");
        search::suchindex_entfernen(kern.index, "a/m1");
        if (f.vektor) {
            ASSERT_TRUE(search::suchindex_vektor_setzen(kern.index, "a/m1",
                                                        std::vector<float>(64, 0.125f)));
        }
        if (f.wartend) {
            ASSERT_TRUE(store::store_enqueue_embedding(kern.haupt.speicher, "a/m1", "a", "t", 1));
        }
        auto s = speicher_status_zahlen(kern);
        ASSERT_TRUE(s) << f.name;
        EXPECT_EQ(s->semanticReady, f.bereit) << f.name;
        EXPECT_EQ(s->account, "a");
        EXPECT_EQ(s->messageCount, 1u);
        EXPECT_EQ(s->storage, "Arbeitsspeicher");
        EXPECT_EQ(s->vectorStart, "neu");
        EXPECT_FALSE(s->encrypted);
    }
}

TEST(Status, VomLeserOhneIndexzahlen) {
    auto s = store::test::speicher_mit_konten();
    ASSERT_TRUE(store::store_set_meta(s, "ms_konto", "b"));
    test::nachricht_speichern(s, store::test::nachricht("m1", 1, "inbox", "b"));
    auto st = speicher_status_laden(s);
    ASSERT_TRUE(st);
    EXPECT_EQ(core::json::to_json(*st),
              R"({"account":"b","messageCount":1,"embedBacklog":0,"volltextOffen":0,)"
              R"("indexedDocuments":0,"indexedVectors":0,"semanticReady":false,)"
              R"("storage":"Arbeitsspeicher","vectorStart":"unbekannt","encrypted":false,)"
              R"("abgleich":{"nr":0,"fehler":null,"teilFehler":null}})");
    EXPECT_EQ(fts_nachtragen_ausfuehren(s, 200), 0u);
}

// With two accounts the status line counts the mail of both, with the core
// and from the reader alike.
TEST(Status, ZaehltDieMailAllerKonten) {
    auto kern = test::kern_mit(std::make_shared<test::TestAnbieter>());
    auto& s = kern.haupt.speicher;
    ASSERT_TRUE(store::store_set_meta(s, "ms_konto", "a"));
    test::nachricht_speichern(s, store::test::nachricht("m1", 1));
    test::nachricht_speichern(s, store::test::nachricht("m2", 2, "inbox", "b"));
    test::nachricht_speichern(s, store::test::nachricht("m3", 3, "archiv", "b"));
    auto mit_kern = speicher_status_zahlen(kern);
    ASSERT_TRUE(mit_kern);
    EXPECT_EQ(mit_kern->account, "a");
    EXPECT_EQ(mit_kern->messageCount, 3u);
    auto vom_leser = speicher_status_laden(s);
    ASSERT_TRUE(vom_leser);
    EXPECT_EQ(vom_leser->messageCount, 3u);
}

// The page learns from `status` how the program's last pass came out, also one it did not run
// itself, with the core free and while a pass holds it: a failure stands until a later pass
// went through, which then names its shared mailboxes' failures alone.
TEST(Status, NenntDenLetztenAbgleich) {
    Betrieb b = test::betrieb_mit(test::kern_mit(std::make_shared<test::TestAnbieter>()));
    b.leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place,
                                                             store::test::speicher_mit_konten());
    const auto lesen = [&](bool kern_belegt) {
        std::optional<core::Gesperrt<Kernzustand>::Zugriff> halt;
        if (kern_belegt) halt.emplace(std::move(*b.kern->sperren()));
        auto st = status(b);
        EXPECT_TRUE(st) << st.error();
        return st ? st->abgleich : AbgleichAusgangDto{};
    };
    const AbgleichAusgangDto keiner;
    EXPECT_EQ(lesen(false), keiner);
    abgleichausgang_ablegen(b, "Die Verbindung brach ab.");
    const AbgleichAusgangDto gescheitert{1, "Die Verbindung brach ab.", std::nullopt};
    EXPECT_EQ(lesen(false), gescheitert);
    EXPECT_EQ(lesen(true), gescheitert);
    abgleichausgang_ablegen(b, std::nullopt, "Freigegebenes Postfach b: weg");
    const AbgleichAusgangDto durch{2, std::nullopt, "Freigegebenes Postfach b: weg"};
    EXPECT_EQ(lesen(true), durch);
    EXPECT_EQ(lesen(false), durch);
    // A failed pass names no shared mailbox, whatever the one before said.
    abgleichausgang_ablegen(b, "Der Server nimmt keine Verbindung an.", "Freigegebenes Postfach b");
    EXPECT_EQ(lesen(false),
              (AbgleichAusgangDto{3, "Der Server nimmt keine Verbindung an.", std::nullopt}));
}

// The status line asks at once on every page load. Dropping SQLite's lock
// on tarvex.db lets any other reader delete the running program's WAL, and
// every later write goes into a file that no longer has a name.
class StatusAufPlatte : public store::test::Kontenablage {};

TEST_F(StatusAufPlatte, LaesstSqliteSeineSperrenUndSeinWal) {
    ASSERT_NO_FATAL_FAILURE(ablage_oeffnen({"a"}));
    ASSERT_TRUE(store::store_set_meta(*db, "ms_konto", "a"));
    const auto datei = ordner / "tarvex.db";
    const auto vorher = platform::test::posix_sperren(datei);
    ASSERT_FALSE(vorher.empty());

    auto st = speicher_status_laden(*db);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->storage, "Platte");
    EXPECT_EQ(platform::test::posix_sperren(datei), vorher);

    const std::string leser =
        "sqlite3 '" + datei.string() + "' 'select count(*) from messages' > /dev/null";
    ASSERT_EQ(std::system(leser.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(ordner / "tarvex.db-wal"));

    ASSERT_TRUE(store::store_set_meta(*db, "nach_dem_leser", "da"));
    db.reset();
    auto wieder = store::store_oeffnen(datei);
    ASSERT_TRUE(wieder);
    auto wert = store::store_get_meta(*wieder, "nach_dem_leser");
    ASSERT_TRUE(wert);
    EXPECT_EQ(*wert, std::optional<std::string>("da"));
}

}  // namespace
}  // namespace kelvo::app
