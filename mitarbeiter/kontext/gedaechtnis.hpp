#pragma once

// The co-worker's memory in mitarbeiter.db as far as its store reads it:
// topics and the conversations that share one, the memory circles owned by
// the local profile, the classes of memories, the retention rule per topic,
// and the memory revision. The schema step runs inside the opening's
// transaction of mitarbeiter.db and leaves an up-to-date file unchanged.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// The answer of every failing circle lookup.
inline constexpr std::string_view kFremderKreis =
    "Dieser Gedächtnisbereich gehört nicht zum lokalen Profil.";

// Adds `spalte` with `definition` to `tabelle` unless PRAGMA table_info
// already names it (exactly, byte for byte).
[[nodiscard]] Ergebnis<void> spalte_ergaenzen(store::Verbindung& v, std::string_view tabelle,
                                              std::string_view spalte, std::string_view definition);

// Schema step 1: topics (every conversation a topic of its own), the
// `arbeit` column of `nachrichten`, the `gespraech` and `kreis` columns of
// `wissen`, the circles with circle 1 "Persönlich" of the owner drawn once,
// the classes of memories with their history, the retention rules.
[[nodiscard]] Ergebnis<void> gedaechtnis_schema(store::Verbindung& v);

// The circle of the conversation's topic, when the local profile owns it;
// any failure is `kFremderKreis`.
[[nodiscard]] Ergebnis<std::int64_t> gespraech_kreis(store::Verbindung& v, std::int64_t gespraech);

// A topic of the conversation's title for a new conversation; inside the
// caller's transaction.
[[nodiscard]] Ergebnis<void> gespraech_thema_anlegen(store::Verbindung& v, std::int64_t gespraech,
                                                     std::string_view titel);

// A new conversation in the topic of `gespraech`, linked to that topic.
[[nodiscard]] Ergebnis<void> gespraech_im_thema_verknuepfen(store::Verbindung& v,
                                                            std::int64_t neues,
                                                            std::int64_t gespraech);

// meta "gedaechtnisRevision" as a decimal number; 0 when missing or no number.
[[nodiscard]] Ergebnis<std::int64_t> gedaechtnis_revision_lesen(store::Verbindung& v);

}  // namespace kelvo::kontext
