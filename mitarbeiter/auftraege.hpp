#pragma once

// The jobs of a conversation as the interface shows them: the status line
// of the current job, one entry per job (newest first, at most 100) with
// what is confirmed, what is open and whether it may be tried again; and
// the one write, the retry of a failed job the list marks as retryable.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher.hpp"
#include "mitarbeiter/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kNichtWiederholbar =
    "Dieser Auftrag kann hier nicht sicher fortgesetzt werden. Bitte den Status prüfen und den "
    "nächsten Schritt im Chat klären.";

// {jobId, status}.
[[nodiscard]] Ergebnis<nlohmann::json> aktueller_auftrag_stand(MitarbeiterDb& db);
// Opens no transaction of its own.
[[nodiscard]] Ergebnis<nlohmann::json> auftragsliste_laden(
    MitarbeiterDb& db, const Werkzeugregister& register_ = werkzeugregister());
[[nodiscard]] Ergebnis<void> fehlgeschlagene_arbeit_einreihen(
    MitarbeiterDb& db, std::int64_t arbeit, const Werkzeugregister& register_ = werkzeugregister());
// The body of `agent_retry_job`: conversation 1 unless one is named.
[[nodiscard]] Ergebnis<void> auftrag_erneut_versuchen(const std::filesystem::path& datenordner,
                                                      std::optional<std::int64_t> gespraech,
                                                      std::int64_t arbeit);

}  // namespace kelvo::mitarbeiter
