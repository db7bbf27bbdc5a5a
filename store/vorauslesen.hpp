#pragma once

// Reading ahead the pages that hold a table's rows. A list reads its rows in an order the file
// does not hold them in (newest first, each a page of its own among the bodies written beside
// it), so on a file the system has not cached each row waits for one read from the disk after
// the other. Told which rows come next, the system reads all their pages at once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "store/sqlite.hpp"

namespace kelvo::store {

// The leaf pages (numbers in the file, from 1) of the rowid table whose root page is `wurzel`
// that hold the rows `zeilen` (sorted ascending, each once), read from the main file as it is
// now: pages the write-ahead log holds newer are read as the file has them, so the answer may
// be out of date (it is only a hint). Each page's number once, ascending. Nothing on a file
// that is not a b-tree where it should be one.
[[nodiscard]] std::vector<std::uint32_t> tabellenblaetter(int datei, std::uint32_t seitengroesse,
                                                          std::uint32_t wurzel,
                                                          std::span<const std::int64_t> zeilen);

// One interior page of a rowid table: its children in key order, each with the largest
// rowid it holds (the last child: no bound). Nothing when the bytes are not such a page (a
// leaf included); `kopf` is where its header starts (100 on page 1).
struct Kindseite {
    std::uint32_t seite = 0;
    std::int64_t hoechstens = 0;
    bool offen = false;  // the last child, without a bound
};
[[nodiscard]] bool innere_tabellenseite_lesen(std::span<const std::byte> seite, std::size_t kopf,
                                              std::vector<Kindseite>& kinder);

// Asks the system to read the leaf pages of `tabelle` holding `zeilen` (in any order, repeats
// allowed) into its file cache while the caller goes on; a connection to memory, an unknown
// table or any failure does nothing.
void zeilen_vorauslesen(Verbindung& db, std::string_view tabelle,
                        std::span<const std::int64_t> zeilen);

// A value of an index column as a list's query binds it: an integer or a text (compared by its
// bytes, as the BINARY collation does).
using Indexwert = std::variant<std::int64_t, std::string_view>;

// Where a list's scan of an index starts: at its first entry whose leading columns equal
// `gleich` and, with `nach`, whose next columns (stored descending) come after `nach` in that
// order, as `(c, …) < (nach, …)` selects them; the scan ends with the entries of `gleich`.
struct Indexanfang {
    std::span<const Indexwert> gleich;
    std::span<const Indexwert> nach;  // empty: from the first entry of `gleich`
};

// The leaf pages of the index b-tree whose root page is `wurzel` that a scan from `anfang`
// reads for its next `eintraege` entries, in the scan's order: the leaf it seeks to, then each
// leaf whose entries it passes, until it has the entries or those of `gleich` end. The pages
// below the interior pages it reads are asked of the system ahead (`POSIX_FADV_WILLNEED`), a
// few leaves past the last included. Read from the main file as it is now, so only a hint;
// nothing on a file that is not such a b-tree where it should be one. With `zeilen`, the rows
// those entries point to, in the scan's order, at most `eintraege`; none when an entry's row is
// not on its page.
[[nodiscard]] std::vector<std::uint32_t> indexblaetter(int datei, std::uint32_t seitengroesse,
                                                       std::uint32_t wurzel,
                                                       const Indexanfang& anfang,
                                                       std::size_t eintraege,
                                                       std::vector<std::int64_t>* zeilen = nullptr);

// Asks the system to read the pages of the index `index` that a scan from `anfang` reads for
// its next `eintraege` entries, so that they do not come from the disk one after the other, and
// answers the rows those entries point to as the main file holds them (so only a hint, like the
// pages); a connection to memory, an unknown index or any failure asks nothing and answers none.
[[nodiscard]] std::vector<std::int64_t> index_vorauslesen(Verbindung& db, std::string_view index,
                                                          const Indexanfang& anfang,
                                                          std::size_t eintraege);

// The read-ahead of a list's next rows apart from the connection that reads them: what it needs
// is taken from the connection once, and the reading (`laufen`) touches only the file, through
// the descriptor kept open for it, so it runs on another thread while the connection reads the
// rows before: the disk's work is asked for there, not on the thread that writes the rows out.
// Only a hint, as all of this file.
class Listenvorlauf {
  public:
    // None for a connection to memory, a table or index that is not there, or any failure.
    [[nodiscard]] static std::optional<Listenvorlauf> vorbereiten(Verbindung& db,
                                                                  std::string_view tabelle,
                                                                  std::string_view index);
    // The index's leaves a scan from `anfang` reads for its next `eintraege` entries, then the
    // table's leaves of their rows, `stueck` rows at a time in the scan's order; after each
    // `stueck`, `gefragt` (when given) holds how many of the rows have been asked for.
    void laufen(const Indexanfang& anfang, std::size_t eintraege, std::size_t stueck,
                std::atomic<std::size_t>* gefragt = nullptr) const;

  private:
    int datei_ = -1;
    std::uint32_t seitengroesse_ = 0;
    std::uint32_t index_ = 0;
    std::uint32_t tabelle_ = 0;
};

}  // namespace kelvo::store
