#pragma once

// Failed entries the user has hidden from the overview page: one row per kind and key in
// `overview_dismissed`. Nothing of the co-worker's own records is deleted; the overview leaves
// these entries out, the conversation still shows them.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kZuVieleEintraege = "Zu viele Einträge auf einmal.";
inline constexpr std::string_view kNichtAusblendbar = "Dieser Eintrag lässt sich nicht ausblenden.";
inline constexpr std::size_t kAusblendungenJeAufruf = 500;
// Rows not dismissed again for this long go with the next dismissal.
inline constexpr std::int64_t kAusblendungAufbewahrenMs = 3'024'000'000;

struct Ausblendung {
    std::string kind;  // "job", "action", "background" or "run"
    std::string key;
    std::optional<std::int64_t> until;  // only "background" uses it
};

// Schema step 10.
[[nodiscard]] Ergebnis<void> uebersicht_ausblendungen_anlegen(store::Verbindung& v);

// Stores the entries one by one in autocommit mode, then drops rows older than 35 days. An
// entry that fails its check ends the call: the ones before it stay, no clean-up runs.
[[nodiscard]] Ergebnis<void> uebersicht_ausblenden(store::Verbindung& v,
                                                   const std::vector<Ausblendung>& eintraege,
                                                   std::int64_t jetzt);

// Key → `until` of every row of the kind.
[[nodiscard]] Ergebnis<std::map<std::string, std::int64_t, std::less<>>>
uebersicht_ausblendungen_laden(store::Verbindung& v, std::string_view kind);

}  // namespace kelvo::mitarbeiter
