#pragma once

// Entries of the chat's report built from stored rows, kept between polls with every stored byte
// each was built from, per data folder and conversation (the newest few): an entry is read back
// only while those bytes are the same, so it is the entry a build gives, and a poll after a
// change builds only the entries of the rows it touched.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/sqlite.hpp"

namespace kelvo::mitarbeiter {

class Zeilenvorrat {
  public:
    struct Gebaut {
        std::string schluessel;  // the bytes it was built from
        nlohmann::json eintrag;
    };
    using Eintraege = std::unordered_map<std::int64_t, Gebaut>;

    // The kept entry of row `id` when it was built from `schluessel`.
    [[nodiscard]] std::optional<nlohmann::json> holen(const std::filesystem::path& ordner,
                                                      std::int64_t gespraech, std::int64_t id,
                                                      std::string_view schluessel);
    // After a build of the rows `ids`: their entries kept from before stay, those built anew
    // (`neu`) are added, every other entry of the conversation goes.
    void ablegen(const std::filesystem::path& ordner, std::int64_t gespraech, Eintraege neu,
                 const std::vector<std::int64_t>& ids);

    // Each listed row's id with the change marker it carries (none: the row is always read).
    using Marken = std::vector<std::pair<std::int64_t, std::optional<std::string>>>;
    struct Lage {
        std::vector<std::optional<nlohmann::json>> eintraege;  // kept, in the markers' order
        nlohmann::json fehlen = nlohmann::json::array();       // ids to read back
    };
    // The kept entries of the marked rows; the rest is to be read back.
    [[nodiscard]] Lage nachsehen(const std::filesystem::path& ordner, std::int64_t gespraech,
                                 const Marken& marken);
    // The list of the marked rows from the kept entries and the rows read back (in the markers'
    // order, one snapshot with them); the built ones are kept. None when the rows read back are
    // not those asked for: the caller builds the whole list.
    [[nodiscard]] std::optional<nlohmann::json> zusammenfuegen(const std::filesystem::path& ordner,
                                                               std::int64_t gespraech,
                                                               const Marken& marken, Lage lage,
                                                               std::vector<nlohmann::json> gelesen);

  private:
    struct Gruppe {
        std::filesystem::path ordner;
        std::int64_t gespraech = 0;
        Eintraege eintraege;
    };
    static constexpr std::size_t kGruppen = 4;
    std::mutex m_;
    std::deque<Gruppe> gruppen_;  // newest first
};

// One field of a key, its length in front, so that no two lists of fields give the same bytes.
void schluessel_feld(std::string& schluessel, std::string_view wert);
// One column of a row with its type, so that NULL, '' and 0 stay apart.
void schluessel_spalte(std::string& schluessel, const store::Zeile& z, int spalte);

}  // namespace kelvo::mitarbeiter
