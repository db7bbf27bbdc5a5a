#pragma once

// The rows of the memory's overview page: the circle's rule and memory versions, the topic's
// entries with care row and order, and the hint of the last analysis.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "mitarbeiter/kontext/tabellen/pflege.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// {"art","id","quelle","text","version","vorgang","zeit"} of the last 200 versions of the circle's
// rules, its memories without a conversation and those of the topic, the newest first.
[[nodiscard]] Ergebnis<std::vector<nlohmann::json>> wissensversionen_laden(store::Verbindung& v,
                                                                           std::int64_t gespraech);

// One entry of the topic with a current version, its thread, open conflicts and order.
struct Eintragskopf {
    std::int64_t id = 0;
    std::string schluessel;
    std::int64_t aktuell = 0;
    bool gesperrt = false;
    std::string thema;
    std::int64_t offen = 0;
    std::int64_t faden = 0;
    std::optional<std::string> art;
    std::optional<std::string> zustand;
};
// The entry with its care row as stored.
struct Eintragszeile : Eintragskopf {
    Pflegezeile pflege;
};
// The topic's entries, those with open conflicts first, then the newest.
[[nodiscard]] Ergebnis<std::vector<Eintragszeile>> eintragszeilen_laden(store::Verbindung& v,
                                                                        std::int64_t gespraech);
// The conversation's hint of its last analysis; none without one.
[[nodiscard]] Ergebnis<std::optional<std::string>> analysehinweis_lesen(store::Verbindung& v,
                                                                        std::int64_t gespraech);

}  // namespace kelvo::kontext
