#include "store/vorauslesen.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "store/dauergriff.hpp"
#include "store/pragma.hpp"

namespace kelvo::store {

namespace {

// SQLite's b-tree page kinds (its file format).
constexpr std::uint8_t kInnereTabellenseite = 0x05;
constexpr std::uint8_t kTabellenblatt = 0x0D;
// Deeper than any table of 2^31 pages with the smallest pages: a file that is not what it
// should be.
constexpr int kTiefeHoechstens = 24;

std::uint32_t gross_endian(std::span<const std::byte> b, std::size_t ab, std::size_t laenge) {
    std::uint32_t w = 0;
    for (std::size_t i = 0; i < laenge; ++i)
        w = (w << 8) | std::to_integer<std::uint32_t>(b[ab + i]);
    return w;
}

// SQLite's variable-length integer at `ab`; none past the end.
std::optional<std::int64_t> varint(std::span<const std::byte> b, std::size_t ab) {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        if (ab + i >= b.size()) return std::nullopt;
        const auto c = std::to_integer<std::uint64_t>(b[ab + i]);
        if (i == 8) return static_cast<std::int64_t>((w << 8) | c);
        w = (w << 7) | (c & 0x7F);
        if (c < 0x80) return static_cast<std::int64_t>(w);
    }
    return std::nullopt;
}

bool seite_lesen(int datei, std::uint32_t seite, std::span<std::byte> puffer) {
    const auto ab = static_cast<off_t>(seite - 1) * static_cast<off_t>(puffer.size());
    std::size_t gelesen = 0;
    while (gelesen < puffer.size()) {
        const auto n = ::pread(datei, puffer.data() + gelesen, puffer.size() - gelesen,
                               ab + static_cast<off_t>(gelesen));
        if (n <= 0) return false;
        gelesen += static_cast<std::size_t>(n);
    }
    return true;
}

void vorab(int datei, std::uint32_t seite, std::uint32_t anzahl, std::uint32_t seitengroesse) {
    (void)::posix_fadvise(datei, static_cast<off_t>(seite - 1) * seitengroesse,
                          static_cast<off_t>(anzahl) * seitengroesse, POSIX_FADV_WILLNEED);
}

}  // namespace

bool innere_tabellenseite_lesen(std::span<const std::byte> seite, std::size_t kopf,
                                std::vector<Kindseite>& kinder) {
    kinder.clear();
    if (kopf + 12 > seite.size() ||
        std::to_integer<std::uint8_t>(seite[kopf]) != kInnereTabellenseite)
        return false;
    const auto zellen = gross_endian(seite, kopf + 3, 2);
    if (kopf + 12 + 2 * std::size_t{zellen} > seite.size()) return false;
    for (std::uint32_t i = 0; i < zellen; ++i) {
        const std::size_t zelle = gross_endian(seite, kopf + 12 + 2 * std::size_t{i}, 2);
        if (zelle + 4 > seite.size()) return false;
        const auto schluessel = varint(seite, zelle + 4);
        // The keys ascend: anything else is not such a page.
        if (!schluessel || (!kinder.empty() && *schluessel <= kinder.back().hoechstens))
            return false;
        kinder.push_back({gross_endian(seite, zelle, 4), *schluessel, false});
    }
    kinder.push_back({gross_endian(seite, kopf + 8, 4), 0, true});
    return true;
}

std::vector<std::uint32_t> tabellenblaetter(int datei, std::uint32_t seitengroesse,
                                            std::uint32_t wurzel,
                                            std::span<const std::int64_t> zeilen) {
    struct stat st {};
    if (zeilen.empty() || seitengroesse < 512 || seitengroesse > 65536 || wurzel == 0 ||
        ::fstat(datei, &st) != 0)
        return {};
    const auto seiten = static_cast<std::uint64_t>(st.st_size) / seitengroesse;
    // The pages of one depth, each with the rows below it: [von, bis) of `zeilen`.
    struct Stelle {
        std::uint32_t seite;
        std::size_t von, bis;
    };
    std::vector<Stelle> ebene{{wurzel, 0, zeilen.size()}};
    std::vector<Stelle> naechste;
    std::vector<std::byte> puffer(seitengroesse);
    std::vector<Kindseite> kinder;
    for (int tiefe = 0; tiefe < kTiefeHoechstens; ++tiefe) {
        // Every leaf of a b-tree is at the same depth: the first page tells what the level is.
        if (!seite_lesen(datei, ebene.front().seite, puffer)) return {};
        const std::size_t kopf = ebene.front().seite == 1 ? 100 : 0;
        if (std::to_integer<std::uint8_t>(puffer[kopf]) == kTabellenblatt) {
            std::vector<std::uint32_t> blaetter;
            blaetter.reserve(ebene.size());
            for (const auto& s : ebene) blaetter.push_back(s.seite);
            std::ranges::sort(blaetter);
            blaetter.erase(std::unique(blaetter.begin(), blaetter.end()), blaetter.end());
            return blaetter;
        }
        for (std::size_t i = 1; i < ebene.size(); ++i)
            vorab(datei, ebene[i].seite, 1, seitengroesse);
        naechste.clear();
        for (std::size_t i = 0; i < ebene.size(); ++i) {
            const auto& s = ebene[i];
            if (i > 0 && !seite_lesen(datei, s.seite, puffer)) return {};
            if (!innere_tabellenseite_lesen(puffer, s.seite == 1 ? 100 : 0, kinder)) return {};
            std::size_t von = s.von;
            for (const auto& k : kinder) {
                std::size_t bis = von;
                while (bis < s.bis && (k.offen || zeilen[bis] <= k.hoechstens)) ++bis;
                if (bis == von) continue;
                if (k.seite == 0 || k.seite > seiten) return {};
                naechste.push_back({k.seite, von, bis});
                von = bis;
            }
        }
        if (naechste.empty()) return {};
        ebene.swap(naechste);
    }
    return {};
}

void zeilen_vorauslesen(Verbindung& db, std::string_view tabelle,
                        std::span<const std::int64_t> zeilen) {
    const auto pfad = db.dateiname();
    if (pfad.empty() || zeilen.empty()) return;
    const auto seitengroesse = pragma_zahl(db, "PRAGMA main.page_size");
    auto a = db.vorbereiten(
        "SELECT rootpage FROM main.sqlite_schema WHERE type = 'table' AND name = ?1");
    if (!seitengroesse || !a) return;
    const auto wurzel = a->binden(tabelle).erste([](const Zeile& z) { return z.i64(0); });
    if (!wurzel || !*wurzel || **wurzel <= 0 || **wurzel > 0xFFFFFFFF || *seitengroesse <= 0 ||
        *seitengroesse > 65536)
        return;
    std::vector<std::int64_t> geordnet(zeilen.begin(), zeilen.end());
    std::ranges::sort(geordnet);
    geordnet.erase(std::unique(geordnet.begin(), geordnet.end()), geordnet.end());
    const int datei = dauergriff(pfad, O_RDONLY);
    if (datei < 0) return;
    const auto groesse = static_cast<std::uint32_t>(*seitengroesse);
    const auto blaetter =
        tabellenblaetter(datei, groesse, static_cast<std::uint32_t>(**wurzel), geordnet);
    // From the end: a list reads its newest rows first, and they were written last.
    for (std::size_t bis = blaetter.size(); bis > 0;) {
        std::size_t von = bis - 1;
        while (von > 0 && blaetter[von - 1] + 1 == blaetter[von]) --von;
        vorab(datei, blaetter[von], static_cast<std::uint32_t>(bis - von), groesse);
        bis = von;
    }
}

}  // namespace kelvo::store
