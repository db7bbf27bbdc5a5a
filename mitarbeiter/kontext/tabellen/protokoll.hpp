#pragma once

// The log of memory care changes (`gedaechtnis_pflege_protokoll`): each thread change with the
// snapshot it can be undone to.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// The snapshot of the entry when it is the conversation's, made at `revision` and not undone.
[[nodiscard]] Ergebnis<std::optional<std::string>> protokoll_vorher_lesen(store::Verbindung& v,
                                                                          std::int64_t eintrag,
                                                                          std::int64_t gespraech,
                                                                          std::int64_t revision);
[[nodiscard]] Ergebnis<void> protokoll_rueckgaengig_markieren(store::Verbindung& v,
                                                              std::int64_t eintrag);
[[nodiscard]] Ergebnis<void> protokoll_eintragen(store::Verbindung& v, std::int64_t gespraech,
                                                 std::int64_t revision, std::string_view art,
                                                 std::string_view vorher, std::int64_t zeit);

struct Protokollzeile {
    std::int64_t id = 0;
    std::int64_t revision = 0;
    std::string art;
    std::int64_t zeit = 0;
    bool rueckgaengig = false;
};
// The conversation's last 20 entries, the newest first.
[[nodiscard]] Ergebnis<std::vector<Protokollzeile>> protokoll_laden(store::Verbindung& v,
                                                                    std::int64_t gespraech);

}  // namespace kelvo::kontext
