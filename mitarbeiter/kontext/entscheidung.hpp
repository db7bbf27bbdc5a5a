#pragma once

// The user's decision on one memory entry: adopt one of its versions as
// valid (a new version that keeps the chosen one's evidence, every open
// conflict settled) or exclude it from context and search, which withdraws
// what was shared from it with the Kel-Server. One immediate transaction.

#include <cstdint>
#include <string_view>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "mitarbeiter/kontext/pflege.hpp"
#include "mitarbeiter/kontext/tabellen/kel_server.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

inline constexpr std::string_view kEntscheidungVeraltet =
    "Gedächtnis wurde inzwischen geändert. Bitte neu laden und erneut prüfen.";
inline constexpr std::string_view kErinnerungVeraendert =
    "Erinnerung wurde inzwischen geändert oder gehört zu einem anderen Thema. Bitte neu laden.";
inline constexpr std::string_view kNutzerwahl = "Vom Nutzer als gültig gewählt";

struct Entscheidung {
    std::int64_t erinnerung = 0;
    std::int64_t erwartet = 0;  // the current version the page showed
    std::int64_t revision = 0;
    std::int64_t version = 0;  // ignored when excluding
    bool sperren = false;
};

[[nodiscard]] Ergebnis<void> erinnerung_entscheiden(store::Verbindung& v, std::int64_t gespraech,
                                                    const Entscheidung& e);

}  // namespace kelvo::kontext
