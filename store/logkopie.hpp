#pragma once

// A copier of one database file's write-ahead log: a connection and a thread
// of its own, which copies the log's pages into the file when asked (a
// PASSIVE checkpoint, waiting for no reader) while the writer goes on. The
// copy never makes a commit durable (the log does): it only keeps the log
// from growing.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "store/fehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::store {

class Logkopierer {
  public:
    // For the file of `schreiber` (or the one it attached as `schema`); it
    // keeps no hold on `schreiber`. Fails for a database in memory.
    [[nodiscard]] static std::expected<std::unique_ptr<Logkopierer>, StoreError> starten(
        Verbindung& schreiber, const char* schema = "main");
    // Waits for a copy under way; one asked for and not begun is left.
    ~Logkopierer();
    // Asks for a copy without waiting for it; while one is under way, a
    // further one follows it only when `auch_nach_der_laufenden`.
    void anstossen(bool auch_nach_der_laufenden = true);
    // Until no copy is asked for or under way.
    void warten();
    // The file it copies into.
    [[nodiscard]] const std::string& datei() const;
    // Runs on the copier's thread before each copy (a test holds it there).
    void vor_jeder_kopie(std::function<void()> f);
    Logkopierer(const Logkopierer&) = delete;
    Logkopierer& operator=(const Logkopierer&) = delete;

  private:
    struct Innen;
    explicit Logkopierer(std::unique_ptr<Innen> innen);
    std::unique_ptr<Innen> innen_;
};

}  // namespace kelvo::store
