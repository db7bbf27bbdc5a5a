#pragma once

// The full-text index in a file of its own: its writers and how far it is behind tarvex.db.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/ablageschaden.hpp"
#include "store/logpflege.hpp"
#include "store/store.hpp"

namespace kelvo::store {

// volltext.db beside the given tarvex.db (beside another database file its name with
// ".volltext").
[[nodiscard]] std::filesystem::path volltext_datei(const std::filesystem::path& ablage);

// The page size of a new index file, in bytes (a file of an earlier build keeps its own).
inline constexpr std::int64_t kVolltextSeitengroesse = 16'384;

// A search applies what waits itself when no more than this many notes wait, so that it
// finds what was committed before it; a larger backlog is the index thread's, and so is every
// note while that thread serves (`Volltextfaden`).
inline constexpr std::int64_t kVolltextNachziehenHoechstens = 2'000;

// Applies the next `stapel` notes of tarvex.db's writers to the index file in one transaction
// of that file (each noted row as it stands now: removed, added or written anew) and answers
// how many notes still wait. With `aufraeumen`, notes applied are removed from tarvex.db once
// none waits, if no writer holds it.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_volltext_anwenden(Store& store,
                                                                              std::uint32_t stapel,
                                                                              bool aufraeumen);
// The index file found damaged (by any connection of this process: SQLite's error names no
// file, ablageschaden tells it apart) is set aside under "beschaedigt" once and this connection
// attached to a new one, built again from the notes of every row; a connection whose file
// another set aside follows to the new one. Outside a transaction only; false: nothing to do.
[[nodiscard]] std::expected<bool, StoreError> store_volltext_erneuern(Store& store);
// Mail someone waits to find (an arrival while a long listing is stored), after the commit that
// wrote it: its rows are applied in a small batch of their own ahead of the next batch of the
// backlog, by whichever connection applies notes next (`store_volltext_anwenden`); their notes
// stay and apply them again in their turn. Ids the store does not hold, and a store whose index
// applies each note as it is written (in memory), are left alone.
void store_volltext_vorziehen(Store& store, std::string_view account,
                              std::span<const std::string> ids);
// Whether the connection has an index file attached (a store that may only be read may lack it).
[[nodiscard]] bool store_volltext_eingehaengt(Store& store);
// Outside a transaction: what waits, if little waits (kVolltextNachziehenHoechstens) and no
// `Volltextfaden` of this store serves.
[[nodiscard]] std::expected<void, StoreError> store_volltext_nachziehen(Store& store);

// While one lives, a thread of this process applies the notes of the store whose main file is
// `ablage` (the program's index thread, on a connection of its own). After a step of it that
// succeeded, a search on any other connection to that store answers from the index as it stands
// and leaves the notes to the thread, which a commit wakes and whose next batch takes them ahead
// of any backlog. Catching up itself, a search waited for the thread's batch (up to 5,000 notes)
// and then applied up to 2,000 on the caller's thread, the interface's for the search command:
// seconds a search during a first sync, while every other command of that thread waited. Before
// the thread's first step, after a step that failed, and once an index file was set aside or
// built anew after its last step began, a search catches up itself again: an index built anew
// after damage must not wait for a thread whose steps fail.
class Volltextfaden {
  public:
    explicit Volltextfaden(std::string ablage);
    ~Volltextfaden();
    Volltextfaden(const Volltextfaden&) = delete;
    Volltextfaden& operator=(const Volltextfaden&) = delete;

    // Around each step of the thread: what `schritt_beginnt` answered, and whether it succeeded.
    [[nodiscard]] std::uint64_t schritt_beginnt() const;
    void schritt_endete(std::uint64_t stand, bool gelungen);
    // Whether the searches leave the notes to the thread now.
    [[nodiscard]] bool dient() const;

  private:
    std::string ablage_;
    // What `schritt_beginnt` answered before the last step that succeeded; -1: none since.
    std::atomic<std::int64_t> dient_seit_{-1};
};
// Merges the index's segments once nothing waits instead of inside the batches: the file keeps
// FTS5's `automerge` at 0, so a first sync's batches only add segments (at 20,000 mails a sixth
// less of the index thread's processor time until the last mail is found), and the index thread
// merges them afterwards in pieces as `automerge` 16 would have (`usermerge` 16).
class Volltextverdichtung {
  public:
    // One piece of merging in a transaction of its own; true: it merged and more may follow.
    // Where the index is unchanged since a piece found nothing to merge, no write is tried.
    [[nodiscard]] bool schritt(Store& store);

  private:
    // FTS5's record of the segments when a piece last found nothing to merge.
    std::optional<std::string> ruhestand_;
};
// The index file's PRAGMA data_version on this connection.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_volltext_datenstand(Store& store);

// The index file's log copied into the file on a thread of its own (`Logpflege`) instead of
// inside the commits of the connection that applies the notes in large batches (the index
// thread's): SQLite's automatic checkpoint syncs the log and the file in the commit that crosses
// its page count, on the thread whose batches the search waits for. Used under that connection's
// lock; nothing where the file is not attached for writing.
class Volltextlog {
  public:
    // Before each batch: follows the file attached now (a damaged one set aside, the connection
    // replaced by a rebuild of the store).
    void nachfuehren(Store& store);
    // SQLite's own checkpoint again, as it was before.
    void beenden(Store& store);

  private:
    std::unique_ptr<Logpflege> pflege_;
    std::string datei_;
    std::optional<Dateikennung> kennung_;
    int vorher_ = 0;
};

namespace detail {
// Run between the two transactions that build the index file anew, where another connection may
// build it too; tests put that connection's work there (none: nothing runs).
void volltext_zwischen_den_aufbauschritten(std::function<void()> tun);
// On a prepared connection: attaches the index file beside its main file (in memory one of
// its own) as `volltext`; an index that is missing, unreadable or of another store is built
// again from the notes of every row.
[[nodiscard]] std::expected<void, StoreError> volltext_einrichten(Verbindung& v);
// The rows marked for the store whose main file is `ablage`, taken (oldest first); none once
// taken. `zurueckgeben` puts rows back whose batch failed.
[[nodiscard]] std::vector<std::int64_t> volltext_vorgezogene_nehmen(std::string_view ablage);
void volltext_vorgezogene_zurueckgeben(std::string_view ablage, std::vector<std::int64_t> zeilen);
// The backlog's batch under way on this thread, for the store whose main file is `ablage`: its
// insert into the index takes rows in rowid order through `volltext_weiter` (SQL
// `kelvo_volltext_weiter(rowid, war_da)`), which answers 0 for every new row (`war_da` 0) once a
// row of that store is marked. The new rows after `grenze()` are then left out of the batch; rows
// the index held before are applied in any case (their old terms are gone already).
class VolltextSchnitt {
  public:
    explicit VolltextSchnitt(std::string_view ablage);
    ~VolltextSchnitt();
    VolltextSchnitt(const VolltextSchnitt&) = delete;
    VolltextSchnitt& operator=(const VolltextSchnitt&) = delete;
    // The highest new row taken (0: none); none while every row was taken.
    [[nodiscard]] std::optional<std::int64_t> grenze() const {
        return geschnitten_ ? std::optional(zuletzt_) : std::nullopt;
    }

  private:
    friend std::int64_t volltext_weiter(std::int64_t zeile, std::int64_t war_da);
    std::string ablage_;
    bool geschnitten_ = false;
    std::int64_t zuletzt_ = 0;
};
[[nodiscard]] std::int64_t volltext_weiter(std::int64_t zeile, std::int64_t war_da);
// Run for each row the batch's insert asks about, before the answer; tests mark rows there
// (none: nothing runs).
void volltext_bei_jeder_zeile(std::function<void()> tun);
// The same for a connection that only reads: the file as it is, or an empty index.
[[nodiscard]] std::expected<void, StoreError> volltext_lesend_einhaengen(
    Verbindung& v, const std::filesystem::path& ablage, bool unveraenderlich);
}  // namespace detail

}  // namespace kelvo::store
