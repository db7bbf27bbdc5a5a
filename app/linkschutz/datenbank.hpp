#pragma once

// phishtank.sqlite3 beside tarvex.db: the hashes of the listed links, the
// user's domain exceptions and one row of feed state. Every operation opens
// its own connection and closes it at its end; SQLite's locking in WAL mode
// orders the feed import, the checks and the saves. Only creating the file and
// its schema is done by one connection at a time: SQLite refuses a second
// connection that meets a file while it is being switched to WAL.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "store/sqlite.hpp"

namespace kelvo::app {

inline constexpr std::string_view kLinkschutzOrdnerFehlt =
    "Der lokale Linkschutz-Ordner konnte nicht angelegt werden.";
inline constexpr std::string_view kLinkschutzDbFehler =
    "Die lokale PhishTank-Datenbank konnte nicht gelesen oder aktualisiert werden.";

// The link protection's shared state: where its database lies, and whether a
// feed update runs right now.
struct Linkschutz {
    std::filesystem::path pfad;
    std::atomic<bool> updating{false};
    mutable std::mutex schema_sperre;
};

[[nodiscard]] std::shared_ptr<Linkschutz> linkschutz_neu(const std::filesystem::path& datenordner);

// Creates the folder, opens the file (made private first) and applies the
// schema; or the German failure text.
[[nodiscard]] std::expected<store::Verbindung, std::string> linkschutz_db_oeffnen(
    const Linkschutz& linkschutz);

// Every SQLite failure of the link protection is this one text.
[[nodiscard]] std::string linkschutz_db_fehler(const store::StoreError&);

struct FeedState {
    std::optional<std::int64_t> last_updated_at;
    std::optional<std::int64_t> feed_updated_at;
    std::int64_t next_update_at = 0;
    std::uint32_t entry_count = 0;
    std::uint32_t failures = 0;
    std::optional<std::string> etag;
    std::optional<std::string> last_modified;
    std::optional<std::string> error;
};

[[nodiscard]] std::expected<FeedState, std::string> feed_stand_lesen(store::Verbindung& db);

}  // namespace kelvo::app
