/*
 * Opens the link protection's database and reads its feed state. Each open creates the folder,
 * prepares the file, applies the schema under `schema_sperre`, and then makes sure that the single
 * row of `feed_state` exists. `feed_stand_lesen` relies on that row and treats its absence as a
 * failure.
 */
#include "app/linkschutz/datenbank.hpp"

#include <system_error>

#include "platform/datenverzeichnis.hpp"

namespace kelvo::app {

namespace {

// Re-applied on every open: there is no schema version.
constexpr std::string_view kSchema =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE IF NOT EXISTS domain_exceptions (domain TEXT PRIMARY KEY, include_subdomains "
    "INTEGER NOT NULL CHECK(include_subdomains IN (0,1)));"
    "CREATE TABLE IF NOT EXISTS urls (hash BLOB PRIMARY KEY, phish_id INTEGER NOT NULL) "
    "WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS feed_state (id INTEGER PRIMARY KEY CHECK(id=1), last_updated_at "
    "INTEGER, feed_updated_at INTEGER, next_update_at INTEGER NOT NULL DEFAULT 0, entry_count "
    "INTEGER NOT NULL DEFAULT 0, failures INTEGER NOT NULL DEFAULT 0, etag TEXT, last_modified "
    "TEXT, error TEXT);";

std::string db_fehler() { return std::string(kLinkschutzDbFehler); }

}  // namespace

// Touches nothing on disk; folder and file appear with the first open. Callers have to share the
// returned object, because the mutex that orders the schema setup lives in it.
std::shared_ptr<Linkschutz> linkschutz_neu(const std::filesystem::path& datenordner) {
    auto l = std::make_shared<Linkschutz>();
    l->pfad = datenordner / "phishtank.sqlite3";
    return l;
}

std::string linkschutz_db_fehler(const store::StoreError&) { return db_fehler(); }

std::expected<store::Verbindung, std::string> linkschutz_db_oeffnen(const Linkschutz& linkschutz) {
    if (linkschutz.pfad.has_parent_path()) {
        std::error_code fehler;
        std::filesystem::create_directories(linkschutz.pfad.parent_path(), fehler);
        if (fehler) return std::unexpected(std::string(kLinkschutzOrdnerFehlt));
    }
    std::unique_lock sperre(linkschutz.schema_sperre);
    // Comes before the open, so that SQLite finds a file that is already private instead of
    // creating one itself.
    if (!platform::datenbankdatei_vorbereiten(linkschutz.pfad)) return std::unexpected(db_fehler());
    auto db = store::Verbindung::oeffnen(linkschutz.pfad);
    if (!db) return std::unexpected(db_fehler());
    // The timeout is set first so that the schema statements already wait for locks. It stays with
    // the connection and covers the caller's later statements too.
    if (!db->stapel("PRAGMA busy_timeout=2000;") || !db->stapel(kSchema))
        return std::unexpected(db_fehler());
    sperre.unlock();
    // Even an INSERT OR IGNORE that inserts nothing takes the write lock, and a check must not
    // wait behind a feed import: the row is written only when it is missing.
    bool da = false;
    {
        // The inner block ends the query before the insert below, so no open read remains on the
        // connection when it writes.
        auto zeile = db->vorbereiten("SELECT 1 FROM feed_state WHERE id=1");
        if (!zeile) return std::unexpected(db_fehler());
        auto schritt = zeile->schritt();
        if (!schritt) return std::unexpected(db_fehler());
        da = *schritt;
    }
    // Another connection may have added the row since the query, as the mutex is already released;
    // OR IGNORE turns that into a success.
    if (!da && !db->stapel("INSERT OR IGNORE INTO feed_state(id) VALUES(1);"))
        return std::unexpected(db_fehler());
    return std::move(*db);
}

std::expected<FeedState, std::string> feed_stand_lesen(store::Verbindung& db) {
    auto a = db.vorbereiten(
        "SELECT last_updated_at, feed_updated_at, next_update_at, entry_count, failures, etag, "
        "last_modified, error FROM feed_state WHERE id=1");
    if (!a) return std::unexpected(db_fehler());
    auto zeile = a->erste([](const store::Zeile& z) -> std::expected<FeedState, store::StoreError> {
        FeedState s;
        // The indexes follow the column order of the SELECT above, so both have to change
        // together.
        auto a = z.i64_opt(0);
        auto b = z.i64_opt(1);
        auto c = z.i64(2);
        // Read as 32 bits with a range check: a stored -1 or 4294967296 fails the read instead of
        // wrapping.
        auto d = z.u32(3);
        auto e = z.u32(4);
        auto f = z.text_opt(5);
        auto g = z.text_opt(6);
        auto h = z.text_opt(7);
        if (!a) return std::unexpected(a.error());
        if (!b) return std::unexpected(b.error());
        if (!c) return std::unexpected(c.error());
        if (!d) return std::unexpected(d.error());
        if (!e) return std::unexpected(e.error());
        if (!f) return std::unexpected(f.error());
        if (!g) return std::unexpected(g.error());
        if (!h) return std::unexpected(h.error());
        return FeedState{*a, *b, *c, *d, *e, std::move(*f), std::move(*g), std::move(*h)};
    });
    // The outer layer reports a failed read, the inner one a missing row; callers get the same
    // text for both.
    if (!zeile || !*zeile) return std::unexpected(db_fehler());
    return std::move(**zeile);
}

}  // namespace kelvo::app
