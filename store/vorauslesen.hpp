#pragma once

// Reading ahead the pages that hold a table's rows. A list reads its rows in an order the file
// does not hold them in (newest first, each a page of its own among the bodies written beside
// it), so on a file the system has not cached each row waits for one read from the disk after
// the other. Told which rows come next, the system reads all their pages at once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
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

}  // namespace kelvo::store
