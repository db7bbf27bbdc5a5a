#pragma once

// The handle of tarvex.db and what every store operation shares. Each topic
// has its own header with its operations (nachrichten.hpp, fts_suche.hpp,
// adressen.hpp, …); every operation takes the `Store` first, runs literal SQL
// with numbered parameters on its connection and returns std::expected with
// a StoreError. The caller holds the handle's lock and decides whether a
// transaction surrounds the call.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/fehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::store {

// Where a page of a message list begins: the key of the row before it, valid
// while the list's change stamp is the one it was read under.
// A row's place in a message list: the columns of its order, newest first.
struct Seitenschluessel {
    std::int64_t received_at = 0;
    std::int64_t kopf_datum = 0;
    std::int64_t uid = 0;
    std::string id;
    friend bool operator==(const Seitenschluessel&, const Seitenschluessel&) = default;
};
struct Seitenanker {
    std::string account;
    std::optional<std::string> folder;
    std::uint32_t offset = 0;
    std::int64_t stand = 0;
    Seitenschluessel schluessel;
};

// Stored messages of one folder and, of those, the unread ones.
struct FolderCounts {
    std::uint32_t total = 0;
    std::uint32_t unread = 0;

    friend bool operator==(const FolderCounts&, const FolderCounts&) = default;
};

// Per-folder figures of an account's newest `limit` messages, valid while the
// sum of the account's folder stamps and its read stamp are the ones they
// were counted under (both only ever grow).
struct NeuesteOrdnerzahlen {
    std::string account;
    std::uint32_t limit = 0;
    std::int64_t stand = 0;
    std::int64_t lesestand = 0;
    std::unordered_map<std::string, FolderCounts> zahlen;
};

// The hits of one search inside its scope (rowids, ascending), read for its
// count or its selection and kept for the other, valid while nothing changed.
struct Suchtreffermenge {
    std::string suchtext;  // the user's text, after "b:" for the subject only, else "a:"
    std::string ausdruck;  // the expression searched for it
    std::string konto;
    std::string ordner;
    std::int64_t geaendert = 0;   // this connection's changes
    std::int64_t datenstand = 0;  // PRAGMA data_version: other connections' commits
    std::vector<std::int64_t> rowids;
    std::int64_t match = 0;  // rows of the whole match, in any scope
    // For an expression of one phrase, what its rank needs of each hit but
    // the hit's length (beside rowids; empty for others, or left unread):
    // the weighted count of its matched tokens and a length it has at least.
    std::vector<double> haeufigkeit;
    std::vector<std::int32_t> mindestlaenge;
    std::int64_t zeilen = 0;  // rows of the full-text table; 0 unless one phrase
    double avgdl = 0;         // their mean length in tokens
};

// Every row's length in tokens as the full-text table keeps it for bm25, by
// rowid from `erste` on (-1: no row), read in one pass when a search ranks
// many hits and kept while nothing changed: ranking a common word then reads
// no length again.
struct Zeilenlaengen {
    std::int64_t geaendert = 0;   // this connection's changes
    std::int64_t datenstand = 0;  // PRAGMA data_version: other connections' commits
    std::int64_t erste = 0;
    std::vector<std::int32_t> laenge;
};

// The one token of the index each prefix word of recent searches stands for
// (none: several or none), kept while nothing changed: finding it out reads
// a leaf of every segment of the index twice.
struct Praefixtokens {
    static constexpr std::size_t kWoerterHoechstens = 16;
    std::int64_t geaendert = 0;   // this connection's changes
    std::int64_t datenstand = 0;  // PRAGMA data_version: other connections' commits
    std::vector<std::pair<std::string, std::optional<std::string>>> woerter;  // oldest first
};

// The messages of one account (or of one folder of it) in the order of a
// search by date, newest first and ties by id, as far as searches walked
// them along the page index, in whole seconds; kept while nothing changed.
// The order is the same whatever is searched for, so a search by date takes
// its newest hits from it without walking the index again.
struct Datumsfolge {
    static constexpr std::size_t kZeilenHoechstens = std::size_t{1} << 16;
    static constexpr std::size_t kFolgenHoechstens = 4;
    std::int64_t geaendert = 0;   // this connection's changes
    std::int64_t datenstand = 0;  // PRAGMA data_version: other connections' commits
    std::string konto;
    std::string ordner;  // "" for the whole account
    std::vector<std::int64_t> rowids;
    std::int64_t letzte_sekunde = 0;  // received_at of the last rows, when there are any
    bool ganz = false;                // every message of the scope is in it
    bool voll = false;                // its next second would make it longer than it is kept
};

// What a search of many hits fills, kept on the connection between
// searches: a common word fills about 2 MB at 100,000 mails, which reserved
// and freed anew each time cost page faults and heap trims. A buffer larger
// than kSuchpufferHoechstens entries is freed instead.
struct Suchpuffer {
    static constexpr std::size_t kSuchpufferHoechstens = std::size_t{1} << 18;
    std::vector<std::int64_t> match;
    std::vector<std::int64_t> treffer;
    std::vector<double> haeufigkeit;
    std::vector<std::int32_t> mindestlaenge;
};

class Store {
  public:
    Store(Verbindung verbindung, bool on_disk)
        : verbindung_(std::move(verbindung)), on_disk_(on_disk) {}

    Store(Store&&) noexcept = default;
    Store& operator=(Store&&) noexcept = default;

    [[nodiscard]] Verbindung& db() { return verbindung_; }
    // True for a database file, false for the in-memory store.
    [[nodiscard]] bool on_disk() const { return on_disk_; }
    // The last few page boundaries read on this connection (store_messages_page).
    [[nodiscard]] std::vector<Seitenanker>& seitenanker() { return seitenanker_; }
    // The hits of the last search whose count or selection has not followed yet.
    [[nodiscard]] std::optional<Suchtreffermenge>& suchtreffer() { return suchtreffer_; }
    // The full-text rows' lengths of the last search that ranked many hits.
    [[nodiscard]] std::optional<Zeilenlaengen>& zeilenlaengen() { return zeilenlaengen_; }
    [[nodiscard]] Suchpuffer& suchpuffer() { return suchpuffer_; }
    // The tokens prefix words of the last searches stand for.
    [[nodiscard]] std::optional<Praefixtokens>& praefixtokens() { return praefixtokens_; }
    // The orders by date that searches walked, most recent last.
    [[nodiscard]] std::vector<Datumsfolge>& datumsfolgen() { return datumsfolgen_; }
    // The newest messages' folder figures last counted on this connection.
    [[nodiscard]] std::optional<NeuesteOrdnerzahlen>& neueste_ordnerzahlen() {
        return neueste_ordnerzahlen_;
    }

  private:
    Verbindung verbindung_;
    bool on_disk_;
    std::vector<Seitenanker> seitenanker_;
    std::optional<Suchtreffermenge> suchtreffer_;
    std::optional<Zeilenlaengen> zeilenlaengen_;
    Suchpuffer suchpuffer_;
    std::optional<Praefixtokens> praefixtokens_;
    std::vector<Datumsfolge> datumsfolgen_;
    std::optional<NeuesteOrdnerzahlen> neueste_ordnerzahlen_;
};

// Failure of opening the store in the data directory: the directory could not
// be made ("Ablage: …") or the database failed ("Speicher: …", as AppError).
struct OeffnenFehler {
    enum class Kind { Ablage, Store };
    Kind kind;
    std::string ablage;  // the operating system's text for Ablage
    StoreError store;    // for Store

    [[nodiscard]] std::string text() const;
};

// The five connection settings (WAL, busy timeout 5000 ms, foreign keys,
// synchronous NORMAL, temp_store MEMORY), then the migrations up to version
// STORE_SCHEMA_VERSION. On failure the connection is closed and no Store exists.
[[nodiscard]] std::expected<Store, StoreError> store_prepare_connection(Verbindung verbindung,
                                                                        bool on_disk);
// Brings the schema to STORE_SCHEMA_VERSION in one transaction; a failing step
// leaves the database as it was. Later versions are used unchanged.
[[nodiscard]] std::expected<void, StoreError> store_migrate(Verbindung& verbindung);
// The same under the name the record and mail code use.
[[nodiscard]] std::expected<void, StoreError> store_run_migrations(Verbindung& verbindung);

// Opens (creating when missing) and prepares the file; on_disk true.
[[nodiscard]] std::expected<Store, StoreError> store_oeffnen(const std::filesystem::path& pfad);
// The RFC 8089 file URI of a path, for SQLite's URI parameters.
[[nodiscard]] std::string store_datei_uri(const std::filesystem::path& datei);
// A new, empty, migrated in-memory database; on_disk false.
[[nodiscard]] std::expected<Store, StoreError> store_open_in_memory();
// Creates the directory with its parents, then opens tarvex.db inside it.
[[nodiscard]] std::expected<Store, OeffnenFehler> store_open_in_data_dir(
    const std::filesystem::path& verzeichnis);
// tarvex.db of the data directory for reading only, where this process may
// not write it: held by another process (its commits show here), or in a
// folder that cannot be written (`unveraenderlich`: on a read-only mount
// without a log opened as unchanging, without locks or a WAL index; with a
// log, its commits are read too). Nothing is
// created or migrated; a file of another schema version is refused. Every
// write answers the text of a read-only store.
[[nodiscard]] std::expected<Store, OeffnenFehler> store_nur_lesend_oeffnen(
    const std::filesystem::path& verzeichnis, bool unveraenderlich);

// The file of the main database, none for the in-memory store (for the
// platform's file-protection check).
[[nodiscard]] std::optional<std::filesystem::path> store_datei(Store& store);
// Whether the database file lies encrypted on disk; false in memory, for a
// name that is not UTF-8 and when the state cannot be read.
[[nodiscard]] bool store_datei_efs_verschluesselt(Store& store);

// One setting of the `meta` table.
// The store's identity in `meta`, written when the file is made (or at the first start of a
// file from before): a log or an index of another store is told apart by it.
inline constexpr std::string_view kAblageKennung = "ablage_kennung";
[[nodiscard]] std::expected<std::optional<std::string>, StoreError> store_kennung(Store& store);
// The identity as the file alone holds it (`mit_log` false: read without its log) or with its
// log, read-only, marking no damage; none when it cannot be read.
[[nodiscard]] std::optional<std::string> store_kennung_der_datei(const std::filesystem::path& datei,
                                                                 bool mit_log);
// The mark of the log's generation (store/protokollstand.hpp), in `meta` too.
inline constexpr Protokollstandort kAblageProtokollstand{
    "SELECT value FROM meta WHERE key = 'protokollstand'",
    "INSERT INTO meta (key, value) VALUES ('protokollstand', ?1) ON CONFLICT(key) DO UPDATE SET "
    "value = excluded.value"};

[[nodiscard]] std::expected<std::optional<std::string>, StoreError> store_get_meta(
    Store& store, std::string_view key);
[[nodiscard]] std::expected<void, StoreError> store_set_meta(Store& store, std::string_view key,
                                                             std::string_view value);

// "?{k+2}, ?{k+3}, …": n numbered placeholders for an IN list after the
// fixed parameter ?1 (and k further fixed ones), joined with ", ".
[[nodiscard]] std::string platzhalter_liste(std::size_t n, std::size_t k = 0);

}  // namespace kelvo::store
