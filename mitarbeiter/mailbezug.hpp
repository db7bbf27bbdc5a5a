#pragma once

// Mail references of the co-worker: a job, a rule or a topic names one mail
// by account (`konto`) and message id (`kennung`); resolving it against the
// mail store gives the description the co-worker shows and matches rules on.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kMailbezugUngueltig = "Der ausgewählte Mailbezug ist ungültig.";
inline constexpr std::string_view kMailangabenFort = "Mailangaben nicht mehr verfügbar";

// The description {art "mail", folder, kennung, konto, receivedAt, resolved
// true, senderEmail, senderName, titel} of the stored mail, keys in byte
// order; a blank account or id, another `art` or no such mail answers
// `kMailbezugUngueltig`, a store failure its text. Reads only.
[[nodiscard]] Ergebnis<nlohmann::json> mailbezug_aufloesen(store::Store& speicher,
                                                           const nlohmann::json& bezug);

// Resolves in place every job's `context` that is an object not marked
// `resolved`; a mail that is gone, or a mail store that cannot be opened,
// leaves {art, konto, kennung, titel "Mailangaben nicht mehr verfügbar"}.
void auftrag_mailbezug_aufloesen(const std::filesystem::path& datenordner,
                                 nlohmann::json& auftraege);

}  // namespace kelvo::mitarbeiter
