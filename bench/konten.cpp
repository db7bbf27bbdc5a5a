// The account list `konten`, which runs on the UI thread, on a tarvex.db
// whose main account holds 100,000 and 1,000,000 messages (two further
// accounts with a few each), beside the bare counting statement on the same
// file through the SQLite C API: both times (median of 21 calls after one
// unmeasured call), their ratio, and the list's time against 50 ms.
//
// KELVO_BENCH_NACHRICHTEN=100000,1000000 chooses the sizes, KELVO_BENCH_ORDNER
// the directory of the database files.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/laufzeit/kontowahl.hpp"
#include "store/store.hpp"

namespace fs = std::filesystem;
using namespace kelvo;
using Uhr = std::chrono::steady_clock;

namespace {

// Exits without unwinding `lauf`, so its database files stay on disk until a later run with the
// same size and directory deletes them at the start.
[[noreturn]] void abbruch(const std::string& text) {
    std::fprintf(stderr, "kelvo_bench_konten: %s\n", text.c_str());
    std::exit(1);
}

// `f` runs 22 times in all and must therefore be repeatable. The untimed call lets caches fill
// first; with 21 sorted times, index 21 / 2 = 10 has ten values on either side, so no averaging is
// needed.
double median_ms(const std::function<void()>& f) {
    f();
    std::vector<double> zeiten;
    for (int i = 0; i < 21; ++i) {
        const auto t0 = Uhr::now();
        f();
        zeiten.push_back(std::chrono::duration<double, std::milli>(Uhr::now() - t0).count());
    }
    std::ranges::sort(zeiten);
    return zeiten[zeiten.size() / 2];
}

void lauf(std::int64_t anzahl, const fs::path& ordner) {
    const auto pfad = ordner / ("kelvo_bench_konten_" + std::to_string(anzahl) + ".db");
    // The side files go too, since an old write-ahead log must not meet a new database of the same
    // name. Removing a missing file is no error.
    for (auto endung : {"", "-wal", "-shm"}) fs::remove(pfad.string() + endung);
    auto s = store::store_oeffnen(pfad);
    if (!s) abbruch("oeffnen: " + s.error().text());
    // The fill time also covers the closing checkpoint, which moves the log into the main file so
    // that the measured reads need not go through it. The cache is 512 MiB (negative values count
    // KiB) for the inserts only and is set back before measuring.
    const auto t0 = Uhr::now();
    auto gefuellt = s->db().stapel(
        "PRAGMA cache_size = -524288;"
        "INSERT INTO accounts VALUES ('ich@firma.de', 'ich@firma.de', 'ich@firma.de', 'imap'),"
        " ('zwei@firma.de', 'zwei@firma.de', 'zwei@firma.de', 'imap'),"
        " ('drei@firma.de', 'drei@firma.de', 'drei@firma.de', 'graph');"
        "INSERT INTO meta (key, value) VALUES ('ms_konto', 'ich@firma.de')"
        " ON CONFLICT(key) DO UPDATE SET value = excluded.value;"
        "INSERT INTO account_settings (account, key, value) VALUES ('ich@firma.de', 'protokoll', "
        "'imap'),"
        " ('zwei@firma.de', 'protokoll', 'imap');"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19)"
        " INSERT INTO folders (id, account, name, role) SELECT 'o' || i, 'ich@firma.de', 'Ordner ' "
        "|| i,"
        " CASE i WHEN 0 THEN 'inbox' ELSE 'other' END FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(anzahl - 1) +
        ") INSERT INTO messages (id, account, folder, thread, from_email, subject, received_at, "
        "is_read)"
        " SELECT 'm' || i, 'ich@firma.de', 'o' || (i % 20), 't' || (i / 5), 'a' || (i % 500) || "
        "'@firma.de',"
        " 'Betreff ' || i, 1600000000000 + i * 60000, i % 3 != 0 FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99)"
        " INSERT INTO messages (id, account, folder, thread, from_email, subject, received_at)"
        " SELECT 'z' || i, k.id, 'inbox', 't' || i, 'b@kunde.de', 'Hallo', 1600000000000 + i"
        " FROM n, (SELECT id FROM accounts WHERE id != 'ich@firma.de') k;"
        "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA cache_size = -2000;");
    if (!gefuellt) abbruch("fuellen: " + gefuellt.error().text());
    const double fuellen = std::chrono::duration<double>(Uhr::now() - t0).count();

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(pfad.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        abbruch("direkt");
    sqlite3_stmt* zaehlen = nullptr;
    // Prepared once outside the timing, so the reference pays for running the statement but not
    // for compiling it.
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM messages WHERE account = 'ich@firma.de'", -1,
                       &zaehlen, nullptr);

    std::size_t konten = 0;
    // -1 can never be a count: if the list lacks the main account, the comparison below fails.
    std::int64_t im_hauptkonto = -1;
    const double liste = median_ms([&] {
        auto r = app::konten_mit_hauptkonto_laden(*s);
        if (!r) abbruch("konten: " + r.error().text());
        konten = r->size();
        for (const auto& k : *r)
            if (k.adresse == "ich@firma.de") im_hauptkonto = k.nachrichten;
    });
    std::int64_t gezaehlt = -1;
    const double bar = median_ms([&] {
        // The previous call left the statement on its only row; without the reset the next step
        // would report the end instead of a row.
        sqlite3_reset(zaehlen);
        if (sqlite3_step(zaehlen) != SQLITE_ROW) abbruch("zaehlen");
        gezaehlt = sqlite3_column_int64(zaehlen, 0);
    });
    // Both must count the same messages, or the comparison means nothing.
    if (im_hauptkonto != gezaehlt)
        abbruch("konten zaehlt " + std::to_string(im_hauptkonto) + ", SQLite " +
                std::to_string(gezaehlt));
    // The statement goes first, because `sqlite3_close` refuses a connection that still has one
    // open.
    sqlite3_finalize(zaehlen);
    sqlite3_close(db);

    std::printf("\n%lld Nachrichten im Hauptkonto, %zu Konten (gefuellt in %.1f s)\n",
                static_cast<long long>(anzahl), konten, fuellen);
    std::printf("  %-34s %10.3f ms\n", "konten", liste);
    std::printf("  %-34s %10.3f ms\n", "SELECT COUNT(*) (SQLite direkt)", bar);
    std::printf("  %-34s %10.4f\n", "Faktor", liste / bar);
    // Only printed: a list over the limit does not change the exit status.
    std::printf("  %-34s %s\n", "unter 50 ms", liste < 50.0 ? "ja" : "nein");
    // Shows this size's figures before the next, possibly long, fill begins, even when the output
    // is a pipe.
    std::fflush(stdout);
    for (auto endung : {"", "-wal", "-shm"}) fs::remove(pfad.string() + endung);
}

}  // namespace

int main() {
    std::vector<std::int64_t> groessen{100'000, 1'000'000};
    if (const char* n = std::getenv("KELVO_BENCH_NACHRICHTEN")) {
        groessen.clear();
        std::stringstream ein(n);
        // Each piece must begin with a number, as `std::stoll` throws otherwise and nothing here
        // catches it. A set but empty variable yields no sizes, so nothing is measured.
        for (std::string teil; std::getline(ein, teil, ',');) groessen.push_back(std::stoll(teil));
    }
    const char* o = std::getenv("KELVO_BENCH_ORDNER");
    const fs::path ordner = o ? fs::path(o) : fs::temp_directory_path();
    for (auto n : groessen) lauf(n, ordner);
}
