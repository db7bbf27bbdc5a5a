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
// file's pages come back only for the keys a lookup or a walk reads.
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

    [[nodiscard]] std::optional<std::uint64_t> id(std::string_view key) const;
    [[nodiscard]] std::optional<std::string_view> schluessel(std::uint64_t id) const;
    [[nodiscard]] bool enthaelt(std::string_view key) const { return id(key).has_value(); }
    [[nodiscard]] std::size_t size() const { return anzahl_; }
    // One past the largest id held since the last `leeren`; 0 when none.
    [[nodiscard]] std::uint64_t naechste_id() const { return naechste_id_; }

    // A new key under an id above every one held; false (nothing changed) otherwise.
    bool einfuegen(std::string_view key, std::uint64_t id);
    // Removes the key's entry; its id, or none when it has no entry.
    std::optional<std::uint64_t> entfernen(std::string_view key);
    void leeren();

    // Every entry, ascending by id.
    void durchgehen(const std::function<void(std::uint64_t, std::string_view)>& je) const;
    // Gives back the pages of the mapped file that lookups and walks brought in.
    void seiten_abgeben() const;

  private:
    struct Eintrag {
        std::uint64_t id = 0;
        std::uint64_t anfang = 0;  // in daten_, or in the mapped file
        std::uint32_t laenge = 0;
        // The key's hash above the table's bits: a lookup reads another
        // key's bytes (a page of the file) only when these match.
        std::uint32_t streu = 0;
        bool belegt = false;
        bool im_abbild = false;
    };
    [[nodiscard]] std::string_view text(const Eintrag& e) const {
        if (!e.im_abbild) return std::string_view(daten_).substr(e.anfang, e.laenge);
        const auto bytes = abbild_.bytes();
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())
            .substr(e.anfang, e.laenge);
    }
    [[nodiscard]] static std::expected<Schluesselzuordnung, Lesefehler> lesen(std::string_view text,
                                                                              Schluesselzuordnung z,
                                                                              bool verweisen);
    // The table slot holding the key, or the free one where it would go.
    [[nodiscard]] std::size_t platz(std::string_view key) const;
    // False when a key came twice (its first entry stays).
    bool tabelle_aufbauen();
    void verdichten();

    platform::Dateiabbild abbild_;
    std::string daten_;
    std::vector<Eintrag> eintraege_;
    // Position in eintraege_ plus one; 0 is free, kEntfernt a removed entry.
    std::vector<std::uint32_t> tabelle_;
    std::size_t anzahl_ = 0;
    std::size_t entfernt_ = 0;
    std::uint64_t naechste_id_ = 0;
};

}  // namespace kelvo::search
