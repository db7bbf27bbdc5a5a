#include "store/vorauslesen.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <optional>

#include "store/dauergriff.hpp"
#include "store/pragma.hpp"

namespace kelvo::store {

namespace {

// SQLite's b-tree page kinds (its file format).
constexpr std::uint8_t kInnereTabellenseite = 0x05;
constexpr std::uint8_t kTabellenblatt = 0x0D;
constexpr std::uint8_t kInnereIndexseite = 0x02;
constexpr std::uint8_t kIndexblatt = 0x0A;
// Leaves found ahead of the one a scan counts: the next group's reads are under way while it
// waits for this one's.
constexpr std::size_t kBlaetterVoraus = 32;
// Deeper than any table of 2^31 pages with the smallest pages: a file that is not what it
// should be.
constexpr int kTiefeHoechstens = 24;

std::uint32_t gross_endian(std::span<const std::byte> b, std::size_t ab, std::size_t laenge) {
    std::uint32_t w = 0;
    for (std::size_t i = 0; i < laenge; ++i)
        w = (w << 8) | std::to_integer<std::uint32_t>(b[ab + i]);
    return w;
}

struct Varint {
    std::uint64_t wert;
    std::size_t laenge;
};

// SQLite's variable-length integer at `ab`; none past the end.
std::optional<Varint> varint(std::span<const std::byte> b, std::size_t ab) {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        if (ab + i >= b.size()) return std::nullopt;
        const auto c = std::to_integer<std::uint64_t>(b[ab + i]);
        if (i == 8) return Varint{(w << 8) | c, 9};
        w = (w << 7) | (c & 0x7F);
        if (c < 0x80) return Varint{w, i + 1};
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

// Each page of `seiten` asked of the system, runs of neighbours in one call.
void vorab_alle(int datei, std::span<const std::uint32_t> seiten, std::uint32_t seitengroesse) {
    for (std::size_t von = 0; von < seiten.size();) {
        std::size_t bis = von + 1;
        while (bis < seiten.size() && seiten[bis] == seiten[bis - 1] + 1) ++bis;
        vorab(datei, seiten[von], static_cast<std::uint32_t>(bis - von), seitengroesse);
        von = bis;
    }
}

// Where an index entry lies against a scan's start: before it, from it on among the entries
// of its leading columns, or past those.
enum class Lage { davor, ab, jenseits };

// The bytes a record's column of serial type `typ` takes; none for a reserved type.
std::optional<std::uint64_t> spaltenlaenge(std::uint64_t typ) {
    static constexpr std::array<std::uint64_t, 10> kLaengen{0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (typ < kLaengen.size()) return kLaengen[typ];
    if (typ < 12) return std::nullopt;
    return (typ - 12) / 2;
}

// A stored column against `w` as SQLite orders values (NULL, then numbers, texts, blobs;
// texts by their bytes): below zero when it comes first.
int vergleichen(std::uint64_t typ, std::span<const std::byte> b, const Indexwert& w) {
    const int rang = typ == 0 ? 0 : typ < 12 ? 1 : typ % 2 == 1 ? 2 : 3;
    const int sein = std::holds_alternative<std::int64_t>(w) ? 1 : 2;
    if (rang != sein) return rang < sein ? -1 : 1;
    if (rang == 2) {
        const auto t = std::get<std::string_view>(w);
        const auto n = std::min(b.size(), t.size());
        const int c = n > 0 ? std::memcmp(b.data(), t.data(), n) : 0;
        if (c != 0) return c < 0 ? -1 : 1;
        return b.size() < t.size() ? -1 : b.size() > t.size() ? 1 : 0;
    }
    const auto ziel = std::get<std::int64_t>(w);
    std::uint64_t bits = 0;
    for (const auto c : b) bits = (bits << 8) | std::to_integer<std::uint64_t>(c);
    if (typ == 7) {
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        const auto z = static_cast<double>(ziel);
        return d < z ? -1 : d > z ? 1 : 0;
    }
    // Two's complement in 1 to 8 bytes; types 8 and 9 are the constants 0 and 1.
    if (!b.empty() && b.size() < 8 && (bits >> (8 * b.size() - 1)) != 0)
        bits |= ~std::uint64_t{0} << (8 * b.size());
    const auto v = typ == 9 ? std::int64_t{1} : static_cast<std::int64_t>(bits);
    return v < ziel ? -1 : v > ziel ? 1 : 0;
}

// Where the record `satz` (the part of a cell's payload on its page) lies against `anfang`;
// none when the columns compared are not all in it.
std::optional<Lage> lage(std::span<const std::byte> satz, const Indexanfang& anfang) {
    const auto kopf = varint(satz, 0);
    if (!kopf || kopf->wert > satz.size()) return std::nullopt;
    const auto kopfende = static_cast<std::size_t>(kopf->wert);
    std::size_t typ_ab = kopf->laenge;
    std::size_t wert_ab = kopfende;
    const auto spalten = anfang.gleich.size() + anfang.nach.size();
    for (std::size_t i = 0; i < spalten; ++i) {
        const auto typ = typ_ab < kopfende ? varint(satz, typ_ab) : std::nullopt;
        if (!typ) return std::nullopt;
        typ_ab += typ->laenge;
        const auto laenge = spaltenlaenge(typ->wert);
        if (typ_ab > kopfende || !laenge || *laenge > satz.size() - wert_ab) return std::nullopt;
        const auto wert = satz.subspan(wert_ab, static_cast<std::size_t>(*laenge));
        wert_ab += wert.size();
        if (i < anfang.gleich.size()) {
            const int c = vergleichen(typ->wert, wert, anfang.gleich[i]);
            if (c != 0) return c < 0 ? Lage::davor : Lage::jenseits;
        } else if (const int c =
                       vergleichen(typ->wert, wert, anfang.nach[i - anfang.gleich.size()]);
                   c != 0) {
            // These columns are stored descending: a smaller row comes later.
            return c < 0 ? Lage::ab : Lage::davor;
        }
    }
    // Equal to `nach` is the entry the scan starts after.
    return anfang.nach.empty() ? Lage::ab : Lage::davor;
}

// The row an index entry points to: the record's last column, an integer; none when that column
// is not all in `satz` or is no integer.
std::optional<std::int64_t> satzzeile(std::span<const std::byte> satz) {
    const auto kopf = varint(satz, 0);
    if (!kopf || kopf->wert > satz.size()) return std::nullopt;
    const auto kopfende = static_cast<std::size_t>(kopf->wert);
    std::optional<std::uint64_t> letzter;
    std::size_t ab = kopfende;
    std::size_t laenge = 0;
    for (std::size_t typ_ab = kopf->laenge; typ_ab < kopfende;) {
        const auto typ = varint(satz, typ_ab);
        if (!typ) return std::nullopt;
        typ_ab += typ->laenge;
        const auto l = spaltenlaenge(typ->wert);
        if (typ_ab > kopfende || !l) return std::nullopt;
        ab += laenge;
        laenge = static_cast<std::size_t>(*l);
        letzter = typ->wert;
    }
    // Integers of 1 to 8 bytes and the constants 0 and 1.
    if (!letzter || *letzter == 0 || *letzter == 7 || *letzter > 9 || ab > satz.size() ||
        laenge > satz.size() - ab)
        return std::nullopt;
    if (*letzter >= 8) return static_cast<std::int64_t>(*letzter - 8);
    std::uint64_t bits = 0;
    for (const auto c : satz.subspan(ab, laenge))
        bits = (bits << 8) | std::to_integer<std::uint64_t>(c);
    if (laenge < 8 && (bits >> (8 * laenge - 1)) != 0) bits |= ~std::uint64_t{0} << (8 * laenge);
    return static_cast<std::int64_t>(bits);
}

// One page of an index b-tree as read: interior (each cell a child and a key) or a leaf.
struct Indexseite {
    std::span<const std::byte> bytes;
    std::size_t kopf;  // 100 on page 1
    bool innen;
    std::uint32_t zellen;
};

std::optional<Indexseite> indexseite(std::span<const std::byte> seite, std::size_t kopf) {
    if (kopf + 12 > seite.size()) return std::nullopt;
    const auto art = std::to_integer<std::uint8_t>(seite[kopf]);
    if (art != kInnereIndexseite && art != kIndexblatt) return std::nullopt;
    const bool innen = art == kInnereIndexseite;
    const auto zellen = gross_endian(seite, kopf + 3, 2);
    if (kopf + (innen ? 12 : 8) + 2 * std::size_t{zellen} > seite.size()) return std::nullopt;
    return Indexseite{seite, kopf, innen, zellen};
}

std::size_t zellenanfang(const Indexseite& s, std::uint32_t i) {
    return gross_endian(s.bytes, s.kopf + (s.innen ? 12 : 8) + 2 * std::size_t{i}, 2);
}

// The part of cell `i`'s record that its page holds (the rest of a long one is on overflow
// pages, which are not read); `nutzbar` is the page's size less the bytes the file reserves.
std::optional<std::span<const std::byte>> satz(const Indexseite& s, std::uint32_t i,
                                               std::size_t nutzbar) {
    const std::size_t ab = zellenanfang(s, i) + (s.innen ? 4 : 0);
    const auto laenge = varint(s.bytes, ab);
    if (!laenge) return std::nullopt;
    // How much of an index cell's payload SQLite keeps on the page (its file format).
    const std::uint64_t hoechstens = (nutzbar - 12) * 64 / 255 - 23;
    const std::uint64_t wenigstens = (nutzbar - 12) * 32 / 255 - 23;
    std::uint64_t lokal = laenge->wert;
    if (lokal > hoechstens) {
        const auto k = wenigstens + (laenge->wert - wenigstens) % (nutzbar - 4);
        lokal = k <= hoechstens ? k : wenigstens;
    }
    const std::size_t daten = ab + laenge->laenge;
    if (daten > s.bytes.size() || lokal > s.bytes.size() - daten) return std::nullopt;
    return s.bytes.subspan(daten, static_cast<std::size_t>(lokal));
}

// The child left of key `i` of an interior page; `i == zellen`: the one right of the last key.
std::uint32_t kind(const Indexseite& s, std::uint32_t i) {
    if (i == s.zellen) return gross_endian(s.bytes, s.kopf + 8, 4);
    const auto zelle = zellenanfang(s, i);
    return zelle + 4 <= s.bytes.size() ? gross_endian(s.bytes, zelle, 4) : 0;
}

// An interior index page on a scan's way: its children, the place of each key against the
// start (key i lies between child i and child i + 1), and the next child to visit.
struct Ebene {
    std::vector<std::uint32_t> kinder;
    std::vector<Lage> schluessel;
    std::vector<std::optional<std::int64_t>> zeilen;  // each key's row
    std::size_t naechstes = 0;
};

bool ebene_lesen(const Indexseite& s, std::size_t nutzbar, std::uint64_t seiten,
                 const Indexanfang& anfang, Ebene& e) {
    e = {};
    for (std::uint32_t i = 0; i <= s.zellen; ++i) {
        const auto k = kind(s, i);
        if (k == 0 || k > seiten) return false;
        e.kinder.push_back(k);
        if (i == s.zellen) break;
        const auto r = satz(s, i, nutzbar);
        const auto l = r ? lage(*r, anfang) : std::nullopt;
        // The keys ascend: a key before the one left of it is no such page.
        if (!l || (!e.schluessel.empty() && *l < e.schluessel.back())) return false;
        e.schluessel.push_back(*l);
        e.zeilen.push_back(satzzeile(*r));
    }
    return true;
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
        const auto v = varint(seite, zelle + 4);
        if (!v) return false;
        const auto schluessel = static_cast<std::int64_t>(v->wert);
        // The keys ascend: anything else is not such a page.
        if (!kinder.empty() && schluessel <= kinder.back().hoechstens) return false;
        kinder.push_back({gross_endian(seite, zelle, 4), schluessel, false});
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

std::vector<std::uint32_t> indexblaetter(int datei, std::uint32_t seitengroesse,
                                         std::uint32_t wurzel, const Indexanfang& anfang,
                                         std::size_t eintraege, std::vector<std::int64_t>* zeilen) {
    if (zeilen) zeilen->clear();
    // An entry whose row cannot be read leaves the rows unknown, the leaves still found.
    bool zeilen_ganz = zeilen != nullptr;
    const auto zeile_dazu = [&](std::optional<std::int64_t> z) {
        if (!zeilen_ganz) return;
        if (z && zeilen->size() < eintraege)
            zeilen->push_back(*z);
        else if (!z)
            zeilen_ganz = false;
    };
    const auto ergebnis = [&](std::vector<std::uint32_t> b) {
        if (zeilen && (!zeilen_ganz || b.empty())) zeilen->clear();
        return b;
    };
    struct stat st {};
    if (eintraege == 0 || seitengroesse < 512 || seitengroesse > 65536 || wurzel == 0 ||
        ::fstat(datei, &st) != 0)
        return {};
    const auto seiten = static_cast<std::uint64_t>(st.st_size) / seitengroesse;
    std::array<std::byte, 100> dateikopf{};
    if (wurzel > seiten || ::pread(datei, dateikopf.data(), dateikopf.size(), 0) != 100) return {};
    // The bytes the file reserves at the end of each page (its header says how many).
    const std::size_t nutzbar = seitengroesse - std::to_integer<std::size_t>(dateikopf[20]);
    if (nutzbar < 480) return {};
    // Bounds the reads on a file whose pages point in circles.
    std::size_t lesbar = 2 * eintraege + 2 * kTiefeHoechstens + 2 * kBlaetterVoraus;
    std::vector<std::byte> puffer(seitengroesse);
    const auto lesen = [&](std::uint32_t seite) -> std::optional<Indexseite> {
        if (seite == 0 || seite > seiten || lesbar == 0) return std::nullopt;
        --lesbar;
        if (!seite_lesen(datei, seite, puffer)) return std::nullopt;
        return indexseite(puffer, seite == 1 ? 100 : 0);
    };
    const auto kinder_vorab = [&](const Ebene& e, std::size_t ab) {
        const auto n = std::min(e.kinder.size() - ab, eintraege + kBlaetterVoraus);
        vorab_alle(datei, std::span(e.kinder).subspan(ab, n), seitengroesse);
    };

    // Down to the leaf the scan seeks to: in each interior page the child left of the first
    // key not before the start (the start is in that child or is that key).
    std::vector<Ebene> pfad;
    std::uint32_t seite = wurzel;
    std::optional<Indexseite> s;
    for (;;) {
        if (pfad.size() >= kTiefeHoechstens || !(s = lesen(seite))) return {};
        if (!s->innen) break;
        Ebene e;
        if (!ebene_lesen(*s, nutzbar, seiten, anfang, e)) return {};
        const auto i = static_cast<std::size_t>(
            std::ranges::find_if(e.schluessel, [](Lage l) { return l != Lage::davor; }) -
            e.schluessel.begin());
        e.naechstes = i + 1;
        kinder_vorab(e, i);
        seite = e.kinder[i];
        pfad.push_back(std::move(e));
    }
    std::vector<std::uint32_t> blaetter{seite};
    std::size_t gezaehlt = 0;
    bool ende = false;
    for (std::uint32_t i = 0; i < s->zellen && !ende; ++i) {
        const auto r = satz(*s, i, nutzbar);
        const auto l = r ? lage(*r, anfang) : std::nullopt;
        if (!l) return ergebnis({});
        ende = *l == Lage::jenseits;
        if (*l == Lage::ab && gezaehlt < eintraege) {
            ++gezaehlt;
            zeile_dazu(satzzeile(*r));
        }
    }

    // The leaves after it in the tree's order, each with the key just before it (every two
    // neighbouring leaves have one between them, on some interior page above).
    const std::size_t tiefe = pfad.size();
    struct Blatt {
        std::uint32_t seite;
        Lage trenner;
        std::optional<std::int64_t> trennzeile;
    };
    Lage trenner = Lage::davor;
    std::optional<std::int64_t> trennzeile;
    // 1: `b` is the next leaf; 0: the tree ends; -1: a page is not what it should be.
    const auto weiter = [&](Blatt& b) -> int {
        for (;;) {
            while (!pfad.empty() && pfad.back().naechstes >= pfad.back().kinder.size())
                pfad.pop_back();
            if (pfad.empty()) return 0;
            auto& e = pfad.back();
            const auto i = e.naechstes++;
            if (i > 0) {
                trenner = e.schluessel[i - 1];
                trennzeile = e.zeilen[i - 1];
            }
            if (pfad.size() == tiefe) {
                b = {e.kinder[i], trenner, trennzeile};
                return 1;
            }
            const auto k = lesen(e.kinder[i]);
            Ebene neu;
            if (!k || !k->innen || !ebene_lesen(*k, nutzbar, seiten, anfang, neu)) return -1;
            kinder_vorab(neu, 0);
            pfad.push_back(std::move(neu));
        }
    };
    std::deque<Blatt> voraus;
    bool baumende = false;
    while (!ende && gezaehlt < eintraege) {
        while (!baumende && voraus.size() < kBlaetterVoraus) {
            Blatt b{};
            const int r = weiter(b);
            if (r < 0) return ergebnis({});
            baumende = r == 0;
            if (r > 0) voraus.push_back(b);
        }
        if (voraus.empty()) break;
        const auto b = voraus.front();
        voraus.pop_front();
        // The key before this leaf is an entry of its own, read from the page above.
        if (b.trenner == Lage::jenseits) break;
        zeile_dazu(b.trennzeile);
        if (++gezaehlt >= eintraege) break;
        s = lesen(b.seite);
        if (!s || s->innen) return ergebnis({});
        blaetter.push_back(b.seite);
        if (!zeilen_ganz) {
            gezaehlt += s->zellen;
            if (s->zellen > 0) {
                const auto r = satz(*s, s->zellen - 1, nutzbar);
                const auto l = r ? lage(*r, anfang) : std::nullopt;
                if (!l) return ergebnis({});
                ende = *l == Lage::jenseits;
            }
            continue;
        }
        // Each entry up to the first past the scan's, for its row.
        for (std::uint32_t i = 0; i < s->zellen && !ende && gezaehlt < eintraege; ++i) {
            const auto r = satz(*s, i, nutzbar);
            const auto l = r ? lage(*r, anfang) : std::nullopt;
            if (!l) return ergebnis({});
            ende = *l == Lage::jenseits;
            if (!ende) {
                ++gezaehlt;
                zeile_dazu(satzzeile(*r));
            }
        }
    }
    return ergebnis(std::move(blaetter));
}

namespace {

// A b-tree of a connection's main file: a descriptor of the file, its page size and the
// tree's root; none for a connection to memory, an unknown name or any failure.
struct Baum {
    int datei;
    std::uint32_t seitengroesse;
    std::uint32_t wurzel;
};

std::optional<Baum> baum(Verbindung& db, std::string_view art, std::string_view name) {
    const auto pfad = db.dateiname();
    if (pfad.empty()) return std::nullopt;
    const auto seitengroesse = pragma_zahl(db, "PRAGMA main.page_size");
    auto a =
        db.vorbereiten("SELECT rootpage FROM main.sqlite_schema WHERE type = ?1 AND name = ?2");
    if (!seitengroesse || !a) return std::nullopt;
    const auto wurzel = a->binden(art, name).erste([](const Zeile& z) { return z.i64(0); });
    if (!wurzel || !*wurzel || **wurzel <= 0 || **wurzel > 0xFFFFFFFF || *seitengroesse <= 0 ||
        *seitengroesse > 65536)
        return std::nullopt;
    const int datei = dauergriff(pfad, O_RDONLY);
    if (datei < 0) return std::nullopt;
    return Baum{datei, static_cast<std::uint32_t>(*seitengroesse),
                static_cast<std::uint32_t>(**wurzel)};
}

// The leaves of the rows `geordnet` (ascending, each once) asked of the system.
void zeilenblaetter_vorab(int datei, std::uint32_t seitengroesse, std::uint32_t wurzel,
                          std::span<const std::int64_t> geordnet) {
    const auto blaetter = tabellenblaetter(datei, seitengroesse, wurzel, geordnet);
    // From the end: a list reads its newest rows first, and they were written last.
    for (std::size_t bis = blaetter.size(); bis > 0;) {
        std::size_t von = bis - 1;
        while (von > 0 && blaetter[von - 1] + 1 == blaetter[von]) --von;
        vorab(datei, blaetter[von], static_cast<std::uint32_t>(bis - von), seitengroesse);
        bis = von;
    }
}

}  // namespace

void zeilen_vorauslesen(Verbindung& db, std::string_view tabelle,
                        std::span<const std::int64_t> zeilen) {
    if (zeilen.empty()) return;
    const auto b = baum(db, "table", tabelle);
    if (!b) return;
    std::vector<std::int64_t> geordnet(zeilen.begin(), zeilen.end());
    std::ranges::sort(geordnet);
    geordnet.erase(std::unique(geordnet.begin(), geordnet.end()), geordnet.end());
    zeilenblaetter_vorab(b->datei, b->seitengroesse, b->wurzel, geordnet);
}

std::vector<std::int64_t> index_vorauslesen(Verbindung& db, std::string_view index,
                                            const Indexanfang& anfang, std::size_t eintraege) {
    std::vector<std::int64_t> zeilen;
    if (eintraege == 0) return zeilen;
    if (const auto b = baum(db, "index", index))
        (void)indexblaetter(b->datei, b->seitengroesse, b->wurzel, anfang, eintraege, &zeilen);
    return zeilen;
}

std::optional<Listenvorlauf> Listenvorlauf::vorbereiten(Verbindung& db, std::string_view tabelle,
                                                        std::string_view index) {
    const auto t = baum(db, "table", tabelle);
    const auto i = t ? baum(db, "index", index) : std::nullopt;
    if (!i) return std::nullopt;
    Listenvorlauf v;
    v.datei_ = t->datei;
    v.seitengroesse_ = t->seitengroesse;
    v.tabelle_ = t->wurzel;
    v.index_ = i->wurzel;
    return v;
}

void Listenvorlauf::laufen(const Indexanfang& anfang, std::size_t eintraege, std::size_t stueck,
                           std::atomic<std::size_t>* gefragt) const {
    if (eintraege == 0 || stueck == 0) return;
    std::vector<std::int64_t> zeilen;
    (void)indexblaetter(datei_, seitengroesse_, index_, anfang, eintraege, &zeilen);
    std::vector<std::int64_t> geordnet;
    for (std::size_t von = 0; von < zeilen.size(); von += stueck) {
        const auto teil = std::span(zeilen).subspan(von, std::min(stueck, zeilen.size() - von));
        geordnet.assign(teil.begin(), teil.end());
        std::ranges::sort(geordnet);
        geordnet.erase(std::unique(geordnet.begin(), geordnet.end()), geordnet.end());
        zeilenblaetter_vorab(datei_, seitengroesse_, tabelle_, geordnet);
        if (gefragt) gefragt->store(von + teil.size(), std::memory_order_release);
    }
}

}  // namespace kelvo::store
