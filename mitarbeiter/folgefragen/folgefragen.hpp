#pragma once

// The model's follow-up questions of an event job: for each mail of the event in a mailbox released
// for full AI work, not ignored and whose topic is not closed, the question goes into the mail's
// topic conversation as a 'thema' message, and the topics used are recorded in the job's
// content under `followUpTopics`, where the conversation view reads them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/umgebung/arbeitsumgebung.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kStandardfrage = "Was soll ich zu dieser Mail machen?";
inline constexpr std::string_view kThemengespraechFehlt = "Themengespräch fehlt.";

// Summary and question joined by an empty line, then the first four usable suggestions (one
// line, no backtick, 1 to 120 characters, each once) as a `vorschlaege` block.
[[nodiscard]] std::string thema_fragetext_bauen(std::string_view zusammenfassung,
                                                std::string_view frage,
                                                const nlohmann::json& vorschlaege);

// Applies the reply's follow-ups of the event job `arbeit` (its content changed in place and
// stored); suggestions that would answer an approval never become buttons. Without `thema_anlegen`
// only mails that already have an open topic get a question.
[[nodiscard]] Ergebnis<void> folgefragen_anwenden(MitarbeiterDb& db, app::Betrieb& b,
                                                  std::int64_t arbeit, nlohmann::json& inhalt,
                                                  std::string_view antwort,
                                                  const std::vector<nlohmann::json>& followups,
                                                  std::int64_t jetzt,
                                                  const Themenanlage& thema_anlegen = {});

}  // namespace kelvo::mitarbeiter
