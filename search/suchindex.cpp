#include "search/suchindex.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <shared_mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "core/json.hpp"
#include "platform/dateiabbild.hpp"
#include "platform/dauerhaft.hpp"
#include "platform/system.hpp"
#include "platform/text.hpp"
#include "platform/utf8.hpp"
#include "search/nachtrag.hpp"
#include "search/schluesselzuordnung.hpp"
#include "search/sprache.hpp"

namespace kelvo::search {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t anfangsplatz = 1024;
constexpr std::uint64_t sichern_ab = 5000;

std::unexpected<SearchError> io_fehler(const fs::path& pfad, const platform::IoFehler& f) {
    return std::unexpected(SearchError::io(fmt::format("{}: {}", pfad.string(), f.text())));
}

fs::path neben(const fs::path& pfad) {
    fs::path neu = pfad;
    neu += ".neu";
    return neu;
}

// The key map's file, mapped and read in one pass; its keys stay in the file.
std::expected<Schluesselzuordnung, Schluesselzuordnung::Lesefehler> zuordnung_lesen(
    const fs::path& pfad) {
    auto abbild = platform::Dateiabbild::oeffnen(pfad);
    if (!abbild)
        return std::unexpected(
            Schluesselzuordnung::Lesefehler{fmt::format("{}: {}", pfad.string(), abbild.error())});
    return Schluesselzuordnung::aus_abbild(std::move(*abbild));
}

}  // namespace

std::string_view Vektorladestand::name() const {
    switch (kind) {
        case Kind::Neu:
            return "neu";
        case Kind::Geladen:
            return "geladen";
        case Kind::Verworfen:
            break;
    }
    return "verworfen";
}

struct Suchindex::Innen {
    Innen(XapianIndex v, Vektorindex x) : xapian(std::move(v)), vektoren(std::move(x)) {}
    // A load and a save under way end before the vector part goes.
    ~Innen() {
        if (lader.joinable()) lader.join();
        std::lock_guard warten(vektorsperre);
    }

    // Every use of the vector part waits until the files are read.
    void abwarten() const {
        std::unique_lock l(ladesperre);
        ist_geladen.wait(l, [this] { return geladen; });
    }

    // Held by every change of the vector part and by a save while it writes
    // (with or without the core): a save reads the vectors and the key map,
    // which no change touches meanwhile. Readers hold the core, not this.
    std::mutex vektorsperre;
    // Held shared by the reads of `vektoren` that run beside a save, and
    // alone by the save when it puts the mapped new file in place of the
    // vectors in memory.
    mutable std::shared_mutex tauschsperre;
    XapianIndex xapian;
    // The vectors of the last rewrite of the vector file, and the layer of
    // the changes since (`nachtrag.hpp`), which the next rewrite takes in.
    Vektorindex vektoren;
    Nachtragsschicht nachtrag;
    std::size_t breite = 0;
    Skalar skalar = Skalar::F32;
    std::optional<fs::path> ordner;
    Vektorladestand ladestand;
    Schluesselzuordnung zuordnung;
    std::uint64_t naechste_id = 0;
    // The vector files are read on a thread of their own after the opening:
    // the program answers before they are in.
    mutable std::mutex ladesperre;
    mutable std::condition_variable ist_geladen;
    bool geladen = true;
    std::thread lader;
    // Vector changes since the opening; changed under the core and the vector lock.
    std::uint64_t aenderungen = 0;
    // How many of them the files hold; a save without the core sets it.
    std::atomic<std::uint64_t> gesichert_bis{0};
    std::atomic<std::uint64_t> sicherungen{0};

    [[nodiscard]] std::uint64_t ausstehend() const { return aenderungen - gesichert_bis.load(); }

    [[nodiscard]] bool hat_vektor(std::uint64_t id) const {
        switch (nachtrag.stand(id)) {
            case Nachtragsschicht::Stand::Da:
                return true;
            case Nachtragsschicht::Stand::Weg:
                return false;
            case Nachtragsschicht::Stand::Fremd:
                break;
        }
        return vektoren.enthaelt(id);
    }
    [[nodiscard]] std::size_t vektoranzahl() const {
        return vektoren.groesse() - nachtrag.verdeckt() + nachtrag.lebend();
    }
};

Suchindex::Suchindex(std::unique_ptr<Innen> innen) : innen_(std::move(innen)) {}
Suchindex::Suchindex(Suchindex&&) noexcept = default;
Suchindex& Suchindex::operator=(Suchindex&&) noexcept = default;
Suchindex::~Suchindex() = default;

Suchindex::Innen& innen(Suchindex& index) { return *index.innen_; }
const Suchindex::Innen& innen(const Suchindex& index) { return *index.innen_; }

namespace {

// The files just written hold `neu` and the key map: mapped, they take the
// place of the vectors, the layer they took in and the keys in memory. A
// mapping that fails keeps `neu` in memory, a key map that fails the one in memory.
void abbild_uebernehmen(Suchindex::Innen& in, const fs::path& vektordatei,
                        const fs::path& schluesseldatei, Vektorindex neu) {
    auto zuordnung = zuordnung_lesen(schluesseldatei);
    if (zuordnung) zuordnung->seiten_abgeben();
    auto abgebildet = Vektorindex::anlegen(in.breite, in.skalar, 0);
    if (abgebildet) {
        if (auto l = abgebildet->laden(vektordatei); !l)
            abgebildet = std::unexpected(std::move(l.error()));
    }
    if (!abgebildet)
        std::cerr << "Vektorindex: " << vektordatei.string()
                  << " nicht abgebildet: " << abgebildet.error() << '\n';
    std::unique_lock tausch(in.tauschsperre);
    in.vektoren = abgebildet ? std::move(*abgebildet) : std::move(neu);
    in.nachtrag.leeren();
    if (zuordnung && zuordnung->size() == in.zuordnung.size()) in.zuordnung = std::move(*zuordnung);
}

// The vectors of the file with the layer taken in, in memory.
std::expected<Vektorindex, SearchError> verdichtet(const Suchindex::Innen& in) {
    auto neu = in.vektoren.kopie();
    if (!neu) return std::unexpected(SearchError::vektor(std::move(neu.error())));
    if (auto r = neu->reservieren(std::max(in.vektoranzahl() + 1, neu->kapazitaet())); !r)
        return std::unexpected(SearchError::vektor(std::move(r.error())));
    std::optional<std::string> fehler;
    std::size_t gelesen = 0;
    in.nachtrag.durchgehen(
        [&](std::uint64_t id, std::span<const float> v) {
            // The layer's file is read once: its pages go again as the walk goes on.
            if (++gelesen % 4096 == 0) in.nachtrag.seiten_abgeben();
            if (fehler) return;
            if (auto e = neu->entfernen(id); !e) fehler = std::move(e.error());
            if (v.empty() || fehler) return;
            if (auto h = neu->hinzufuegen(id, v); !h) fehler = std::move(h.error());
        },
        true);
    in.nachtrag.seiten_abgeben();
    if (fehler) return std::unexpected(SearchError::vektor(std::move(*fehler)));
    return std::move(*neu);
}

std::expected<void, SearchError> zuordnung_schreiben(const Suchindex::Innen& in,
                                                     const fs::path& schluesseldatei) {
    std::string json = "[";
    bool erstes = true;
    std::optional<std::uint64_t> unschreibbar;
    in.zuordnung.durchgehen([&](std::uint64_t id, std::string_view key) {
        if (unschreibbar) return;
        if (!platform::utf8_gueltig(key)) {
            unschreibbar = id;
            return;
        }
        if (!erstes) json += ',';
        erstes = false;
        json += fmt::format("[{},{}]", id, core::json::quote(key));
    });
    // The walk read every key that stays in the mapped file.
    in.zuordnung.seiten_abgeben();
    if (unschreibbar)
        return std::unexpected(SearchError::vektor(
            fmt::format("Zuordnung unschreibbar: Schlüssel {} ist kein UTF-8", *unschreibbar)));
    json += ']';
    if (auto w = platform::datei_ersetzen(schluesseldatei, json); !w)
        return io_fehler(schluesseldatei, w.error());
    return {};
}

bool vektordateien_da(const fs::path& ordner);

// Writes the vector part as it stands; the caller holds the vector lock. A
// save appends the changes since the one before to the layer's file, so it
// costs what changed and the vectors stay in files. Once the layer holds as
// many records as the vector file holds vectors, both files are written anew
// with the layer taken in (the whole part in memory for that while), ever
// more rarely as the part grows.
std::expected<void, SearchError> vektordateien_schreiben(Suchindex::Innen& in) {
    if (!in.ordner) {
        if (in.nachtrag.leer()) return {};
        auto neu = verdichtet(in);
        if (!neu) return std::unexpected(std::move(neu.error()));
        std::unique_lock tausch(in.tauschsperre);
        in.vektoren = std::move(*neu);
        in.nachtrag.leeren();
        return {};
    }
    const fs::path vektordatei = *in.ordner / vektordatei_name;
    const fs::path schluesseldatei = *in.ordner / schluesseldatei_name;
    const fs::path nachtragsdatei = *in.ordner / nachtragsdatei_name;
    if (in.nachtrag.eintraege() < in.vektoren.groesse() && vektordateien_da(*in.ordner)) {
        if (auto a = in.nachtrag.anhaengen(nachtragsdatei, in.tauschsperre); !a)
            return std::unexpected(
                SearchError::io(fmt::format("{}: {}", nachtragsdatei.string(), a.error())));
        in.sicherungen.fetch_add(1);
        return {};
    }

    auto neu = verdichtet(in);
    if (!neu) return std::unexpected(std::move(neu.error()));
    const fs::path vektor_neu = neben(vektordatei);
    if (auto s = neu->sichern(vektor_neu); !s) {
        std::error_code ec;
        fs::remove(vektor_neu, ec);
        return std::unexpected(SearchError::vektor(std::move(s.error())));
    }
    if (auto d = platform::auf_platte_bringen(vektor_neu); !d)
        return io_fehler(vektor_neu, d.error());
    // The vectors are in place before the key map names them.
    if (auto u = platform::dauerhaft_umbenennen(vektor_neu, vektordatei); !u)
        return io_fehler(vektordatei, u.error());
    if (auto z = zuordnung_schreiben(in, schluesseldatei); !z) return z;
    // Left behind, the layer's file replays onto files that hold it already,
    // which changes nothing; the next append starts it anew.
    if (auto w = platform::dauerhaft_entfernen(nachtragsdatei); !w)
        std::cerr << "Vektorindex: " << nachtragsdatei.string() << ": " << w.error().text() << '\n';
    in.sicherungen.fetch_add(1);
    abbild_uebernehmen(in, vektordatei, schluesseldatei, std::move(*neu));
    return {};
}

bool sicherung_faellig(const Suchindex::Innen& in, bool force) {
    const std::uint64_t offen = in.ausstehend();
    return offen > 0 && (force || offen >= sichern_ab);
}

std::expected<void, SearchError> suchindex_vektor_einfuegen(Suchindex::Innen& in,
                                                            std::string_view key,
                                                            std::span<const float> vektor) {
    in.abwarten();
    std::lock_guard sperre(in.vektorsperre);
    ++in.aenderungen;
    std::uint64_t id = 0;
    const auto bekannt = in.zuordnung.id(key);
    if (bekannt) {
        id = *bekannt;
    } else {
        // A vector without a key-map entry keeps its id for as long as it exists.
        while (in.hat_vektor(in.naechste_id)) ++in.naechste_id;
        id = in.naechste_id;
        if (!in.zuordnung.einfuegen(key, id))
            return std::unexpected(SearchError::vektor(fmt::format("Id {} schon vergeben", id)));
        in.naechste_id = id + 1;
    }
    in.nachtrag.setzen(id, key, vektor, in.vektoren.enthaelt(id));
    return {};
}

bool vektordateien_da(const fs::path& ordner) {
    std::error_code ec1;
    std::error_code ec2;
    const bool beide = fs::exists(ordner / vektordatei_name, ec1) &&
                       fs::exists(ordner / schluesseldatei_name, ec2);
    return beide && !ec1 && !ec2;
}

// Steps 6 to 9 of the opening: the vector files, when both are there. Runs
// on the loading thread while every use of the vector part waits; the part
// stays empty unless both files are read and belong together.
void vektordateien_laden(Suchindex::Innen& in) {
    const fs::path vektordatei = *in.ordner / vektordatei_name;
    auto zuordnung = zuordnung_lesen(*in.ordner / schluesseldatei_name);
    if (!zuordnung && !zuordnung.error().doppelt) {
        in.ladestand = {Vektorladestand::Kind::Verworfen, 0,
                        "Zuordnung unlesbar: " + zuordnung.error().text};
        return;
    }
    auto vektoren = Vektorindex::anlegen(in.breite, in.skalar, anfangsplatz);
    if (!vektoren) {
        in.ladestand = {Vektorladestand::Kind::Verworfen, 0, vektoren.error()};
        return;
    }
    if (auto geladen = vektoren->laden(vektordatei); !geladen) {
        in.ladestand = {Vektorladestand::Kind::Verworfen, 0,
                        "Vektoren unlesbar: " + geladen.error()};
        return;
    }
    // The two files are replaced one after the other: a crash in between
    // leaves a key map of another generation than the vectors. Both hold the
    // same ids when they belong together; otherwise the vector part starts
    // empty and the embedding queue fills it again, as for missing files.
    bool passend = zuordnung && zuordnung->size() == vektoren->groesse();
    if (passend)
        zuordnung->durchgehen([&](std::uint64_t id, std::string_view) {
            passend = passend && vektoren->enthaelt(id);
        });
    if (!passend) {
        in.ladestand = {Vektorladestand::Kind::Verworfen, 0, std::string(vektoren_unpassend)};
        std::cerr << "Vektorindex: " << vektoren_unpassend << '\n';
        return;
    }
    // The changes since the vector file was written, replayed onto it: a
    // record whose key the map does not take was overtaken by a later one.
    const fs::path nachtragsdatei = *in.ordner / nachtragsdatei_name;
    auto& z = *zuordnung;
    auto nachgetragen = in.nachtrag.laden(
        nachtragsdatei,
        [&](const Nachtragseintrag& e) {
            if (e.art == Nachtragseintrag::Art::Entfernen) {
                if (const auto key = z.schluessel(e.id)) (void)z.entfernen(std::string(*key));
                return true;
            }
            const auto bekannt = z.id(e.key);
            return bekannt ? *bekannt == e.id : z.einfuegen(e.key, e.id);
        },
        [&](std::uint64_t id) { return vektoren->enthaelt(id); });
    if (!nachgetragen)
        std::cerr << "Vektorindex: " << nachtragsdatei.string()
                  << " nicht gelesen: " << nachgetragen.error() << '\n';
    // Until a search by meaning or a change needs it, the file's view rests.
    vektoren->ruhen();
    in.vektoren = std::move(*vektoren);
    in.zuordnung = std::move(*zuordnung);
    in.naechste_id = in.zuordnung.naechste_id();
    in.ladestand = {Vektorladestand::Kind::Geladen, in.zuordnung.size(), {}};
}

}  // namespace

std::expected<Suchindex, SearchError> suchindex_oeffnen(XapianIndex xapian,
                                                        const Vektoreinstellungen& einstellungen,
                                                        std::optional<fs::path> ordner) {
    auto vektoren = Vektorindex::anlegen(einstellungen.breite, einstellungen.skalar, anfangsplatz);
    if (!vektoren) return std::unexpected(SearchError::vektor(std::move(vektoren.error())));
    if (auto b = xapian.bereitmachen(einstellungen.speicherbudget); !b) {
        return std::unexpected(std::move(b.error()));
    }

    auto in = std::make_unique<Suchindex::Innen>(std::move(xapian), std::move(*vektoren));
    in->breite = einstellungen.breite;
    in->skalar = einstellungen.skalar;
    in->nachtrag = Nachtragsschicht(einstellungen.breite);
    in->ordner = std::move(ordner);
    if (in->ordner && vektordateien_da(*in->ordner)) {
        in->geladen = false;
        in->lader = std::thread([teil = in.get()] {
            vektordateien_laden(*teil);
            {
                std::lock_guard l(teil->ladesperre);
                teil->geladen = true;
            }
            teil->ist_geladen.notify_all();
            // The reading's growing tables left freed heap in this thread's arena, which
            // the arena would keep beside the start's own work.
            (void)platform::freigegebenen_speicher_abgeben(std::size_t{1} << 20);
        });
    }
    return Suchindex(std::move(in));
}

std::expected<Suchindex, SearchError> suchindex_anlegen(const Vektoreinstellungen& einstellungen) {
    auto xapian = XapianIndex::im_speicher(suchindex_schema());
    if (!xapian) return std::unexpected(std::move(xapian.error()));
    return suchindex_oeffnen(std::move(*xapian), einstellungen, std::nullopt);
}

std::expected<Suchindex, SearchError> suchindex_am_ordner_oeffnen(
    const fs::path& ordner, const Vektoreinstellungen& einstellungen) {
    std::error_code ec;
    fs::create_directories(ordner, ec);
    if (ec) {
        return std::unexpected(
            SearchError::io(fmt::format("{}: {}", ordner.string(), ec.message())));
    }
    auto xapian = XapianIndex::im_ordner(ordner, suchindex_schema());
    if (!xapian) return std::unexpected(std::move(xapian.error()));
    return suchindex_oeffnen(std::move(*xapian), einstellungen, ordner);
}

std::expected<fs::path, SearchError> suchindex_beiseitelegen(const fs::path& ordner) {
    const fs::path ziel = ordner / "beschaedigt";
    std::error_code ec;
    // Only the last damaged index is kept for a look.
    fs::remove_all(ziel, ec);
    if (ec)
        return std::unexpected(SearchError::io(fmt::format("{}: {}", ziel.string(), ec.message())));
    fs::create_directory(ziel, ec);
    if (ec)
        return std::unexpected(SearchError::io(fmt::format("{}: {}", ziel.string(), ec.message())));
    std::vector<fs::path> dateien;
    for (fs::directory_iterator it(ordner, ec), ende; !ec && it != ende; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The full-text engine's files; the vector files stay where they are.
        if (name == "iamglass" || name == "flintlock" || name.ends_with(".glass") ||
            name.ends_with(".tmp"))
            dateien.push_back(it->path());
    }
    if (ec)
        return std::unexpected(
            SearchError::io(fmt::format("{}: {}", ordner.string(), ec.message())));
    for (const auto& d : dateien) {
        fs::rename(d, ziel / d.filename(), ec);
        if (ec)
            return std::unexpected(
                SearchError::io(fmt::format("{}: {}", d.string(), ec.message())));
    }
    return ziel;
}

std::expected<void, SearchError> suchindex_dokument_setzen(Suchindex& index,
                                                           const Suchdokument& d) {
    auto gebaut = suchindex_dokument_bauen(index, d);
    if (!gebaut) return std::unexpected(std::move(gebaut.error()));
    return suchindex_dokument_einfuegen(index, std::move(*gebaut));
}

std::expected<GebautesSuchdokument, SearchError> suchindex_dokument_bauen(const Suchindex& index,
                                                                          const Suchdokument& d) {
    const auto& in = innen(index);
    if (d.vector && d.vector->size() != in.breite) {
        return std::unexpected(SearchError::dimension(in.breite, d.vector->size()));
    }
    const bool englisch = sprache_ist_englisch(d.subject, d.body);
    auto xapian = in.xapian.bauen(XapianDokument{d.key, d.account, englisch ? "en" : "de",
                                                 d.subject, d.body, d.sender, d.received_at});
    if (!xapian) return std::unexpected(std::move(xapian.error()));
    return GebautesSuchdokument{d.key, std::move(*xapian), d.vector};
}

std::expected<void, SearchError> suchindex_dokument_einfuegen(Suchindex& index,
                                                              GebautesSuchdokument d) {
    return suchindex_dokumente_einfuegen(index, std::span(&d, 1));
}

std::expected<void, SearchError> suchindex_dokumente_einfuegen(
    Suchindex& index, std::span<GebautesSuchdokument> dokumente) {
    auto& in = innen(index);
    std::vector<GebautesXapianDokument> xapian;
    xapian.reserve(dokumente.size());
    for (auto& d : dokumente) xapian.push_back(std::move(d.xapian));
    auto gesetzt = in.xapian.einfuegen(xapian);
    // Back to the caller, who frees them where they were built.
    for (std::size_t i = 0; i < xapian.size(); ++i) dokumente[i].xapian = std::move(xapian[i]);
    if (!gesetzt) return gesetzt;
    for (const auto& d : dokumente)
        if (d.vector)
            if (auto v = suchindex_vektor_einfuegen(in, d.key, *d.vector); !v) return v;
    return {};
}

std::expected<std::vector<std::string>, SearchError> suchindex_schluessel(const Suchindex& index) {
    const auto& in = innen(index);
    auto keys = in.xapian.schluessel();
    if (!keys) return keys;
    in.abwarten();
    std::shared_lock lesen(in.tauschsperre);
    in.zuordnung.durchgehen([&](std::uint64_t, std::string_view key) { keys->emplace_back(key); });
    in.zuordnung.seiten_abgeben();
    std::ranges::sort(*keys);
    keys->erase(std::unique(keys->begin(), keys->end()), keys->end());
    return keys;
}

std::expected<std::vector<std::string>, SearchError> suchindex_dokumentschluessel(
    const Suchindex& index) {
    auto keys = innen(index).xapian.schluessel();
    if (!keys) return keys;
    std::ranges::sort(*keys);
    keys->erase(std::unique(keys->begin(), keys->end()), keys->end());
    return keys;
}

std::expected<void, SearchError> suchindex_schluessel_durchgehen(
    const Suchindex& index, const std::function<void(std::string_view)>& je) {
    const auto& in = innen(index);
    if (auto r = in.xapian.schluessel_durchgehen(je); !r) return r;
    in.abwarten();
    std::shared_lock lesen(in.tauschsperre);
    in.zuordnung.durchgehen([&](std::uint64_t, std::string_view key) { je(key); });
    in.zuordnung.seiten_abgeben();
    return {};
}

std::expected<bool, SearchError> suchindex_hat_dokument(const Suchindex& index,
                                                        std::string_view key) {
    return innen(index).xapian.enthaelt(key);
}

void suchindex_entfernen(Suchindex& index, std::string_view key) {
    auto& in = innen(index);
    if (auto g = in.xapian.loeschen(key); !g) {
        std::cerr << "Suchindex: " << key << " nicht entfernt: " << g.error().text() << '\n';
    }
    // Looked up under the core alone: only a removal waits for a save under way.
    in.abwarten();
    {
        std::shared_lock lesen(in.tauschsperre);
        if (!in.zuordnung.enthaelt(key)) return;
    }
    std::lock_guard sperre(in.vektorsperre);
    const std::uint64_t id = *in.zuordnung.entfernen(key);
    in.nachtrag.entfernen(id, in.vektoren.enthaelt(id));
    ++in.aenderungen;
}

std::expected<void, SearchError> suchindex_vektor_setzen(Suchindex& index, std::string_view key,
                                                         std::span<const float> vektor) {
    auto& in = innen(index);
    if (vektor.size() != in.breite) {
        return std::unexpected(SearchError::dimension(in.breite, vektor.size()));
    }
    return suchindex_vektor_einfuegen(in, key, vektor);
}

std::expected<std::vector<std::pair<std::string, float>>, SearchError> suchindex_vektorsuche(
    const Suchindex& index, std::span<const float> anfrage, std::size_t k) {
    const auto& in = innen(index);
    if (anfrage.size() != in.breite) {
        return std::unexpected(SearchError::dimension(in.breite, anfrage.size()));
    }
    std::vector<std::pair<std::string, float>> ergebnis;
    // A search by meaning asked before the vectors are in waits for them.
    in.abwarten();
    std::shared_lock lesen(in.tauschsperre);
    if (in.vektoranzahl() == 0 || k == 0) return ergebnis;
    std::vector<std::pair<std::uint64_t, float>> treffer;
    if (in.vektoren.groesse() > in.nachtrag.verdeckt()) {
        // The file's vectors the layer hides or removed are passed over.
        auto haupt = in.nachtrag.leer()
                         ? in.vektoren.suchen(anfrage, k)
                         : in.vektoren.suchen(anfrage, k, [&](std::uint64_t id) {
                               return in.nachtrag.stand(id) == Nachtragsschicht::Stand::Fremd;
                           });
        if (!haupt) return std::unexpected(SearchError::vektor(std::move(haupt.error())));
        treffer = std::move(*haupt);
    }
    // The layer's vectors are compared one by one, as the same kernel measures them.
    const auto naeher = [](const auto& a, const auto& b) {
        return a.second < b.second || (a.second == b.second && a.first < b.first);
    };
    in.nachtrag.durchgehen([&](std::uint64_t id, std::span<const float> v) {
        treffer.emplace_back(id, in.vektoren.abstand(anfrage, v));
        if (treffer.size() >= 4 * k + 64) {
            std::ranges::nth_element(treffer, treffer.begin() + static_cast<std::ptrdiff_t>(k),
                                     naeher);
            treffer.resize(k);
        }
    });
    std::ranges::sort(treffer, naeher);
    if (treffer.size() > k) treffer.resize(k);
    ergebnis.reserve(treffer.size());
    // The walk brought in the layer's pages; the file keeps them.
    in.nachtrag.seiten_abgeben();
    for (const auto& [id, abstand] : treffer) {
        if (const auto key = in.zuordnung.schluessel(id))
            ergebnis.emplace_back(std::string(*key), 1.0f - abstand);
    }
    return ergebnis;
}

void suchindex_vormerkung_erledigt(Suchindex& index, std::string_view key) {
    innen(index).xapian.erledigt(key);
}

void suchindex_vormerkung_erneuert(Suchindex& index, std::span<const std::string> keys) {
    innen(index).xapian.erneut_offen(keys);
}

bool suchindex_unbestaetigt(const Suchindex& index, std::string_view key) {
    return innen(index).xapian.unbestaetigt(key);
}

std::size_t suchindex_unbestaetigte(const Suchindex& index) {
    return innen(index).xapian.unbestaetigte();
}

std::vector<std::string> suchindex_bestaetigte_nehmen(Suchindex& index) {
    return innen(index).xapian.bestaetigte_nehmen();
}

std::uint64_t suchindex_verluste(const Suchindex& index) { return innen(index).xapian.verluste(); }

std::expected<std::vector<std::string>, SearchError> suchindex_alte_vormerkungen_nehmen(
    Suchindex& index) {
    return innen(index).xapian.alte_vormerkungen_nehmen();
}

std::expected<std::string, SearchError> suchindex_vermerk(const Suchindex& index,
                                                          std::string_view name) {
    return innen(index).xapian.vermerk(name);
}

std::expected<void, SearchError> suchindex_vermerken(Suchindex& index, std::string_view name,
                                                     std::string_view wert) {
    return innen(index).xapian.vermerken(name, wert);
}

std::expected<void, SearchError> suchindex_commit(Suchindex& index) {
    return innen(index).xapian.commit();
}

struct Indexschreibung::Innen {
    std::optional<XapianIndex::Commit> commit;
    // A vector save: the part, its lock, and the changes the files will hold.
    Suchindex::Innen* vektoren = nullptr;
    std::unique_lock<std::mutex> vektorsperre;
    std::uint64_t stand = 0;
};

Indexschreibung::Indexschreibung() = default;
Indexschreibung::Indexschreibung(std::unique_ptr<Innen> innen) : innen_(std::move(innen)) {}
Indexschreibung::Indexschreibung(Indexschreibung&&) noexcept = default;
Indexschreibung& Indexschreibung::operator=(Indexschreibung&&) noexcept = default;
Indexschreibung::~Indexschreibung() = default;

std::expected<void, SearchError> Indexschreibung::ausfuehren() {
    if (!innen_) return {};
    // Its locks go with it, however it ends.
    const auto schreibung = std::move(innen_);
    if (schreibung->commit) return schreibung->commit->ausfuehren();
    auto& in = *schreibung->vektoren;
    if (auto s = vektordateien_schreiben(in); !s) return s;
    // Before the lock goes: whoever takes it next sees the files' state.
    in.gesichert_bis.store(schreibung->stand);
    return {};
}

Indexschreibung suchindex_commit_vorbereiten(Suchindex& index) {
    auto s = std::make_unique<Indexschreibung::Innen>();
    s->commit.emplace(innen(index).xapian.commit_vorbereiten());
    return Indexschreibung(std::move(s));
}

Indexschreibung suchindex_vektorsicherung_vorbereiten(Suchindex& index, bool force) {
    auto& in = innen(index);
    if (!sicherung_faellig(in, force)) return {};
    in.abwarten();
    std::unique_lock sperre(in.vektorsperre);
    // A save that was under way may have written them.
    if (!sicherung_faellig(in, force)) return {};
    auto s = std::make_unique<Indexschreibung::Innen>();
    s->vektoren = &in;
    s->vektorsperre = std::move(sperre);
    s->stand = in.aenderungen;
    return Indexschreibung(std::move(s));
}

std::expected<bool, SearchError> suchindex_vektoren_sichern_bei_bedarf(Suchindex& index,
                                                                       bool force) {
    auto s = suchindex_vektorsicherung_vorbereiten(index, force);
    if (!s) return false;
    if (auto r = s.ausfuehren(); !r) return std::unexpected(std::move(r.error()));
    return true;
}

std::expected<bool, SearchError> suchindex_vektorbreite_setzen(Suchindex& index,
                                                               std::size_t breite) {
    auto& in = innen(index);
    if (breite == 0 || breite == in.breite) return false;
    in.abwarten();
    std::lock_guard sperre(in.vektorsperre);
    auto neu = Vektorindex::anlegen(breite, in.skalar, anfangsplatz);
    if (!neu) return std::unexpected(SearchError::vektor(std::move(neu.error())));
    in.vektoren = std::move(*neu);
    in.nachtrag = Nachtragsschicht(breite);
    in.breite = breite;
    in.zuordnung.leeren();
    in.naechste_id = 0;
    if (auto s = vektordateien_schreiben(in); !s) return std::unexpected(std::move(s.error()));
    in.gesichert_bis.store(in.aenderungen);
    in.ladestand = {Vektorladestand::Kind::Verworfen, 0,
                    fmt::format("Vektorbreite auf {} umgestellt", breite)};
    return true;
}

std::size_t suchindex_vektoranzahl(const Suchindex& index) {
    const auto& in = innen(index);
    in.abwarten();
    std::shared_lock lesen(in.tauschsperre);
    return in.vektoranzahl();
}

std::uint64_t suchindex_dokumentanzahl(const Suchindex& index) {
    return innen(index).xapian.anzahl();
}

const Vektorladestand& suchindex_ladestand(const Suchindex& index) {
    const auto& in = innen(index);
    in.abwarten();
    return in.ladestand;
}

std::size_t suchindex_vektorbreite(const Suchindex& index) { return innen(index).breite; }

bool suchindex_hat_vektor(const Suchindex& index, std::string_view key) {
    const auto& in = innen(index);
    in.abwarten();
    std::shared_lock lesen(in.tauschsperre);
    return in.zuordnung.enthaelt(key);
}

std::uint64_t suchindex_ausstehend(const Suchindex& index) { return innen(index).ausstehend(); }

std::uint64_t suchindex_vektorsicherungen(const Suchindex& index) {
    return innen(index).sicherungen.load();
}

}  // namespace kelvo::search
