#pragma once

// Entries of the chat's report built from stored rows, kept between polls with every stored byte
// each was built from, per data folder and conversation (the newest few): an entry is read back
// only while those bytes are the same, so it is the entry a build gives, and a poll after a
// change builds only the entries of the rows it touched. A kept entry is shared, never changed:
// the report and the next build point to it, so an entry that stayed costs no copy.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/sqlite.hpp"

namespace kelvo::mitarbeiter {

// An entry as the report holds it: shared by the kept stock and every report built since.
using Eintrag = std::shared_ptr<const nlohmann::json>;
using Eintragsliste = std::vector<Eintrag>;
// A row's change marker as a key, shared by every list and step that carries it.
using Marke = std::shared_ptr<const std::string>;
// Rows' markers by id, sorted (looked up with `nach_id`): one block, not a node a row.
using Markenliste = std::vector<std::pair<std::int64_t, Marke>>;
[[nodiscard]] nlohmann::json als_json(const Eintragsliste& liste);
// Each value of the array shared (moved, not copied); a value that is no array gives none.
[[nodiscard]] Eintragsliste geteilt(nlohmann::json liste);

class Zeilenvorrat {
  public:
    // Each listed row's id with the change marker it carries (none: the row is always read).
    using Marken = std::vector<std::pair<std::int64_t, Marke>>;
    struct Lage {
        Eintragsliste eintraege;                          // kept (or none), in the markers' order
        nlohmann::json fehlen = nlohmann::json::array();  // ids to read back
    };
    // The kept entries of the marked rows; the rest is to be read back.
    [[nodiscard]] Lage nachsehen(const std::filesystem::path& ordner, std::int64_t gespraech,
                                 const Marken& marken);
    // The list of the marked rows from the kept entries and the rows read back (in the markers'
    // order, one snapshot with them); the marked ones are kept, every other entry of the
    // conversation goes. None when the rows read back are not those asked for: the caller builds
    // the whole list.
    [[nodiscard]] std::optional<Eintragsliste> zusammenfuegen(const std::filesystem::path& ordner,
                                                              std::int64_t gespraech,
                                                              const Marken& marken, Lage lage,
                                                              std::vector<nlohmann::json> gelesen);

  private:
    // A conversation's kept entries by id, sorted, each with the marker it was built under: one
    // block made anew by each build, never changed, so a look-up needs no lock.
    using Eintraege = std::vector<std::pair<std::int64_t, std::pair<Marke, Eintrag>>>;
    struct Gruppe {
        std::filesystem::path ordner;
        std::int64_t gespraech = 0;
        std::shared_ptr<const Eintraege> eintraege;
    };
    std::deque<Gruppe>::iterator finden(const std::filesystem::path& ordner,
                                        std::int64_t gespraech);
    std::shared_ptr<const Eintraege> behalten(const std::filesystem::path& ordner,
                                              std::int64_t gespraech);
    static constexpr std::size_t kGruppen = 4;
    std::mutex m_;
    std::deque<Gruppe> gruppen_;  // newest first
};

// A state kept for each of a few data folders and conversations, newest first, that a pass takes
// out and puts back mended: two passes of one conversation at once each get one of their own (the
// second an empty one).
template <class Block>
class Entnahmevorrat {
  public:
    [[nodiscard]] Block nehmen(const std::filesystem::path& ordner, std::int64_t gespraech) {
        std::lock_guard sperre(m_);
        for (auto p = plaetze_.begin(); p != plaetze_.end(); ++p)
            if (p->gespraech == gespraech && p->ordner.native() == ordner.native()) {
                auto block = std::move(p->block);
                plaetze_.erase(p);
                return block;
            }
        return {};
    }
    void ablegen(const std::filesystem::path& ordner, std::int64_t gespraech, Block block) {
        std::optional<Platz> weg;  // what is let go of is freed outside the lock
        std::lock_guard sperre(m_);
        for (auto p = plaetze_.begin(); p != plaetze_.end(); ++p)
            if (p->gespraech == gespraech && p->ordner.native() == ordner.native()) {
                weg = std::move(*p);
                plaetze_.erase(p);
                break;
            }
        plaetze_.push_front(Platz{ordner, gespraech, std::move(block)});
        if (plaetze_.size() > kPlaetze) {
            weg = std::move(plaetze_.back());
            plaetze_.pop_back();
        }
    }

  private:
    struct Platz {
        std::filesystem::path ordner;
        std::int64_t gespraech = 0;
        Block block;
    };
    static constexpr std::size_t kPlaetze = 4;
    std::mutex m_;
    std::deque<Platz> plaetze_;
};

// The value of `id` in a flat list of (id, value) pairs sorted by id; none where it has none.
template <class Liste>
[[nodiscard]] auto nach_id(Liste& liste, std::int64_t id) -> decltype(&liste.begin()->second) {
    const auto p = std::ranges::lower_bound(liste, id, {}, [](const auto& e) { return e.first; });
    return p != liste.end() && p->first == id ? &p->second : nullptr;
}

// Such a list put in order for `nach_id`. The lists are read oldest or newest first, so one
// walk mostly finds them in order already, one way or the other.
template <class Liste>
void nach_id_ordnen(Liste& liste) {
    const auto id = [](const auto& e) { return e.first; };
    if (std::ranges::is_sorted(liste, {}, id)) return;
    if (std::ranges::is_sorted(liste, std::ranges::greater{}, id))
        std::ranges::reverse(liste);
    else
        std::ranges::sort(liste, {}, id);
}

// The markers of the rows that carry one, sorted by id for `nach_id`.
[[nodiscard]] Markenliste gefuehrte_marken(const Zeilenvorrat::Marken& marken);

// One field of a key, its length in front, so that no two lists of fields give the same bytes.
void schluessel_feld(std::string& schluessel, std::string_view wert);
// One column of a row with its type, so that NULL, '' and 0 stay apart.
void schluessel_spalte(std::string& schluessel, const store::Zeile& z, int spalte);

}  // namespace kelvo::mitarbeiter
