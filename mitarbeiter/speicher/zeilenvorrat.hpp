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
