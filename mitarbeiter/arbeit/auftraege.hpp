#pragma once

// The jobs of a conversation as the interface shows them: the status line
// of the current job, one entry per job (newest first, at most 100) with
// what is confirmed, what is open and whether it may be tried again; and
// the one write, the retry of a failed job the list marks as retryable.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/speicher/zeilenvorrat.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kNichtWiederholbar =
    "Dieser Auftrag kann hier nicht sicher fortgesetzt werden. Bitte den Status prüfen und den "
    "nächsten Schritt im Chat klären.";

// {jobId, status}.
[[nodiscard]] Ergebnis<nlohmann::json> aktueller_auftrag_stand(MitarbeiterDb& db);
// Opens no transaction of its own. With `vorrat` (the chat's poll) each entry is kept with the
// stored bytes it was built from and read back while they are the same, under a read
// transaction of its own: the same list as without.
[[nodiscard]] Ergebnis<nlohmann::json> auftragsliste_laden(
    MitarbeiterDb& db, const Werkzeugregister& register_ = werkzeugregister(), bool vorrat = false);
// The same as shared entries, with `vorrat` the stock's own.
[[nodiscard]] Ergebnis<Eintragsliste> auftragsliste_teilen(MitarbeiterDb& db,
                                                           const Werkzeugregister& register_,
                                                           bool vorrat);
[[nodiscard]] Ergebnis<void> fehlgeschlagene_arbeit_einreihen(
    MitarbeiterDb& db, std::int64_t arbeit, const Werkzeugregister& register_ = werkzeugregister());
// The body of `agent_retry_job`: conversation 1 unless one is named.
[[nodiscard]] Ergebnis<void> auftrag_erneut_versuchen(const std::filesystem::path& datenordner,
                                                      std::optional<std::int64_t> gespraech,
                                                      std::int64_t arbeit);

inline constexpr std::string_view kGrundlagenGeaendert =
    "Die Grundlagen haben sich während der Bearbeitung mehrfach geändert. Bestätigte Ergebnisse "
    "bleiben erhalten. Soll ich den bisherigen Stand prüfen und mit den aktuellen Angaben "
    "weiterarbeiten?";

// What the self-evaluation learns of a failed job (`evaluation_vorfaelle_erfassen`).
using Vorfallerfassung = std::function<Ergebnis<void>(
    MitarbeiterDb&, std::int64_t arbeit, const nlohmann::json& inhalt, std::int64_t zeit)>;

// The job becomes `fehler` with its failure (text and stored kind) and a job
// card in the chat, all or nothing; a cancelled job stays as it is.
[[nodiscard]] Ergebnis<void> arbeitsfehler_vermerken(MitarbeiterDb& db, std::int64_t arbeit,
                                                     const Mitarbeiterfehler& fehler,
                                                     std::int64_t zeit,
                                                     const Vorfallerfassung& vorfaelle = {});
// A job whose conversation no longer exists becomes `fehler` by its id,
// with its failure; there is no chat for a job card.
[[nodiscard]] Ergebnis<void> verwaiste_arbeit_vermerken(MitarbeiterDb& db, std::int64_t arbeit,
                                                        const Mitarbeiterfehler& fehler,
                                                        std::int64_t zeit);
// Re-queues a job whose memory changed under it; from the third time on it
// asks the user instead.
[[nodiscard]] Ergebnis<void> gedaechtnis_auffrischen(MitarbeiterDb& db, std::int64_t arbeit,
                                                     nlohmann::json& inhalt, std::int64_t revision);

}  // namespace kelvo::mitarbeiter
