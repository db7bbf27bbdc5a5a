#pragma once

// The vectors changed since the vector file was last written, in a file of
// their own that only grows: each save appends the changes since the one
// before as one piece (synced), and the file is mapped read-only, so neither
// the new vectors nor the vector file's copy stay in memory while the
// embedding adds them. A search reads the layer's vectors beside the vector
// file's graph. The next rewrite of the vector file takes the layer in and
// removes the file.
//
// The file: a head (8 bytes "KVNACHT1", the width as u32, 4 zero bytes),
// then pieces, each a head (u32 0x5453564B, the payload's length as u32, the
// payload's FNV-1a 64) and records: u64 id, u32 kind (1 set, 2 removed), u32
// key length, the key's bytes, and for a set the vector's floats, each part
// padded to 8 bytes. A piece counts whole or not at all: a piece cut short
// by a crash, and everything after it, is dropped. Records replay in order
// and are idempotent over a vector file that already took them in.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dateiabbild.hpp"

namespace kelvo::search {

inline constexpr std::string_view nachtragsdatei_name = "vektoren.nachtrag";

struct Nachtragseintrag {
    enum class Art : std::uint32_t { Setzen = 1, Entfernen = 2 };
    Art art = Art::Setzen;
    std::uint64_t id = 0;
    std::string_view key;           // Setzen
    std::size_t key_stelle = 0;     // where the key stands in the bytes read
    std::span<const float> vektor;  // Setzen: in the bytes read
};

// Reads the file's bytes: every record of every whole piece, in order.
// Answers how many bytes of the file hold whole pieces (the rest is a torn
// tail); a head that is not this form or of another width is refused.
[[nodiscard]] std::expected<std::size_t, std::string> nachtrag_lesen(
    std::span<const std::uint8_t> bytes, std::size_t breite,
    const std::function<void(const Nachtragseintrag&)>& je);

// The layer: where each id it names stands, its vectors in the mapped file
// or, not yet appended, in the piece being made.
class Nachtragsschicht {
  public:
    explicit Nachtragsschicht(std::size_t breite = 0) : breite_(breite) {}

    enum class Stand { Fremd, Weg, Da };  // Fremd: the vector file decides
    [[nodiscard]] Stand stand(std::uint64_t id) const;
    // The id's vector in the layer; empty unless its stand is `Da`.
    [[nodiscard]] std::span<const float> vektor(std::uint64_t id) const;

    // `im_haupt`: the vector file holds the id (its entry there is hidden).
    void setzen(std::uint64_t id, std::string_view key, std::span<const float> vektor,
                bool im_haupt);
    void entfernen(std::uint64_t id, bool im_haupt);

    // Live vectors of the layer, and ids of the vector file it hides.
    [[nodiscard]] std::size_t lebend() const { return lebend_; }
    [[nodiscard]] std::size_t verdeckt() const { return verdeckt_; }
    // Records in the file and in the piece being made, and the ids they name.
    [[nodiscard]] std::size_t eintraege() const { return eintraege_; }
    [[nodiscard]] std::size_t benannt() const { return plaetze_.size(); }
    [[nodiscard]] bool leer() const { return plaetze_.empty(); }
    [[nodiscard]] bool offen() const { return !stueck_.empty(); }

    // Every live vector, ascending by id; with `auch_weg` also every id the
    // layer removed, with an empty span. The pages of the mapped file that the
    // walk brings in are given back as it goes and at its end.
    void durchgehen(const std::function<void(std::uint64_t, std::span<const float>)>& je,
                    bool auch_weg = false) const;

    // Writes the piece being made to the end of the file's whole pieces
    // (a torn tail is cut off first; a new file gets its head), syncs it and
    // maps the file anew. On failure the piece stays to be written again.
    // The layer changes under `tausch` held alone, once the piece is on disk.
    [[nodiscard]] std::expected<void, std::string> anhaengen(const std::filesystem::path& datei,
                                                             std::shared_mutex& tausch);

    // Replays the file into the layer; `je` sees each record first and
    // answers whether it applies (a key the key map takes). A missing file
    // is an empty layer; an unreadable one leaves the layer empty and is
    // started anew by the next append.
    [[nodiscard]] std::expected<void, std::string> laden(
        const std::filesystem::path& datei, const std::function<bool(const Nachtragseintrag&)>& je,
        const std::function<bool(std::uint64_t)>& im_haupt);

    // Empty, and the next append starts a new file.
    void leeren();

  private:
    // Gives back the pages of the mapped file a walk brought in.
    void seiten_abgeben() const;

    struct Platz {
        std::uint64_t id = 0;
        std::uint64_t lage = 0;  // kWeg, or the vector's offset (kOffen: in stueck_)
    };
    [[nodiscard]] std::span<const float> vektor_bei(std::uint64_t lage) const;
    // The entry of the id, made when the layer does not name it yet.
    Platz& platz(std::uint64_t id, bool im_haupt);

    std::size_t breite_;
    std::vector<Platz> plaetze_;  // sorted by id
    std::string stueck_;          // the records of the piece being made
    platform::Dateiabbild abbild_;
    std::size_t gueltig_ = 0;  // bytes of whole pieces in the file; 0: no file yet
    std::size_t lebend_ = 0;
    std::size_t verdeckt_ = 0;
    std::size_t eintraege_ = 0;
};

}  // namespace kelvo::search
