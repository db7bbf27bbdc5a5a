// The vector files of the search index on disk: the vector file and its key
// map written anew, the layer appended, pieces sealed, and all of them read
// back and checked on the loading thread.

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <system_error>

#include "core/json.hpp"
#include "platform/dateiabbild.hpp"
#include "platform/dauerhaft.hpp"
#include "platform/system.hpp"
#include "platform/text.hpp"
#include "platform/utf8.hpp"
#include "search/nachtrag.hpp"
#include "search/schluesselzuordnung.hpp"
#include "search/stuecke.hpp"
#include "search/suchindex.hpp"
#include "search/suchindex_innen.hpp"

namespace kelvo::search {

namespace fs = std::filesystem;

using intern::anfangsplatz;
using intern::vektordateien_da;

namespace {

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
    in.schichtzuordnung.seiten_abgeben();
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

}  // namespace

// Writes the vector part as it stands; the caller holds the vector lock. A
// save appends the changes since the one before to the layer's file, so it
// costs what changed and the vectors stay in files. While the vector file is
// smaller than a piece, it is written anew with the layer taken in once the
// layer holds as many records as the file holds vectors; after that the
// layer is sealed as a piece of its own whenever it holds a piece's worth,
// so no save holds more than a piece's vectors in memory.
std::expected<void, SearchError> intern::vektordateien_schreiben(Suchindex::Innen& in) {
    const auto live = [&](const auto& je) {
        in.zuordnung.durchgehen([&](std::uint64_t id, std::string_view key) {
            if (in.lebt_in(id, in.zuordnung)) je(id, key);
        });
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
    // The limit counts the ids the layer names, each once however often it was
    // set; the records beside them are bounded too, so the file stays within
    // twice what it names.
    if (da && in.nachtrag.benannt() < grenze && in.nachtrag.eintraege() < 2 * grenze) {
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

bool intern::vektordateien_da(const fs::path& ordner) {
    std::error_code ec1;
    std::error_code ec2;
    const bool beide = fs::exists(ordner / vektordatei_name, ec1) &&
                       fs::exists(ordner / schluesseldatei_name, ec2);
    return beide && !ec1 && !ec2;
}

// Steps 6 to 9 of the opening: the vector files, when both are there, the
// pieces after them and the layer. Runs on the loading thread while every
// use of the vector part waits; the part stays empty unless every file is
// read and each belongs with its key map; the embedding queue then fills it
// again, as for missing files.
void intern::vektordateien_laden(Suchindex::Innen& in) {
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
        };
        zaehlen(in.zuordnung);
        for (const auto& s : in.stuecke) zaehlen(s.zuordnung);
    }
    // The changes since the last file was written, replayed onto it: a
    // record whose key the maps do not take was overtaken by a later one.
    // The layer's keys stay in its file, which the layer's key map maps too.
    const fs::path nachtragsdatei = *in.ordner / nachtragsdatei_name;
    if (std::error_code ec; fs::exists(nachtragsdatei, ec))
        if (auto abbild = platform::Dateiabbild::oeffnen(nachtragsdatei))
            in.schichtzuordnung = Schluesselzuordnung::mit_abbild(std::move(*abbild));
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
            return in.versiegelt_bei(e.id) == nullptr &&
                   in.schichtzuordnung.einfuegen(e.key, e.id, e.key_stelle);
        },
        [&](std::uint64_t id) { return in.versiegelt_bei(id) != nullptr; });
    if (in.schichtzuordnung.size() == 0) in.schichtzuordnung.leeren();
    in.schichtzuordnung.seiten_abgeben();
    if (!nachgetragen)
        std::cerr << "Vektorindex: " << nachtragsdatei.string()
                  << " nicht gelesen: " << nachgetragen.error() << '\n';
    in.naechste_id = std::max(in.versiegelt_bis, in.schichtzuordnung.naechste_id());
    in.ladestand = {Vektorladestand::Kind::Geladen, in.vektoranzahl(), {}};
}

}  // namespace kelvo::search
