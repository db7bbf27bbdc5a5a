#include "store/sqlite.hpp"
#include "store/schreibstand.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "store/ablageschaden.hpp"
#include "store/anweisungstext.hpp"
#include "store/beigabenschaden.hpp"
#include "store/protokollstand.hpp"

namespace kelvo::store {

namespace {

constexpr const char* kSchreibenAbgewiesen = "in eine beschädigte Datei wird nicht geschrieben";

}  // namespace

namespace detail {

struct VerbindungImpl {
    sqlite3* db = nullptr;
    // A commit ran on this connection (its hook); it is counted when its statement returns, by
    // then seen by every reader, if it changed rows (the hook runs before the statement's own
    // rows are added to the connection's total).
    bool festgeschrieben = false;
    std::int64_t aenderungen_gezaehlt = 0;
    static int beim_commit(void* p) {
        auto* v = static_cast<VerbindungImpl*>(p);
        v->festgeschrieben = true;
#ifndef NDEBUG
        v->keine_offene_lesung("COMMIT");
#endif
        return 0;
    }
#ifndef NDEBUG
    // Builds with checks stop at a commit (or a transaction taking the write lock) while another
    // statement of the connection stands on a row: it keeps the connection's read open, so the
    // commit skips the log's checkpoint ("locked") and a write lock taken from that read gets no
    // busy wait. Every test walks this check. Only the statement running now is let through, and
    // in a batch those the batch prepared itself (they were not there before it).
    sqlite3_stmt* laufend = nullptr;
    bool im_stapel = false;
    std::vector<sqlite3_stmt*> vor_stapel;
    void keine_offene_lesung(const char* wo) const {
        for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
            if (s == laufend || !sqlite3_stmt_busy(s)) continue;
            if (im_stapel && std::ranges::find(vor_stapel, s) == vor_stapel.end()) continue;
            const char* sql = sqlite3_sql(s);
            const char* dabei = laufend ? sqlite3_sql(laufend) : nullptr;
            std::fprintf(stderr, "kelvo: Anweisung bei %s noch auf einer Zeile: %s\n%s%s\n", wo,
                         sql ? sql : "?", dabei ? "  festgeschrieben von: " : "",
                         dabei ? dabei : "");
            std::abort();
        }
    }
    std::vector<sqlite3_stmt*> laufende() const {
        std::vector<sqlite3_stmt*> l;
        for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
            if (sqlite3_stmt_busy(s)) l.push_back(s);
        return l;
    }
#endif
    void nach_schritt(int rc) {
        if (!festgeschrieben) return;
        festgeschrieben = false;
        const auto jetzt = sqlite3_total_changes64(db);
        // A failed commit is counted too: nothing tells whether part of it is seen.
        const bool fehler = rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE;
        if (jetzt == aenderungen_gezaehlt && !fehler) return;
        aenderungen_gezaehlt = jetzt;
        festschreibung_zaehlen();
    }
    std::size_t cache_groesse = kAnweisungsvorrat;
    // Least recently returned first; a statement in use is not in here.
    std::vector<std::pair<std::string, sqlite3_stmt*>> cache;
    int savepoint_tiefe = 0;
    // The synchronous level as a transaction last read or set it; -1 when unknown. A PRAGMA is
    // prepared anew at every run, so reading it each time cost a parse per transaction.
    // Preparing or running any statement that names the level forgets it: those are listed
    // while they live.
    int synchronstufe = -1;
    std::vector<sqlite3_stmt*> stufenanweisungen;
    std::function<void(int)> nach_commit;
    // The file `nach_commit` is for, and the automatic checkpoint's page count the others keep.
    std::string nach_commit_schema;
    int sonst_pruefpunkt = 0;
    // The main file's identity; none in memory.
    std::optional<Dateikennung> kennung;
    // A connection that reads a damaged file out into a fresh one: its writes go there.
    bool rettung = false;
    bool geschuetzt = false;
    // Where this database marks its log's generation; none: no mark.
    std::optional<Protokollstandort> stand_ort;
    // The generation this connection last found marked.
    std::string stand_bekannt;
    bool im_nachtrag = false;
    // A statement that takes only the main file's write lock (see `schreibsperre_nur_haupt`).
    std::string sperre_haupt;

    // The main file was found damaged, by this connection or another one.
    bool beschaedigt() {
        if (!kennung || !ablageschaden_bekannt(*kennung)) return false;
        schuetzen();
        return true;
    }
    // Nothing of the log goes into the damaged file any more, not even on close.
    void schuetzen() {
        if (geschuetzt || !db) return;
        geschuetzt = true;
        sqlite3_wal_autocheckpoint(db, 0);
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    void schaden_pruefen(int rc) {
        const int c = rc & 0xff;
        if ((c != SQLITE_CORRUPT && c != SQLITE_NOTADB) || !kennung) return;
        if (!ablageschaden_bekannt(*kennung) && beigabenschaden_melden(db, rc)) return;
        const char* n = sqlite3_db_filename(db, "main");
        ablageschaden_melden(n ? n : "", *kennung);
        schuetzen();
    }

    // A statement left before its end commits as it is reset or finalized.
    void beenden(sqlite3_stmt* s) {
        std::erase(stufenanweisungen, s);
        sqlite3_finalize(s);
        nach_schritt(SQLITE_OK);
    }
    void gelaufen(sqlite3_stmt* s) {
        if (!stufenanweisungen.empty() &&
            std::ranges::find(stufenanweisungen, s) != stufenanweisungen.end())
            synchronstufe = -1;
    }

    ~VerbindungImpl() {
        for (auto& [sql, s] : cache) sqlite3_finalize(s);
        cache.clear();
        // Statements still handed out would keep the connection busy;
        // sqlite3_close_v2 closes it once they are finalized.
        if (db) {
            (void)beschaedigt();
            sqlite3_close_v2(db);
        }
    }

    StoreError fehler(int rc) {
        // Read first: the damage check may run statements on the handle, which replace it.
        const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        auto f = StoreError::db(text ? text : sqlite3_errstr(rc), rc);
        schaden_pruefen(rc);
        return f;
    }

    std::expected<Anweisung, StoreError> vorbereiten(std::string_view sql, bool cache_nutzen) {
        if (cache_nutzen) {
            for (auto it = cache.rbegin(); it != cache.rend(); ++it) {
                if (it->first == sql) {
                    auto eintrag = std::move(*it);
                    cache.erase(std::next(it).base());
                    return Anweisung(this, eintrag.second, std::move(eintrag.first), true);
                }
            }
        }
        sqlite3_stmt* s = nullptr;
        const char* rest = nullptr;
        int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                    cache_nutzen ? SQLITE_PREPARE_PERSISTENT : 0, &s, &rest);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(s);
            return std::unexpected(fehler(rc));
        }
        if (s == nullptr) return std::unexpected(StoreError::db("Leere SQL-Anweisung"));
        // A PRAGMA takes effect as it is prepared, and again as it is prepared anew to run.
        if (nennt_synchronstufe(sql)) {
            stufenanweisungen.push_back(s);
            synchronstufe = -1;
        }
        return Anweisung(this, s, cache_nutzen ? std::string(sql) : std::string(), cache_nutzen);
    }

    void zurueckgeben(std::string sql, sqlite3_stmt* s) {
        sqlite3_reset(s);
        nach_schritt(SQLITE_OK);
        sqlite3_clear_bindings(s);
        if (cache_groesse == 0) {
            beenden(s);
            return;
        }
        if (cache.size() >= cache_groesse) {
            beenden(cache.front().second);
            cache.erase(cache.begin());
        }
        cache.emplace_back(std::move(sql), s);
    }

    std::expected<void, StoreError> einfach(std::string_view sql) {
        auto a = vorbereiten(sql, true);
        if (!a) return std::unexpected(std::move(a.error()));
        return a->ausfuehren();
    }

    // After a commit: when the log holds a generation not yet marked, the mark goes in at
    // once, in a transaction of its own. It waits for no other writer; a failure leaves it to
    // the next commit.
    void stand_nachtragen() {
        if (!stand_ort || im_nachtrag || rettung || geschuetzt || !sqlite3_get_autocommit(db))
            return;
        const char* n = sqlite3_db_filename(db, "main");
        if (!n || !*n || sqlite3_db_readonly(db, "main") != 0) return;
        const std::string log = std::string(n) + "-wal";
        auto generation = log_generation(log);
        if (!generation || *generation == stand_bekannt) return;
        im_nachtrag = true;
        // Marked already (by another connection, or before a reopen): no write lock taken.
        if (const auto stand = stand_lesen(); stand && stand->generation == *generation) {
            stand_bekannt = *generation;
            im_nachtrag = false;
            return;
        }
        int bisher = -1;
        if (auto a = vorbereiten("PRAGMA busy_timeout", true)) {
            if (auto w = a->erste([](const Zeile& z) { return z.i64(0); }); w && *w)
                bisher = static_cast<int>(**w);
        }
        if (bisher >= 0) {
            sqlite3_busy_timeout(db, 0);
            std::vector<std::string> dazu;
            for (int versuch = 0; versuch < 3; ++versuch) {
                const auto zuvor = stand_schreiben(*generation, dazu);
                if (!zuvor) break;
                const auto danach = log_generation(log);
                if (danach == generation) {
                    stand_bekannt = *generation;
                    break;
                }
                // The log began anew meanwhile, perhaps with this very commit: its mark may
                // lie in a generation it does not name, whose start held the mark from
                // before. The new generation is marked with both as what its start may hold.
                if (!danach) break;
                dazu = {*zuvor};
                generation = danach;
            }
            sqlite3_busy_timeout(db, bisher);
        }
        im_nachtrag = false;
    }

    // The stored mark, read in whatever transaction is open; none when it cannot be read.
    std::optional<Protokollstand> stand_lesen() {
        auto a = vorbereiten(stand_ort->lesen, true);
        if (!a) return std::nullopt;
        auto alt = a->erste([](const Zeile& z) { return z.text(0); });
        if (!alt) return std::nullopt;
        return *alt ? protokollstand_lesen(**alt) : Protokollstand{};
    }

    // Marks `generation`, its start holding the mark stored now or one of `dazu`; answers the
    // generation marked before, none when nothing was written.
    std::optional<std::string> stand_schreiben(const std::string& generation,
                                               const std::vector<std::string>& dazu) {
        if (!einfach("BEGIN IMMEDIATE")) return std::nullopt;
        std::optional<std::string> zuvor;
        const bool geschrieben = [&] {
            auto stand = stand_lesen();
            if (!stand) return false;
            zuvor = stand->generation;
            Protokollstand neu{generation, {}};
            if (stand->generation == generation)
                neu.vorher = std::move(stand->vorher);
            else if (!stand->generation.empty())
                neu.vorher.push_back(stand->generation);
            for (const auto& d : dazu)
                if (!d.empty() && std::ranges::find(neu.vorher, d) == neu.vorher.end())
                    neu.vorher.push_back(d);
            if (stand->generation == generation && neu.vorher.size() == stand->vorher.size())
                return true;
            auto b = vorbereiten(stand_ort->schreiben, true);
            if (!b) return false;
            return b->binden(protokollstand_text(neu)).ausfuehren().has_value();
        }();
        if (geschrieben && einfach("COMMIT")) return zuvor;
        if (!sqlite3_get_autocommit(db)) (void)einfach("ROLLBACK");
        return std::nullopt;
    }
};

}  // namespace detail

// --- Anweisung ---

Anweisung::Anweisung(Anweisung&& o) noexcept
    : v_(std::exchange(o.v_, nullptr)),
      s_(std::exchange(o.s_, nullptr)),
      sql_(std::move(o.sql_)),
      cache_(o.cache_),
      bindefehler_(std::move(o.bindefehler_)) {}

Anweisung& Anweisung::operator=(Anweisung&& o) noexcept {
    if (this != &o) {
        freigeben();
        v_ = std::exchange(o.v_, nullptr);
        s_ = std::exchange(o.s_, nullptr);
        sql_ = std::move(o.sql_);
        cache_ = o.cache_;
        bindefehler_ = std::move(o.bindefehler_);
    }
    return *this;
}

Anweisung::~Anweisung() { freigeben(); }

void Anweisung::freigeben() {
    if (!s_) return;
    if (cache_ && v_)
        v_->zurueckgeben(std::move(sql_), s_);
    else if (v_)
        v_->beenden(s_);
    else
        sqlite3_finalize(s_);
    s_ = nullptr;
}

void Anweisung::zuruecksetzen() {
    sqlite3_reset(s_);
    if (v_) v_->nach_schritt(SQLITE_OK);
}

void Anweisung::neu_binden() {
    zuruecksetzen();
    bindefehler_.reset();
}

void Anweisung::fehler_merken(int rc) {
    if (rc != SQLITE_OK && !bindefehler_) bindefehler_ = v_->fehler(rc);
}

void Anweisung::anzahl_pruefen(int gebunden) {
    int erwartet = sqlite3_bind_parameter_count(s_);
    if (gebunden != erwartet && !bindefehler_)
        bindefehler_ = StoreError::db("Falsche Zahl von Parametern: " + std::to_string(gebunden) +
                                          " gebunden, " + std::to_string(erwartet) + " erwartet",
                                      SQLITE_RANGE);
}

void Anweisung::binde(int i, std::nullptr_t) { fehler_merken(sqlite3_bind_null(s_, i)); }

void Anweisung::binde(int i, std::int64_t w) { fehler_merken(sqlite3_bind_int64(s_, i, w)); }

void Anweisung::binde(int i, double w) { fehler_merken(sqlite3_bind_double(s_, i, w)); }

void Anweisung::binde(int i, std::string_view w) {
    // SQLITE_TRANSIENT: callers may bind temporaries.
    fehler_merken(sqlite3_bind_text64(s_, i, w.data(), w.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void Anweisung::binde(int i, Bytes w) {
    fehler_merken(sqlite3_bind_blob64(s_, i, w.daten, w.groesse, SQLITE_TRANSIENT));
}

void Anweisung::binde(int i, GelieheneBytes w) {
    fehler_merken(sqlite3_bind_blob64(s_, i, w.daten, w.groesse, SQLITE_STATIC));
}

void Anweisung::binde(int i, GeliehenerText w) {
    fehler_merken(
        sqlite3_bind_text64(s_, i, w.text.data(), w.text.size(), SQLITE_STATIC, SQLITE_UTF8));
}

void Anweisung::binde(int i, Zeiger w) {
    fehler_merken(sqlite3_bind_pointer(s_, i, w.ziel, w.art, nullptr));
}

int Anweisung::parameter_anzahl() const { return sqlite3_bind_parameter_count(s_); }

std::expected<bool, StoreError> Anweisung::schritt() {
    if (bindefehler_) return std::unexpected(*bindefehler_);
    if (!v_->rettung && !sqlite3_stmt_readonly(s_) && v_->beschaedigt())
        return std::unexpected(StoreError::db(kSchreibenAbgewiesen, SQLITE_CORRUPT));
    const bool in_transaktion = !sqlite3_get_autocommit(v_->db);
#ifndef NDEBUG
    // Our own SQL functions may step statements while this one runs.
    auto* zuvor = std::exchange(v_->laufend, s_);
    int rc = sqlite3_step(s_);
    v_->laufend = zuvor;
#else
    int rc = sqlite3_step(s_);
#endif
    v_->nach_schritt(rc);
    v_->gelaufen(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
        if (v_->stand_ort && (in_transaktion || !sqlite3_stmt_readonly(s_))) v_->stand_nachtragen();
        return false;
    }
    auto f = v_->fehler(rc);
    sqlite3_reset(s_);
    return std::unexpected(std::move(f));
}

std::expected<void, StoreError> Anweisung::ausfuehren() {
    for (;;) {
        auto s = schritt();
        if (!s) return std::unexpected(std::move(s.error()));
        if (!*s) break;
    }
    sqlite3_reset(s_);
    return {};
}

// --- Transaktion ---

namespace {

std::expected<int, StoreError> synchronstufe(detail::VerbindungImpl& v) {
    if (v.synchronstufe >= 0) return v.synchronstufe;
    auto a = v.vorbereiten("PRAGMA synchronous", true);
    if (!a) return std::unexpected(std::move(a.error()));
    auto stufe = a->erste([](const Zeile& z) { return z.i64(0); });
    if (!stufe) return std::unexpected(std::move(stufe.error()));
    v.synchronstufe = stufe->has_value() ? static_cast<int>(**stufe) : 0;
    return v.synchronstufe;
}

}  // namespace

std::expected<Transaktion, StoreError> Transaktion::beginnen(Verbindung& v, Art art,
                                                             Sicherung sicherung) {
    auto* impl = v.impl_.get();
    if (!sqlite3_get_autocommit(impl->db)) {
        int tiefe = ++impl->savepoint_tiefe;
        auto r = impl->einfach("SAVEPOINT kelvo_" + std::to_string(tiefe));
        if (!r) {
            --impl->savepoint_tiefe;
            return std::unexpected(std::move(r.error()));
        }
        return Transaktion(impl, tiefe);
    }
    int stufe_vorher = -1;
    if (sicherung != Sicherung::Normal) {
        auto stufe = synchronstufe(*impl);
        if (!stufe) return std::unexpected(std::move(stufe.error()));
        // FULL (2) syncs the log at every commit, NORMAL (1) only at a checkpoint; OFF stays.
        const bool voll = sicherung == Sicherung::Voll;
        if (voll ? *stufe < 2 : *stufe > 1) {
            if (auto r = impl->einfach(voll ? "PRAGMA synchronous = FULL"
                                            : "PRAGMA synchronous = NORMAL");
                !r)
                return std::unexpected(std::move(r.error()));
            impl->synchronstufe = voll ? 2 : 1;
            stufe_vorher = *stufe;
        }
    }
    // BEGIN IMMEDIATE takes the write lock of every attached file; where one is written by
    // another connection on its own, only the main file's is taken, as the first statement.
    const bool nur_haupt = art == Art::Immediate && !impl->sperre_haupt.empty();
#ifndef NDEBUG
    if (art != Art::Deferred) impl->keine_offene_lesung("BEGIN");
#endif
    const char* sql = art == Art::Immediate && !nur_haupt ? "BEGIN IMMEDIATE"
                      : art == Art::Exclusive             ? "BEGIN EXCLUSIVE"
                                                          : "BEGIN DEFERRED";
    Transaktion t(impl, 0, stufe_vorher);
    if (auto r = impl->einfach(sql); !r) {
        t.offen_ = false;
        t.stufe_zuruecksetzen();
        return std::unexpected(std::move(r.error()));
    }
    if (nur_haupt) {
        if (auto r = impl->einfach(impl->sperre_haupt); !r)
            return std::unexpected(std::move(r.error()));
    }
    return t;
}

// After the commit or rollback. Its failure is dropped: the data are
// committed already; a connection left at FULL only syncs more often, one
// left at NORMAL makes later commits durable with the next synced one.
void Transaktion::stufe_zuruecksetzen() {
    if (stufe_vorher_ < 0 || !v_) return;
    if (v_->einfach("PRAGMA synchronous = " + std::to_string(stufe_vorher_)))
        v_->synchronstufe = stufe_vorher_;
    stufe_vorher_ = -1;
}

Transaktion::Transaktion(Transaktion&& o) noexcept
    : v_(std::exchange(o.v_, nullptr)),
      tiefe_(o.tiefe_),
      stufe_vorher_(std::exchange(o.stufe_vorher_, -1)),
      offen_(std::exchange(o.offen_, false)) {}

Transaktion::~Transaktion() {
    if (offen_ && v_) rollback();
}

std::expected<void, StoreError> Transaktion::commit() {
    if (!offen_ || !v_) return std::unexpected(StoreError::db("Transaktion ist nicht offen"));
    if (tiefe_ > 0) {
        auto r = v_->einfach("RELEASE kelvo_" + std::to_string(tiefe_));
        if (!r) {
            rollback();
            return r;
        }
        offen_ = false;
        --v_->savepoint_tiefe;
        return {};
    }
    auto r = v_->einfach("COMMIT");
    if (!r) {
        rollback();
        return r;
    }
    offen_ = false;
    stufe_zuruecksetzen();
    return {};
}

void Transaktion::rollback() {
    if (!offen_ || !v_) return;
    offen_ = false;
    if (tiefe_ > 0) {
        --v_->savepoint_tiefe;
        if (sqlite3_get_autocommit(v_->db)) return;  // the outer transaction is gone already
        auto name = "kelvo_" + std::to_string(tiefe_);
        (void)v_->einfach("ROLLBACK TO " + name);
        (void)v_->einfach("RELEASE " + name);
        return;
    }
    // Only while still inside a transaction: SQLite may have rolled back itself.
    if (!sqlite3_get_autocommit(v_->db)) (void)v_->einfach("ROLLBACK");
    stufe_zuruecksetzen();
}

// --- Verbindung ---

namespace {

// SQLite's memory statistics take one lock of the whole process around every allocation; the
// start opens its connections on several threads at once, and the first page waited on that
// lock. Nothing reads those statistics. Only possible before SQLite starts, at the first open.
void speicherstatistik_aus() {
    static std::once_flag einmal;
    std::call_once(einmal, [] { (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace

Verbindung::Verbindung(std::unique_ptr<detail::VerbindungImpl> impl) : impl_(std::move(impl)) {}
Verbindung::Verbindung(Verbindung&&) noexcept = default;
Verbindung& Verbindung::operator=(Verbindung&&) noexcept = default;
Verbindung::~Verbindung() = default;

std::expected<Verbindung, StoreError> Verbindung::oeffnen(const std::filesystem::path& pfad,
                                                          int cache) {
    return oeffnen(pfad, Oeffnungsart{.cache = cache});
}

std::expected<Verbindung, StoreError> Verbindung::oeffnen(const std::filesystem::path& pfad,
                                                          const Oeffnungsart& art) {
    const std::string& name = pfad.native();
    if (name.find('\0') != std::string::npos)
        return std::unexpected(StoreError::db("Nullzeichen im Dateipfad", SQLITE_CANTOPEN));
    speicherstatistik_aus();
    sqlite3* db = nullptr;
    int flags =
        (art.nur_lesen ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
        SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    std::optional<Dateikennung> kennung;
    // The identity is the file SQLite holds open: a file set aside (renamed) between the open
    // and a look at its path would lend its mark to the fresh one put in its place, and the
    // old file, read through the fresh one's log, would take that log in at the close.
    for (int versuch = 0;; ++versuch) {
        int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
        if (rc != SQLITE_OK) {
            std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            sqlite3_close_v2(db);
            return std::unexpected(StoreError::db(std::move(text), rc));
        }
        const char* datei = sqlite3_db_filename(db, "main");
        if (art.nur_blick || !datei || !*datei) break;
        const auto vorher = dateikennung(datei);
        int bewegt = 0;
        (void)sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &bewegt);
        if (!bewegt && vorher && dateikennung(datei) == vorher) {
            kennung = vorher;
            break;
        }
        if (versuch == 3) break;  // no identity: no mark reaches the wrong file
        sqlite3_close_v2(db);
        db = nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    // Wait for locks from the first statement on: switching a new file to
    // WAL needs an exclusive lock before any busy_timeout pragma has run.
    const auto warten = std::clamp<std::chrono::milliseconds::rep>(art.warten.count(), 0, INT_MAX);
    sqlite3_busy_timeout(db, static_cast<int>(warten));
    auto impl = std::make_unique<detail::VerbindungImpl>();
    impl->db = db;
    impl->cache_groesse = art.cache < 0 ? 0 : static_cast<std::size_t>(art.cache);
    impl->rettung = art.rettung;
    if (art.nur_blick) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    impl->kennung = kennung;
    sqlite3_commit_hook(db, &detail::VerbindungImpl::beim_commit, impl.get());
    return Verbindung(std::move(impl));
}

std::expected<Anweisung, StoreError> Verbindung::vorbereiten(std::string_view sql) {
    return impl_->vorbereiten(sql, true);
}

std::expected<Anweisung, StoreError> Verbindung::vorbereiten_einmalig(std::string_view sql) {
    return impl_->vorbereiten(sql, false);
}

std::expected<void, StoreError> Verbindung::stapel_mit_warten(std::string_view sql,
                                                              std::chrono::milliseconds warten) {
    using Uhr = std::chrono::steady_clock;
    const auto ende = Uhr::now() + warten;
    for (;;) {
        auto r = stapel(sql);
        if (r || (r.error().sqlite_code & 0xff) != SQLITE_BUSY || Uhr::now() >= ende) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::expected<void, StoreError> Verbindung::stapel(std::string_view sql) {
    std::string text(sql);
    if (!impl_->rettung && impl_->beschaedigt() && !detail::nur_lesend(impl_->db, text))
        return std::unexpected(StoreError::db(kSchreibenAbgewiesen, SQLITE_CORRUPT));
    char* meldung = nullptr;
#ifndef NDEBUG
    impl_->vor_stapel = impl_->laufende();
    impl_->im_stapel = true;
    int rc = sqlite3_exec(impl_->db, text.c_str(), nullptr, nullptr, &meldung);
    impl_->im_stapel = false;
#else
    int rc = sqlite3_exec(impl_->db, text.c_str(), nullptr, nullptr, &meldung);
#endif
    impl_->nach_schritt(rc);
    if (detail::nennt_synchronstufe(text)) impl_->synchronstufe = -1;
    if (rc != SQLITE_OK) {
        impl_->schaden_pruefen(rc);
        std::string grund = meldung ? meldung : sqlite3_errstr(rc);
        sqlite3_free(meldung);
        return std::unexpected(StoreError::db(std::move(grund), rc));
    }
    impl_->stand_nachtragen();
    return {};
}

std::int64_t Verbindung::geaendert() const { return sqlite3_changes64(impl_->db); }

std::int64_t Verbindung::geaendert_gesamt() const { return sqlite3_total_changes64(impl_->db); }

std::expected<void, StoreError> Verbindung::textfunktion_anmelden(
    const char* name, std::int64_t (*f)(std::string_view)) {
    const auto aufruf = [](sqlite3_context* k, int, sqlite3_value** werte) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(werte[0]));
        const auto n = static_cast<std::size_t>(sqlite3_value_bytes(werte[0]));
        auto* g = reinterpret_cast<std::int64_t (*)(std::string_view)>(sqlite3_user_data(k));
        sqlite3_result_int64(k, g(t == nullptr ? std::string_view() : std::string_view(t, n)));
    };
    if (int rc = sqlite3_create_function_v2(
            impl_->db, name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
            reinterpret_cast<void*>(f), aufruf, nullptr, nullptr, nullptr);
        rc != SQLITE_OK)
        return std::unexpected(StoreError::db(std::string(name) + " nicht angemeldet", rc));
    return {};
}

std::expected<void, StoreError> Verbindung::zahlfunktion_anmelden(const char* name,
                                                                  std::int64_t (*f)(std::int64_t,
                                                                                    std::int64_t)) {
    const auto aufruf = [](sqlite3_context* k, int, sqlite3_value** werte) {
        auto* g =
            reinterpret_cast<std::int64_t (*)(std::int64_t, std::int64_t)>(sqlite3_user_data(k));
        sqlite3_result_int64(k, g(sqlite3_value_int64(werte[0]), sqlite3_value_int64(werte[1])));
    };
    if (int rc = sqlite3_create_function_v2(impl_->db, name, 2, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                            reinterpret_cast<void*>(f), aufruf, nullptr, nullptr,
                                            nullptr);
        rc != SQLITE_OK)
        return std::unexpected(StoreError::db(std::string(name) + " nicht angemeldet", rc));
    return {};
}

std::int64_t Verbindung::letzte_rowid() const { return sqlite3_last_insert_rowid(impl_->db); }

void Verbindung::letzte_rowid_setzen(std::int64_t rowid) {
    sqlite3_set_last_insert_rowid(impl_->db, rowid);
}

std::expected<void, StoreError> Verbindung::ohne_warten(
    const std::function<std::expected<void, StoreError>()>& schritt) {
    const auto bisher = detail::pragma_wert(impl_->db, "PRAGMA busy_timeout");
    // A timeout that cannot be read could not be given back: then the step waits as ever.
    if (!bisher) return schritt();
    // Nor does its commit copy the log that other connections wrote (SQLite's automatic
    // checkpoint: beside a sync pass some 40 MB and a disk sync); their own commits copy it.
    std::optional<int> pruefpunkt;
    if (!impl_->nach_commit)
        pruefpunkt = detail::pragma_wert(impl_->db, "PRAGMA wal_autocheckpoint");
    if (pruefpunkt <= 0) pruefpunkt.reset();
    // Nor, where a log is watched, the other files' checkpoints that the hook runs.
    const int sonst = std::exchange(impl_->sonst_pruefpunkt, 0);
    if (pruefpunkt) sqlite3_wal_autocheckpoint(impl_->db, 0);
    sqlite3_busy_timeout(impl_->db, 0);
    auto r = schritt();
    sqlite3_busy_timeout(impl_->db, *bisher);
    if (pruefpunkt) sqlite3_wal_autocheckpoint(impl_->db, *pruefpunkt);
    impl_->sonst_pruefpunkt = sonst;
    return r;
}

bool Verbindung::in_transaktion() const { return !sqlite3_get_autocommit(impl_->db); }

bool Verbindung::schreibgeschuetzt(const char* schema) const {
    return sqlite3_db_readonly(impl_->db, schema) == 1;
}

bool Verbindung::beschaedigt() const { return impl_->beschaedigt(); }

void Verbindung::schreibsperre_nur_haupt(std::string sql) { impl_->sperre_haupt = std::move(sql); }

std::string Verbindung::dateiname(const char* schema) const {
    const char* n = sqlite3_db_filename(impl_->db, schema);
    return n ? n : "";
}

bool Verbindung::verschoben(std::string_view schema) const {
    return detail::beigabe_verschoben(impl_->db, schema);
}

void Verbindung::log_beobachten(std::function<void(int seiten)> nach_commit, std::string schema) {
    // What SQLite's own checkpoint was set to (0: none, or a hook other than its own).
    if (!impl_->nach_commit)
        impl_->sonst_pruefpunkt =
            detail::pragma_wert(impl_->db, "PRAGMA wal_autocheckpoint").value_or(0);
    impl_->nach_commit = std::move(nach_commit);
    impl_->nach_commit_schema = std::move(schema);
    if (!impl_->nach_commit) {
        sqlite3_wal_hook(impl_->db, nullptr, nullptr);
        return;
    }
    sqlite3_wal_hook(
        impl_->db,
        [](void* p, sqlite3* db, const char* name, int seiten) {
            auto* impl = static_cast<detail::VerbindungImpl*>(p);
            if (impl->nach_commit_schema == name) {
                impl->nach_commit(seiten);
            } else if (impl->sonst_pruefpunkt > 0 && seiten >= impl->sonst_pruefpunkt) {
                // As SQLite's own hook does for every file.
                (void)sqlite3_wal_checkpoint(db, name);
            }
            return SQLITE_OK;
        },
        impl_.get());
}

bool Verbindung::log_beobachtet() const { return static_cast<bool>(impl_->nach_commit); }

void Verbindung::protokollstand_fuehren(const Protokollstandort& ort) {
    impl_->stand_ort = ort;
    impl_->stand_nachtragen();
}

std::expected<bool, StoreError> Verbindung::log_sichern(const char* schema) {
    if (impl_->beschaedigt()) return false;
    const int rc =
        sqlite3_wal_checkpoint_v2(impl_->db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc == SQLITE_BUSY) return false;
    if (rc != SQLITE_OK) return std::unexpected(impl_->fehler(rc));
    return true;
}

}  // namespace kelvo::store
