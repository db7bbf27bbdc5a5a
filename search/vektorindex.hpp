#pragma once

// The vector part's store: a USearch index (cosine metric, one vector per
// 64-bit id, the library's default graph parameters) behind a small interface
// that keeps the library's types out of every other file. Failures carry the
// library's message.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::search {

// The kind of the stored vector components.
enum class Skalar { F32, F16, I8 };

class Vektorindex {
  public:
    // An empty index with room for `platz` vectors.
    [[nodiscard]] static std::expected<Vektorindex, std::string> anlegen(std::size_t breite,
                                                                         Skalar skalar,
                                                                         std::size_t platz);

    Vektorindex(Vektorindex&&) noexcept;
    Vektorindex& operator=(Vektorindex&&) noexcept;
    ~Vektorindex();

    // Replaces the content by the file's, mapped read-only: the vectors stay
    // in the file, a search reads only the pages it walks, and the first
    // change copies them into memory. The file must not change in place
    // while it is mapped (saves write a new file and rename it). A file of
    // another width or metric is refused and leaves the index as it was.
    [[nodiscard]] std::expected<void, std::string> laden(const std::filesystem::path& datei);
    // A loaded file at rest: its view (per-entry tables, some 90 bytes a
    // vector) goes, and the first use that needs it makes it again; the count
    // stays known. For a start that searches nothing by meaning.
    void ruhen();
    [[nodiscard]] std::expected<void, std::string> sichern(
        const std::filesystem::path& datei) const;

    [[nodiscard]] bool enthaelt(std::uint64_t id) const;
    // The id's vector as the index holds it (its components' kind read back as floats); empty
    // when the index does not hold the id.
    [[nodiscard]] std::vector<float> lesen(std::uint64_t id) const;
    [[nodiscard]] std::expected<void, std::string> entfernen(std::uint64_t id);
    // The vector must have `breite()` components.
    [[nodiscard]] std::expected<void, std::string> hinzufuegen(std::uint64_t id,
                                                               std::span<const float> vektor);
    [[nodiscard]] std::expected<void, std::string> reservieren(std::size_t platz);
    // Up to k (id, cosine distance), nearest first.
    [[nodiscard]] std::expected<std::vector<std::pair<std::uint64_t, float>>, std::string> suchen(
        std::span<const float> anfrage, std::size_t k) const;
    // The same among the ids `zulassen` lets through.
    [[nodiscard]] std::expected<std::vector<std::pair<std::uint64_t, float>>, std::string> suchen(
        std::span<const float> anfrage, std::size_t k,
        const std::function<bool(std::uint64_t)>& zulassen) const;
    // The cosine distance of two vectors of the index's width as a search of
    // 32-bit components reckons it.
    [[nodiscard]] float abstand(std::span<const float> a, std::span<const float> b) const;
    // A copy in memory that takes changes, of a mapped file's content too.
    [[nodiscard]] std::expected<Vektorindex, std::string> kopie() const;

    [[nodiscard]] std::size_t groesse() const;
    [[nodiscard]] std::size_t kapazitaet() const;
    [[nodiscard]] std::size_t breite() const;
    [[nodiscard]] Skalar skalar() const;
    // Whether the content is the mapped file's (no change since `laden`).
    [[nodiscard]] bool abgebildet() const;

    struct Innen;

  private:
    explicit Vektorindex(std::unique_ptr<Innen> innen);
    std::unique_ptr<Innen> innen_;
};

}  // namespace kelvo::search
