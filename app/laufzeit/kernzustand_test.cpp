/*
 * Checks how the core opens, fails to open and is exchanged, mostly with real SQLite files in a
 * temporary folder, otherwise with a core in memory. A test brings a data folder into a certain
 * state, opens it through `kern_oeffnen` or `kern_mit_konto_oeffnen`, and reads the outcome back
 * from the store, the index's notes or the error. Lifetimes matter throughout: an open core holds
 * its folder, so the tests end a scope before they open the same folder again or swap its files.
 * The cause of refused writes is shared by the whole process, so tests that set it also put it
 * back. Cases that need a folder nobody can write run in a child process and hand their findings
 * back as one string.
 */
#include "app/laufzeit/kernzustand.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent/einbettung.hpp"
#include "platform/testdata/mountnamensraum.hpp"
#include "platform/testdata/testordner.hpp"
#include "search/suchindex.hpp"
#include "store/ablageschaden.hpp"
#include "store/konten.hpp"
#include "store/schema.hpp"
#include "store/schreibsperre.hpp"
#include "store/store.hpp"

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

// Gives each test a temporary root and the path of a data folder below it. The order of the
// members counts: `wurzel` is initialised from `testordner`, and `ordner` from `wurzel`. The
// fixture itself doesn't create `ordner`; a test leaves that to the opening of the core or store,
// or does it by hand.
class KernOrdner : public ::testing::Test {
  protected:
    platform::test::Testordner testordner;
    const fs::path wurzel = testordner.pfad();
    const fs::path ordner = wurzel / "TARVEX";

    // A data folder whose core was opened once and knows the account "a@x".
    void mit_einem_konto() {
        // `k` is local, so the core is closed on return and the folder is free for the next
        // opening. A failed ASSERT leaves only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        auto k = kern_oeffnen(ordner);
        ASSERT_TRUE(k) << k.error().text();
        ASSERT_TRUE(store::store_add_account(k->api.haupt.speicher, "a@x", "A", "a@x", "imap"));
    }
};

// A provider that tells when it is released.
struct Attrappe : core::Backend {
    // The flag is borrowed, not owned. The destructor writes through the pointer, so the flag
    // turns true at the moment the last owner lets go of the provider.
    explicit Attrappe(bool* weg) : weg_(weg) {}
    ~Attrappe() override { *weg_ = true; }
    core::Faehigkeiten capabilities() const override { return leer_.capabilities(); }
    core::BackendResult<std::vector<core::Folder>> list_folders() override {
        return leer_.list_folders();
    }
    core::BackendResult<core::SyncBatch> sync_folder(std::string_view f,
                                                     core::SyncAnfrage a) override {
        return leer_.sync_folder(f, a);
    }
    core::BackendResult<std::vector<core::Item>> fetch_message(
        const std::vector<std::string>& ids) override {
        return leer_.fetch_message(ids);
    }
    core::BackendResult<std::vector<core::MutationOutcome>> apply_mutation(
        std::vector<core::Mutation> m) override {
        return leer_.apply_mutation(std::move(m));
    }
    core::BackendResult<std::unique_ptr<core::ChangeSignal>> watch_changes(
        std::string_view f) override {
        return leer_.watch_changes(f);
    }
    bool* weg_;
    // Gives the answer to every call; the overrides only pass their arguments on, so a test needs
    // no mailbox.
    core::KeinPostfach leer_;
};

TEST(EinbettBreite, AusDemSpeicher) {
    struct Fall {
        const char* name;
        std::optional<std::string> wert;
        std::size_t breite;
    };
    // A number is taken with or without a leading plus, but the text must be a number from its
    // first character on: " 384" falls back to 64, as do zero and negative values.
    // 18446744073709551616 is 2^64, one more than 64 bits can hold; it must give 64 and not wrap
    // round to 0.
    const std::vector<Fall> faelle{
        {"384", "384", 384},
        {"plus", "+384", 384},
        {"null", "0", 64},
        {"negativ", "-5", 64},
        {"Wort", "abc", 64},
        {"leer", "", 64},
        {"fehlt", std::nullopt, 64},
        {"nur plus", "+", 64},
        {"Ueberlauf", "18446744073709551616", 64},
        {"Leerraum", " 384", 64},
    };
    for (const auto& f : faelle) {
        // A fresh store for each case, so that no width of an earlier row is left when "fehlt"
        // runs.
        auto db = store::store_open_in_memory();
        ASSERT_TRUE(db);
        // Without a value the key is not written at all, which is a different case from the empty
        // text in "leer".
        if (f.wert) {
            ASSERT_TRUE(store::store_set_meta(*db, "llm_einbett_breite", *f.wert));
        }
        const auto o = llm_einbett_breite_lesen(*db);
        EXPECT_EQ(o.breite, f.breite) << f.name;
        // The writer's budget doesn't depend on the stored width, so it is the same for usable and
        // unusable values.
        EXPECT_EQ(o.speicherbudget, 50'000'000u) << f.name;
    }
}

TEST_F(KernOrdner, OeffnetSpeicherUndIndexImDatenordner) {
    auto kern = kern_oeffnen(ordner);
    ASSERT_TRUE(kern) << kern.error().text();
    struct stat st {};
    ASSERT_EQ(::stat(ordner.c_str(), &st), 0);
    // The mask leaves only the permission bits of `st_mode`, without the file type. 0700 means
    // that the owner alone may list or enter the folder with the stored mail.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(ordner / "tarvex.db"));
    EXPECT_TRUE(fs::is_directory(ordner / "index"));
    EXPECT_EQ(kern->api.hauptkonto, "");
    EXPECT_EQ(kern->datenordner, ordner);
    EXPECT_TRUE(kern->api.einbettung_nachholen);
    EXPECT_TRUE(kern->api.haupt.speicher.on_disk());
    // Reads the schema version from the database itself, which shows that the opening has brought
    // the new file up to the current schema.
    auto v = kern->api.haupt.speicher.db().vorbereiten("PRAGMA user_version");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->erste([](const store::Zeile& z) { return z.i64(0); }).value(),
              store::STORE_SCHEMA_VERSION);
}

TEST_F(KernOrdner, Fehler) {
    // A regular file stands where a parent directory would be needed, so the data folder can't be
    // created. This fails even for root, unlike a test that relies on permissions.
    std::ofstream(wurzel / "datei") << "x";
    const auto ablage = kern_oeffnen(wurzel / "datei" / "TARVEX");
    ASSERT_FALSE(ablage);
    EXPECT_EQ(ablage.error().kind, AppError::Kind::Ablage);
    EXPECT_THAT(ablage.error().text(), StartsWith("Ablage: "));

    fs::create_directories(ordner);
    // Here the folder is usable and only the name `index` is taken by a regular file. The error
    // must therefore be of kind Search, with its own head, so that the two causes can be told
    // apart.
    std::ofstream(ordner / "index") << "kein Verzeichnis";
    const auto index = kern_oeffnen(ordner);
    ASSERT_FALSE(index);
    EXPECT_EQ(index.error().kind, AppError::Kind::Search);
    EXPECT_THAT(index.error().text(), StartsWith("Index: "));
}

// Why a data folder's core does not open, told apart: held by another
// process, damaged, or another fault; each with its own notice, and only the
// first shows the stored mail (read-only) instead of a core in memory.
TEST_F(KernOrdner, UrsachenWerdenUnterschieden) {
    // `erster` stays alive to the end of the test; it is what holds the folder, so the second
    // opening fails although both happen in one process.
    auto erster = kern_oeffnen(ordner);
    ASSERT_TRUE(erster) << erster.error().text();
    ASSERT_TRUE(store::store_set_meta(erster->api.haupt.speicher, "probe", "da"));
    const auto zweiter = kern_oeffnen(ordner);
    ASSERT_FALSE(zweiter);
    const auto grund = ablagestoerung_erkennen(ordner, zweiter.error());
    EXPECT_EQ(grund, Ablagestoerung::gesperrt) << zweiter.error().text();
    EXPECT_TRUE(ablage_lesbar(grund));
    EXPECT_EQ(ablagestoerung_hinweis(grund, ordner, zweiter.error()),
              "Fenra Kelvo läuft bereits mit der Ablage unter " + ordner.string() +
                  ". Dieses Fenster zeigt die gespeicherte Post nur an; ändern und senden "
                  "lässt sich im anderen Fenster. Nachrichten an Kel nimmt es an: Kel im "
                  "anderen Fenster beantwortet sie.");
    // What the second process reads: the first one's store, without writing it.
    auto leser = store::store_nur_lesend_oeffnen(ordner, false);
    ASSERT_TRUE(leser) << leser.error().text();
    EXPECT_EQ(store::store_get_meta(*leser, "probe").value(), "da");
    // The reader must refuse the write with the German sentence rather than with SQLite's message.
    // The value read from the first core below shows that nothing got through.
    auto schreiben = store::store_set_meta(*leser, "probe", "zweiter");
    ASSERT_FALSE(schreiben);
    EXPECT_EQ(schreiben.error().text(), store::kAblageSchreibgeschuetzt);
    EXPECT_EQ(store::store_get_meta(erster->api.haupt.speicher, "probe").value(), "da");

    const auto kaputt = wurzel / "kaputt";
    fs::create_directories(kaputt);
    // 4096 bytes of "x" lack the header every SQLite database begins with, so the file exists and
    // can be read but isn't a database.
    std::ofstream(kaputt / "tarvex.db", std::ios::binary) << std::string(4096, 'x');
    const auto beschaedigt = kern_oeffnen(kaputt);
    ASSERT_FALSE(beschaedigt);
    EXPECT_EQ(ablagestoerung_erkennen(kaputt, beschaedigt.error()), Ablagestoerung::beschaedigt);
    EXPECT_FALSE(ablage_lesbar(Ablagestoerung::beschaedigt));
    // Without the engine's English, and said as a sentence of its own.
    EXPECT_EQ(ablagestoerung_hinweis(Ablagestoerung::beschaedigt, kaputt, beschaedigt.error()),
              "Die Ablage unter " + kaputt.string() +
                  " ist beschädigt und ließ sich nicht beiseitelegen; sie bleibt, wie sie ist. Es "
                  "startet jetzt flüchtig weiter — was hier ankommt, überlebt das Fenster nicht.");
    store::ablageschaden_vergessen();
    std::ofstream(wurzel / "datei") << "x";
    // The third cause, neither held nor damaged. Its notice carries the text of the error, since
    // there is no fixed sentence that would explain it.
    const auto sonst = kern_oeffnen(wurzel / "datei" / "TARVEX");
    ASSERT_FALSE(sonst);
    EXPECT_EQ(
        ablagestoerung_hinweis(ablagestoerung_erkennen(wurzel / "datei" / "TARVEX", sonst.error()),
                               wurzel / "datei" / "TARVEX", sonst.error()),
        "Die Ablage unter " + (wurzel / "datei" / "TARVEX").string() +
            " ließ sich nicht öffnen: " + sonst.error().text() +
            ". Es startet jetzt flüchtig weiter — was hier ankommt, überlebt das Fenster "
            "nicht.");
}

// The log of a killed process of another data folder beside a stopped folder: SQLite would
// replay it over the mailbox. The store's identity tells it apart; the log is kept aside, the
// mailbox opens as it was saved, and the index is rebuilt from it with its notice. An index of
// another store is rebuilt too; one from before learns the store's identity.
TEST_F(KernOrdner, FremdesLogUndFremderIndexWerdenErkannt) {
    const auto kelvo = wurzel / "kelvo";
    const auto clk = wurzel / "clk";
    {
        auto k = kern_oeffnen(kelvo);
        ASSERT_TRUE(k) << k.error().text();
        ASSERT_TRUE(store::store_add_account(k->api.haupt.speicher, "kelvo", "K", "k@x", "imap"));
    }
    // Closing the last connection writes the log into tarvex.db. This makes sure that no log
    // content of the folder's own is left, so the one copied in below is the only log the next
    // opening meets.
    ASSERT_FALSE(fs::exists(kelvo / "tarvex.db-wal") && fs::file_size(kelvo / "tarvex.db-wal") > 0);
    {
        // Open while its log is copied: a process killed before its checkpoint.
        fs::create_directories(clk);
        auto andere = store::store_oeffnen(clk / "tarvex.db");
        ASSERT_TRUE(andere) << andere.error().text();
        ASSERT_TRUE(store::store_add_account(*andere, "clk", "C", "c@x", "imap"));
        // Must happen while `andere` is open: SQLite removes the log when the last connection
        // closes normally, and the row "clk" would no longer be in it.
        fs::copy_file(clk / "tarvex.db-wal", kelvo / "tarvex.db-wal");
    }
    auto k = kern_oeffnen(kelvo);
    ASSERT_TRUE(k) << k.error().text();
    auto ids = store::store_list_account_ids(k->api.haupt.speicher);
    ASSERT_TRUE(ids);
    // Had the log been replayed, the account "clk" would show up here or "kelvo" would be gone.
    EXPECT_EQ(*ids, std::vector<std::string>{"kelvo"});
    EXPECT_EQ(search::suchindex_vermerk(k->api.index, suchindex_neuaufbau_vermerk).value(),
              suchindex_fremdes_log_wert);
    // Counts the logs set aside by the end of their name; exactly one must have been kept, since
    // the file could hold mail of the other store.
    std::size_t beiseite = 0;
    for (const auto& e : fs::directory_iterator(kelvo / "beschaedigt"))
        beiseite += e.path().string().ends_with("-fremdes-log.db-wal");
    EXPECT_EQ(beiseite, 1u);
    const auto eigene = store::store_kennung(k->api.haupt.speicher).value();
    ASSERT_TRUE(eigene);
    // The index carries the identity of the store it was built from under "ablage". This is what
    // lets the next opening notice an exchanged tarvex.db.
    EXPECT_EQ(search::suchindex_vermerk(k->api.index, "ablage").value(), *eigene);

    // Another store's file under this index.
    ASSERT_TRUE(search::suchindex_vermerken(k->api.index, suchindex_neuaufbau_vermerk, ""));
    ASSERT_TRUE(search::suchindex_commit(k->api.index));
    // Assigning an error destroys the core held in `k`. That closes the database and frees the
    // folder before its files are exchanged.
    k = std::unexpected(AppError::ungueltig(""));
    fs::remove(kelvo / "tarvex.db");
    // `andere` was closed at the end of its block, so this file is complete without its log.
    fs::copy_file(clk / "tarvex.db", kelvo / "tarvex.db");
    // A log or shared-memory file left from the removed database would otherwise lie beside the
    // new one and bring in the case tested above. `fs::remove` takes a missing file without an
    // error.
    for (const char* endung : {"-wal", "-shm"})
        fs::remove(kelvo / ("tarvex.db" + std::string(endung)));
    auto fremd = kern_oeffnen(kelvo);
    ASSERT_TRUE(fremd) << fremd.error().text();
    // No log is involved this time: the index names the identity of "kelvo" while the file is that
    // of "clk", and so the note differs from the first one.
    EXPECT_EQ(search::suchindex_vermerk(fremd->api.index, suchindex_neuaufbau_vermerk).value(),
              suchindex_fremd_wert);
}

// A backup of tarvex.db restored beside the log of a later run: SQLite would lay the log's
// pages over the older file, a mailbox of neither state. The log is kept aside, the store opens
// as the backup holds it, and the index, which knew the later state, is rebuilt with its notice.
// The file's own log, a crash's or one copied while running, is taken in as ever.
TEST_F(KernOrdner, SicherungNebenNeueremLogOeffnetWieSieDalag) {
    const auto kelvo = wurzel / "kelvo";
    // Copies the database with its log and shared-memory file. It is called only while a core is
    // open; after a normal close the two side files are gone and `copy_file` would throw.
    const auto abbild = [&](const fs::path& ziel) {
        fs::create_directories(ziel);
        for (const char* endung : {"", "-wal", "-shm"})
            fs::copy_file(kelvo / ("tarvex.db" + std::string(endung)),
                          ziel / ("tarvex.db" + std::string(endung)));
    };
    // Writes the state as one line: the account ids, then the values of "drei" and "vier", with
    // "-" for a missing key. With accounts "kelvo" and "zwei" and only "drei" set to 3 this gives
    // "kelvo zwei 3 - ".
    const auto stand = [](Kernzustand& k) {
        auto& s = k.api.haupt.speicher;
        std::string aus;
        const auto ids = store::store_list_account_ids(s).value();
        for (const auto& id : ids) aus += id + " ";
        for (const char* schluessel : {"drei", "vier"})
            aus += store::store_get_meta(s, schluessel).value().value_or("-") + " ";
        return aus;
    };
    {
        auto k = kern_oeffnen(kelvo);
        ASSERT_TRUE(k) << k.error().text();
        ASSERT_TRUE(store::store_add_account(k->api.haupt.speicher, "kelvo", "K", "k@x", "imap"));
    }
    // Taken between two runs with the core closed, so the backup is whole in one file and knows
    // the account "kelvo" only.
    fs::copy_file(kelvo / "tarvex.db", wurzel / "sicherung.db");
    {
        auto k = kern_oeffnen(kelvo);
        ASSERT_TRUE(k) << k.error().text();
        ASSERT_TRUE(store::store_add_account(k->api.haupt.speicher, "zwei", "Z", "z@x", "imap"));
    }
    {
        auto k = kern_oeffnen(kelvo);
        ASSERT_TRUE(k) << k.error().text();
        ASSERT_TRUE(store::store_set_meta(k->api.haupt.speicher, "drei", "3"));
        // Two equal pictures of a running store whose latest write, "drei", is still in the log.
        // One is opened as it is, like after a crash; the other gets the older database later.
        abbild(wurzel / "absturz");
        abbild(wurzel / "zurueck");
        // Moves the log's pages into tarvex.db while the connection stays open. "vier" is written
        // afterwards, so the copy below has "drei" in the database and "vier" in the log, a log
        // that belongs to the file although a checkpoint lies between.
        ASSERT_TRUE(k->api.haupt.speicher.db().stapel("PRAGMA wal_checkpoint(PASSIVE)"));
        ASSERT_TRUE(store::store_set_meta(k->api.haupt.speicher, "vier", "4"));
        abbild(wurzel / "kopie");
    }
    // "absturz" was copied before "vier" was written and so shows "-" for it; "kopie" has both
    // values. In either case the log must be taken in.
    for (const auto& [name, erwartet] :
         {std::pair{"absturz", "kelvo zwei 3 - "}, std::pair{"kopie", "kelvo zwei 3 4 "}}) {
        auto k = kern_oeffnen(wurzel / name);
        ASSERT_TRUE(k) << k.error().text();
        EXPECT_EQ(stand(*k), erwartet) << name;
        // The folder for files set aside must not even exist, which shows that neither log was
        // taken for a foreign or later one.
        EXPECT_FALSE(fs::exists(wurzel / name / "beschaedigt")) << name;
    }

    const auto zurueck = wurzel / "zurueck";
    // The picture already holds a tarvex.db, so overwriting must be asked for. Now a database with
    // "kelvo" alone lies beside a log that was written after "zwei" had been added.
    fs::copy_file(wurzel / "sicherung.db", zurueck / "tarvex.db",
                  fs::copy_options::overwrite_existing);
    // Read before the opening, because the opening moves the log away. The bytes are compared with
    // the kept file below.
    const auto log = platform::test::dateiinhalt(zurueck / "tarvex.db-wal");
    auto k = kern_oeffnen(zurueck);
    ASSERT_TRUE(k) << k.error().text();
    // Neither "zwei" nor "drei" may appear: one would come from pages of the later state, the
    // other from the log itself.
    EXPECT_EQ(stand(*k), "kelvo - - ");
    EXPECT_EQ(search::suchindex_vermerk(k->api.index, suchindex_neuaufbau_vermerk).value(),
              suchindex_neueres_log_wert);
    std::vector<std::string> beiseite;
    for (const auto& e : fs::directory_iterator(zurueck / "beschaedigt")) {
        beiseite.push_back(e.path().filename().string());
        if (e.path().string().ends_with("-wal")) {
            EXPECT_EQ(platform::test::dateiinhalt(e.path()), log);
        }
    }
    // Two files are set aside, the log and its shared-memory file; tarvex.db itself stays in
    // place.
    ASSERT_EQ(beiseite.size(), 2u);
    EXPECT_THAT(beiseite, ::testing::Each(::testing::HasSubstr("-neueres-log.db-")));
}

// A data folder that cannot be written, even by root (a read-only bind mount
// in a mount namespace of the child's own): its cause is named, and the
// stored mail opens read-only; every write answers why it cannot be kept.
TEST_F(KernOrdner, SchreibgeschuetzteAblageZeigtDiePost) {
    ASSERT_NO_FATAL_FAILURE(mit_einem_konto());
    // The first function mounts the folder read-only, the second does the work there. Its findings
    // come back as text joined with "|", because a failed check in the child would not reach this
    // process; the comparison is done here.
    const auto antwort = platform::test::im_mountnamensraum(
        [&] { return platform::test::nur_lesend_einbinden(ordner.string()); },
        [&] {
            auto k = kern_oeffnen(ordner);
            if (k) return std::string("geöffnet");
            const auto grund = ablagestoerung_erkennen(ordner, k.error());
            std::string aus = grund != Ablagestoerung::schreibgeschuetzt
                                  ? std::string("andere Ursache: ") + k.error().text()
                                  : ablagestoerung_hinweis(grund, ordner, k.error());
            // The second argument is `true` here, where the folder can't be written; the test with
            // a folder held by another core passes `false`.
            auto leser = store::store_nur_lesend_oeffnen(ordner, true);
            if (!leser) return aus + "|" + leser.error().text();
            auto konten = store::store_list_account_ids(*leser);
            aus += "|" + (konten && konten->size() == 1 ? konten->front() : std::string("?"));
            auto w = store::store_set_meta(*leser, "x", "y");
            return aus + "|" + (w ? std::string("geschrieben") : w.error().text());
        });
    // Without an answer the system allows no mount namespace. That says nothing about the core, so
    // the test is skipped instead of failing.
    if (!antwort) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*antwort, "Die Ablage unter " + ordner.string() +
                            " ist schreibgeschützt. Kelvo zeigt die gespeicherte Post, kann aber "
                            "nichts speichern, bis der Ordner wieder beschreibbar ist.|a@x|" +
                            std::string(store::kAblageSchreibgeschuetzt));
}

// A read-only folder that still holds the log of a writer is read-only, not held by another
// process; once start-up knows the cause, every refused write of the process says it in German,
// without the head of a store error.
TEST_F(KernOrdner, JederSchreibwegNenntDieWahreUrsache) {
    ASSERT_NO_FATAL_FAILURE(mit_einem_konto());
    // An empty file is enough as the log of a writer. It has to be made before the mount, since
    // nothing can be created in the folder afterwards.
    std::ofstream(ordner / "tarvex.db-wal", std::ios::binary).flush();
    const auto antwort = platform::test::im_mountnamensraum(
        [&] { return platform::test::nur_lesend_einbinden(ordner.string()); },
        [&] {
            auto k = kern_oeffnen(ordner);
            if (k) return std::string("geöffnet");
            const auto grund = ablagestoerung_erkennen(ordner, k.error());
            std::string aus =
                grund == Ablagestoerung::schreibgeschuetzt ? "schreibgeschützt" : "anders";
            // Sets by hand what the start does once it has found the cause; from here on refused
            // writes in the child name the folder.
            store::schreibsperre_setzen(store::Schreibsperre::schreibgeschuetzt);
            // The refusal may come at the opening or only at the first write. Both branches append
            // the same two texts, so the expected answer doesn't depend on which it is.
            auto db = store::store_oeffnen(ordner / "tarvex.db");
            if (!db) {
                aus += "|" + db.error().text() + "|" + AppError::store(db.error()).text();
            } else {
                auto w = store::store_set_meta(*db, "x", "y");
                aus += "|" + (w ? std::string("geschrieben")
                                : w.error().text() + "|" + AppError::store(w.error()).text());
            }
            store::schreibsperre_setzen(store::Schreibsperre::keine);
            return aus;
        });
    if (!antwort) GTEST_SKIP() << "no mount namespace here";
    const std::string satz(store::kDatenordnerSchreibgeschuetzt);
    // The sentence appears twice, once from the store error and once from the application error
    // made of it: the second must not put "Speicher: " in front.
    EXPECT_EQ(*antwort, "schreibgeschützt|" + satz + "|" + satz);
}

// The texts of a refused write by cause; other store errors keep theirs.
TEST(Schreibsperre, TexteNachUrsache) {
    struct Fall {
        const char* name;
        store::Schreibsperre sperre;
        int code;
        std::string text;
    };
    const std::string fremd = "Datenbankfehler: unable to open database file";
    // With no known cause only SQLITE_READONLY gets a German sentence, while SQLITE_CANTOPEN keeps
    // the engine's text, since it can have many reasons. Once a cause is set, both codes name it.
    const Fall faelle[] = {
        {"schreibgeschützt geöffnet, Ursache unbekannt", store::Schreibsperre::keine,
         SQLITE_READONLY, std::string(store::kAblageSchreibgeschuetzt)},
        {"nicht zu öffnen, Ursache unbekannt", store::Schreibsperre::keine, SQLITE_CANTOPEN, fremd},
        {"anderer Prozess", store::Schreibsperre::gehalten, SQLITE_READONLY,
         std::string(store::kDatenordnerGehalten)},
        {"schreibgeschützter Ordner", store::Schreibsperre::schreibgeschuetzt, SQLITE_CANTOPEN,
         std::string(store::kDatenordnerSchreibgeschuetzt)},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        store::schreibsperre_setzen(f.sperre);
        const auto e = store::StoreError::db("unable to open database file", f.code);
        EXPECT_EQ(e.text(), f.text);
        // An ordinary store error gets a head at each level: "Speicher: " here and
        // "Synchronisierung: Speicher: " on the way through the synchronisation. A refused write
        // keeps its bare sentence on both roads.
        EXPECT_EQ(AppError::store(e).text(), f.text == fremd ? "Speicher: " + fremd : f.text);
        EXPECT_EQ(AppError::sync(sync::SyncError::aus_store(e)).text(),
                  f.text == fremd ? "Synchronisierung: Speicher: " + fremd : f.text);
    }
    // The cause outlives the test. Left set, it would change the error texts in tests that run
    // later in this process.
    store::schreibsperre_setzen(store::Schreibsperre::keine);
}

TEST(KernImSpeicher, OhneDatenordner) {
    auto kern = kern_oeffnen(std::nullopt);
    ASSERT_TRUE(kern) << kern.error().text();
    EXPECT_FALSE(kern->datenordner);
    EXPECT_FALSE(kern->api.haupt.speicher.on_disk());
    // A new store holds no `llm_einbett_breite`, so the index gets the fallback width.
    EXPECT_EQ(search::suchindex_vektorbreite(kern->api.index), 64u);
}

TEST_F(KernOrdner, MitKontoBehaeltVorhandeneZeile) {
    {
        // Enters the account through the store alone and closes it at the end of the block, before
        // the core opens the same folder.
        auto db = store::store_open_in_data_dir(ordner);
        ASSERT_TRUE(db);
        ASSERT_TRUE(store::store_add_account(*db, "ich@x", "Ich selbst", "ich@x", "imap"));
    }
    bool weg = false;
    // The name handed over is "ich@x", while the stored row says "Ich selbst". The opening must
    // find the account and leave its row alone, neither adding a second one nor overwriting the
    // name.
    auto kern = kern_mit_konto_oeffnen(ordner, std::make_unique<Attrappe>(&weg), "ich@x", "ich@x");
    ASSERT_TRUE(kern) << kern.error().text();
    EXPECT_EQ(kern->api.hauptkonto, "ich@x");
    auto konten = store::store_list_accounts_overview(kern->api.haupt.speicher);
    ASSERT_TRUE(konten);
    ASSERT_EQ(konten->size(), 1u);
    EXPECT_EQ((*konten)[0].display_name, "Ich selbst");
    // The first star unwraps the result of locking, the second reaches the registry under the
    // lock. The lock is a temporary and is given back at the end of this statement.
    EXPECT_EQ((**kern->anhaenge->sperren()).konto, "ich@x");

    // A failed opening releases the provider.
    std::ofstream(wurzel / "datei") << "x";
    bool weg2 = false;
    // Ownership of the provider passes into the call, so a failure must destroy it there; the flag
    // is already true when the call has returned.
    EXPECT_FALSE(kern_mit_konto_oeffnen(wurzel / "datei" / "T", std::make_unique<Attrappe>(&weg2),
                                        "a", "a"));
    EXPECT_TRUE(weg2);
    // The first provider belongs to `kern`, which is still alive, so the failed second opening
    // must not have touched it.
    EXPECT_FALSE(weg);
}

TEST(KernErsetzen, RegisterBleibtDasselbe) {
    auto alt = kern_oeffnen(std::nullopt);
    ASSERT_TRUE(alt);
    // A second handle to the registry, as a running download would hold it. After the exchange it
    // must still be the core's handle and show the new account.
    const auto griff = alt->anhaenge;
    bool weg = false;
    auto neu = kern_mit_konto_oeffnen(std::nullopt, std::make_unique<Attrappe>(&weg), "k@x", "k@x");
    ASSERT_TRUE(neu);
    kern_ersetzen(*alt, std::move(*neu));
    EXPECT_EQ(alt->anhaenge, griff);
    EXPECT_EQ(alt->api.hauptkonto, "k@x");
    auto r = griff->sperren();
    ASSERT_TRUE(r);
    EXPECT_EQ((**r).konto, "k@x");
    // Exactly one entry: the provider was moved over from the registry of `neu`, and the handle
    // got before the exchange sees it.
    EXPECT_EQ((**r).anbieter.size(), 1u);
}

// An account exchange changes no model setting: the stored endpoint and the
// embedding client stay; an embedding whose width the new index lacks does not.
TEST(KernErsetzen, ModellUndEinbettungBleiben) {
    using namespace std::chrono_literals;
    auto alt = kern_oeffnen(std::nullopt);
    ASSERT_TRUE(alt);
    alt->modell = ki_verbindung_aus_teilen("https://modell.example/v1", "m", "k", 60s, 2s);
    // Keeps the pointer, so that the checks below compare identity: an equal connection built anew
    // would not pass.
    const auto modell = alt->modell;
    const auto breite = search::suchindex_vektorbreite(alt->api.index);
    // This embedding has the width of the running index. The new core in memory has the same one,
    // so the client stays usable and must be kept.
    alt->api.einbettung = std::make_shared<agent::EinbettPlatz>(
        agent::einbetter_neu("https://modell.example/v1", "e", std::nullopt, 45s), breite);
    const auto einbettung = alt->api.einbettung;

    bool weg = false;
    auto neu = kern_mit_konto_oeffnen(std::nullopt, std::make_unique<Attrappe>(&weg), "k@x", "k@x");
    ASSERT_TRUE(neu);
    kern_ersetzen(*alt, std::move(*neu));
    EXPECT_EQ(alt->modell, modell);
    EXPECT_EQ(alt->api.einbettung, einbettung);

    // One wider than the index, 65 against 64 for a core in memory. Its vectors would not fit the
    // new index, so the exchange must drop the client while the model connection stays.
    alt->api.einbettung = std::make_shared<agent::EinbettPlatz>(
        agent::einbetter_neu("https://modell.example/v1", "e", std::nullopt, 45s), breite + 1);
    auto leer = kern_oeffnen(std::nullopt);
    ASSERT_TRUE(leer);
    kern_ersetzen(*alt, std::move(*leer));
    EXPECT_EQ(alt->modell, modell);
    EXPECT_EQ(alt->api.einbettung, nullptr);
}

TEST(KiAusUmgebung, Vorgaben) {
    platform::test::Umgebung u;
    u.setzen("TARVEX_LLM_URL", std::nullopt);
    // The address decides alone: without it there is no connection, whatever the other two
    // variables hold.
    EXPECT_EQ(ki_aus_umgebung(), nullptr);
    // Every trailing slash has to go, not just one: "/v1///" becomes "/v1".
    u.setzen("TARVEX_LLM_URL", "http://modell:8080/v1///");
    u.setzen("TARVEX_LLM_MODEL", std::nullopt);
    u.setzen("TARVEX_LLM_KEY", std::nullopt);
    const auto v = ki_aus_umgebung();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->basis_url(), "http://modell:8080/v1");
    EXPECT_EQ(v->modell(), "qwen3");
    EXPECT_EQ(v->schluessel(), std::nullopt);
    EXPECT_TRUE(v->denken());
    EXPECT_EQ(v->zeitlimit(), std::chrono::seconds(600));
    EXPECT_EQ(v->stillstandslimit(), std::chrono::seconds(90));
    // A letter outside ASCII passes through unchanged, neither escaped nor cut when the end of the
    // address is trimmed.
    EXPECT_EQ(ki_verbindung_aus_teilen("http://x/ä", "m", std::nullopt, {}, {})->basis_url(),
              "http://x/ä");
    // Every object has a stamp of its own, also where an address is reused.
    EXPECT_NE(ki_aus_umgebung()->stempel(), v->stempel());
}

}  // namespace
}  // namespace kelvo::app
