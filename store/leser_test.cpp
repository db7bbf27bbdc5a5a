#include "store/leser.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/testdata/mountnamensraum.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/fehler.hpp"

namespace kelvo::store {
namespace {

namespace fs = std::filesystem;

std::int64_t zahl(Verbindung& v, const std::string& sql) {
    auto a = v.vorbereiten_einmalig(sql);
    EXPECT_TRUE(a) << sql;
    if (!a) return -1;
    auto w = a->erste([](const Zeile& z) { return z.i64(0); });
    EXPECT_TRUE(w && *w) << sql;
    return w && *w ? **w : -1;
}

// Every reader the store opens keeps the small page cache, for each file it reads; other
// connections keep SQLite's.
// In memory the database is its cache: more than the cache's size stays readable.
TEST(Leser, JederLeserHatDenKleinenSeitenspeicher) {
    platform::test::Testordner ordner;
    const auto dir = ordner / "ablage";
    {
        auto allgemein = store_open_in_data_dir(dir);
        ASSERT_TRUE(allgemein) << allgemein.error().text();
        EXPECT_EQ(zahl(allgemein->db(), "PRAGMA cache_size"), -2000);
    }
    // Each closes before the next opens: the unchanging one reads the file without its WAL.
    for (const Leserort ort : {Leserort::datenordner, Leserort::nur_lesend,
                               Leserort::unveraenderlich, Leserort::arbeitsspeicher}) {
        SCOPED_TRACE(static_cast<int>(ort));
        auto leser = store_leser_oeffnen(dir, ort);
        ASSERT_TRUE(leser) << leser.error().text();
        EXPECT_EQ(zahl(leser->db(), "PRAGMA cache_size"), -256);
        // The index file beside it, attached to every file reader, keeps the small cache too.
        if (ort != Leserort::arbeitsspeicher) {
            EXPECT_EQ(zahl(leser->db(), "PRAGMA volltext.cache_size"), -256);
        }
        EXPECT_EQ(leser->on_disk(), ort != Leserort::arbeitsspeicher);
    }
    auto fluechtig = store_leser_oeffnen({}, Leserort::arbeitsspeicher);
    ASSERT_TRUE(fluechtig) << fluechtig.error().text();
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(fluechtig->db().stapel("INSERT INTO meta VALUES ('gross" + std::to_string(i) +
                                           "', hex(zeroblob(100000)))"));
    EXPECT_EQ(zahl(fluechtig->db(), "SELECT sum(length(value)) FROM meta WHERE key LIKE 'gross%'"),
              1'600'000);
}

// A writer killed with its last commits only in the log, then the folder
// mounted read-only (a bind mount in a mount namespace of a child's own):
// the reader of a folder that cannot be written lists every mail, those of
// the log too, and answers every write as read-only. Without a log the
// folder opens all the same.
TEST(Leser, SchreibgeschuetzteAblageMitLogZeigtJedeMail) {
    platform::test::Testordner ordner;
    const auto dir = ordner / "ablage";
    {
        auto s = store_open_in_data_dir(dir);
        ASSERT_TRUE(s) << s.error().text();
        ASSERT_TRUE(s->db().stapel("INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'imap')"));
    }
    const pid_t kind = ::fork();
    if (kind == 0) {
        auto s = store_open_in_data_dir(dir);
        if (!s || !s->db().stapel(
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                      "300) INSERT INTO messages (id, account, folder, thread, from_email, "
                      "subject, received_at, vorschau) SELECT 'm' || i, 'a', 'INBOX', 't', "
                      "'x@y.de', 'Betreff ' || i, i, printf('%.200c', 'x') FROM n"))
            ::_exit(1);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before its kill";
    ASSERT_GT(fs::file_size(dir / "tarvex.db-wal"), 0u) << "the commits are in the log";

    const auto lesen = [&] {
        auto l = store_leser_oeffnen(dir, Leserort::unveraenderlich);
        if (!l) return l.error().text();
        std::string aus = "?";
        if (auto n = l->db().vorbereiten_einmalig("SELECT count(*) FROM messages"))
            if (auto w = n->erste([](const Zeile& z) { return z.i64(0); }); w && *w)
                aus = std::to_string(**w);
        auto schreiben = l->db().stapel("INSERT INTO meta VALUES ('x', 'y')");
        return aus + "|" + (schreiben ? std::string("geschrieben") : schreiben.error().text());
    };
    const auto mit_log = platform::test::im_mountnamensraum(
        [&] { return platform::test::nur_lesend_einbinden(dir.string()); }, lesen);
    if (!mit_log) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*mit_log, "300|" + std::string(kAblageSchreibgeschuetzt));

    // Closed cleanly, the log is gone into the file.
    {
        auto s = store_open_in_data_dir(dir);
        ASSERT_TRUE(s) << s.error().text();
        ASSERT_TRUE(s->db().stapel("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    const auto ohne_log = platform::test::im_mountnamensraum(
        [&] { return platform::test::nur_lesend_einbinden(dir.string()); }, lesen);
    ASSERT_TRUE(ohne_log);
    EXPECT_EQ(*ohne_log, "300|" + std::string(kAblageSchreibgeschuetzt));
}

}  // namespace
}  // namespace kelvo::store
