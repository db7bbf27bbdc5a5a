#pragma once

// The memory lists of the memory page's state view: the topic's entries with
// their open conflicts, care state and order, its threads, the latest changes
// of the circle's rules and memories, the latest upkeep steps, the analysis
// notice and the revision the page sends back with every change. Only reads.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// {erinnerungen, faeden, hinweis, manuell, pflegeProtokoll, revision} of the conversation's
// topic; the caller's transaction makes the revision belong to the lists.
[[nodiscard]] Ergebnis<nlohmann::json> intelligenz_stand(store::Verbindung& v,
                                                         std::int64_t gespraech);
// The same object appended to `aus` as the compact text it dumps to; nothing is appended on
// failure.
[[nodiscard]] Ergebnis<void> intelligenz_schreiben(store::Verbindung& v, std::int64_t gespraech,
                                                   std::string& aus);
// The same with the threads and revision the caller read in its transaction.
struct Themenkopf;
[[nodiscard]] Ergebnis<void> intelligenz_schreiben(store::Verbindung& v, std::int64_t gespraech,
                                                   const Themenkopf& kopf, std::string& aus);

}  // namespace kelvo::kontext
