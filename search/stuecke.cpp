/*
 * Names the files of a piece, finds the pieces in a folder and turns the removal list into bytes
 * and back. The folder scan relies on file names alone and opens nothing. Writer and reader of the
 * list share the head's layout and the checksum, so a change to one needs the same change in the
 * other.
 */
#include "search/stuecke.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace kelvo::search {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kopfzeichen = "KVWEG001";
// 8 bytes mark, 8 count, 8 checksum: the offsets 8 and 16 in wegliste_lesen follow from this.
constexpr std::size_t kopflaenge = 24;

std::uint64_t fnv1a(const std::uint8_t* bytes, std::size_t n) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < n; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Copies the value's bytes as they lie in memory, so the file has the machine's byte order.
template <class T>
void anfuegen(std::string& ziel, T wert) {
    ziel.append(reinterpret_cast<const char*>(&wert), sizeof wert);
}

// The number of a name "vektoren.<n>.<endung>", or 0.
std::size_t nummer_von(std::string_view name, std::string_view endung) {
    constexpr std::string_view anfang = "vektoren.";
    if (!name.starts_with(anfang) || !name.ends_with(endung)) return 0;
    const auto ziffern = name.substr(anfang.size(), name.size() - anfang.size() - endung.size());
    // Refusing a leading zero gives each number one spelling ("07" is no piece) and keeps 0 free
    // to mean "no number".
    if (ziffern.empty() || ziffern.front() == '0') return 0;
    std::size_t n = 0;
    const auto [rest, fehler] = std::from_chars(ziffern.data(), ziffern.data() + ziffern.size(), n);
    // The digits must fill the whole middle: "1x" and a number too large for size_t both give 0.
    return fehler == std::errc() && rest == ziffern.data() + ziffern.size() ? n : 0;
}

}  // namespace

Stueckdateien stueckdateien(const fs::path& ordner, std::size_t n) {
    const std::string stamm = fmt::format("vektoren.{}.", n);
    return {ordner / (stamm + "usearch"), ordner / (stamm + "schluessel.json"),
            ordner / (stamm + "weg")};
}

Stueckbestand stuecke_finden(const fs::path& ordner) {
    Stueckbestand bestand;
    std::vector<std::size_t> vektoren;
    std::error_code ec;
    // A folder that cannot be read gives an empty result, not an error; a failure midway ends the
    // walk with what was found so far.
    for (fs::directory_iterator it(ordner, ec), ende; !ec && it != ende; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (const auto n = nummer_von(name, ".schluessel.json")) bestand.ganz.push_back(n);
        if (const auto n = nummer_von(name, ".usearch")) vektoren.push_back(n);
    }
    // Sorted first because the binary search below needs it. With key maps for 1 and vector files
    // for 1 and 2, ganz is {1} and halb {2}.
    std::ranges::sort(bestand.ganz);
    for (const auto n : vektoren)
        if (!std::ranges::binary_search(bestand.ganz, n)) bestand.halb.push_back(n);
    std::ranges::sort(bestand.halb);
    return bestand;
}

// The order of the ids is not checked here; a list out of order is written and only refused on
// reading.
std::string wegliste_schreiben(std::span<const std::uint64_t> ids) {
    std::string bytes(kopfzeichen);
    anfuegen(bytes, static_cast<std::uint64_t>(ids.size()));
    anfuegen(bytes, fnv1a(reinterpret_cast<const std::uint8_t*>(ids.data()), ids.size_bytes()));
    bytes.append(reinterpret_cast<const char*>(ids.data()), ids.size_bytes());
    return bytes;
}

std::expected<std::vector<std::uint64_t>, std::string> wegliste_lesen(
    std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kopflaenge ||
        std::memcmp(bytes.data(), kopfzeichen.data(), kopfzeichen.size()) != 0)
        return std::unexpected(std::string("keine Liste entfernter Vektoren"));
    std::uint64_t anzahl = 0;
    std::uint64_t summe = 0;
    std::memcpy(&anzahl, bytes.data() + 8, sizeof anzahl);
    std::memcpy(&summe, bytes.data() + 16, sizeof summe);
    const std::size_t rest = bytes.size() - kopflaenge;
    // Dividing the bytes present, rather than multiplying the stored count, cannot overflow, and
    // it bounds the allocation below by the real size.
    if (rest % sizeof(std::uint64_t) != 0 || anzahl != rest / sizeof(std::uint64_t))
        return std::unexpected(fmt::format(
            "Liste entfernter Vektoren: {} Kennungen angekündigt, {} Bytes da", anzahl, rest));
    if (fnv1a(bytes.data() + kopflaenge, rest) != summe)
        return std::unexpected(std::string("Liste entfernter Vektoren: Prüfsumme falsch"));
    std::vector<std::uint64_t> ids(anzahl);
    if (anzahl > 0) std::memcpy(ids.data(), bytes.data() + kopflaenge, rest);
    // The checksum says nothing about order: 9, 3 with a matching sum gets this far. Equal
    // neighbours are refused too.
    for (std::size_t i = 1; i < ids.size(); ++i)
        if (ids[i] <= ids[i - 1])
            return std::unexpected(
                std::string("Liste entfernter Vektoren: Kennungen nicht aufsteigend"));
    return ids;
}

}  // namespace kelvo::search
