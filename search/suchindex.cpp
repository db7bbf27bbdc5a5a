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
#include "search/stuecke.hpp"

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

// A sealed piece after the vector file (`stuecke.hpp`).
struct Stueck {
    std::size_t nummer = 0;
    Vektorindex vektoren;
    Schluesselzuordnung zuordnung;
    std::vector<std::uint64_t> weg;  // ascending
};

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
    // (with or without the core): a save reads the vectors and the key maps,
    // which no change touches meanwhile. Readers hold the core, not this.
    std::mutex vektorsperre;
    // Held shared by the reads of the vector part that run beside a save,
    // and alone by the save when it puts the files it wrote in place of
    // what it wrote from.
    mutable std::shared_mutex tauschsperre;
    XapianIndex xapian;
    // The vectors of the last rewrite of the vector file and its key map,
    // the sealed pieces after it (oldest first), and the layer of the
    // changes since (`nachtrag.hpp`) with the keys of the ids it added,
    // which the next rewrite or piece takes in.
    Vektorindex vektoren;
    Schluesselzuordnung zuordnung;
    std::vector<Stueck> stuecke;
    Nachtragsschicht nachtrag;
    Schluesselzuordnung schichtzuordnung;
    // Live vectors of the vector file and the pieces; no id from
    // `versiegelt_bis` on is in any of them.
    std::size_t versiegelt = 0;
    std::uint64_t versiegelt_bis = 0;
    std::size_t breite = 0;
    Skalar skalar = Skalar::F32;
    std::size_t stueckgroesse = stueckgroesse_vorgabe;
    std::optional<fs::path> ordner;
    Vektorladestand ladestand;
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

    // The key map of the sealed file that holds the id, the layer aside:
    // the newest file naming it decides. Each file's key map names exactly
    // its vectors, so no vector view is woken for this.
    [[nodiscard]] const Schluesselzuordnung* versiegelt_bei(std::uint64_t id) const {
        if (id >= versiegelt_bis) return nullptr;
        for (auto it = stuecke.rbegin(); it != stuecke.rend(); ++it) {
            if (std::ranges::binary_search(it->weg, id)) return nullptr;
            if (it->zuordnung.schluessel(id)) return &it->zuordnung;
        }
        return zuordnung.schluessel(id) ? &zuordnung : nullptr;
    }
    [[nodiscard]] bool hat_vektor(std::uint64_t id) const {
        switch (nachtrag.stand(id)) {
            case Nachtragsschicht::Stand::Da:
                return true;
            case Nachtragsschicht::Stand::Weg:
                return false;
            case Nachtragsschicht::Stand::Fremd:
                break;
        }
        return versiegelt_bei(id) != nullptr;
    }
    [[nodiscard]] std::size_t vektoranzahl() const {
        return versiegelt - nachtrag.verdeckt() + nachtrag.lebend();
    }
    // Whether an entry of a sealed key map is the live one of its id.
    [[nodiscard]] bool lebt_in(std::uint64_t id, const Schluesselzuordnung& z) const {
        if (nachtrag.stand(id) == Nachtragsschicht::Stand::Weg) return false;
        return stuecke.empty() || versiegelt_bei(id) == &z;
    }
    [[nodiscard]] std::optional<std::uint64_t> id_von(std::string_view key) const {
        if (const auto id = schichtzuordnung.id(key)) return id;
        // The newest key map naming the key decides.
        for (std::size_t i = stuecke.size() + 1; i-- > 0;) {
            const auto& z = i == 0 ? zuordnung : stuecke[i - 1].zuordnung;
            const auto id = z.id(key);
            if (!id) continue;
            return lebt_in(*id, z) ? id : std::nullopt;
        }
        return std::nullopt;
    }
    [[nodiscard]] std::optional<std::string_view> schluessel_von(std::uint64_t id) const {
        if (const auto key = schichtzuordnung.schluessel(id)) return key;
        if (const auto* z = versiegelt_bei(id)) return z->schluessel(id);
        return std::nullopt;
    }
    // Every key with a vector, each once, unordered.
    void schluessel_durchgehen(
        const std::function<void(std::uint64_t, std::string_view)>& je) const {
        const auto teil = [&](const Schluesselzuordnung& z) {
            z.durchgehen([&](std::uint64_t id, std::string_view key) {
                if (lebt_in(id, z)) je(id, key);
            });
            // The walk read every key that stays in the mapped file.
            z.seiten_abgeben();
        };
        teil(zuordnung);
        for (const auto& s : stuecke) teil(s.zuordnung);
        schichtzuordnung.durchgehen(je);
    }
    // After a rewrite or a new piece took the layer in.
    void layer_genommen() {
        nachtrag.leeren();
        schichtzuordnung.leeren();
        versiegelt_bis = naechste_id;
    }
};

Suchindex::Suchindex(std::unique_ptr<Innen> innen) : innen_(std::move(innen)) {}
Suchindex::Suchindex(Suchindex&&) noexcept = default;
Suchindex& Suchindex::operator=(Suchindex&&) noexcept = default;
Suchindex::~Suchindex() = default;

Suchindex::Innen& innen(Suchindex& index) { return *index.innen_; }
const Suchindex::Innen& innen(const Suchindex& index) { return *index.innen_; }

namespace {

// A key map's file form of the pairs `je` hands on.
std::expected<std::string, SearchError> zuordnung_json(
    const std::function<void(const std::function<void(std::uint64_t, std::string_view)>&)>&
        durchgehen) {
    std::string json = "[";
    bool erstes = true;
    std::optional<std::uint64_t> unschreibbar;
    durchgehen([&](std::uint64_t id, std::string_view key) {
        if (unschreibbar) return;
        if (!platform::utf8_gueltig(key)) {
            unschreibbar = id;
            return;
        }
        if (!erstes) json += ',';
        erstes = false;
        json += fmt::format("[{},{}]", id, core::json::quote(key));
    });
    if (unschreibbar)
        return std::unexpected(SearchError::vektor(
            fmt::format("Zuordnung unschreibbar: Schlüssel {} ist kein UTF-8", *unschreibbar)));
    json += ']';
    return json;
}

// The key map just written, mapped; when that fails, the one it was written from in memory.
Schluesselzuordnung zuordnung_abgebildet(const fs::path& datei, const std::string& json,
                                         std::size_t anzahl) {
    auto zuordnung = zuordnung_lesen(datei);
    if (zuordnung && zuordnung->size() == anzahl) {
        zuordnung->seiten_abgeben();
        return std::move(*zuordnung);
    }
    auto aus_text = Schluesselzuordnung::aus_json(json);
    return aus_text ? std::move(*aus_text) : Schluesselzuordnung();
}

// The vector file just written, mapped; when that fails, `neu` stays in memory.
Vektorindex abgebildet(const Suchindex::Innen& in, const fs::path& datei, Vektorindex neu) {
    auto abbild = Vektorindex::anlegen(in.breite, in.skalar, 0);
    if (abbild) {
        if (auto l = abbild->laden(datei); !l) abbild = std::unexpected(std::move(l.error()));
    }
    if (abbild) return std::move(*abbild);
    std::cerr << "Vektorindex: " << datei.string() << " nicht abgebildet: " << abbild.error()
              << '\n';
    return neu;
}

// The vectors of the file with the layer taken in, in memory.
std::expected<Vektorindex, SearchError> verdichtet(const Suchindex::Innen& in) {
    auto neu = in.vektoren.kopie();
    if (!neu) return std::unexpected(SearchError::vektor(std::move(neu.error())));
    if (auto r = neu->reservieren(std::max(in.vektoranzahl() + 1, neu->kapazitaet())); !r)
        return std::unexpected(SearchError::vektor(std::move(r.error())));
    std::optional<std::string> fehler;
    in.nachtrag.durchgehen(
        [&](std::uint64_t id, std::span<const float> v) {
            if (fehler) return;
            if (auto e = neu->entfernen(id); !e) fehler = std::move(e.error());
            if (v.empty() || fehler) return;
            if (auto h = neu->hinzufuegen(id, v); !h) fehler = std::move(h.error());
        },
        true);
    if (fehler) return std::unexpected(SearchError::vektor(std::move(*fehler)));
    return std::move(*neu);
}

bool vektordateien_da(const fs::path& ordner);

std::expected<void, SearchError> vektoren_schreiben(const Vektorindex& vektoren,
                                                    const fs::path& datei) {
    const fs::path neu = neben(datei);
    if (auto s = vektoren.sichern(neu); !s) {
        std::error_code ec;
        fs::remove(neu, ec);
        return std::unexpected(SearchError::vektor(std::move(s.error())));
    }
    if (auto d = platform::auf_platte_bringen(neu); !d) return io_fehler(neu, d.error());
    if (auto u = platform::dauerhaft_umbenennen(neu, datei); !u) return io_fehler(datei, u.error());
    return {};
}

// Pieces on disk that the part in memory does not hold: left over from a
// crash while one was sealed, or from before the vector file was written
// anew. They go before a piece of their number or a new vector file is written.
void fremde_stuecke_entfernen(const Suchindex::Innen& in) {
    const auto bestand = stuecke_finden(*in.ordner);
    for (const auto& nummern : {bestand.ganz, bestand.halb})
        for (const auto n : nummern) {
            if (std::ranges::any_of(in.stuecke, [n](const Stueck& s) { return s.nummer == n; }))
                continue;
            const auto d = stueckdateien(*in.ordner, n);
            // The key map first: without it the rest is no piece.
            for (const auto& pfad : {d.schluessel, d.vektoren, d.weg})
                if (auto w = platform::dauerhaft_entfernen(pfad); !w)
                    std::cerr << "Vektorindex: " << pfad.string() << ": " << w.error().text()
                              << '\n';
        }
}

// The layer sealed as the next piece: its live vectors in a USearch file of
// their own, the ids of earlier files it removed, and its key map, written
// last. Holds only the layer's vectors in memory, never the whole part.
std::expected<void, SearchError> stueck_versiegeln(Suchindex::Innen& in) {
    const std::size_t nummer = in.stuecke.empty() ? 1 : in.stuecke.back().nummer + 1;
    const auto dateien = stueckdateien(*in.ordner, nummer);
    auto neu = Vektorindex::anlegen(in.breite, in.skalar, in.nachtrag.lebend() + 1);
    if (!neu) return std::unexpected(SearchError::vektor(std::move(neu.error())));
    std::vector<std::uint64_t> weg;
    std::vector<std::pair<std::uint64_t, std::string_view>> keys;
    keys.reserve(in.nachtrag.lebend());
    std::optional<std::string> fehler;
    in.nachtrag.durchgehen(
        [&](std::uint64_t id, std::span<const float> v) {
            if (fehler) return;
            if (v.empty()) {
                if (in.versiegelt_bei(id)) weg.push_back(id);
                return;
            }
            const auto key = in.schluessel_von(id);
            if (!key) {
                fehler = fmt::format("Id {} ohne Schlüssel", id);
                return;
            }
            keys.emplace_back(id, *key);
            if (auto h = neu->hinzufuegen(id, v); !h) fehler = std::move(h.error());
        },
        true);
    if (fehler) return std::unexpected(SearchError::vektor(std::move(*fehler)));
    auto json = zuordnung_json([&](const auto& je) {
        for (const auto& [id, key] : keys) je(id, key);
    });
    if (!json) return std::unexpected(std::move(json.error()));

    fremde_stuecke_entfernen(in);
    if (auto s = vektoren_schreiben(*neu, dateien.vektoren); !s) return s;
    if (auto w = platform::datei_ersetzen(dateien.weg, wegliste_schreiben(weg)); !w)
        return io_fehler(dateien.weg, w.error());
    if (auto w = platform::datei_ersetzen(dateien.schluessel, *json); !w)
        return io_fehler(dateien.schluessel, w.error());
    // Left behind, the layer's file replays onto the piece, which changes nothing.
    const fs::path nachtragsdatei = *in.ordner / nachtragsdatei_name;
    if (auto w = platform::dauerhaft_entfernen(nachtragsdatei); !w)
        std::cerr << "Vektorindex: " << nachtragsdatei.string() << ": " << w.error().text() << '\n';
    in.sicherungen.fetch_add(1);

    Stueck stueck{nummer, abgebildet(in, dateien.vektoren, std::move(*neu)),
                  zuordnung_abgebildet(dateien.schluessel, *json, keys.size()), std::move(weg)};
    stueck.vektoren.ruhen();
    std::unique_lock tausch(in.tauschsperre);
    in.versiegelt = in.vektoranzahl();
    in.stuecke.push_back(std::move(stueck));
    in.layer_genommen();
    return {};
}

// Writes the vector part as it stands; the caller holds the vector lock. A
// save appends the changes since the one before to the layer's file, so it
// costs what changed and the vectors stay in files. While the vector file is
// smaller than a piece, it is written anew with the layer taken in once the
// layer holds as many records as the file holds vectors; after that the
// layer is sealed as a piece of its own whenever it holds a piece's worth,
// so no save holds more than a piece's vectors in memory.
std::expected<void, SearchError> vektordateien_schreiben(Suchindex::Innen& in) {
    const auto live = [&](const auto& je) {
        in.zuordnung.durchgehen([&](std::uint64_t id, std::string_view key) {
            if (in.lebt_in(id, in.zuordnung)) je(id, key);
        });
        in.zuordnung.seiten_abgeben();
        in.schichtzuordnung.durchgehen(je);
    };
    if (!in.ordner) {
        if (in.nachtrag.leer()) return {};
        auto neu = verdichtet(in);
        if (!neu) return std::unexpected(std::move(neu.error()));
        auto json = zuordnung_json(live);
        if (!json) return std::unexpected(std::move(json.error()));
        auto zuordnung = Schluesselzuordnung::aus_json(*json);
        if (!zuordnung) return std::unexpected(SearchError::vektor(zuordnung.error().text));
        std::unique_lock tausch(in.tauschsperre);
        in.vektoren = std::move(*neu);
        in.zuordnung = std::move(*zuordnung);
        in.versiegelt = in.vektoren.groesse();
        in.layer_genommen();
        return {};
    }
    const fs::path vektordatei = *in.ordner / vektordatei_name;
    const fs::path schluesseldatei = *in.ordner / schluesseldatei_name;
    const fs::path nachtragsdatei = *in.ordner / nachtragsdatei_name;
    const bool klein = in.stuecke.empty() && in.vektoren.groesse() < in.stueckgroesse;
    const std::size_t grenze = klein ? in.vektoren.groesse() : in.stueckgroesse;
    const bool da = !in.stuecke.empty() || vektordateien_da(*in.ordner);
    if (da && in.nachtrag.eintraege() < grenze) {
        if (auto a = in.nachtrag.anhaengen(nachtragsdatei, in.tauschsperre); !a)
            return std::unexpected(
                SearchError::io(fmt::format("{}: {}", nachtragsdatei.string(), a.error())));
        in.sicherungen.fetch_add(1);
        return {};
    }
    if (da && !klein) return stueck_versiegeln(in);

    auto neu = verdichtet(in);
    if (!neu) return std::unexpected(std::move(neu.error()));
    auto json = zuordnung_json(live);
    if (!json) return std::unexpected(std::move(json.error()));
    const std::size_t anzahl = in.vektoranzahl();
    fremde_stuecke_entfernen(in);
    // The vectors are in place before the key map names them.
    if (auto s = vektoren_schreiben(*neu, vektordatei); !s) return s;
    if (auto w = platform::datei_ersetzen(schluesseldatei, *json); !w)
        return io_fehler(schluesseldatei, w.error());
    // Left behind, the layer's file replays onto files that hold it already,
    // which changes nothing; the next append starts it anew.
    if (auto w = platform::dauerhaft_entfernen(nachtragsdatei); !w)
        std::cerr << "Vektorindex: " << nachtragsdatei.string() << ": " << w.error().text() << '\n';
    in.sicherungen.fetch_add(1);
    // The files just written take the place of the vectors, the layer they
    // took in and its keys.
    auto vektoren = abgebildet(in, vektordatei, std::move(*neu));
    auto zuordnung = zuordnung_abgebildet(schluesseldatei, *json, anzahl);
    std::unique_lock tausch(in.tauschsperre);
    in.vektoren = std::move(vektoren);
    in.zuordnung = std::move(zuordnung);
    in.versiegelt = in.vektoren.groesse();
    in.layer_genommen();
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
    const auto bekannt = in.id_von(key);
    if (bekannt) {
        id = *bekannt;
    } else {
        // A vector without a key-map entry keeps its id for as long as it exists.
        while (in.hat_vektor(in.naechste_id)) ++in.naechste_id;
        id = in.naechste_id;
        if (!in.schichtzuordnung.einfuegen(key, id))
            return std::unexpected(SearchError::vektor(fmt::format("Id {} schon vergeben", id)));
        in.naechste_id = id + 1;
    }
    in.nachtrag.setzen(id, key, vektor, in.versiegelt_bei(id) != nullptr);
    return {};
}

bool vektordateien_da(const fs::path& ordner) {
    std::error_code ec1;
    std::error_code ec2;
    const bool beide = fs::exists(ordner / vektordatei_name, ec1) &&
                       fs::exists(ordner / schluesseldatei_name, ec2);
    return beide && !ec1 && !ec2;
}

// One file's vectors and key map, read and checked against each other: both
// hold the same ids when they belong together. Answers the reason otherwise.
std::expected<std::pair<Vektorindex, Schluesselzuordnung>, std::string> teil_laden(
    const Suchindex::Innen& in, const fs::path& vektordatei, const fs::path& schluesseldatei) {
    auto z = zuordnung_lesen(schluesseldatei);
    if (!z && !z.error().doppelt) return std::unexpected("Zuordnung unlesbar: " + z.error().text);
    auto v = Vektorindex::anlegen(in.breite, in.skalar, anfangsplatz);
    if (!v) return std::unexpected(std::move(v.error()));
    if (auto geladen = v->laden(vektordatei); !geladen)
        return std::unexpected("Vektoren unlesbar: " + geladen.error());
    // Two files replaced one after the other: a crash in between leaves a
    // key map of another generation than the vectors.
    bool passend = z && z->size() == v->groesse();
    if (passend)
        z->durchgehen(
            [&](std::uint64_t id, std::string_view) { passend = passend && v->enthaelt(id); });
    if (!passend) return std::unexpected(std::string(vektoren_unpassend));
    // Until a search by meaning or a change needs it, the file's view rests.
    v->ruhen();
    return std::pair{std::move(*v), std::move(*z)};
}

// Steps 6 to 9 of the opening: the vector files, when both are there, the
// pieces after them and the layer. Runs on the loading thread while every
// use of the vector part waits; the part stays empty unless every file is
// read and each belongs with its key map; the embedding queue then fills it
// again, as for missing files.
void vektordateien_laden(Suchindex::Innen& in) {
    const auto verwerfen = [&](std::string grund) {
        if (grund == vektoren_unpassend) std::cerr << "Vektorindex: " << vektoren_unpassend << '\n';
        in.ladestand = {Vektorladestand::Kind::Verworfen, 0, std::move(grund)};
    };
    auto haupt = teil_laden(in, *in.ordner / vektordatei_name, *in.ordner / schluesseldatei_name);
    if (!haupt) return verwerfen(std::move(haupt.error()));
    std::vector<Stueck> stuecke;
    for (const auto n : stuecke_finden(*in.ordner).ganz) {
        const auto d = stueckdateien(*in.ordner, n);
        auto abbild = platform::Dateiabbild::oeffnen(d.weg);
        if (!abbild) return verwerfen(fmt::format("{}: {}", d.weg.string(), abbild.error()));
        auto weg = wegliste_lesen(abbild->bytes());
        if (!weg) return verwerfen(fmt::format("{}: {}", d.weg.string(), weg.error()));
        auto teil = teil_laden(in, d.vektoren, d.schluessel);
        if (!teil) return verwerfen(std::move(teil.error()));
        stuecke.push_back({n, std::move(teil->first), std::move(teil->second), std::move(*weg)});
    }
    in.vektoren = std::move(haupt->first);
    in.zuordnung = std::move(haupt->second);
    in.stuecke = std::move(stuecke);
    in.versiegelt_bis = in.zuordnung.naechste_id();
    for (const auto& s : in.stuecke)
        in.versiegelt_bis = std::max(in.versiegelt_bis, s.zuordnung.naechste_id());
    in.versiegelt = in.zuordnung.size();
    if (!in.stuecke.empty()) {
        in.versiegelt = 0;
        const auto zaehlen = [&](const Schluesselzuordnung& z) {
            z.durchgehen([&](std::uint64_t id, std::string_view) {
                if (in.versiegelt_bei(id) == &z) ++in.versiegelt;
            });
            z.seiten_abgeben();
        };
        zaehlen(in.zuordnung);
        for (const auto& s : in.stuecke) zaehlen(s.zuordnung);
    }
    // The changes since the last file was written, replayed onto it: a
    // record whose key the maps do not take was overtaken by a later one.
    const fs::path nachtragsdatei = *in.ordner / nachtragsdatei_name;
    auto nachgetragen = in.nachtrag.laden(
        nachtragsdatei,
        [&](const Nachtragseintrag& e) {
            if (e.art == Nachtragseintrag::Art::Entfernen) {
                if (const auto key = in.schichtzuordnung.schluessel(e.id))
                    (void)in.schichtzuordnung.entfernen(std::string(*key));
                return true;
            }
            const auto bekannt = in.id_von(e.key);
            if (bekannt) return *bekannt == e.id;
            return in.versiegelt_bei(e.id) == nullptr && in.schichtzuordnung.einfuegen(e.key, e.id);
        },
        [&](std::uint64_t id) { return in.versiegelt_bei(id) != nullptr; });
    if (!nachgetragen)
        std::cerr << "Vektorindex: " << nachtragsdatei.string()
                  << " nicht gelesen: " << nachgetragen.error() << '\n';
    in.naechste_id = std::max(in.versiegelt_bis, in.schichtzuordnung.naechste_id());
    in.ladestand = {Vektorladestand::Kind::Geladen, in.vektoranzahl(), {}};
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
    in.schluessel_durchgehen([&](std::uint64_t, std::string_view key) { keys->emplace_back(key); });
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
    in.schluessel_durchgehen([&](std::uint64_t, std::string_view key) { je(key); });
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
        if (!in.id_von(key)) return;
    }
    std::lock_guard sperre(in.vektorsperre);
    const auto id = in.id_von(key);
    if (!id) return;
    (void)in.schichtzuordnung.entfernen(key);
    in.nachtrag.entfernen(*id, in.versiegelt_bei(*id) != nullptr);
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
    const auto naeher = [](const auto& a, const auto& b) {
        return a.second < b.second || (a.second == b.second && a.first < b.first);
    };
    // Each file's graph on its own; its vectors that a later file or the
    // layer replaced or removed are passed over.
    const auto teil = [&](const Vektorindex& v, const Schluesselzuordnung& z,
                          bool neuestes) -> std::optional<std::string> {
        if (v.groesse() == 0 ||
            (neuestes && v.groesse() <= in.nachtrag.verdeckt() && in.stuecke.empty()))
            return std::nullopt;
        auto r = neuestes && in.nachtrag.leer()
                     ? v.suchen(anfrage, k)
                     : v.suchen(anfrage, k, [&](std::uint64_t id) {
                           return in.nachtrag.stand(id) == Nachtragsschicht::Stand::Fremd &&
                                  (neuestes || in.versiegelt_bei(id) == &z);
                       });
        if (!r) return std::move(r.error());
        treffer.insert(treffer.end(), r->begin(), r->end());
        return std::nullopt;
    };
    if (auto f = teil(in.vektoren, in.zuordnung, in.stuecke.empty()))
        return std::unexpected(SearchError::vektor(std::move(*f)));
    for (std::size_t i = 0; i < in.stuecke.size(); ++i)
        if (auto f =
                teil(in.stuecke[i].vektoren, in.stuecke[i].zuordnung, i + 1 == in.stuecke.size()))
            return std::unexpected(SearchError::vektor(std::move(*f)));
    // The layer's vectors are compared one by one, as the same kernel measures them.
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
    for (const auto& [id, abstand] : treffer) {
        if (const auto key = in.schluessel_von(id))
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
    in.stuecke.clear();
    in.nachtrag = Nachtragsschicht(breite);
    in.breite = breite;
    in.zuordnung.leeren();
    in.schichtzuordnung.leeren();
    in.versiegelt = 0;
    in.versiegelt_bis = 0;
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
    return in.id_von(key).has_value();
}

void suchindex_stueckgroesse_setzen(Suchindex& index, std::size_t groesse) {
    auto& in = innen(index);
    std::lock_guard sperre(in.vektorsperre);
    in.stueckgroesse = std::max<std::size_t>(groesse, 1);
}

std::uint64_t suchindex_ausstehend(const Suchindex& index) { return innen(index).ausstehend(); }

std::uint64_t suchindex_vektorsicherungen(const Suchindex& index) {
    return innen(index).sicherungen.load();
}

}  // namespace kelvo::search
