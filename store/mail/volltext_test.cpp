#include "store/mail/volltext.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/versuch.hpp"
#include "store/ablageschaden.hpp"
#include "store/mail/fts_suche.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/test_volltext.hpp"
#include "store/test_speicher.hpp"
#include "store/test_synczaehler.hpp"

namespace kelvo::store {
namespace {

namespace fs = std::filesystem;
using test::fts_stimmt;
using test::gefunden;
using test::nachricht;
using test::nachziehen;
using test::sql;
using test::zahl;

Store oeffnen(const fs::path& ordner) {
    auto s = store_open_in_data_dir(ordner);
    EXPECT_TRUE(s) << s.error().text();
    return std::move(*s);
}

void fuellen(Store& s, int anzahl, const std::string& praefix) {
    sql(s, "INSERT OR IGNORE INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph')");
    for (int i = 0; i < anzahl; ++i) {
        auto m = nachricht(praefix + std::to_string(i), 1000 + i);
        m.body_text = "Rechnung " + praefix + " Nummer" + std::to_string(i);
        ASSERT_TRUE(store_upsert_message(s, m));
    }
}

// A database file with its log and the log's index.
void weg(const fs::path& datei) {
    for (const char* e : {"", "-wal", "-shm"}) fs::remove(datei.string() + e);
}

// The index file holds nothing tarvex.db does not: whatever happened to it, the next open finds
// it complete or builds it again from every row, and the search finds what the store holds. A
// file of an earlier build, with its smaller pages, is kept as it is.
TEST(Volltextdatei, FehlendeFremdeUndAlteIndizesEntstehenNeu) {
    struct Fall {
        const char* name;
        std::function<void(const fs::path& ordner, const fs::path& fremd)> antun;
        bool neu;
        std::int64_t seite = kVolltextSeitengroesse;
    };
    const Fall faelle[] = {
        {"unverändert", [](const fs::path&, const fs::path&) {}, false},
        {"gelöscht", [](const fs::path& o, const fs::path&) { weg(o / "volltext.db"); }, true},
        {"keine Datenbank",
         [](const fs::path& o, const fs::path&) {
             weg(o / "volltext.db");
             std::ofstream(o / "volltext.db") << std::string(8192, 'x');
         },
         true},
        {"von einer anderen Ablage",
         [](const fs::path& o, const fs::path& f) {
             weg(o / "volltext.db");
             fs::copy_file(f / "volltext.db", o / "volltext.db");
         },
         true},
        {"neuer als die Ablage",
         [](const fs::path& o, const fs::path& f) {
             // tarvex.db of before the last writes put back beside the index of after them.
             weg(o / "tarvex.db");
             fs::copy_file(f / "alt.db", o / "tarvex.db");
         },
         true},
        {"mit den Seiten früherer Fassungen",
         [](const fs::path& o, const fs::path&) {
             auto v = Verbindung::oeffnen(o / "volltext.db");
             ASSERT_TRUE(v) << v.error().text();
             ASSERT_TRUE(
                 v->stapel("PRAGMA journal_mode = DELETE; PRAGMA page_size = 4096; "
                           "VACUUM; PRAGMA journal_mode = WAL"));
         },
         false, 4096},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        platform::test::Testordner ordner, fremd;
        {
            auto anderer = oeffnen(fremd.pfad());
            fuellen(anderer, 3, "fremd");
            nachziehen(anderer);
        }
        {
            auto s = oeffnen(ordner.pfad());
            fuellen(s, 40, "m");
            nachziehen(s);
            sql(s, "PRAGMA wal_checkpoint(TRUNCATE)");
            fs::copy_file(ordner / "tarvex.db", fremd / "alt.db");
            fuellen(s, 5, "spaet");
            nachziehen(s);
            EXPECT_EQ(zahl(s, "SELECT count(*) FROM volltext_notizen"), 0);
            struct stat st {};
            ASSERT_EQ(::stat((ordner / "volltext.db").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
        f.antun(ordner.pfad(), fremd.pfad());
        auto s = oeffnen(ordner.pfad());
        const auto zeilen = zahl(s, "SELECT count(*) FROM messages");
        EXPECT_EQ(*store_count_fts_rueckstand(s), f.neu ? zeilen : 0);
        // The search applies a small backlog itself.
        EXPECT_EQ(gefunden(s, "rechnung"), zeilen);
        EXPECT_EQ(gefunden(s, "fremd"), 0);
        EXPECT_TRUE(fts_stimmt(s));
        EXPECT_EQ(zahl(s, "PRAGMA volltext.page_size"), f.seite);
        // Later rows go into the file as it is.
        fuellen(s, 3, "danach");
        nachziehen(s);
        EXPECT_EQ(gefunden(s, "danach"), 3);
        EXPECT_EQ(gefunden(s, "rechnung"), zeilen + 3);
        EXPECT_TRUE(fts_stimmt(s));
    }
}

// A reader that may not write sees the index as the writer left it.
TEST(Volltextdatei, NurLesendeAblageSuchtImVorhandenenIndex) {
    platform::test::Testordner ordner;
    {
        auto s = oeffnen(ordner.pfad());
        fuellen(s, 12, "m");
        nachziehen(s);
    }
    {
        auto leser = store_nur_lesend_oeffnen(ordner.pfad(), false);
        ASSERT_TRUE(leser) << leser.error().text();
        EXPECT_EQ(gefunden(*leser, "rechnung"), 12);
    }
    weg(ordner / "volltext.db");
    // Without it the store still opens and lists; the search says in German what is missing,
    // every search form alike, and the status counts every row as not yet found.
    auto leser = store_nur_lesend_oeffnen(ordner.pfad(), false);
    ASSERT_TRUE(leser) << leser.error().text();
    EXPECT_EQ(zahl(*leser, "SELECT count(*) FROM messages"), 12);
    const auto gezaehlt =
        store_count_mail_search_hits(*leser, "rechnung", Suchbereich::alles(), {});
    ASSERT_FALSE(gezaehlt);
    EXPECT_EQ(gezaehlt.error().text(), kSuchindexFehlt);
    const auto gesucht = store_search_mail(*leser, "rechnung", Suchbereich::alles(), {}, 10, true);
    ASSERT_FALSE(gesucht);
    EXPECT_EQ(gesucht.error().text(), kSuchindexFehlt);
    EXPECT_EQ(*store_count_fts_rueckstand(*leser), 12);
    EXPECT_FALSE(fs::exists(ordner / "volltext.db"));
}

// Applied notes leave tarvex.db only once no writer holds it; until then they stay, are not
// applied again, and the next round removes them.
TEST(Volltextdatei, AngewandteNotizenGehenErstOhneSchreiber) {
    test::synczaehler_einschalten();
    platform::test::Testordner ordner;
    auto s = oeffnen(ordner.pfad());
    auto schreiber = oeffnen(ordner.pfad());
    fuellen(s, 30, "m");
    // As the sync's transactions take it: the index file stays free.
    auto t = Transaktion::beginnen(schreiber.db(), Transaktion::Art::Immediate);
    ASSERT_TRUE(t);
    // The notes held back: nothing is synced for them either.
    const auto syncs = test::syncs();
    EXPECT_EQ(*store_volltext_anwenden(s, 1000, true), 0);
    EXPECT_EQ(test::syncs(), syncs);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM volltext_notizen"), 30);
    EXPECT_EQ(*store_count_fts_rueckstand(s), 0);
    const auto segmente = zahl(s, "SELECT count(*) FROM mail_fts_data");
    EXPECT_EQ(*store_volltext_anwenden(s, 1000, true), 0);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM mail_fts_data"), segmente);
    t->rollback();
    EXPECT_EQ(*store_volltext_anwenden(s, 1000, true), 0);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM volltext_notizen"), 0);
    EXPECT_EQ(gefunden(s, "rechnung"), 30);
    EXPECT_TRUE(fts_stimmt(s));
}

// A power cut at any point of the index thread's work loses no row from the search: a batch
// with a backlog behind it does not wait for the device (only the log's start is synced), and
// the notes it applied leave tarvex.db only after a synced commit of the index file covers it.
// Before the cut tarvex.db's log is synced as any durable write of another use case syncs it.
TEST(Volltextdatei, StromausfallVerliertKeineZeileDesIndex) {
    test::synczaehler_einschalten();
    for (const bool bis_zum_ende : {false, true}) {
        SCOPED_TRACE(bis_zum_ende ? "bis die Notizen gegangen sind" : "mitten im Rückstand");
        platform::test::Testordner ordner;
        {
            auto s = oeffnen(ordner.pfad());
            fuellen(s, 40, "m");
        }  // closed: everything up to here is on the device
        test::stromausfall_verfolgen();
        auto s = oeffnen(ordner.pfad());
        for (int i = 0; i < 3; ++i) {
            const auto syncs = test::syncs();
            auto rest = store_volltext_anwenden(s, 10, true);
            ASSERT_TRUE(rest) << rest.error().text();
            EXPECT_GT(*rest, 0);
            if (i > 0) {
                EXPECT_EQ(test::syncs(), syncs) << "Stapel " << i;
            }
        }
        if (bis_zum_ende) {
            nachziehen(s);
            EXPECT_EQ(zahl(s, "SELECT count(*) FROM volltext_notizen"), 0);
        }
        {
            auto t = Transaktion::beginnen(s.db(), Transaktion::Art::Immediate,
                                           Transaktion::Sicherung::Voll);
            ASSERT_TRUE(t);
            sql(s, "INSERT OR REPLACE INTO meta (key, value) VALUES ('stromprobe', '1')");
            ASSERT_TRUE(t->commit());
        }
        test::stromausfall_abbild(ordner.pfad() / "nach");
        auto danach = oeffnen(ordner.pfad() / "nach");
        nachziehen(danach);
        EXPECT_EQ(gefunden(danach, "rechnung"), 40);
        EXPECT_TRUE(fts_stimmt(danach));
    }
}

// A store opened while the index thread holds the index file for a write does not wait for
// it: the attach asks for nothing that takes the file's write lock where the file has its
// settings (setting auto_vacuum again did, and each open waited up to its busy timeout).
TEST(Volltextdatei, OeffnenWartetNichtAufDenIndexfaden) {
    platform::test::Testordner ordner;
    auto s = oeffnen(ordner.pfad());
    fuellen(s, 3, "m");
    nachziehen(s);
    auto indexfaden = Verbindung::oeffnen(store_datei_uri(ordner.pfad() / "volltext.db"),
                                          Oeffnungsart{.warten = std::chrono::milliseconds(0)});
    ASSERT_TRUE(indexfaden);
    ASSERT_TRUE(indexfaden->stapel("BEGIN IMMEDIATE; DELETE FROM stand WHERE 0"));
    auto zweite = store_oeffnen(ordner.pfad() / "tarvex.db");
    ASSERT_TRUE(zweite) << zweite.error().text();
    EXPECT_EQ(gefunden(*zweite, "rechnung"), 3);
    ASSERT_TRUE(indexfaden->stapel("ROLLBACK"));
}

// After many mails went, the index file gives their pages back once the thread applied the
// removal, and what stays is still found; a removal of a few leaves the file as it is.
TEST(Volltextdatei, NachGrosserLoeschungGehenSeitenZurueck) {
    platform::test::Testordner ordner;
    auto s = oeffnen(ordner.pfad());
    sql(s, "INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph')");
    for (int i = 0; i < 3000; ++i) {
        auto m = nachricht("m" + std::to_string(i), 1000 + i);
        m.body_text = "Rechnung Nummer" + std::to_string(i) + " " + std::string(2000, 'x') +
                      std::to_string(i);
        ASSERT_TRUE(store_upsert_message(s, m));
    }
    nachziehen(s);
    const auto seiten = [&] { return zahl(s, "PRAGMA volltext.page_count"); };
    struct Fall {
        const char* name;
        const char* weg;
        bool kleiner;
        std::int64_t bleiben;
    };
    const Fall faelle[] = {
        {"drei Mails", "DELETE FROM messages WHERE id IN ('m0', 'm1', 'm2')", false, 2997},
        {"fast alle", "DELETE FROM messages WHERE id <> 'm2999'", true, 1},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto vorher = seiten();
        sql(s, f.weg);
        nachziehen(s);
        if (f.kleiner) {
            // The bodies' copies went; the terms' segments shrink only as FTS5 merges them.
            EXPECT_LT(seiten() * 3, vorher * 2);
            EXPECT_LT(zahl(s, "PRAGMA volltext.freelist_count"), 1024);
        } else {
            EXPECT_GE(seiten(), vorher);
        }
        EXPECT_EQ(gefunden(s, "rechnung"), f.bleiben);
        EXPECT_EQ(gefunden(s, "nummer2999"), 1);
        EXPECT_TRUE(fts_stimmt(s));
    }
}

// The index thread on its own connection while a writer stores mail in transactions of 500 on
// another, as a first sync does: the writer never waits for the index, and once the thread
// caught up every mail is found as stored. Where the index's log passes the automatic
// checkpoint's 1,000 pages, the thread's commits copy it into the index file: a read left open at
// the batch's commit kept the connection reading the file, so no checkpoint ever ran (after a
// first sync of 100,000 mails 1.25 GB of log beside a file of 36 KB, every page read looking
// through the whole log's index).
TEST(Volltextdatei, IndexfadenNebenDemSchreiber) {
    struct Fall {
        const char* name;
        std::size_t fuellung;
        bool log_kopiert;
    };
    for (const Fall& f :
         {Fall{"kurze Texte", 0, false}, Fall{"über die Seiten des Prüfpunkts", 12000, true}}) {
        SCOPED_TRACE(f.name);
        platform::test::Testordner ordner;
        auto schreiber = oeffnen(ordner.pfad());
        sql(schreiber, "INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph')");
        std::atomic<bool> ende{false};
        std::atomic<int> runden{0};
        std::thread faden([&] {
            auto index = oeffnen(ordner.pfad());
            while (!ende.load()) {
                auto rest = store_volltext_anwenden(index, 700, true);
                ASSERT_TRUE(rest) << rest.error().text();
                if (*rest > 0) ++runden;
            }
        });
        constexpr int kStapel = 6, kJe = 500;
        for (int b = 0; b < kStapel; ++b) {
            std::vector<core::Message> stapel;
            for (int i = 0; i < kJe; ++i) {
                const auto nr = std::to_string(b * kJe + i);
                auto m = nachricht("m" + nr, b * kJe + i);
                m.body_text = "Rechnung Nummer" + nr;
                if (f.fuellung > 0) *m.body_text += " " + std::string(f.fuellung, 'x') + nr;
                stapel.push_back(std::move(m));
            }
            auto t = Transaktion::beginnen(schreiber.db(), Transaktion::Art::Immediate);
            ASSERT_TRUE(t);
            ASSERT_TRUE(store_upsert_messages_im_ganzen(schreiber, stapel));
            ASSERT_TRUE(t->commit());
        }
        // Until the thread applied every note (the condition it offers: nothing waits).
        while (*store_count_fts_rueckstand(schreiber) > 0) std::this_thread::yield();
        ende = true;
        faden.join();
        EXPECT_EQ(gefunden(schreiber, "rechnung"), kStapel * kJe);
        EXPECT_EQ(gefunden(schreiber, "nummer2999"), 1);
        EXPECT_TRUE(fts_stimmt(schreiber));
        if (!f.log_kopiert) continue;
        const auto belegt = zahl(schreiber, "PRAGMA volltext.page_count") *
                            zahl(schreiber, "PRAGMA volltext.page_size");
        ASSERT_GT(belegt, std::int64_t{32} << 20);
        // What the last checkpoint left in the log is at most a few batches.
        EXPECT_GT(static_cast<std::int64_t>(fs::file_size(ordner.pfad() / "volltext.db")),
                  belegt / 2);
    }
}

// Two connections apply notes at once (the index thread and a search catching up itself): the
// one that meets the other's hold of the index file waits for its commit instead of failing,
// where a failure made the thread pause and a delivered mail wait seconds to be found.
TEST(Volltextdatei, ZweiAnwenderWartenAufeinander) {
    struct Fall {
        const char* name;
        std::function<std::expected<void, StoreError>(Store&)> anwenden;
    };
    const Fall faelle[] = {
        {"der Indexfaden",
         [](Store& s) -> std::expected<void, StoreError> {
             KELVO_VERSUCH(auto rest, store_volltext_anwenden(s, 5'000, true));
             (void)rest;
             return {};
         }},
        {"eine Suche, die selbst nachzieht", [](Store& s) { return store_volltext_nachziehen(s); }},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        platform::test::Testordner ordner;
        auto halter = oeffnen(ordner.pfad());
        auto wartender = oeffnen(ordner.pfad());
        fuellen(halter, 40, "m");
        // The other's batch: its transaction holds the index file's write lock.
        const auto ergebnis =
            test::gegen_gehaltene_sperre(halter,
                                         "UPDATE volltext.stand SET value = value WHERE key = "
                                         "'bis'",
                                         [&] { return f.anwenden(wartender); });
        ASSERT_TRUE(ergebnis) << ergebnis.error().text();
        // It waited without the connection's busy timeout; later statements wait as before.
        EXPECT_EQ(zahl(wartender, "PRAGMA busy_timeout"), 5000);
        nachziehen(wartender);
        EXPECT_EQ(gefunden(wartender, "rechnung"), 40);
        EXPECT_TRUE(fts_stimmt(wartender));
    }
}

// While the program's index thread applies the notes, a search on another connection never does
// its work: it answered on the interface's thread only after waiting for the thread's batch (up
// to 5,000 notes) and then applying up to 2,000 itself, seconds a search during a first sync,
// while every other command of that thread waited. It answers from the index as it stands,
// whether the thread's batch holds the index file or not; the thread's next batch makes the mails
// found.
TEST(Volltextdatei, SucheNebenDemIndexfadenZiehtNichtSelbstNach) {
    for (const bool gehalten : {true, false}) {
        SCOPED_TRACE(gehalten ? "der Stapel des Fadens haelt die Datei" : "die Datei ist frei");
        platform::test::Testordner ordner;
        auto faden = oeffnen(ordner.pfad());
        auto leser = oeffnen(ordner.pfad());
        Volltextfaden angemeldet(faden.db().dateiname());
        angemeldet.schritt_endete(angemeldet.schritt_beginnt(), true);
        fuellen(faden, 40, "m");
        std::atomic<bool> geantwortet{false};
        const auto suchen = [&] {
            const auto n = gefunden(leser, "rechnung");
            geantwortet = true;
            return n;
        };
        std::int64_t vorher = -1;
        bool vor_dem_commit = false;
        if (gehalten) {
            vorher = test::gegen_gehaltene_sperre(
                faden, "UPDATE volltext.stand SET value = value WHERE key = 'bis'", suchen,
                [&] { vor_dem_commit = geantwortet.load(); });
        } else {
            vorher = suchen();
            vor_dem_commit = true;
        }
        EXPECT_TRUE(vor_dem_commit) << "die Suche wartete auf den Stapel des Fadens";
        EXPECT_EQ(vorher, 0);
        EXPECT_EQ(*store_count_fts_rueckstand(leser), 40);
        nachziehen(faden);
        EXPECT_EQ(gefunden(leser, "rechnung"), 40);
        EXPECT_TRUE(fts_stimmt(leser));
    }
}

// A thread that never made a step that succeeded, whose last step failed, or whose last step
// began before an index file was set aside and built anew serves no search: the search catches
// up itself (at most kVolltextNachziehenHoechstens notes), so that an index built anew after
// damage is not left empty to a thread whose steps fail or that still holds the file set aside.
TEST(Volltextdatei, SucheZiehtSelbstNachWoDerFadenNichtDient) {
    struct Fall {
        const char* name;
        // Done once 40 mails are applied: the thread's steps, and what happens between.
        std::function<void(Store& faden, Volltextfaden& angemeldet, const fs::path& ordner)> tun;
        std::int64_t gefunden;
    };
    const auto neu_angelegt = [](const fs::path& ordner) {
        const auto index = ordner / "volltext.db";
        struct stat st {};
        ASSERT_EQ(::stat(index.c_str(), &st), 0);
        ablageschaden_melden(
            index, {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
        auto erneuerer = oeffnen(ordner);
        auto neu = store_volltext_erneuern(erneuerer);
        ASSERT_TRUE(neu) << neu.error().text();
        EXPECT_TRUE(*neu);
    };
    // 40 more mails, or the index built anew from the 40: found once the search catches up.
    const auto neue_post = [](Store& faden) { fuellen(faden, 40, "n"); };
    const Fall faelle[] = {
        {"vor dem ersten Schritt", [&](Store& f, Volltextfaden&, const fs::path&) { neue_post(f); },
         80},
        {"nach einem gescheiterten Schritt",
         [&](Store& f, Volltextfaden& a, const fs::path&) {
             a.schritt_endete(a.schritt_beginnt(), true);
             a.schritt_endete(a.schritt_beginnt(), false);
             neue_post(f);
         },
         80},
        {"nach einem gelungenen Schritt",
         [&](Store& f, Volltextfaden& a, const fs::path&) {
             a.schritt_endete(a.schritt_beginnt(), true);
             neue_post(f);
         },
         40},
        {"der Index danach neu angelegt",
         [&](Store&, Volltextfaden& a, const fs::path& o) {
             a.schritt_endete(a.schritt_beginnt(), true);
             neu_angelegt(o);
         },
         40},
        {"ein Schritt gelang, der vor dem Neuanlegen begann",
         [&](Store&, Volltextfaden& a, const fs::path& o) {
             const auto anfang = a.schritt_beginnt();
             neu_angelegt(o);
             a.schritt_endete(anfang, true);
         },
         40},
        {"ein Schritt danach gelang",
         [&](Store&, Volltextfaden& a, const fs::path& o) {
             neu_angelegt(o);
             a.schritt_endete(a.schritt_beginnt(), true);
         },
         0},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        ablageschaden_vergessen();
        platform::test::Testordner ordner;
        auto faden = oeffnen(ordner.pfad());
        auto leser = oeffnen(ordner.pfad());
        Volltextfaden angemeldet(faden.db().dateiname());
        fuellen(faden, 40, "m");
        nachziehen(faden);
        ASSERT_EQ(gefunden(leser, "rechnung"), 40);
        fall.tun(faden, angemeldet, ordner.pfad());
        EXPECT_EQ(gefunden(leser, "rechnung"), fall.gefunden);
    }
    ablageschaden_vergessen();
}

// What is noted while a backlog waits (an arrival, a user's change) is applied by the next batch
// ahead of the backlog, and once the backlog is worked through the index is that of every row:
// also where the thread starts again between (a crash), or the notes are applied once more.
TEST(Volltextdatei, NeuesVorDemRueckstand) {
    constexpr int kRueckstand = 4'000, kStapel = 500;
    struct Fall {
        const char* name;
        std::function<void(Store&)> aendern;
        // Searches and their hits after one batch.
        std::vector<std::pair<const char*, std::int64_t>> danach;
        // And once the backlog is worked through.
        std::vector<std::pair<const char*, std::int64_t>> am_ende;
        bool neu_oeffnen = false;
        bool nochmals = false;
    };
    const auto neu = [](Store& s, const std::string& id, const std::string& text) {
        auto m = nachricht(id, 9'000'000);
        m.body_text = text;
        ASSERT_TRUE(store_upsert_message(s, m));
    };
    const std::vector<Fall> faelle = {
        {"neue Mails",
         [&](Store& s) {
             neu(s, "n1", "Ankunft eins");
             neu(s, "n2", "Ankunft zwei");
         },
         {{"ankunft", 2}, {"rechnung", kStapel * 2}},
         {{"ankunft", 2}, {"rechnung", 4'000}}},
        {"in zwei Stapeln",
         [&](Store& s) {
             neu(s, "n1", "Ankunft eins");
             ASSERT_GT(*store_volltext_anwenden(s, kStapel, true), 0);
             neu(s, "n2", "Ankunft zwei");
         },
         {{"ankunft", 2}},
         {{"ankunft", 2}}},
        {"alte Zeile mit neuer Notiz",
         [&](Store& s) {
             neu(s, "r3999", "Rechnung geaendert spaet");
             neu(s, "r10", "Rechnung geaendert frueh");
         },
         {{"geaendert", 2}, {"nummer10x", 0}, {"spaet", 1}},
         {{"geaendert", 2}, {"nummer10x", 0}, {"nummer3999x", 0}, {"rechnung", 4'000}}},
        {"geloeschte Zeilen",
         [&](Store& s) {
             neu(s, "n1", "Ankunft eins");
             ASSERT_TRUE(store_delete_message(s, "a", "n1"));
             ASSERT_TRUE(store_delete_message(s, "a", "r10"));
         },
         {{"ankunft", 0}, {"nummer10x", 0}},
         {{"ankunft", 0}, {"nummer10x", 0}, {"rechnung", 3'999}}},
        {"Neustart nach dem Stapel",
         [&](Store& s) { neu(s, "n1", "Ankunft eins"); },
         {{"ankunft", 1}},
         {{"ankunft", 1}, {"rechnung", 4'000}},
         true},
        {"zweimal angewandt",
         [&](Store& s) { neu(s, "n1", "Ankunft eins"); },
         {{"ankunft", 1}},
         {{"ankunft", 1}, {"rechnung", 4'000}},
         false,
         true},
        // More than a batch since the last: left to the backlog, found once it is through.
        {"mehr als ein Stapel",
         [&](Store& s) {
             for (int i = 0; i < kStapel + 50; ++i)
                 neu(s, "v" + std::to_string(i), "Viele Nummer" + std::to_string(i));
         },
         {},
         {{"viele", 550}, {"rechnung", 4'000}}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        platform::test::Testordner ordner;
        std::optional<Store> s = oeffnen(ordner.pfad());
        sql(*s, "INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph')");
        std::vector<core::Message> alle;
        for (int i = 0; i < kRueckstand; ++i) {
            auto m = nachricht("r" + std::to_string(i), i);
            m.body_text = "Rechnung Nummer" + std::to_string(i) + "x";
            alle.push_back(std::move(m));
        }
        ASSERT_TRUE(store_upsert_messages_im_ganzen(*s, alle));
        // The first batch: the backlog's start, what came with it left in order.
        ASSERT_GT(*store_volltext_anwenden(*s, kStapel, true), 0);
        f.aendern(*s);
        ASSERT_GT(*store_volltext_anwenden(*s, kStapel, true), 0);
        if (f.neu_oeffnen) {
            s.reset();
            s.emplace(oeffnen(ordner.pfad()));
        }
        // Far more than a search catches up itself still waits.
        EXPECT_GT(*store_count_fts_rueckstand(*s), kVolltextNachziehenHoechstens);
        for (const auto& [frage, treffer] : f.danach)
            EXPECT_EQ(gefunden(*s, frage), treffer) << frage;
        if (f.nochmals) sql(*s, "UPDATE volltext.stand SET value = '0' WHERE key = 'bis'");
        nachziehen(*s);
        EXPECT_EQ(zahl(*s, "SELECT count(*) FROM volltext_notizen"), 0);
        EXPECT_TRUE(fts_stimmt(*s));
        for (const auto& [frage, treffer] : f.am_ende)
            EXPECT_EQ(gefunden(*s, frage), treffer) << frage;
    }
}

// A body stored after its row replaces the row's notes. Where that note began the range taken
// ahead of the backlog, the backlog still meets that range: every applied note goes, where they
// stayed and grew with each later change until a burst of notes moved the range.
TEST(Volltextdatei, WeggefalleneVorgezogeneNotizHaeltDenRueckstandNichtAuf) {
    platform::test::Testordner ordner;
    auto s = oeffnen(ordner.pfad());
    sql(s, "INSERT OR IGNORE INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph')");
    const auto zeile = [&](int i) {
        sql(s,
            "INSERT INTO messages (id, account, folder, thread, from_email, subject, "
            "received_at) VALUES ('k" +
                std::to_string(i) + "', 'a', 'inbox', 't', 'x@y.de', 'Betreff', 1)");
    };
    const auto stapel = [&] { ASSERT_TRUE(store_volltext_anwenden(s, 3, true)); };
    for (int i = 1; i <= 10; ++i) zeile(i);
    // More than a batch: the newest is taken ahead; then one arrival after it.
    stapel();
    zeile(11);
    stapel();
    const std::string von = "(SELECT CAST(value AS INTEGER) FROM volltext.stand WHERE key = 'von')";
    ASSERT_EQ(zahl(s, "SELECT " + von +
                          " < (SELECT CAST(value AS INTEGER) FROM volltext.stand WHERE key = "
                          "'gesehen')"),
              1);
    sql(s,
        "INSERT INTO message_bodies (zeile, body_text) SELECT zeile, 'Nachgereicht' FROM "
        "volltext_notizen WHERE nr = " +
            von);
    for (int i = 12; i <= 20; ++i) {
        zeile(i);
        stapel();
    }
    for (int i = 0; i < 5; ++i) stapel();
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM volltext_notizen"), 0);
    EXPECT_EQ(gefunden(s, "nachgereicht"), 1);
    EXPECT_TRUE(fts_stimmt(s));
}

}  // namespace
}  // namespace kelvo::store
