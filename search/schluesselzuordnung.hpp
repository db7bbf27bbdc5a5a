#pragma once

// The vector part's key map: 64-bit vector ids to document keys and back,
// kept compactly (every key's bytes in one buffer, the entries in one array
// sorted by id, the way from a key an open-addressing table of positions),
// and its file form `[[id,"key"],…]` read in one pass without a JSON tree.
// A map of strings both ways took some 1.9 KB a vector; this takes the
// keys' bytes and about 30 more.
//
// Read from a mapped file, the keys stay in the file where it holds them
// without escapes: the map keeps the mapping and only positions, and the
// file's pages come back only for the keys a lookup or a walk reads. A map
// filled one key at a time may keep a mapping too (the layer's file, whose
// records hold the keys) and take keys in place from it.
//
// New ids only grow (the index hands out one past the largest), so the array
// stays sorted by appending; a removed entry leaves a gap that a later
// compaction closes.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dateiabbild.hpp"

namespace kelvo::search {

class Schluesselzuordnung {
  public:
    // The file form: a JSON array of [unsigned integer, string] pairs and
    // nothing else. Repeated ids or keys are refused too (`doppelt`).
    struct Lesefehler {
        std::string text;
        bool doppelt = false;
    };
    [[nodiscard]] static std::expected<Schluesselzuordnung, Lesefehler> aus_json(
        std::string_view text);
    // The same form from a mapped file, which the map then keeps; the pages
    // read are given back as the reading goes on.
    [[nodiscard]] static std::expected<Schluesselzuordnung, Lesefehler> aus_abbild(
        platform::Dateiabbild abbild);
    // An empty map whose new keys may stand in `abbild` (`einfuegen` with `stelle`).
    [[nodiscard]] static Schluesselzuordnung mit_abbild(platform::Dateiabbild abbild);

    [[nodiscard]] std::optional<std::uint64_t> id(std::string_view key) const;
    [[nodiscard]] std::optional<std::string_view> schluessel(std::uint64_t id) const;
    [[nodiscard]] bool enthaelt(std::string_view key) const { return id(key).has_value(); }
    [[nodiscard]] std::size_t size() const { return anzahl_; }
    // One past the largest id held since the last `leeren`; 0 when none.
    [[nodiscard]] std::uint64_t naechste_id() const { return naechste_id_; }

    // A new key under an id above every one held; false (nothing changed) otherwise.
    // With `stelle`, the key's bytes stand there in the map's own mapping and
    // stay there; otherwise (or where the mapping is shorter) they are copied.
    bool einfuegen(std::string_view key, std::uint64_t id,
                   std::optional<std::size_t> stelle = std::nullopt);
    // Removes the key's entry; its id, or none when it has no entry.
    std::optional<std::uint64_t> entfernen(std::string_view key);
    void leeren();

    // Every entry, ascending by id; the pages of the mapped file it read go back.
    void durchgehen(const std::function<void(std::uint64_t, std::string_view)>& je) const;
    // Gives back the pages of the mapped file that lookups and walks brought in.
    void seiten_abgeben() const;

  private:
    // 24 bytes: the position and both flags share one word.
    struct Eintrag {
        std::uint64_t id = 0;
        std::uint64_t ort = 0;  // start << 2 | im_abbild << 1 | belegt
        std::uint32_t laenge = 0;
        // The key's 32-bit hash: it places the entry in the table, and a
        // lookup reads another key's bytes (a page of the file) only when
        // these match, so the table is built again without reading a key.
        std::uint32_t streu = 0;

        [[nodiscard]] std::uint64_t anfang() const { return ort >> 2; }  // in daten_ or the file
        [[nodiscard]] bool im_abbild() const { return (ort & 2) != 0; }
        [[nodiscard]] bool belegt() const { return (ort & 1) != 0; }
        void freigeben() { ort &= ~std::uint64_t{1}; }
        static std::uint64_t ort_von(std::uint64_t anfang, bool im_abbild) {
            return anfang << 2 | (im_abbild ? 2u : 0u) | 1u;
        }
    };
    [[nodiscard]] std::string_view text(const Eintrag& e) const {
        if (!e.im_abbild()) return std::string_view(daten_).substr(e.anfang(), e.laenge);
        const auto bytes = abbild_.bytes();
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())
            .substr(e.anfang(), e.laenge);
    }
    [[nodiscard]] static std::expected<Schluesselzuordnung, Lesefehler> lesen(std::string_view text,
                                                                              Schluesselzuordnung z,
                                                                              bool verweisen);
    // The table slot holding the key, or the free one where it would go.
    [[nodiscard]] std::size_t platz(std::string_view key, std::uint32_t streu) const;
    [[nodiscard]] std::size_t heimat(std::uint32_t streu) const;
    // False when a key came twice (its first entry stays).
    bool tabelle_aufbauen();
    void verdichten();

    platform::Dateiabbild abbild_;
    std::string daten_;
    std::vector<Eintrag> eintraege_;
    // Position in eintraege_ plus one; 0 is free, kEntfernt a removed entry.
    std::vector<std::uint32_t> tabelle_;
    int tabellenbits_ = 0;
    std::size_t anzahl_ = 0;
    std::size_t entfernt_ = 0;
    std::uint64_t naechste_id_ = 0;
};

}  // namespace kelvo::search
