// The layer's file from disk, perhaps torn or damaged: the reader hands on
// only records inside the bytes and answers a length within them; the whole
// pieces alone read the same; and what it read, written again by the layer,
// reads back as the same records, a set again under the same key folded into
// its record before.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

#include "search/nachtrag.hpp"

using kelvo::search::Nachtragseintrag;
using kelvo::search::Nachtragsschicht;

namespace {

struct Satz {
    Nachtragseintrag::Art art;
    std::uint64_t id;
    std::string key;
    std::vector<float> vektor;
    bool operator==(const Satz& o) const {
        // Compared bitwise: a NaN read back is the same NaN.
        return art == o.art && id == o.id && key == o.key && vektor.size() == o.vektor.size() &&
               (vektor.empty() ||
                std::memcmp(vektor.data(), o.vektor.data(), vektor.size() * sizeof(float)) == 0);
    }
};

std::vector<Satz> lesen(std::span<const std::uint8_t> bytes, std::size_t breite,
                        std::size_t& gueltig, bool& gelesen) {
    std::vector<Satz> saetze;
    auto r = kelvo::search::nachtrag_lesen(bytes, breite, [&](const Nachtragseintrag& e) {
        const auto* anfang = bytes.data();
        const auto* ende = anfang + bytes.size();
        const auto* k = reinterpret_cast<const std::uint8_t*>(e.key.data());
        const auto* v = reinterpret_cast<const std::uint8_t*>(e.vektor.data());
        if (k < anfang || k + e.key.size() > ende) std::abort();
        // The layer's key map takes the key from this position of its own mapping.
        if (k != anfang + e.key_stelle) std::abort();
        if (!e.vektor.empty() && (v < anfang || v + e.vektor.size_bytes() > ende)) std::abort();
        if (e.art == Nachtragseintrag::Art::Setzen && e.vektor.size() != breite) std::abort();
        saetze.push_back({e.art, e.id, std::string(e.key), {e.vektor.begin(), e.vektor.end()}});
    });
    gelesen = r.has_value();
    gueltig = r ? *r : 0;
    if (r && *r > bytes.size()) std::abort();
    return saetze;
}

// The records as one piece of the layer holds them: a set of an id whose
// last record is a set under the same key takes that record's place.
std::vector<Satz> gefaltet(const std::vector<Satz>& saetze) {
    std::vector<Satz> aus;
    std::map<std::uint64_t, std::size_t> gesetzt;
    for (const auto& s : saetze) {
        const auto it = gesetzt.find(s.id);
        if (s.art == Nachtragseintrag::Art::Entfernen) {
            if (it != gesetzt.end()) gesetzt.erase(it);
        } else if (it != gesetzt.end() && aus[it->second].key == s.key) {
            aus[it->second].vektor = s.vektor;
            continue;
        } else {
            gesetzt[s.id] = aus.size();
        }
        aus.push_back(s);
    }
    return aus;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    // Mapped files start on a page; the bytes get an aligned place too.
    std::vector<std::uint64_t> platz((groesse + 7) / 8 + 1);
    if (groesse > 0) std::memcpy(platz.data(), daten, groesse);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(platz.data()),
                                              groesse);
    std::size_t breite = 8;
    if (groesse >= 12) {
        std::uint32_t b = 0;
        std::memcpy(&b, daten + 8, sizeof b);
        if (b >= 1 && b <= 64) breite = b;
    }
    std::size_t gueltig = 0;
    bool gelesen = false;
    const auto saetze = lesen(bytes, breite, gueltig, gelesen);
    if (!gelesen) return 0;

    std::size_t wieder_gueltig = 0;
    bool wieder_gelesen = false;
    if (lesen(bytes.first(gueltig), breite, wieder_gueltig, wieder_gelesen) != saetze ||
        !wieder_gelesen || wieder_gueltig != gueltig)
        std::abort();
    if (saetze.empty()) return 0;

    // Written again in one piece by the layer, the records read back the same.
    static const std::filesystem::path datei =
        std::filesystem::temp_directory_path() /
        ("kelvo-nachtrag-fuzz-" + std::to_string(::getpid()));
    std::filesystem::remove(datei);
    Nachtragsschicht schicht(breite);
    for (const auto& s : saetze) {
        if (s.art == Nachtragseintrag::Art::Setzen)
            schicht.setzen(s.id, s.key, s.vektor, false);
        else
            schicht.entfernen(s.id, false);
    }
    std::shared_mutex tausch;
    if (!schicht.anhaengen(datei, tausch)) std::abort();
    std::string neu;
    {
        std::FILE* f = std::fopen(datei.c_str(), "rb");
        if (!f) std::abort();
        char puffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(puffer, 1, sizeof puffer, f)) > 0) neu.append(puffer, n);
        std::fclose(f);
    }
    std::filesystem::remove(datei);
    std::vector<std::uint64_t> neu_platz((neu.size() + 7) / 8 + 1);
    std::memcpy(neu_platz.data(), neu.data(), neu.size());
    std::size_t neu_gueltig = 0;
    bool neu_gelesen = false;
    const auto zurueck =
        lesen({reinterpret_cast<const std::uint8_t*>(neu_platz.data()), neu.size()}, breite,
              neu_gueltig, neu_gelesen);
    if (!neu_gelesen || zurueck != gefaltet(saetze) || neu_gueltig != neu.size()) std::abort();
    return 0;
}
