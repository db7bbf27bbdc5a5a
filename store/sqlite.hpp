#pragma once

// Our thin RAII layer over the SQLite C API. A `Verbindung` owns one
// connection and a small cache of prepared statements; an `Anweisung` is a
// prepared statement with numbered parameters ?1, ?2, … bound in order; a
// `Transaktion` rolls back when it is dropped without `commit()`.
//
// Rules: a `Verbindung` is used by one thread at a time. Statements and
// transactions must not outlive their connection. Column reads check the
// storage class and report a mismatch as StoreError::Kind::Db.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "store/fehler.hpp"

struct sqlite3_stmt;
struct fts5_api;

namespace kelvo::store {

namespace detail {
struct VerbindungImpl;
}

enum class Spaltentyp { Ganzzahl, Kommazahl, Text, Blob, Null };

// Bytes bound as a BLOB (copied when bound).
struct Bytes {
    const void* daten = nullptr;
    std::size_t groesse = 0;
};

// Bytes bound as a BLOB without a copy, for large contents: they must stay unchanged until the
// statement has run (SQLITE_STATIC); a statement that goes back to the cache drops them.
struct GelieheneBytes {
    const void* daten = nullptr;
    std::size_t groesse = 0;
};

// Text bound without a copy (SQLITE_STATIC), for a message's columns: each
// body bound as a copy showed in the first sync's profile. The same rules as
// for GelieheneBytes.
struct GeliehenerText {
    std::string_view text;
};

// A pointer handed to a function of our own (sqlite3_bind_pointer): SQL sees
// NULL, only a function asking for the same `art` (a string literal) gets it.
struct Zeiger {
    void* ziel = nullptr;
    const char* art = "";
};

// The current result row of a statement; valid until the next step.
class Zeile {
  public:
    explicit Zeile(sqlite3_stmt* s);

    [[nodiscard]] int spalten() const;
    [[nodiscard]] Spaltentyp typ(int i) const;
    [[nodiscard]] bool ist_null(int i) const { return typ(i) == Spaltentyp::Null; }

    // TEXT only.
    [[nodiscard]] std::expected<std::string, StoreError> text(int i) const;
    // NULL gives none, TEXT its value, anything else fails.
    [[nodiscard]] std::expected<std::optional<std::string>, StoreError> text_opt(int i) const;
    // As text_opt, without a copy: the bytes stay valid until the next step.
    [[nodiscard]] std::expected<std::optional<std::string_view>, StoreError> text_sicht(
        int i) const;
    // INTEGER only.
    [[nodiscard]] std::expected<std::int64_t, StoreError> i64(int i) const;
    [[nodiscard]] std::expected<std::optional<std::int64_t>, StoreError> i64_opt(int i) const;
    // INTEGER from 0 to 4,294,967,295; outside is an out-of-range error.
    [[nodiscard]] std::expected<std::uint32_t, StoreError> u32(int i) const;
    // REAL as it is, INTEGER converted.
    [[nodiscard]] std::expected<double, StoreError> f64(int i) const;
    // INTEGER, true when not 0.
    [[nodiscard]] std::expected<bool, StoreError> flag(int i) const;
    // BLOB only (an empty BLOB gives no bytes).
    [[nodiscard]] std::expected<std::span<const unsigned char>, StoreError> bytes(int i) const;
    // The value as text without any check (NULL gives ""); for diagnostics and tests.
    [[nodiscard]] std::string_view roh(int i) const;

  private:
    [[nodiscard]] StoreError typfehler(int i, const char* erwartet) const;
    [[nodiscard]] bool da(int i) const { return i >= 0 && i < spalten_; }
    sqlite3_stmt* s_;
    // A statement's columns stay the same while a row of it is read: asked once, not at every
    // column (a page of 10,000 rows reads two dozen of them a row).
    int spalten_;
};

class Anweisung {
  public:
    Anweisung(Anweisung&& o) noexcept;
    Anweisung& operator=(Anweisung&& o) noexcept;
    Anweisung(const Anweisung&) = delete;
    Anweisung& operator=(const Anweisung&) = delete;
    ~Anweisung();

    // Resets the statement and binds ?1 … ?n in order. A std::span of values
    // binds one parameter per element. Binding a different number of values
    // than the statement has parameters makes the next step fail.
    template <class... T>
    Anweisung& binden(const T&... werte) {
        neu_binden();
        int i = 0;
        (binde_wert(i, werte), ...);
        anzahl_pruefen(i);
        return *this;
    }
    // The same for a statement of several rows: `werte(reihe, binde)` calls
    // `binde` with the values of one row, which take the parameters after
    // those of the rows before it.
    template <class R, class F>
    Anweisung& reihen_binden(const R& reihen, F&& werte) {
        neu_binden();
        int i = 0;
        for (const auto& r : reihen) werte(r, [&](const auto&... w) { (binde_wert(i, w), ...); });
        anzahl_pruefen(i);
        return *this;
    }

    // One step: true when a row is there (read it with zeile()), false when done.
    [[nodiscard]] std::expected<bool, StoreError> schritt();
    // Steps until done; rows are dropped.
    [[nodiscard]] std::expected<void, StoreError> ausfuehren();
    [[nodiscard]] Zeile zeile() const { return Zeile(s_); }

    // Every row through `leser` (Zeile const& → expected<R, StoreError>).
    // The first failing row ends the query; nothing read so far is returned.
    // `hoechstens`: the statement's LIMIT where it has one, so that a large page is read into
    // one block instead of a chain of ever larger copies.
    template <class F>
    auto alle(F&& leser, std::size_t hoechstens = 0)
        -> std::expected<std::vector<typename std::invoke_result_t<F, const Zeile&>::value_type>,
                         StoreError> {
        using R = typename std::invoke_result_t<F, const Zeile&>::value_type;
        std::vector<R> ergebnis;
        ergebnis.reserve(hoechstens);
        for (;;) {
            auto s = schritt();
            if (!s) return std::unexpected(std::move(s.error()));
            if (!*s) break;
            auto wert = leser(zeile());
            if (!wert) return std::unexpected(std::move(wert.error()));
            ergebnis.push_back(std::move(*wert));
        }
        return ergebnis;
    }

    // The first row through `leser`, none when there is no row. The statement is reset once the
    // row is read: one left on its row keeps the connection's read open, so a commit meanwhile
    // skipped the log's checkpoint, and a write lock taken from that old read got no busy wait.
    // So `leser` copies what it keeps: a view into the row ends with it.
    template <class F>
    auto erste(F&& leser)
        -> std::expected<std::optional<typename std::invoke_result_t<F, const Zeile&>::value_type>,
                         StoreError> {
        using R = typename std::invoke_result_t<F, const Zeile&>::value_type;
        static_assert(!std::is_same_v<R, std::string_view> &&
                          !std::is_same_v<R, std::optional<std::string_view>> &&
                          !std::is_same_v<R, std::span<const unsigned char>>,
                      "erste: the row's views end with the reset");
        auto s = schritt();
        if (!s) return std::unexpected(std::move(s.error()));
        if (!*s) return std::optional<R>{};
        auto wert = leser(zeile());
        zuruecksetzen();
        if (!wert) return std::unexpected(std::move(wert.error()));
        return std::optional<R>{std::move(*wert)};
    }

    [[nodiscard]] int parameter_anzahl() const;

  private:
    friend struct detail::VerbindungImpl;
    Anweisung(detail::VerbindungImpl* v, sqlite3_stmt* s, std::string sql, bool cache)
        : v_(v), s_(s), sql_(std::move(sql)), cache_(cache) {}

    void freigeben();
    void neu_binden();
    void zuruecksetzen();
    void anzahl_pruefen(int gebunden);
    void fehler_merken(int rc);
    void binde(int i, std::nullptr_t);
    void binde(int i, std::int64_t w);
    void binde(int i, double w);
    void binde(int i, std::string_view w);
    void binde(int i, Bytes w);
    void binde(int i, GelieheneBytes w);
    void binde(int i, GeliehenerText w);
    void binde(int i, Zeiger w);

    void binde_wert(int& i, std::nullopt_t) { binde(++i, nullptr); }
    void binde_wert(int& i, std::nullptr_t) { binde(++i, nullptr); }
    void binde_wert(int& i, bool w) { binde(++i, std::int64_t{w ? 1 : 0}); }
    void binde_wert(int& i, double w) { binde(++i, w); }
    void binde_wert(int& i, const std::string& w) { binde(++i, std::string_view(w)); }
    void binde_wert(int& i, std::string_view w) { binde(++i, w); }
    void binde_wert(int& i, Bytes w) { binde(++i, w); }
    void binde_wert(int& i, GelieheneBytes w) { binde(++i, w); }
    void binde_wert(int& i, GeliehenerText w) { binde(++i, w); }
    void binde_wert(int& i, Zeiger w) { binde(++i, w); }
    void binde_wert(int& i, const char* w) { binde(++i, std::string_view(w)); }
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) void binde_wert(int& i, T w) {
        binde(++i, static_cast<std::int64_t>(w));
    }
    template <class T>
    void binde_wert(int& i, const std::optional<T>& w) {
        if (w)
            binde_wert(i, *w);
        else
            binde(++i, nullptr);
    }
    template <class T>
    void binde_wert(int& i, std::span<T> werte) {
        for (const auto& w : werte) binde_wert(i, w);
    }
    template <class T>
    void binde_wert(int& i, const std::vector<T>& werte) {
        for (const auto& w : werte) binde_wert(i, w);
    }

    detail::VerbindungImpl* v_ = nullptr;
    sqlite3_stmt* s_ = nullptr;
    std::string sql_;
    bool cache_ = true;
    std::optional<StoreError> bindefehler_;
};

class Verbindung;

class Transaktion {
  public:
    enum class Art { Deferred, Immediate, Exclusive };
    // `Voll`: this commit is synced to the device before `commit()` returns
    // (synchronous FULL for this one transaction). `Aufgeschoben`: this commit
    // need not wait for the device; the next synced commit or checkpoint makes
    // it durable (synchronous NORMAL for this one transaction). Either way the
    // connection's own level is back afterwards. Inside a caller's transaction
    // the level cannot change; the caller's commit decides.
    enum class Sicherung { Normal, Voll, Aufgeschoben };

    // "BEGIN DEFERRED" (or IMMEDIATE / EXCLUSIVE). Inside a transaction of
    // the caller it becomes a savepoint, so operations with their own
    // transaction also run inside the caller's.
    [[nodiscard]] static std::expected<Transaktion, StoreError> beginnen(
        Verbindung& v, Art art = Art::Deferred, Sicherung sicherung = Sicherung::Normal);

    Transaktion(Transaktion&& o) noexcept;
    Transaktion& operator=(Transaktion&&) = delete;
    Transaktion(const Transaktion&) = delete;
    ~Transaktion();

    [[nodiscard]] std::expected<void, StoreError> commit();
    // Rolls back now (errors of the rollback itself are dropped).
    void rollback();

  private:
    Transaktion(detail::VerbindungImpl* v, int tiefe, int stufe_vorher = -1)
        : v_(v), tiefe_(tiefe), stufe_vorher_(stufe_vorher) {}
    void stufe_zuruecksetzen();
    detail::VerbindungImpl* v_ = nullptr;
    int tiefe_ = 0;          // 0: BEGIN … COMMIT; n > 0: savepoint kelvo_n
    int stufe_vorher_ = -1;  // the synchronous level to restore; -1: unchanged
    bool offen_ = true;
};

// Prepared statements a connection keeps by default: one full-text search
// alone runs about 25 different ones, and the cache gives back its least
// recently used, so a smaller one prepared most of them anew every search.
inline constexpr int kAnweisungsvorrat = 48;

// How a connection is opened: read-only ones never create the file and
// refuse every write; the busy timeout bounds each wait for a lock.
struct Oeffnungsart {
    bool nur_lesen = false;
    std::chrono::milliseconds warten{5000};
    int cache = kAnweisungsvorrat;
    // Reads a damaged main file out into an attached fresh one: its writes are let through.
    bool rettung = false;
    // A look at a file that may be caught mid-checkpoint (read without its log): what it
    // meets marks no damage, and it copies no log on close.
    bool nur_blick = false;
};

// Where a database keeps the mark of its log's generation, in a table of its own
// key-value kind: `lesen` answers the stored value (no parameters), `schreiben`
// stores ?1. Both are fixed SQL of ours.
struct Protokollstandort {
    std::string_view lesen;
    std::string_view schreiben;
};

class Verbindung {
  public:
    // Read-write, created when missing, URI file names, no SQLite connection
    // mutex, extended result codes; `cache` prepared statements are kept.
    [[nodiscard]] static std::expected<Verbindung, StoreError> oeffnen(
        const std::filesystem::path& pfad, int cache = kAnweisungsvorrat);
    // The same with the mode and busy timeout of `art`.
    [[nodiscard]] static std::expected<Verbindung, StoreError> oeffnen(
        const std::filesystem::path& pfad, const Oeffnungsart& art);

    Verbindung(Verbindung&&) noexcept;
    Verbindung& operator=(Verbindung&&) noexcept;
    ~Verbindung();

    // A cached statement: the SQL text is the key; a statement in use is
    // taken out of the cache, so the same text may be prepared twice at once.
    [[nodiscard]] std::expected<Anweisung, StoreError> vorbereiten(std::string_view sql);
    // For statements built at run time (IN lists): never cached.
    [[nodiscard]] std::expected<Anweisung, StoreError> vorbereiten_einmalig(std::string_view sql);

    // A batch of statements without parameters, results dropped.
    [[nodiscard]] std::expected<void, StoreError> stapel(std::string_view sql);
    // The same for a batch that switches a new file to WAL: that switch needs the exclusive
    // lock, and while another connection writes SQLite answers "database is locked" at once
    // instead of calling the busy handler (its guard against deadlock). So two first opens of
    // a new file could fail each other; this waits for the lock up to `warten`.
    [[nodiscard]] std::expected<void, StoreError> stapel_mit_warten(
        std::string_view sql, std::chrono::milliseconds warten);

    // Prepares, binds and runs one statement; answers the changed rows.
    template <class... T>
    [[nodiscard]] std::expected<std::int64_t, StoreError> ausfuehren(std::string_view sql,
                                                                     const T&... werte) {
        auto a = vorbereiten(sql);
        if (!a) return std::unexpected(std::move(a.error()));
        a->binden(werte...);
        if (auto r = a->ausfuehren(); !r) return std::unexpected(std::move(r.error()));
        return geaendert();
    }

    [[nodiscard]] std::int64_t geaendert() const;
    // Rows changed on this connection since it opened, triggers included.
    [[nodiscard]] std::int64_t geaendert_gesamt() const;
    [[nodiscard]] std::int64_t letzte_rowid() const;
    void letzte_rowid_setzen(std::int64_t rowid);
    // Runs `schritt` with no wait for another connection's lock: a database
    // that another connection writes answers "busy" at once (`belegt`), and
    // its commits copy no log into the database. The connection's own busy
    // timeout and checkpoint hold again afterwards.
    [[nodiscard]] std::expected<void, StoreError> ohne_warten(
        const std::function<std::expected<void, StoreError>()>& schritt);
    // True while a transaction is open (not in autocommit mode).
    [[nodiscard]] bool in_transaktion() const;
    // Whether the file of `schema` was opened (or attached) read-only.
    [[nodiscard]] bool schreibgeschuetzt(const char* schema = "main") const;
    // The connection's FTS5 interface, for auxiliary functions of our own
    // (sqlite3.h); none when SQLite was built without FTS5.
    [[nodiscard]] fts5_api* fts5();
    // A deterministic SQL function `name(text)` answering an integer, so that
    // a migration and the writes compute a column the same way.
    [[nodiscard]] std::expected<void, StoreError> textfunktion_anmelden(
        const char* name, std::int64_t (*f)(std::string_view));
    // An SQL function `name(integer, integer)` answering an integer, asked again for every row
    // (not deterministic, not from a trigger or view): a long statement can ask the program as it
    // goes.
    [[nodiscard]] std::expected<void, StoreError> zahlfunktion_anmelden(
        const char* name, std::int64_t (*f)(std::int64_t, std::int64_t));
    // A write transaction that waits for other writers (Art::Immediate) takes only the main
    // file's lock, by running `sql` (a write of main that changes nothing) first, instead of
    // that of every attached file.
    void schreibsperre_nur_haupt(std::string sql);
    // The main file was found damaged (by any connection of this process): writes are refused.
    [[nodiscard]] bool beschaedigt() const;
    // File name of the main database (or of the one attached as `schema`); empty in memory.
    [[nodiscard]] std::string dateiname(const char* schema = "main") const;
    // Whether the file of `schema` is no longer at its path (set aside or deleted since).
    [[nodiscard]] bool verschoben(std::string_view schema) const;
    // After each commit that wrote to the write-ahead log of `schema`'s file,
    // `nach_commit(seiten)` on the committing thread with the pages the log
    // holds; it may copy them (`log_sichern`). While set, the automatic
    // checkpoint is off for that file and stays as it was for the others; none:
    // no call, and `PRAGMA wal_autocheckpoint` sets SQLite's own again.
    void log_beobachten(std::function<void(int seiten)> nach_commit, std::string schema = "main");
    // Whether `log_beobachten` set a call (a connection replaced since has none).
    [[nodiscard]] bool log_beobachtet() const;
    // Copies the log's pages into the database as far as no reader still needs
    // them (a PASSIVE checkpoint), without waiting for any lock; false when
    // another connection copies them now.
    [[nodiscard]] std::expected<bool, StoreError> log_sichern(const char* schema = "main");

    // SQLite replays a log over whatever main file stands beside it. After each commit that
    // began a new generation of the log (SQLite starts it anew after a full checkpoint), the
    // connection stores that generation and the one marked before it at `ort`, so that a start
    // can tell an older file (a backup restored beside a newer log) from the log's own.
    void protokollstand_fuehren(const Protokollstandort& ort);

  private:
    friend class Transaktion;
    explicit Verbindung(std::unique_ptr<detail::VerbindungImpl> impl);
    std::unique_ptr<detail::VerbindungImpl> impl_;
};

// Runs a statement of several rows over `reihen`, `JeGruppe` rows at a time: `sql(n)` gives
// its text for n rows, `werte(reihe, binde)` binds one row as for `reihen_binden`. The full
// group's statement is built once and kept in the cache; a shorter last one is prepared once.
// `sql` is a lambda without captures: its type names the statement.
template <std::size_t JeGruppe, class S, class R, class F>
[[nodiscard]] std::expected<void, StoreError> gruppenweise_ausfuehren(Verbindung& v, S sql,
                                                                      std::span<R> reihen,
                                                                      F&& werte) {
    static_assert(JeGruppe > 0 && std::is_empty_v<S>);
    static const std::string voll = sql(JeGruppe);
    for (std::size_t von = 0; von < reihen.size(); von += JeGruppe) {
        const auto stueck = reihen.subspan(von, std::min(JeGruppe, reihen.size() - von));
        auto a = stueck.size() == JeGruppe ? v.vorbereiten(voll)
                                           : v.vorbereiten_einmalig(sql(stueck.size()));
        if (!a) return std::unexpected(std::move(a.error()));
        a->reihen_binden(stueck, werte);
        if (auto r = a->ausfuehren(); !r) return r;
    }
    return {};
}

}  // namespace kelvo::store
