#pragma once

// The texts that references of the memory point to: stored job results and messages.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// The stored result when it belongs to the topic of `gespraech`; none otherwise.
[[nodiscard]] Ergebnis<std::optional<std::string>> objektinhalt_lesen(store::Verbindung& v,
                                                                      std::int64_t objekt,
                                                                      std::int64_t gespraech);
// The text of a message of the topic that the memory may read (a role it keeps, outside a
// locked section); none otherwise.
[[nodiscard]] Ergebnis<std::optional<std::string>> belegnachricht_lesen(store::Verbindung& v,
                                                                        std::int64_t nachricht,
                                                                        std::int64_t gespraech);

// A message the full-text search found, its text cut to 1800 characters.
struct Auszugszeile {
    std::int64_t id = 0, gespraech = 0;
    std::string rolle, text;
    std::int64_t zeit = 0;
};
// The topic's messages that match the full-text expression and the memory may read.
[[nodiscard]] Ergebnis<std::vector<Auszugszeile>> auszuege_suchen(store::Verbindung& v,
                                                                  std::string_view ausdruck,
                                                                  std::int64_t gespraech);

}  // namespace kelvo::kontext
