#pragma once

// The inside of the search index, shared by its opening and its uses
// (`suchindex.cpp`) and its vector files on disk (`suchindex_vektordateien.cpp`);
// not part of the folder's interface.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "search/nachtrag.hpp"
#include "search/schluesselzuordnung.hpp"
#include "search/stuecke.hpp"
#include "search/suchindex.hpp"
#include "search/vektorindex.hpp"

namespace kelvo::search {

namespace intern {

inline constexpr std::size_t anfangsplatz = 1024;
inline constexpr std::size_t entfernte_grenze = 4u * 1024 * 1024;

}  // namespace intern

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
    std::optional<std::filesystem::path> ordner;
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
    // The vectors of the keys removed last, oldest first, within `entfernte_grenze` bytes
    // (under the core): a mail moved to another folder comes back under a new key with
    // the same text, and its vector need not be asked for again.
    std::deque<std::pair<std::string, std::vector<float>>> entfernte;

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
    // The id's live vector: the layer's, else the newest sealed file's naming it.
    [[nodiscard]] std::vector<float> vektor_von(std::uint64_t id) const {
        switch (nachtrag.stand(id)) {
            case Nachtragsschicht::Stand::Da: {
                const auto v = nachtrag.vektor(id);
                return {v.begin(), v.end()};
            }
            case Nachtragsschicht::Stand::Weg:
                return {};
            case Nachtragsschicht::Stand::Fremd:
                break;
        }
        const auto* z = versiegelt_bei(id);
        if (z == &zuordnung) return vektoren.lesen(id);
        for (const auto& s : stuecke)
            if (&s.zuordnung == z) return s.vektoren.lesen(id);
        return {};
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

namespace intern {

// Writes the vector part as it stands; the caller holds the vector lock.
std::expected<void, SearchError> vektordateien_schreiben(Suchindex::Innen& in);
// Whether the vector file and its key map are both in `ordner`.
bool vektordateien_da(const std::filesystem::path& ordner);
// Reads the vector files into the part on the loading thread.
void vektordateien_laden(Suchindex::Innen& in);

}  // namespace intern

}  // namespace kelvo::search
