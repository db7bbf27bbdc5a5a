// The full-text index's own file, volltext.db beside tarvex.db: attached to every connection as
// `volltext`, so that `mail_fts` and its tables are found under their names. It holds its own
// copy of the searched columns (FTS5 reads snippets and a deleted row's old terms from a
// table of its own database) and how far it applied the notes of tarvex.db's writers.

#include "store/mail/volltext.hpp"

#include <sqlite3.h>

#include "platform/datenverzeichnis.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/versuch.hpp"
#include "store/ablagerettung.hpp"
#include "store/ablageschaden.hpp"
#include "store/mail/fts_suche.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/volltext_anweisungen.hpp"
#include "store/pragma.hpp"
#include "store/schreibstand.hpp"

namespace kelvo::store {

namespace {

#define KELVO_SPALTEN KELVO_VOLLTEXT_SPALTEN

// The same table, tokenizer and prefix index the index had in tarvex.db; its segments are merged
// by the index thread once nothing waits (`Volltextverdichtung`), not inside the batches: at a
// `crisismerge` of 64 FTS5 merged a whole level of them inside a batch, while the search waited
// for the rest. FTS5 writes its pending terms out as a segment at every 2 MiB: a larger hash
// outgrows the processor's own cache, and its token writes and the sort of its terms cost about
// a third more a mail (8 MiB: 130 against 108 us a mail over 100,000 mails). A first sync of
// 100,000 mails so writes some 450 segments before it caught up; a level is merged inside a
// batch only at 1,000, which keeps FTS5 below its limit of 2,000 segments.
constexpr std::string_view kAufbau =
    "CREATE TABLE volltext.stand (key TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
    "CREATE TABLE volltext.inhalt (rowid INTEGER PRIMARY KEY, " KELVO_SPALTEN
    ");\n"
    "CREATE VIRTUAL TABLE volltext.mail_fts USING fts5(" KELVO_SPALTEN
    ", content='inhalt', content_rowid='rowid', tokenize='unicode61 remove_diacritics 2', "
    "prefix='3');\n";
constexpr std::int64_t kHashgroesse = 2'097'152;
constexpr std::int64_t kKrisenmerge = 1'000;

// How FTS5 writes and merges, for a new file and for one of an earlier build.
std::expected<void, StoreError> einstellungen_schreiben(Verbindung& v) {
    KELVO_SCHRITT(v.ausfuehren(
        "INSERT INTO volltext.mail_fts (mail_fts, rank) VALUES ('automerge', 0), ('usermerge', "
        "16), ('hashsize', ?1), ('crisismerge', ?2)",
        kHashgroesse, kKrisenmerge));
    return {};
}

constexpr std::string_view kAbbau =
    "DROP TABLE IF EXISTS volltext.mail_fts;\n"
    "DROP TABLE IF EXISTS volltext.inhalt;\n"
    "DROP TABLE IF EXISTS volltext.stand;\n";

// What the index applied: every note up to `bis`, and the notes after `von` up to `gesehen`
// (the newest, taken ahead of a backlog; von = gesehen: none).
#define KELVO_STAND(k) \
    "COALESCE((SELECT CAST(value AS INTEGER) FROM volltext.stand WHERE key = '" k "'), 0)"
#define KELVO_BIS KELVO_STAND("bis")
#define KELVO_WARTET \
    "nr > " KELVO_BIS " AND NOT (nr > " KELVO_STAND("von") " AND nr <= " KELVO_STAND("gesehen") ")"
constexpr std::string_view kStand =
    "SELECT " KELVO_BIS ", " KELVO_STAND("von") ", " KELVO_STAND("gesehen");
// Whether a note waits.
constexpr std::string_view kWartet =
    "SELECT EXISTS (SELECT 1 FROM main.volltext_notizen WHERE " KELVO_WARTET ")";
constexpr std::string_view kWartende = "FROM main.volltext_notizen WHERE " KELVO_WARTET;
constexpr std::string_view kHoechsterStand =
    "SELECT max(" KELVO_BIS ", " KELVO_STAND("gesehen") ")";
#undef KELVO_WARTET
#undef KELVO_BIS
#undef KELVO_STAND

#undef KELVO_SPALTEN

std::expected<std::optional<std::string>, StoreError> gespeicherte_kennung(Verbindung& v) {
    KELVO_VERSUCH(auto da, v.vorbereiten("SELECT 1 FROM volltext.sqlite_master WHERE name = "
                                         "'stand' AND type = 'table'"));
    KELVO_VERSUCH(auto gibt, da.erste([](const Zeile& z) { return z.i64(0); }));
    if (!gibt) return std::nullopt;
    KELVO_VERSUCH(auto a, v.vorbereiten("SELECT value FROM volltext.stand WHERE key = 'ablage'"));
    return a.erste([](const Zeile& z) { return z.text(0); });
}

std::expected<std::optional<std::string>, StoreError> eigene_kennung(Verbindung& v) {
    KELVO_VERSUCH(auto a, v.vorbereiten("SELECT value FROM main.meta WHERE key = ?1"));
    return a.binden(kAblageKennung).erste([](const Zeile& z) { return z.text(0); });
}

// Whether the index file is this store's and applied no note the store never wrote: a file of
// another store (copied beside this one), none, or one beside an older copy of this store put
// back is built again from every row.
std::expected<bool, StoreError> aktuell(Verbindung& v, const std::string& kennung) {
    KELVO_VERSUCH(auto da, gespeicherte_kennung(v));
    if (kennung.empty() || !da || *da != kennung) return false;
    KELVO_VERSUCH(auto a, v.vorbereiten("SELECT (" + std::string(kHoechsterStand) +
                                        ") <= COALESCE((SELECT seq FROM main.sqlite_sequence "
                                        "WHERE name = 'volltext_notizen'), 0)"));
    KELVO_VERSUCH(auto passt, a.erste([](const Zeile& z) { return z.flag(0); }));
    return passt.value_or(false);
}

// How often an index file of this process was set aside or built anew: a thread's step that began
// before leaves the searches' catch-up to them again (`Volltextfaden`).
std::atomic<std::uint64_t>& erneuerungen() {
    static std::atomic<std::uint64_t> n{0};
    return n;
}

std::function<void()>& zwischen_den_aufbauschritten() {
    static std::function<void()> tun;
    return tun;
}

// The index file's bookkeeping as one text ("" without its table): another connection's build or
// batch changes it, nothing else does.
std::expected<std::string, StoreError> standtext(Verbindung& v) {
    KELVO_VERSUCH(auto da, v.vorbereiten("SELECT 1 FROM volltext.sqlite_master WHERE name = "
                                         "'stand' AND type = 'table'"));
    KELVO_VERSUCH(auto gibt, da.erste([](const Zeile& z) { return z.i64(0); }));
    if (!gibt) return std::string();
    KELVO_VERSUCH(auto a, v.vorbereiten("SELECT 'stand:' || COALESCE(group_concat(key || '=' || "
                                        "value, ' '), '') FROM (SELECT key, value FROM "
                                        "volltext.stand ORDER BY key)"));
    KELVO_VERSUCH(auto t, a.erste([](const Zeile& z) { return z.text(0); }));
    return t.value_or(std::string());
}

// Every row of tarvex.db noted anew, then the index file made empty, waiting for them: two
// transactions, the notes first, so that a crash between leaves a file that is built again.
std::expected<void, StoreError> neu_aufbauen(Verbindung& v, const std::string& kennung) {
    std::int64_t bis = 0;
    std::string vorher;
    {
        KELVO_VERSUCH(auto t, Transaktion::beginnen(v, Transaktion::Art::Immediate));
        // Another connection may have built it meanwhile.
        KELVO_VERSUCH(const bool da, aktuell(v, kennung));
        if (da) return t.commit();
        ++erneuerungen();
        KELVO_SCHRITT(v.ausfuehren("DELETE FROM main.volltext_notizen"));
        KELVO_VERSUCH(auto a, v.vorbereiten("SELECT COALESCE((SELECT seq FROM main.sqlite_sequence "
                                            "WHERE name = 'volltext_notizen'), 0)"));
        KELVO_VERSUCH(auto s, a.erste([](const Zeile& z) { return z.i64(0); }));
        bis = s.value_or(0);
        KELVO_SCHRITT(
            v.ausfuehren("INSERT INTO main.volltext_notizen (zeile) SELECT rowid FROM "
                         "main.messages ORDER BY rowid"));
        KELVO_VERSUCH(vorher, standtext(v));
        KELVO_SCHRITT(t.commit());
    }
    if (const auto& tun = zwischen_den_aufbauschritten()) tun();
    KELVO_VERSUCH(auto t, Transaktion::beginnen(v, Transaktion::Art::Immediate));
    // Another connection built the file since these notes began (they wait there, or its index
    // thread applied them and removed them): emptied again, the index stayed empty with nothing
    // waiting.
    KELVO_VERSUCH(const auto jetzt, standtext(v));
    if (jetzt != vorher) {
        KELVO_VERSUCH(const auto da, gespeicherte_kennung(v));
        if (da && *da == kennung) return t.commit();
    }
    KELVO_SCHRITT(v.stapel(kAbbau));
    KELVO_SCHRITT(v.stapel(kAufbau));
    KELVO_SCHRITT(einstellungen_schreiben(v));
    KELVO_SCHRITT(
        v.ausfuehren("INSERT INTO volltext.stand (key, value) VALUES ('ablage', ?1), ('bis', ?2)",
                     kennung, std::to_string(bis)));
    return t.commit();
}

std::expected<void, StoreError> leer_aufbauen(Verbindung& v) {
    KELVO_SCHRITT(v.stapel(kAufbau));
    KELVO_SCHRITT(einstellungen_schreiben(v));
    KELVO_SCHRITT(v.stapel("INSERT INTO volltext.stand (key, value) VALUES ('bis', '0')"));
    return {};
}

std::expected<void, StoreError> einhaengen(Verbindung& v, const std::string& name) {
    KELVO_SCHRITT(v.ausfuehren("ATTACH DATABASE ?1 AS volltext", name));
    return {};
}

// Attaching and first reading (which opens the file's log by its name) are shared; setting a
// damaged file aside is not: a connection attaching between the moves of the file and of its
// log would read the old log into the new file.
std::shared_mutex& einhaengesperre() {
    static std::shared_mutex m;
    return m;
}

// The damaged index file with its log under "beschaedigt" beside tarvex.db, in place of one set
// aside before (the index holds nothing tarvex.db does not: one is kept to look at).
std::expected<void, StoreError> beiseitelegen(const std::filesystem::path& datei) {
    ++erneuerungen();
    const auto ordner = beiseite_ordner(datei.parent_path());
    std::error_code f;
    for (const auto& e : std::filesystem::directory_iterator(ordner, f))
        if (e.path().filename().string().starts_with("volltext-"))
            std::filesystem::remove(e.path(), f);
    const auto jetzt = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return datenbank_beiseitelegen(datei,
                                   beiseite_ziel(datei.parent_path(), "volltext", jetzt.count()));
}

// Whether the file can be read as a database at all; a file that cannot is made anew (it
// holds nothing tarvex.db does not).
bool lesbar(const std::filesystem::path& datei) {
    std::error_code f;
    if (!std::filesystem::exists(datei, f)) return true;
    auto v = Verbindung::oeffnen(store_datei_uri(datei) + "?mode=ro",
                                 Oeffnungsart{.nur_lesen = true, .nur_blick = true});
    if (!v) return false;
    auto a = v->vorbereiten_einmalig("SELECT count(*) FROM sqlite_master");
    return a && a->erste([](const Zeile& z) { return z.i64(0); }).has_value();
}

// Once nothing waits after a removal of many rows (their copies and terms), the index file's
// free pages go back to the file system, as tarvex.db's do after a large payload; not while a
// first sync grows the file and reuses them. Best effort: a reader holding the log leaves the
// file's end for a later copy.
void seiten_zurueckgeben(Verbindung& v) {
    // In bytes: files of either page size give back from the same amount on.
    constexpr std::int64_t kFreiAb = 4 << 20;
    const auto zahl = [&](std::string_view pragma) { return pragma_zahl(v, pragma).value_or(0); };
    const auto frei = zahl("PRAGMA volltext.freelist_count");
    if (frei * zahl("PRAGMA volltext.page_size") < kFreiAb ||
        frei * 4 < zahl("PRAGMA volltext.page_count"))
        return;
    (void)v.stapel("PRAGMA volltext.incremental_vacuum; PRAGMA volltext.wal_checkpoint(PASSIVE)");
}

// A file of an earlier build merged inside every batch, or wrote its pending terms out at 8 MiB
// with a level merged at 256: it takes this build's settings (how FTS5 writes and merges, not what
// it holds), so that a new account's first sync on an older store keeps pace as on a new one.
// Read first, as for auto_vacuum: writing takes the file's write lock at every open.
std::expected<void, StoreError> nachtraeglich_einstellen(Verbindung& v) {
    KELVO_VERSUCH(auto a, v.vorbereiten("SELECT (SELECT v FROM volltext.mail_fts_config WHERE k = "
                                        "'automerge') IS 0 AND (SELECT v FROM "
                                        "volltext.mail_fts_config WHERE k = 'hashsize') IS ?1 AND "
                                        "(SELECT v FROM volltext.mail_fts_config WHERE k = "
                                        "'crisismerge') IS ?2"));
    KELVO_VERSUCH(auto passt, a.binden(kHashgroesse, kKrisenmerge).erste([](const Zeile& z) {
        return z.flag(0);
    }));
    if (passt.value_or(false)) return {};
    KELVO_VERSUCH(auto t, Transaktion::beginnen(v));
    KELVO_SCHRITT(einstellungen_schreiben(v));
    return t.commit();
}

// Attaches the index file, made anew where it is missing, unreadable or not this store's.
std::expected<void, StoreError> anlegen(Verbindung& v, const std::filesystem::path& datei) {
    std::shared_lock sperre(einhaengesperre());
    if (!lesbar(datei)) {
        std::error_code f;
        for (const char* endung : {"", "-wal", "-shm"})
            std::filesystem::remove(datei.string() + endung, f);
    }
    (void)platform::datenbankdatei_vorbereiten(datei);
    KELVO_SCHRITT(einhaengen(v, datei.string()));
    // A new file takes pages of 16 KiB: the index's leaves and the copies of long bodies fill
    // fewer pages, and a first sync writes the index with about a tenth less processor time. A
    // file of an earlier build keeps its pages (only a copy of the whole file could change them).
    KELVO_VERSUCH(const auto seiten, pragma_zahl(v, "PRAGMA volltext.page_count"));
    if (seiten == 0)
        KELVO_SCHRITT(
            v.stapel("PRAGMA volltext.page_size = " + std::to_string(kVolltextSeitengroesse)));
    // As for tarvex.db: setting it again on a file that has it takes the file's write lock, so
    // every store opened while the index thread wrote waited for it; only a file without it is
    // asked.
    KELVO_VERSUCH(const auto vakuum, pragma_zahl(v, "PRAGMA volltext.auto_vacuum"));
    if (vakuum != kAutoVacuumIncremental)
        KELVO_SCHRITT(v.stapel_mit_warten("PRAGMA volltext.auto_vacuum = INCREMENTAL",
                                          std::chrono::milliseconds(5000)));
    // A batch's commit does not wait for the device: its notes stay in tarvex.db until a synced
    // commit of the index covers it (`index_sichern`), and a batch a power cut took is applied
    // again from them. A sync of each batch's log stood in a first sync's path until the last
    // mail was found (4-8 ms a sync of a few pages on the bench machine, more for a large batch).
    for (std::string_view sql :
         {"PRAGMA volltext.journal_mode = WAL", "PRAGMA volltext.synchronous = NORMAL",
          "PRAGMA volltext.journal_size_limit = 4194304"}) {
        KELVO_SCHRITT(v.stapel_mit_warten(sql, std::chrono::milliseconds(5000)));
    }
    // The sync's write transactions leave the index file to the index thread.
    v.schreibsperre_nur_haupt("DELETE FROM main.volltext_notizen WHERE 0");
    // Connections opening a new file at once: SQLite answers "busy" without waiting where two
    // would wait for each other; each tries again until the first made it.
    const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
    for (;;) {
        auto r = [&]() -> std::expected<void, StoreError> {
            KELVO_VERSUCH(auto eigene, eigene_kennung(v));
            KELVO_VERSUCH(const bool da, aktuell(v, eigene.value_or("")));
            if (!da) KELVO_SCHRITT(neu_aufbauen(v, eigene.value_or("")));
            return nachtraeglich_einstellen(v);
        }();
        if (r || !r.error().belegt() || std::chrono::steady_clock::now() >= ende) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// How far the index applied the notes, read and written inside its transaction.
struct Angewandt {
    std::int64_t bis = 0;
    std::int64_t von = 0;
    std::int64_t gesehen = 0;
    bool operator==(const Angewandt&) const = default;

    // Where the backlog reached the newest taken ahead of it, both are one range up to `bis`:
    // once no note waits up to `von`, which may itself be gone (a row's later note replaced it).
    std::expected<void, StoreError> aufschliessen(Verbindung& v) {
        if (von < gesehen) {
            KELVO_VERSUCH(auto a,
                          v.vorbereiten("SELECT EXISTS (SELECT 1 FROM "
                                        "main.volltext_notizen WHERE nr > ?1 AND nr <= ?2)"));
            KELVO_VERSUCH(auto dazwischen,
                          a.binden(bis, von).erste([](const Zeile& z) { return z.flag(0); }));
            if (!dazwischen.value_or(true)) bis = gesehen;
        }
        if (von >= gesehen || gesehen <= bis) von = gesehen = std::max(gesehen, bis);
        return {};
    }

    std::expected<void, StoreError> schreiben(Verbindung& v) const {
        KELVO_SCHRITT(v.ausfuehren(
            "INSERT OR REPLACE INTO volltext.stand (key, value) VALUES ('bis', ?1), ('von', ?2), "
            "('gesehen', ?3)",
            std::to_string(bis), std::to_string(von), std::to_string(gesehen)));
        return {};
    }
};

// Waits for another connection's hold of the index file (the index thread's batch, a search
// catching up) by this process's commits instead of SQLite's sleeps, which grow from 1 to 100 ms
// apart: a search that met the index thread's last batch of a first sync answered up to one of
// those sleeps after that batch's commit. Tried again at each commit of the program's
// connections, at the latest every 5 ms (a writer of another process), for as long as the
// connection's busy timeout.
std::expected<void, StoreError> sobald_frei(
    Verbindung& v, const std::function<std::expected<void, StoreError>()>& schritt) {
    KELVO_VERSUCH(const auto warten, verbindungswert_lesen(v, Verbindungswert::Wartezeit));
    if (warten <= 0) return schritt();
    KELVO_SCHRITT(verbindungswert_setzen(v, Verbindungswert::Wartezeit, 0));
    const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(warten);
    std::expected<void, StoreError> r;
    for (;;) {
        const auto stand = schreibstand();
        r = schritt();
        if (r || (r.error().sqlite_code & 0xff) != SQLITE_BUSY ||
            std::chrono::steady_clock::now() >= ende)
            break;
        (void)schreibstand_abwarten(std::stop_token{}, stand, std::chrono::milliseconds(5));
    }
    // A connection setting of no file: given back also on a damaged store.
    (void)verbindungswert_setzen(v, Verbindungswert::Wartezeit, warten);
    return r;
}

// Syncs the index file's log, and with it every batch any connection committed before, once
// the notes up to `bis` are applied: a commit at FULL of how far that is (key `gesichert`; the
// level can change only outside a transaction). Where the value stands already, SQLite writes
// no page and nothing is synced: a batch that applied notes moved `bis`.
std::expected<void, StoreError> index_sichern(Verbindung& v, std::int64_t bis) {
    KELVO_SCHRITT(v.stapel("PRAGMA volltext.synchronous = FULL"));
    auto r = sobald_frei(v, [&]() -> std::expected<void, StoreError> {
        KELVO_VERSUCH(auto t, Transaktion::beginnen(v));
        KELVO_SCHRITT(v.ausfuehren(
            "INSERT INTO volltext.stand (key, value) VALUES ('gesichert', ?1) ON CONFLICT (key) "
            "DO UPDATE SET value = excluded.value",
            std::to_string(bis)));
        return t.commit();
    });
    (void)v.stapel("PRAGMA volltext.synchronous = NORMAL");
    return r;
}

// The rows marked to go first (`store_volltext_vorziehen`), in a transaction of their own: an
// arrival during a first sync of 100,000 waited for the batch under way and then for one of up to
// 5,000 notes of the backlog, seconds, before a search found it. The bookkeeping stays as it is.
std::expected<void, StoreError> vorgezogene_anwenden(Verbindung& db,
                                                     const std::function<bool()>& beiseite) {
    auto zeilen = detail::volltext_vorgezogene_nehmen(db.dateiname());
    if (zeilen.empty()) return {};
    auto r = sobald_frei(db, [&]() -> std::expected<void, StoreError> {
        KELVO_VERSUCH(auto t, Transaktion::beginnen(db, Transaktion::Art::Deferred));
        KELVO_SCHRITT(db.ausfuehren("UPDATE volltext.stand SET value = value WHERE key = 'bis'"));
        for (const auto z : zeilen)
            KELVO_SCHRITT(
                db.ausfuehren("INSERT OR IGNORE INTO temp.volltext_stapel (zeile) VALUES (?1)", z));
        if (beiseite()) return std::unexpected(StoreError::db(std::string(kVolltextBeiseite)));
        KELVO_SCHRITT(db.stapel(kAnwenden));
        KELVO_SCHRITT(db.ausfuehren(kKopieren, std::numeric_limits<std::int64_t>::max()));
        KELVO_SCHRITT(db.stapel(kStapelLeeren));
        return t.commit();
    });
    if (!r) detail::volltext_vorgezogene_zurueckgeben(db.dateiname(), std::move(zeilen));
    return r;
}

std::expected<Angewandt, StoreError> angewandt_lesen(Verbindung& v) {
    KELVO_VERSUCH(auto a, v.vorbereiten(kStand));
    KELVO_VERSUCH(auto r, a.erste([](const Zeile& z) -> std::expected<Angewandt, StoreError> {
        Angewandt w;
        KELVO_VERSUCH(w.bis, z.i64(0));
        KELVO_VERSUCH(w.von, z.i64(1));
        KELVO_VERSUCH(w.gesehen, z.i64(2));
        return w;
    }));
    auto w = r.value_or(Angewandt{});
    // A file from before this bookkeeping, or one whose backlog was set back.
    if (w.von > w.gesehen || w.gesehen <= w.bis) w.von = w.gesehen = std::max(w.gesehen, w.bis);
    if (w.von < w.bis) w.von = w.bis;
    return w;
}

}  // namespace

std::filesystem::path volltext_datei(const std::filesystem::path& ablage) {
    // Another database file (a test's, a copy) has an index of its own beside it.
    if (ablage.filename() == "tarvex.db") return ablage.parent_path() / "volltext.db";
    return ablage.string() + ".volltext";
}

namespace detail {

void volltext_zwischen_den_aufbauschritten(std::function<void()> tun) {
    zwischen_den_aufbauschritten() = std::move(tun);
}

std::expected<void, StoreError> volltext_einrichten(Verbindung& v) {
    const std::string ablage = v.dateiname();
    if (ablage.empty()) {
        KELVO_SCHRITT(einhaengen(v, ":memory:"));
        KELVO_SCHRITT(leer_aufbauen(v));
        // No index thread merges here: each note's own transaction merges as it goes.
        KELVO_SCHRITT(
            v.stapel("INSERT INTO volltext.mail_fts (mail_fts, rank) VALUES ('automerge', 16); "
                     "INSERT INTO volltext.mail_fts (mail_fts, rank) VALUES ('crisismerge', 64)"));
        KELVO_SCHRITT(v.stapel(kSofort));
        // Rows a migration brought along.
        KELVO_SCHRITT(
            v.stapel("INSERT INTO main.volltext_notizen (zeile) SELECT rowid FROM "
                     "main.messages ORDER BY rowid"));
        return {};
    }
    KELVO_SCHRITT(v.zahlfunktion_anmelden("kelvo_volltext_weiter", volltext_weiter));
    const auto datei = volltext_datei(ablage);
    auto r = anlegen(v, datei);
    // Damage of the index file met at the open is its own (and marked so): made anew.
    if (r || !r.error().datei_beschaedigt() || !ablageschaden_bekannt(datei)) return r;
    (void)v.stapel("DETACH DATABASE volltext");
    {
        std::unique_lock sperre(einhaengesperre());
        if (ablageschaden_bekannt(datei)) KELVO_SCHRITT(beiseitelegen(datei));
    }
    return anlegen(v, datei);
}

std::expected<void, StoreError> volltext_lesend_einhaengen(Verbindung& v,
                                                           const std::filesystem::path& ablage,
                                                           bool unveraenderlich) {
    const auto datei = volltext_datei(ablage);
    std::error_code f;
    std::shared_lock sperre(einhaengesperre());
    // Without the file (or where it cannot be read) a search answers that the index is missing.
    if (!std::filesystem::exists(datei, f)) return {};
    if (einhaengen(v, store_datei_uri(datei) + (unveraenderlich ? "?immutable=1" : "?mode=ro")))
        (void)v.stapel("SELECT count(*) FROM volltext.sqlite_master");  // opens its log
    return {};
}

}  // namespace detail

bool store_volltext_eingehaengt(Store& store) {
    auto a =
        store.db().vorbereiten("SELECT count(*) FROM pragma_database_list WHERE name = 'volltext'");
    // Where even this fails, the caller's own error stands.
    if (!a) return true;
    auto n = a->erste([](const Zeile& z) { return z.i64(0); });
    return !n || !*n || **n > 0;
}

std::expected<bool, StoreError> store_volltext_erneuern(Store& store) {
    auto& v = store.db();
    // One atomic read while no file of this process was ever found damaged.
    if (!ablageschaden_je_gemeldet() || v.in_transaktion()) return false;
    const std::filesystem::path ablage = v.dateiname();
    if (ablage.empty()) return false;
    const std::filesystem::path datei = v.dateiname("volltext");
    std::optional<std::int64_t> seiten;
    if (!datei.empty()) {
        if (!v.verschoben("volltext")) {
            if (!ablageschaden_bekannt(datei)) return false;
            std::unique_lock sperre(einhaengesperre());
            // Unless another connection set it aside meanwhile.
            if (ablageschaden_bekannt(datei)) KELVO_SCHRITT(beiseitelegen(datei));
        }
        KELVO_VERSUCH(seiten, pragma_zahl(v, "PRAGMA volltext.cache_size"));
        KELVO_SCHRITT(v.stapel("DETACH DATABASE volltext"));
    } else if (store_volltext_eingehaengt(store)) {
        return false;  // an index in memory
    }
    // Also where the new file could not be attached at an earlier try (busy, a full disk).
    auto r = v.schreibgeschuetzt() ? detail::volltext_lesend_einhaengen(v, ablage, false)
                                   : anlegen(v, volltext_datei(ablage));
    if (!r) {
        (void)v.stapel("DETACH DATABASE volltext");
        return std::unexpected(std::move(r.error()));
    }
    // A store that may only be read, without the file: nothing attached.
    if (!store_volltext_eingehaengt(store)) return false;
    if (seiten) (void)v.stapel("PRAGMA volltext.cache_size = " + std::to_string(*seiten));
    // Nothing a search kept of the old file answers from the new one.
    store.suchtreffer().reset();
    store.zeilenlaengen().reset();
    store.praefixtokens().reset();
    store.datumsfolgen().clear();
    return true;
}

std::expected<std::int64_t, StoreError> store_count_fts_rueckstand(Store& store) {
    KELVO_VERSUCH(const bool neu, store_volltext_erneuern(store));
    (void)neu;
    // Without an index file no row is found by the search yet.
    if (!store_volltext_eingehaengt(store)) return store_count_all_messages(store);
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten("SELECT count(DISTINCT zeile) " + std::string(kWartende)));
    KELVO_VERSUCH(auto n, a.erste([](const Zeile& z) { return z.i64(0); }));
    return n.value_or(0);
}

std::expected<std::int64_t, StoreError> store_volltext_anwenden(Store& store, std::uint32_t stapel,
                                                                bool aufraeumen) {
    KELVO_VERSUCH(const bool neu, store_volltext_erneuern(store));
    (void)neu;
    auto& db = store.db();
    // A file set aside while a transaction of this connection still holds it: neither written
    // nor are notes deleted after it.
    const auto beiseite = [&] { return ablageschaden_je_gemeldet() && db.verschoben("volltext"); };
    if (beiseite()) return std::unexpected(StoreError::db(std::string(kVolltextBeiseite)));
    const std::int64_t menge = std::max<std::uint32_t>(stapel, 1);
    Angewandt a;
    bool angewandt = false;
    // Read first: while nothing waits the index file is not written (the thread looks often).
    // The read ends before the transaction: a statement still open keeps its snapshot, and a
    // write lock then taken from it fails at once ("database is locked", no wait) where another
    // connection (a search catching up) holds the lock or committed meanwhile.
    bool wartet = false;
    {
        KELVO_VERSUCH(auto w, db.vorbereiten(kWartet));
        KELVO_VERSUCH(auto ja, w.erste([](const Zeile& z) { return z.flag(0); }));
        wartet = ja.value_or(false);
    }
    if (wartet) {
        // Made here: a change of temp_store (the open's VACUUM) drops what temp holds.
        KELVO_SCHRITT(db.stapel(
            "CREATE TEMP TABLE IF NOT EXISTS volltext_stapel (zeile INTEGER PRIMARY KEY); "
            "CREATE TEMP TABLE IF NOT EXISTS volltext_alt (zeile INTEGER PRIMARY KEY)"));
        KELVO_SCHRITT(vorgezogene_anwenden(db, beiseite));
        bool geschnitten = false;
        // One try of the batch; tried again while another connection holds the index file.
        const auto stapel_anwenden = [&]() -> std::expected<void, StoreError> {
            angewandt = geschnitten = false;
            KELVO_VERSUCH(auto t, Transaktion::beginnen(db, Transaktion::Art::Deferred));
            // The index file's write lock first, so that its state read next is the newest.
            KELVO_SCHRITT(
                db.ausfuehren("UPDATE volltext.stand SET value = value WHERE key = 'bis'"));
            KELVO_VERSUCH(a, angewandt_lesen(db));
            const auto vorher = a;
            // The backlog in order, up to the newest taken ahead of it. Each read below ends in
            // its block: a statement still open at the commit leaves this connection reading the
            // files the batch wrote, and SQLite's automatic checkpoint then never copied the index
            // file's log (1.25 GB of log beside a file of 36 KB after a first sync of 100,000).
            {
                KELVO_VERSUCH(auto g,
                              db.vorbereiten("SELECT max(nr) FROM (SELECT nr FROM "
                                             "main.volltext_notizen WHERE nr > ?1 AND nr <= ?2 "
                                             "ORDER BY nr LIMIT ?3)"));
                const auto ende =
                    a.von < a.gesehen ? a.von : std::numeric_limits<std::int64_t>::max();
                KELVO_VERSUCH(auto o, g.binden(a.bis, ende, menge).erste([](const Zeile& z) {
                    return z.i64_opt(0);
                }));
                if (o && *o) {
                    KELVO_SCHRITT(db.ausfuehren(kStapelFuellen, a.bis, **o));
                    a.bis = **o;
                }
            }
            const auto rueckstand_bis = a.bis;
            // Then what was noted since the last batch, while it is not more than a batch: an
            // arrival or a user's change is found without waiting for the backlog before it. Once
            // more came, those are left to the backlog and the next batch looks from the newest on.
            KELVO_SCHRITT(a.aufschliessen(db));
            const auto neue_ab = a.gesehen;
            {
                KELVO_VERSUCH(
                    auto n,
                    db.vorbereiten("SELECT count(*), max(nr) FROM (SELECT nr FROM "
                                   "main.volltext_notizen WHERE nr > ?1 ORDER BY nr LIMIT ?2)"));
                std::int64_t neue = 0;
                std::int64_t neueste = 0;
                KELVO_VERSUCH(auto gelesen,
                              n.binden(a.gesehen, menge + 1)
                                  .erste([&](const Zeile& z) -> std::expected<bool, StoreError> {
                                      KELVO_VERSUCH(neue, z.i64(0));
                                      KELVO_VERSUCH(auto m, z.i64_opt(1));
                                      neueste = m.value_or(0);
                                      return true;
                                  }));
                (void)gelesen;
                if (neue > menge) {
                    KELVO_VERSUCH(auto h,
                                  db.vorbereiten("SELECT max(nr) FROM main.volltext_notizen"));
                    KELVO_VERSUCH(auto m, h.erste([](const Zeile& z) { return z.i64_opt(0); }));
                    a.von = a.gesehen = m && *m ? **m : a.gesehen;
                } else if (neue > 0) {
                    KELVO_SCHRITT(db.ausfuehren(kStapelFuellen, a.gesehen, neueste));
                    a.gesehen = neueste;
                }
            }
            // A batch cut short claims, of the rows it left out, no note: the backlog and the
            // newest each end before the first such note (what the index held of them before
            // is gone only where it was applied anew, so no row of theirs is lost).
            auto geschnitten_buchen =
                [&, ohne = a](std::int64_t grenze) mutable -> std::expected<void, StoreError> {
                KELVO_VERSUCH(auto erste, db.vorbereiten(kErsteGeschnittene));
                const auto ab = [&](std::int64_t von, std::int64_t bis) {
                    return erste.binden(grenze, von, bis).erste([](const Zeile& z) {
                        return z.i64_opt(0);
                    });
                };
                KELVO_VERSUCH(auto im_rueckstand, ab(vorher.bis, rueckstand_bis));
                if (im_rueckstand && *im_rueckstand) ohne.bis = **im_rueckstand - 1;
                KELVO_VERSUCH(auto unter_den_neuen, ab(neue_ab, ohne.gesehen));
                if (unter_den_neuen && *unter_den_neuen) ohne.gesehen = **unter_den_neuen - 1;
                KELVO_SCHRITT(ohne.aufschliessen(db));
                a = ohne;
                return {};
            };
            KELVO_SCHRITT(a.aufschliessen(db));
            // Asked again once the notes are read: a connection that set the file aside after the
            // check above and noted every row anew for the new file committed before this snapshot
            // began, and those notes applied to the file set aside would leave tarvex.db after it.
            if (beiseite()) return std::unexpected(StoreError::db(std::string(kVolltextBeiseite)));
            angewandt = a != vorher;
            if (angewandt) {
                // A search catching up (without `aufraeumen`) finds what was committed before
                // it: its batch is never cut.
                std::optional<detail::VolltextSchnitt> schnitt;
                if (aufraeumen) schnitt.emplace(db.dateiname());
                KELVO_SCHRITT(db.stapel(kAnwenden));
                const auto g = schnitt ? schnitt->grenze() : std::nullopt;
                KELVO_SCHRITT(
                    db.ausfuehren(kKopieren, g.value_or(std::numeric_limits<std::int64_t>::max())));
                if (g) {
                    geschnitten = true;
                    KELVO_SCHRITT(geschnitten_buchen(*g));
                }
                KELVO_SCHRITT(db.stapel(kStapelLeeren));
                KELVO_SCHRITT(a.schreiben(db));
            }
            return t.commit();
        };
        KELVO_SCHRITT(sobald_frei(db, stapel_anwenden));
        // The mark that cut it goes next, not after the next batch's reads.
        if (geschnitten) KELVO_SCHRITT(vorgezogene_anwenden(db, beiseite));
    } else {
        KELVO_VERSUCH(a, angewandt_lesen(db));
    }
    KELVO_VERSUCH(auto r, db.vorbereiten("SELECT count(*) FROM main.volltext_notizen WHERE nr > "
                                         "?1 AND NOT (nr > ?2 AND nr <= ?3)"));
    KELVO_VERSUCH(auto rest,
                  r.binden(a.bis, a.von, a.gesehen).erste([](const Zeile& z) { return z.i64(0); }));
    if (angewandt && rest.value_or(0) == 0) seiten_zurueckgeben(db);
    // Applied notes are removed only after the index committed them; while a writer holds
    // tarvex.db they stay for a later round (they are skipped by their numbers). Once nothing
    // waits, every note up to `bis` is applied.
    if (!aufraeumen || rest.value_or(0) != 0) return rest.value_or(0);
    const auto bis = a.bis;
    KELVO_VERSUCH(auto e, db.vorbereiten("SELECT EXISTS (SELECT 1 FROM main.volltext_notizen "
                                         "WHERE nr <= ?1)"));
    KELVO_VERSUCH(auto alte, e.binden(bis).erste([](const Zeile& z) { return z.flag(0); }));
    if (!alte.value_or(false)) return rest.value_or(0);
    // While a writer holds tarvex.db (a pass's transactions, one after another) the notes cannot
    // go now, and a sync for them would be waited for in vain: asked without waiting first.
    const auto frei = db.ohne_warten([&]() -> std::expected<void, StoreError> {
        KELVO_VERSUCH(auto t, Transaktion::beginnen(db, Transaktion::Art::Immediate));
        t.rollback();
        return {};
    });
    if (!frei) return rest.value_or(0);
    // What a power cut could still take of the index must not lose its notes.
    KELVO_SCHRITT(index_sichern(db, bis));
    (void)db.ohne_warten([&]() -> std::expected<void, StoreError> {
        KELVO_SCHRITT(db.ausfuehren("DELETE FROM main.volltext_notizen WHERE nr <= ?1", bis));
        return {};
    });
    return rest.value_or(0);
}

namespace {

// The threads of this process that apply a store's notes, by the store's main file.
std::mutex& faedensperre() {
    static std::mutex m;
    return m;
}

std::map<std::string, std::vector<const Volltextfaden*>, std::less<>>& faeden() {
    static std::map<std::string, std::vector<const Volltextfaden*>, std::less<>> f;
    return f;
}

// Whether a thread serves the store's index: its last step succeeded, and no index file of this
// process was set aside or built anew since that step began.
bool faden_dient(std::string_view ablage) {
    if (ablage.empty()) return false;
    std::lock_guard sperre(faedensperre());
    const auto f = faeden().find(ablage);
    if (f == faeden().end()) return false;
    return std::ranges::any_of(f->second, [](const Volltextfaden* d) { return d->dient(); });
}

}  // namespace

Volltextfaden::Volltextfaden(std::string ablage) : ablage_(std::move(ablage)) {
    if (ablage_.empty()) return;  // an index in memory applies each note as it is written
    std::lock_guard sperre(faedensperre());
    faeden()[ablage_].push_back(this);
}

Volltextfaden::~Volltextfaden() {
    if (ablage_.empty()) return;
    std::lock_guard sperre(faedensperre());
    const auto f = faeden().find(ablage_);
    if (f == faeden().end()) return;
    std::erase(f->second, this);
    if (f->second.empty()) faeden().erase(f);
}

std::uint64_t Volltextfaden::schritt_beginnt() const { return erneuerungen().load(); }

void Volltextfaden::schritt_endete(std::uint64_t stand, bool gelungen) {
    dient_seit_ = gelungen ? static_cast<std::int64_t>(stand) : -1;
}

bool Volltextfaden::dient() const {
    return dient_seit_.load() == static_cast<std::int64_t>(erneuerungen().load());
}

std::expected<void, StoreError> store_volltext_nachziehen(Store& store) {
    if (store.db().in_transaktion()) return {};
    // A file another connection set aside is not searched on: also while the thread serves.
    KELVO_VERSUCH(const bool neu, store_volltext_erneuern(store));
    (void)neu;
    if (faden_dient(store.db().dateiname())) return {};
    std::int64_t offen = 0;
    {
        // Ended before the batch's transaction, as there.
        KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT count(*) FROM (SELECT 1 " +
                                                     std::string(kWartende) + " LIMIT ?1)"));
        KELVO_VERSUCH(auto n, a.binden(kVolltextNachziehenHoechstens + 1).erste([](const Zeile& z) {
            return z.i64(0);
        }));
        offen = n.value_or(0);
    }
    if (offen == 0 || offen > kVolltextNachziehenHoechstens) return {};
    KELVO_VERSUCH(auto rest, store_volltext_anwenden(store, kVolltextNachziehenHoechstens, false));
    (void)rest;
    return {};
}

std::expected<std::int64_t, StoreError> store_volltext_datenstand(Store& store) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten("PRAGMA volltext.data_version"));
    KELVO_VERSUCH(auto n, a.erste([](const Zeile& z) { return z.i64(0); }));
    return n.value_or(0);
}

}  // namespace kelvo::store
