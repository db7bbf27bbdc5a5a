#pragma once

// What a restart leaves behind is tidied before the co-worker works again:
// nothing whose outcome is unknown is repeated on its own. And chat jobs
// that stopped at the work limit become stages that wait for the user.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kUnterbrochenHinweis =
    "Eine Arbeit wurde beim Beenden unterbrochen. Bitte das Aktionsprotokoll prüfen; ich "
    "wiederhole "
    "Schreibaktionen nicht automatisch.";

// Kel's notice in the conversation of an approved action that a restart
// stopped before it ran: what it was (the tool's journal label, a mail's
// subject and recipients) and that it must be prepared again.
[[nodiscard]] std::string verfallene_freigabe_text(std::string_view werkzeug,
                                                   const nlohmann::json& argumente);

// Kel's notice in the conversation of a card that a restart let lapse before its answer.
[[nodiscard]] std::string verfallene_karte_text(std::string_view werkzeug,
                                                const nlohmann::json& argumente);

// Runs its statements one by one; the first failure ends it with its text. `start` is when this
// run began: a yes given from then on (its approval job queued since) runs as given, and only
// cards and approvals of earlier runs lapse.
[[nodiscard]] Ergebnis<void> neustart_aufraeumen(MitarbeiterDb& db, std::int64_t jetzt,
                                                 std::int64_t start);

// Pauses a job as a stage that waits for the user (handle selected on the
// job's conversation, job id, payload, now).
using Etappenpause = std::function<Ergebnis<void>(MitarbeiterDb&, std::int64_t,
                                                  const nlohmann::json&, std::int64_t)>;

// Hands every chat job that failed at the work limit in an open
// conversation to `pause`; without a pause nothing is read. The selected
// conversation is the one it had before, in every case.
[[nodiscard]] Ergebnis<void> arbeitsgrenze_abbrueche_pausieren(MitarbeiterDb& db,
                                                               std::int64_t jetzt,
                                                               const Etappenpause& pause);

}  // namespace kelvo::mitarbeiter
