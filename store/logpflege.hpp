#pragma once

// Checkpoints of the write-ahead log while one connection writes much in a
// row. SQLite's own checkpoint copies the whole log into the database inside
// the commit that crosses its page count, and the writer waits for it (some
// 130 ms for 40 MB of log, every few thousand mails of a first sync). Here
// the log's pages are copied on a connection and a thread of their own while
// the writer goes on; at `seiten` pages the writer copies only what its last
// commit added, so that its next commit starts the log anew and the file
// does not grow past that.

#include <expected>
#include <memory>

#include "store/fehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::store {

class Logkopierer;

class Logpflege {
  public:
    // For the database file of `schreiber` (or the one it attached as
    // `schema`), which must outlive it; fails for a database in memory or one
    // whose second connection does not open. The copy goes on from
    // `kopieren_ab` pages on (0: half of `seiten`).
    [[nodiscard]] static std::expected<std::unique_ptr<Logpflege>, StoreError> starten(
        Verbindung& schreiber, int seiten, const char* schema = "main", int kopieren_ab = 0);
    // The same for the main file of `schreiber` on a copier it is lent, which must outlive it
    // (an account's, kept across its passes: no connection and thread of its own each time).
    [[nodiscard]] static std::unique_ptr<Logpflege> auf(Verbindung& schreiber,
                                                        Logkopierer& kopierer, int seiten);
    // Waits for a copy under way on a copier of its own (a lent one goes on); the writer is
    // left without a checkpoint of its own until `PRAGMA wal_autocheckpoint` sets one.
    ~Logpflege();
    // The log's pages after the writer's last commit since the start; 0 before the first.
    [[nodiscard]] int im_log() const;
    Logpflege(const Logpflege&) = delete;
    Logpflege& operator=(const Logpflege&) = delete;

  private:
    struct Innen;
    explicit Logpflege(std::unique_ptr<Innen> innen);
    std::unique_ptr<Innen> innen_;
};

}  // namespace kelvo::store
