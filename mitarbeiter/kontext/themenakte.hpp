#pragma once

// The topic file: every evidenced memory of the conversation's topic with its
// statements and reasons, the joined conversations, threads, follow-ups and
// the jobs and sections whose memory basis changed since they used it. It is
// never stored; each call assembles it from the memory tables.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "mitarbeiter/kontext/pflege.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

inline constexpr std::string_view kAktenhinweis =
    "Aus belegten Erinnerungen aufgebaut. Gleichnamige Themen werden nicht automatisch vermischt. "
    "Begründungen sind KI-Ableitungen; Zitate und Originale sind die Belege. Fehlende Angaben "
    "werden nicht ergänzt. Ältere Aufträge ohne erfassten Bezug gelten nicht automatisch als "
    "geprüft.";

// A page holds at most this many memories, follow-ups and review consequences.
inline constexpr std::size_t kAktenseite = 20;

// {erinnerungen, faeden, gespraeche, hinweis, prueffolgen, revision, thema, zusagen} of the
// topic of `gespraech`; reads only, from one snapshot when no transaction is open.
[[nodiscard]] Ergebnis<nlohmann::json> themenakte_bauen(store::Verbindung& v,
                                                        std::int64_t gespraech);
// The same topic file appended to `aus` as the compact text it dumps to, without building it
// as a value first; nothing is appended on failure.
[[nodiscard]] Ergebnis<void> themenakte_schreiben(store::Verbindung& v, std::int64_t gespraech,
                                                  std::string& aus);
// The same inside the caller's transaction, with the threads, revision and topic it read, for
// the settings page: a statement carries what its row shows (text, version, source, quote,
// time, reason, evidence), not its memory's care state and classification. Whether a memory's
// current statement needs a new check comes from `vermerke` (`pruefvermerke` of the memory
// lists read in the same transaction).
struct Themenkopf;
[[nodiscard]] Ergebnis<void> themenakte_schreiben(store::Verbindung& v, std::int64_t gespraech,
                                                  const Themenkopf& kopf,
                                                  std::span<const Pruefvermerk> vermerke,
                                                  std::string& aus);

// A built topic file cut to the window of the (leniently read) arguments `nach`, `faden` and
// `arbeitsStart`, with the cursors `weiterNach` and `arbeitWeiterAb`; never fails.
[[nodiscard]] nlohmann::json themenakte_schneiden(nlohmann::json akte,
                                                  const nlohmann::json& argumente);

// The topic file cut to the window of the (leniently read) arguments `nach`, `faden` and
// `arbeitsStart`, with the cursors `weiterNach` and `arbeitWeiterAb`.
[[nodiscard]] Ergebnis<nlohmann::json> themenakte_seite(store::Verbindung& v,
                                                        std::int64_t gespraech,
                                                        const nlohmann::json& argumente);

}  // namespace kelvo::kontext
