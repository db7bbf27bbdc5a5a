#pragma once

// The vector part past the vector file: sealed pieces of bounded size, each a
// USearch file with its own key map, written once and never rewritten, so
// that no save holds more than one piece's vectors in memory. Piece n is
// `vektoren.<n>.usearch`, `vektoren.<n>.schluessel.json` (the same forms as
// the vector file's) and `vektoren.<n>.weg`: the ids of earlier files that
// the piece removed. The key map is written last and marks the piece whole;
// a piece without it is left over from a crash and written anew. For an id,
// the newest file that names it decides: a piece that holds it, or one whose
// list removes it.
//
// The removal list: 8 bytes "KVWEG001", the count as u64, the FNV-1a 64 of
// the ids' bytes, then the ids as u64, strictly ascending.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "search/suchindex.hpp"

namespace kelvo::search {

// The most changes the layer gathers before it is sealed as a piece, and so
// the most vectors a save holds in memory.
inline constexpr std::size_t stueckgroesse_vorgabe = 50'000;
// Another size for this index (at least 1), from its next save on.
void suchindex_stueckgroesse_setzen(Suchindex& index, std::size_t groesse);

// The three files of piece n (n ≥ 1) in `ordner`.
struct Stueckdateien {
    std::filesystem::path vektoren;
    std::filesystem::path schluessel;
    std::filesystem::path weg;
};
[[nodiscard]] Stueckdateien stueckdateien(const std::filesystem::path& ordner, std::size_t n);

// The numbers of the whole pieces in `ordner`, ascending, and of the pieces
// left over unfinished (their vector file without a key map).
struct Stueckbestand {
    std::vector<std::size_t> ganz;
    std::vector<std::size_t> halb;
};
[[nodiscard]] Stueckbestand stuecke_finden(const std::filesystem::path& ordner);

// The removal list's file form; `ids` strictly ascending.
[[nodiscard]] std::string wegliste_schreiben(std::span<const std::uint64_t> ids);
[[nodiscard]] std::expected<std::vector<std::uint64_t>, std::string> wegliste_lesen(
    std::span<const std::uint8_t> bytes);

}  // namespace kelvo::search
