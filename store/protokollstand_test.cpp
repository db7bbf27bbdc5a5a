#include "store/protokollstand.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "platform/testdata/testordner.hpp"
#include "store/konten.hpp"
#include "store/store.hpp"

namespace kelvo::store {
namespace {

namespace fs = std::filesystem;

class Protokollstand : public ::testing::Test {
  protected:
    platform::test::Testordner ordner;
    const fs::path datei = ordner / "tarvex.db";

    // One run of the program on the file, ended normally: the log goes into the file.
    void sitzung(const std::function<void(Store&)>& arbeit) {
        auto s = store_oeffnen(datei);
        ASSERT_TRUE(s) << s.error().text();
        arbeit(*s);
    }
    static void konto(Store& s, const char* id) {
        ASSERT_TRUE(store_add_account(s, id, id, std::string(id) + "@x", "imap"));
    }
    // What a process killed now leaves: the file, its log and the log's index.
    void abbild(const fs::path& ziel) {
        fs::create_directories(ziel);
        for (const char* endung : {"", "-wal", "-shm"})
            fs::copy_file(datei.string() + endung, ziel / ("tarvex.db" + std::string(endung)),
                          fs::copy_options::overwrite_existing);
    }
    static std::string konten(const fs::path& d) {
        auto s = store_oeffnen(d);
        if (!s) return s.error().text();
        auto ids = store_list_account_ids(*s);
        if (!ids) return ids.error().text();
        std::string aus;
        for (const auto& id : *ids) aus += id + " ";
        return aus;
    }
};

// The log's generation changes as SQLite starts the log anew; the mark follows it.
TEST_F(Protokollstand, JedeGenerationDesLogsWirdVermerkt) {
    auto s = store_oeffnen(datei);
    ASSERT_TRUE(s) << s.error().text();
    konto(*s, "a");
    std::string vorher;
    for (int runde = 0; runde < 3; ++runde) {
        const auto generation = log_generation(datei.string() + "-wal");
        ASSERT_TRUE(generation);
        auto wert = store_get_meta(*s, "protokollstand");
        ASSERT_TRUE(wert && *wert);
        const auto stand = protokollstand_lesen(**wert);
        EXPECT_EQ(stand.generation, *generation) << runde;
        if (runde > 0) {
            EXPECT_EQ(stand.vorher, std::vector{vorher}) << runde;
        }
        vorher = stand.generation;
        // Everything copied in: the next commit starts the log anew.
        ASSERT_TRUE(s->db().stapel("PRAGMA wal_checkpoint(PASSIVE)"));
        konto(*s, ("b" + std::to_string(runde)).c_str());
        EXPECT_NE(log_generation(datei.string() + "-wal"), generation) << runde;
    }
}

// A writer that copies the log into the file right after a commit (as the sync's log care does
// once the log is long): the next commit starts the log anew, and the mark's own commit may be
// that one, landing in a generation it does not name. The mark then names the new generation
// and both marks its start may hold, and a crash image of each state belongs to its file.
TEST_F(Protokollstand, MarkeImSelbstBegonnenenLogWirdNachgetragen) {
    auto s = store_oeffnen(datei);
    ASSERT_TRUE(s) << s.error().text();
    bool sichern = false;
    s->db().log_beobachten([&](int) {
        if (std::exchange(sichern, false)) (void)s->db().log_sichern();
    });
    for (int runde = 0; runde < 3; ++runde) {
        ASSERT_TRUE(s->db().log_sichern());
        sichern = true;
        ASSERT_TRUE(store_set_meta(*s, "runde", std::to_string(runde)));
        auto wert = store_get_meta(*s, "protokollstand");
        ASSERT_TRUE(wert && *wert);
        const auto stand = protokollstand_lesen(**wert);
        EXPECT_EQ(stand.generation, log_generation(datei.string() + "-wal")) << runde;
        EXPECT_EQ(stand.vorher.size(), 2u) << **wert;
        const auto bild = ordner / ("bild" + std::to_string(runde));
        abbild(bild);
        EXPECT_EQ(log_befund(bild / "tarvex.db", kAblageProtokollstand), Logbefund::gehoert)
            << runde;
    }
    s->db().log_beobachten(nullptr);
}

// A backup of the file restored beside a log of a later state: SQLite would lay the log's
// pages over the older file and read neither state. The file's own log, from a crash or from
// a copy made while the program ran, still belongs to it; a log in use is never judged.
TEST_F(Protokollstand, AeltereDateiNebenNeueremLogWirdErkannt) {
    const auto sicherung = ordner / "sicherung.db";
    sitzung([](Store& s) { konto(s, "a"); });
    fs::copy_file(datei, sicherung);
    sitzung([](Store& s) {
        konto(s, "b");
        ASSERT_TRUE(
            s.db().ausfuehren("INSERT INTO account_settings (account, key, value) VALUES ('b', "
                              "'zweite_sitzung', 'ja')"));
    });
    {
        auto s = store_oeffnen(datei);
        ASSERT_TRUE(s) << s.error().text();
        konto(*s, "c");
        EXPECT_EQ(log_befund(datei, kAblageProtokollstand), Logbefund::in_gebrauch);
        abbild(ordner / "absturz");
        abbild(ordner / "zurueck");
        // A copy made while running, after the log began anew twice.
        for (const char* id : {"d", "e"}) {
            ASSERT_TRUE(s->db().stapel("PRAGMA wal_checkpoint(PASSIVE)"));
            konto(*s, id);
        }
        abbild(ordner / "kopie");
    }
    EXPECT_EQ(log_befund(ordner / "absturz" / "tarvex.db", kAblageProtokollstand),
              Logbefund::gehoert);
    EXPECT_EQ(konten(ordner / "absturz" / "tarvex.db"), "a b c ");
    EXPECT_EQ(log_befund(ordner / "kopie" / "tarvex.db", kAblageProtokollstand),
              Logbefund::gehoert);
    EXPECT_EQ(konten(ordner / "kopie" / "tarvex.db"), "a b c d e ");

    // The backup from before the second run beside the third run's log.
    const auto zurueck = ordner / "zurueck";
    fs::copy_file(sicherung, zurueck / "tarvex.db", fs::copy_options::overwrite_existing);
    EXPECT_EQ(log_befund(zurueck / "tarvex.db", kAblageProtokollstand), Logbefund::datei_aelter);
    EXPECT_TRUE(fs::exists(zurueck / "tarvex.db-wal"));  // looked at, not touched
    {
        // What SQLite makes of it: the second run's account from the log's page, its setting
        // gone with the page the log does not hold.
        auto s = store_oeffnen(zurueck / "tarvex.db");
        ASSERT_TRUE(s) << s.error().text();
        EXPECT_EQ(konten(zurueck / "tarvex.db"), "a b c ");
        auto a = s->db().vorbereiten("SELECT count(*) FROM account_settings WHERE account = 'b'");
        ASSERT_TRUE(a);
        EXPECT_EQ(a->erste([](const Zeile& z) { return z.i64(0); }).value(), 0);
    }

    // The backup taken where the log began: the log continues it.
    const auto anfang = ordner / "anfang";
    fs::create_directories(anfang);
    fs::copy_file(sicherung, anfang / "tarvex.db");
    {
        auto s = store_oeffnen(sicherung);
        ASSERT_TRUE(s) << s.error().text();
        konto(*s, "f");
        for (const char* endung : {"-wal", "-shm"})
            fs::copy_file(sicherung.string() + endung,
                          anfang / ("tarvex.db" + std::string(endung)));
    }
    EXPECT_EQ(log_befund(anfang / "tarvex.db", kAblageProtokollstand), Logbefund::gehoert);
    EXPECT_EQ(konten(anfang / "tarvex.db"), "a f ");
}

}  // namespace
}  // namespace kelvo::store
