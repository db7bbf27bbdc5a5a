// The link protection's costs, each beside the bare work it rests on, with the ratio:
// - `link_pruefen` on a list of 500,000 entries with 200 domain exceptions, beside one bare
//   prepared "SELECT 1 FROM urls WHERE hash=?1" on an open connection;
// - `check_mail_link` through `Dispatcher::timed_invoke` until its answer arrives, beside
//   `link_pruefen` alone;
// - reading and importing a 100,000-row feed file (`phishtank_liste_lesen` and
//   `phishtank_liste_einspielen`), beside one raw SQLite transaction inserting the same
//   100,000 precomputed hashes with one prepared INSERT OR IGNORE.
//
// KELVO_BENCH_ORDNER the directory of the data, KELVO_BENCH_RUNDEN the rounds (best of, 5).

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/linkschutz/ausnahmen.hpp"
#include "app/linkschutz/feed.hpp"
#include "app/linkschutz/normalform.hpp"
#include "app/linkschutz/pruefen.hpp"
#include "app/linkschutz/test_feed.hpp"
#include "bench/bestzeit.hpp"
#include "core/laufzeit.hpp"
#include "shell/linkschutz/linkschutzbefehle.hpp"
#include "shell/testdata/befehl_senden.hpp"

namespace fs = std::filesystem;
using namespace kelvo;

namespace {

// Ends the process through std::exit, which does not unwind main's locals or reach its final
// clean-up, so the data directory stays behind until the next start clears it.
[[noreturn]] void abbruch(const std::string& text) {
    std::fprintf(stderr, "kelvo_bench_linkschutz: %s\n", text.c_str());
    std::exit(1);
}

// atoi gives 0 for text that is no number, and the lower bound lifts that to one round: "abc" runs
// 1, an unset variable 5.
int runden() {
    const char* r = std::getenv("KELVO_BENCH_RUNDEN");
    return r ? std::max(1, std::atoi(r)) : 5;
}

// Look-ups timed as one batch per round; the printed times are for the batch, so 4 ms means 2 µs
// per check.
constexpr int kPruefungen = 2'000;
// One fixed instant serves as the list's update time and as the checks' current time, so the
// list's age does not depend on the day of the run.
constexpr std::int64_t kJetzt = 1'800'000'000'000;

// The ratio is cost over reference: 6 ms against 2 ms prints x3.00.
void zeile(const char* was, double ms, double bezug_ms) {
    std::printf("%-52s %10.3f ms  %10.3f ms  x%.2f\n", was, ms, bezug_ms, ms / bezug_ms);
}

// 500,000 random hashes, the listed link among them, and 200 exceptions.
void fuellen(const app::Linkschutz& l) {
    auto db = app::linkschutz_db_oeffnen(l);
    if (!db) abbruch(db.error());
    // One transaction around all inserts spares a commit per row.
    auto t = store::Transaktion::beginnen(*db, store::Transaktion::Art::Immediate);
    // The fixed seed gives the same hashes on every run.
    std::mt19937_64 zufall(7);
    auto einfuegen = db->vorbereiten("INSERT OR IGNORE INTO urls VALUES(?1, ?2)");
    for (int i = 0; i < 500'000; ++i) {
        core::Sha256 h;
        for (auto& b : h) b = static_cast<std::uint8_t>(zufall());
        // Replaces the first random hash with the one both look-ups must find; they abort on a
        // miss.
        if (i == 0) h = app::link_hash("https://phish.example/login");
        einfuegen->binden(store::Bytes{h.data(), h.size()}, std::int64_t{i + 1});
        if (!einfuegen->ausfuehren()) abbruch("einfuegen");
    }
    // Counts the rows instead of writing 500,000, since OR IGNORE would drop a duplicate hash. The
    // commit is reached only if the update succeeded.
    if (!db->ausfuehren("UPDATE feed_state SET last_updated_at=?1, feed_updated_at=?1, "
                        "entry_count=(SELECT COUNT(*) FROM urls)",
                        kJetzt) ||
        !t->commit())
        abbruch("feed_state");
    std::vector<app::DomainException> ausnahmen;
    for (int i = 0; i < 200; ++i)
        ausnahmen.push_back({"firma" + std::to_string(i) + ".de", i % 2 == 0});
    if (!app::domain_ausnahmen_speichern(l, ausnahmen)) abbruch("Ausnahmen");
}

}  // namespace

int main() {
    const char* basis = std::getenv("KELVO_BENCH_ORDNER");
    // A subdirectory of its own, because the whole tree is deleted before and after the run.
    const fs::path ordner =
        fs::path(basis ? basis : fs::temp_directory_path().string()) / "kelvo_bench_linkschutz";
    fs::remove_all(ordner);
    fs::create_directories(ordner);
    auto l = app::linkschutz_neu(ordner);
    fuellen(*l);
    const int n = runden();
    const std::string link = "https://Phish.example:443/login#x";

    // The check beside one bare look-up.
    sqlite3* roh = nullptr;
    sqlite3_open_v2(l->pfad.c_str(), &roh, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* frage = nullptr;
    sqlite3_prepare_v2(roh, "SELECT 1 FROM urls WHERE hash=?1", -1, &frage, nullptr);
    // Hashed and prepared before the clock starts, which leaves only reset, bind and step in the
    // bare figure.
    const auto h = app::link_hash("https://phish.example/login");
    const double bar = bench::bestzeit_ms(n, [&] {
        for (int i = 0; i < kPruefungen; ++i) {
            // A stepped statement must be reset before it can be bound again. SQLITE_STATIC makes
            // SQLite keep the pointer without copying, so h has to outlive the loop.
            sqlite3_reset(frage);
            sqlite3_bind_blob(frage, 1, h.data(), static_cast<int>(h.size()), SQLITE_STATIC);
            if (sqlite3_step(frage) != SQLITE_ROW) abbruch("bare look-up");
        }
    });
    const double pruefen = bench::bestzeit_ms(n, [&] {
        for (int i = 0; i < kPruefungen; ++i)
            if (app::link_pruefen(*l, link, kJetzt)->status != "listed") abbruch("link_pruefen");
    });
    // The statement goes first: sqlite3_close refuses a connection that still has one open.
    sqlite3_finalize(frage);
    sqlite3_close(roh);

    // The command through the bridge's entry.
    core::Laufzeit laufzeit{4};
    auto zustaende = std::make_shared<shell::Zustaende>();
    // The command works on the same filled list as the direct check, so the two differ by the road
    // through the dispatcher.
    zustaende->verwalten(l);
    shell::Befehlstabelle tabelle;
    shell::linkschutzbefehle_eintragen(tabelle);
    shell::Dispatcher dispatcher(std::move(tabelle), zustaende, laufzeit,
                                 [](std::string_view, std::uint64_t, std::string_view) {});
    // Joined without JSON escaping, which holds only while the link has no quotes or backslashes.
    const std::string argumente = R"({"url":")" + link + R"("})";
    const double befehl = bench::bestzeit_ms(n, [&] {
        for (int i = 0; i < kPruefungen; ++i) {
            // get() waits for each answer before the next call is sent, so this measures round
            // trips one after another, not parallel throughput.
            auto antwort = shell::test::befehl_senden(dispatcher, "check_mail_link", argumente);
            if (!antwort || antwort->get().art != platform::Antwortart::erfolg) abbruch("Befehl");
        }
    });

    // Reading and importing a feed beside a raw transaction of the same hashes.
    const auto datei = app::test::gzip(app::test::feed_zeilen(100'000));
    // Parsed once outside the clock, to supply the raw side with ready hashes and ids.
    auto eintraege = app::phishtank_liste_lesen(datei);
    if (!eintraege) abbruch(eintraege.error());
    // A separate list, kept across the rounds: from the second round on, the import meets the
    // entries of the one before.
    auto neu = app::linkschutz_neu(ordner / "import");
    const double import = bench::bestzeit_ms(n, [&] {
        auto e = app::phishtank_liste_lesen(datei);
        if (!e ||
            !app::phishtank_liste_einspielen(*neu, *e, kJetzt, kJetzt, std::nullopt, std::nullopt))
            abbruch("Import");
    });
    const double roh_import = bench::bestzeit_ms(n, [&] {
        sqlite3* db = nullptr;
        sqlite3_open_v2((ordner / "roh.sqlite3").c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // The journal mode has to be set before BEGIN, as it cannot change to WAL inside a
        // transaction. The DELETE empties the previous round's rows; otherwise OR IGNORE would
        // skip every insert from the second round on.
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS urls (hash BLOB "
                     "PRIMARY KEY, phish_id INTEGER NOT NULL) WITHOUT ROWID; BEGIN IMMEDIATE; "
                     "DELETE FROM urls;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO urls(hash, phish_id) VALUES(?1, ?2)", -1, &s,
                           nullptr);
        for (const auto& e : *eintraege) {
            sqlite3_reset(s);
            sqlite3_bind_blob(s, 1, e.hash.data(), 32, SQLITE_STATIC);
            sqlite3_bind_int64(s, 2, e.phish_id);
            sqlite3_step(s);
        }
        sqlite3_finalize(s);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // Opening, commit and close all lie within the timed part; closing the last connection
        // also checkpoints the WAL.
        sqlite3_close(db);
    });

    std::printf("%-52s %13s  %13s  %s\n", "", "Kelvo", "Bezug", "Verhältnis");
    zeile("link_pruefen (2,000) / bare SELECT", pruefen, bar);
    // The reference here is the measured time of the row above, so the ratio shows what the
    // dispatcher adds.
    zeile("check_mail_link (2,000) / link_pruefen", befehl, pruefen);
    zeile("feed lesen + einspielen (100,000) / raw INSERT", import, roh_import);
    fs::remove_all(ordner);
    return 0;
}
