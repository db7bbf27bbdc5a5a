#pragma once

// The retention of topic archives: counts over the range of a topic archive
// (all conversations of the topic of a given one) and the links that cross
// its border, which protect its contents from a clean-up or a circle move.

#include <cstdint>
#include <string>
#include <string_view>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// The statement with every "$bereich" replaced by the fixed range subquery (?1 the conversation).
[[nodiscard]] std::string bereich_einsetzen(std::string_view sql);
// Runs a count whose text writes "$bereich" for the range of `gespraech`; only the fixed range
// subquery is put in its place, and the statement must take exactly that one parameter.
[[nodiscard]] Ergebnis<std::int64_t> bereich_zaehlen(store::Verbindung& v, std::int64_t gespraech,
                                                     std::string_view sql);

// The links between the range of `gespraech` and the rest of the database: documents made
// from documents, references, evidence, memories and assignments in threads, aliases and
// logged snapshots of other conversations that name a thread of the range.
[[nodiscard]] Ergebnis<std::int64_t> bezuege_zu_anderen_zaehlen(store::Verbindung& v,
                                                                std::int64_t gespraech);

}  // namespace kelvo::kontext
