#pragma once

// Helpers for the store's tests: a migrated in-memory store with accounts,
// messages and notes to store, and one-value queries.

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "core/model.hpp"
#include "core/versuch.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/store.hpp"

namespace kelvo::store::test {

inline Store speicher_mit_konten() {
    auto s = store_open_in_memory();
    EXPECT_TRUE(s) << s.error().text();
    EXPECT_TRUE(
        s->db().stapel("INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph'),"
                       "('b', 'B', 'b@x.de', 'imap')"));
    return std::move(*s);
}

inline core::Message nachricht(std::string id, std::int64_t received_at,
                               std::string folder = "inbox", std::string account = "a") {
    core::Message m;
    m.id = std::move(id);
    m.account = std::move(account);
    m.folder = std::move(folder);
    m.thread = "t-" + m.id;
    m.from = core::Address{"Absender", "absender@x.de"};
    m.subject = "Betreff " + m.id;
    m.received_at = received_at;
    m.body_text = "Text von " + m.id;
    return m;
}

inline core::Note notiz(std::string id, std::int64_t geaendert, std::string titel = "",
                        std::string text = "", std::string html = "") {
    core::Note n;
    n.id = std::move(id);
    n.account = "a";
    n.titel = std::move(titel);
    n.text = std::move(text);
    n.html = std::move(html);
    n.erstellt_ms = 1;
    n.geaendert_ms = geaendert;
    return n;
}

// The message rows with their bodies, as one table.
#define KELVO_TEST_MIT_KOERPER                                                                \
    "(SELECT m.rowid AS rowid, m.*, b.body_text AS body_text, b.body_html AS body_html FROM " \
    "messages m LEFT JOIN message_bodies b ON b.zeile = m.rowid)"

inline std::int64_t zahl(Verbindung& v, const std::string& sql) {
    auto a = v.vorbereiten_einmalig(sql);
    EXPECT_TRUE(a) << sql;
    if (!a) return -1;
    auto w = a->erste([](const Zeile& z) { return z.i64(0); });
    EXPECT_TRUE(w && *w) << sql;
    return w && *w ? **w : -1;
}
inline std::int64_t zahl(Store& s, const std::string& sql) { return zahl(s.db(), sql); }

inline std::string text(Store& s, const std::string& sql) {
    auto a = s.db().vorbereiten_einmalig(sql);
    EXPECT_TRUE(a) << sql;
    if (!a) return {};
    auto w = a->erste([](const Zeile& z) {
        return std::expected<std::string, StoreError>(z.ist_null(0) ? "NULL"
                                                                    : std::string(z.roh(0)));
    });
    EXPECT_TRUE(w && *w) << sql;
    return w && *w ? **w : std::string{};
}

inline void sql(Store& s, const std::string& text) {
    auto r = s.db().stapel(text);
    EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().text());
}

// The full-text index agrees with the messages it covers. Rank 1 makes
// FTS5 compare the index with the external content table; without it only
// the index's inner structure is checked.
// No note waits, and the index file's copy of the searched columns is that of every row.
inline bool fts_stimmt(Store& s) {
    if (!s.db().stapel("INSERT INTO mail_fts(mail_fts, rank) VALUES('integrity-check', 1)"))
        return false;
    auto a = s.db().vorbereiten(
        "SELECT (SELECT count(*) FROM volltext_notizen WHERE nr > (SELECT CAST(value AS INTEGER) "
        "FROM volltext.stand WHERE key = 'bis')) = 0, (SELECT count(*) FROM (SELECT rowid, "
        "subject, from_name, from_email, empfaenger_alle, body_text FROM " KELVO_TEST_MIT_KOERPER
        " EXCEPT SELECT rowid, subject, from_name, from_email, empfaenger_alle, body_text FROM "
        "volltext.inhalt)) + (SELECT count(*) FROM (SELECT rowid, subject, from_name, from_email, "
        "empfaenger_alle, body_text FROM volltext.inhalt EXCEPT SELECT rowid, subject, "
        "from_name, from_email, empfaenger_alle, body_text FROM " KELVO_TEST_MIT_KOERPER "))");
    if (!a) return false;
    auto w = a->erste([](const Zeile& z) -> std::expected<bool, StoreError> {
        KELVO_VERSUCH(auto still, z.i64(0));
        KELVO_VERSUCH(auto anders, z.i64(1));
        return still == 1 && anders == 0;
    });
    return w && *w && **w;
}

// Two connections to one real file, as the core and the reader hold them.
struct Zwei {
    platform::test::Testordner ordner;
    Store a = oeffnen();
    Store b = oeffnen();

    Store oeffnen() {
        auto s = store_oeffnen(ordner / "tarvex.db");
        EXPECT_TRUE(s) << s.error().text();
        return std::move(*s);
    }
};

// Runs `sql` on `s` inside a write transaction that stays open for `dauer`
// on a thread of its own; the caller's operation meanwhile meets the lock.
class Schreibsperre {
  public:
    Schreibsperre(Store& s, std::string sql, std::chrono::milliseconds dauer) {
        EXPECT_TRUE(s.db().stapel("BEGIN IMMEDIATE; " + sql));
        faden_ = std::jthread([&s, dauer] {
            std::this_thread::sleep_for(dauer);
            EXPECT_TRUE(s.db().stapel("COMMIT"));
        });
    }

  private:
    std::jthread faden_;
};

// Runs `op` on a thread of its own while `halter` holds the write lock of the files `sql`
// writes (in a transaction begun before it), and commits once `op` returned or sleeps waiting
// for the lock: an operation that meets the lock must wait for the commit, not fail at once.
// `inzwischen` runs before that commit, while `op` waits.
template <class F, class G>
auto gegen_gehaltene_sperre(Store& halter, const std::string& sql, F&& op, G&& inzwischen) {
    EXPECT_TRUE(halter.db().stapel("BEGIN DEFERRED; " + sql));
    std::atomic<pid_t> tid{0};
    std::atomic<bool> fertig{false};
    decltype(op()) ergebnis{};
    std::thread faden([&] {
        tid = static_cast<pid_t>(::syscall(SYS_gettid));
        ergebnis = op();
        fertig = true;
    });
    const auto schlaeft = [&] {
        if (tid.load() == 0) return false;
        std::ifstream stat("/proc/self/task/" + std::to_string(tid.load()) + "/stat");
        std::string zeile;
        std::getline(stat, zeile);
        const auto klammer = zeile.rfind(')');
        return klammer != std::string::npos && klammer + 2 < zeile.size() &&
               zeile[klammer + 2] == 'S';
    };
    while (!fertig.load() && !schlaeft()) std::this_thread::yield();
    inzwischen();
    EXPECT_TRUE(halter.db().stapel("COMMIT"));
    faden.join();
    return ergebnis;
}

template <class F>
auto gegen_gehaltene_sperre(Store& halter, const std::string& sql, F&& op) {
    return gegen_gehaltene_sperre(halter, sql, std::forward<F>(op), [] {});
}

}  // namespace kelvo::store::test
