#pragma once

// The memory lists of the memory page's state view: the topic's entries with
// their open conflicts, care state and order, its threads, the latest changes
// of the circle's rules and memories, the latest upkeep steps, the analysis
// notice and the revision the page sends back with every change. Only reads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "mitarbeiter/kontext/pflege.hpp"
#include "mitarbeiter/kontext/tabellen/intelligenz.hpp"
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

// The lists as read, before they are written: the state view reads them first and hands the
// care state of every entry on to the topic file's review check.
struct Listeneintrag : Eintragskopf {
    Pflegebewertung pflege;
};
struct Gedaechtnislisten {
    std::vector<Listeneintrag> erinnerungen;  // open conflicts first, then the newest
    nlohmann::json manuell;
    nlohmann::json pflegeprotokoll;
    std::optional<std::string> hinweis;
};
[[nodiscard]] Ergebnis<Gedaechtnislisten> gedaechtnislisten_lesen(store::Verbindung& v,
                                                                  std::int64_t gespraech);
// Whether each entry's current statement needs a new check of its source, ascending by entry.
[[nodiscard]] std::vector<Pruefvermerk> pruefvermerke(const Gedaechtnislisten& listen);
// Their object appended to `aus`, with the threads and revision the caller read in its
// transaction.
struct Themenkopf;
void gedaechtnislisten_schreiben(const Gedaechtnislisten& listen, const Themenkopf& kopf,
                                 std::string& aus);

}  // namespace kelvo::kontext
