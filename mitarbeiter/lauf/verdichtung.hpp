#pragma once

// Compacting a conversation's oldest finished rounds on behalf of a job: the model call, its
// usage handed over in `meta` and booked as "desktop-gedaechtnis", and the answer the tool
// `gedaechtnis.verdichten` gives the model. Also the rules the model's view of the history is
// loaded with, which the compaction shares.

#include <cstdint>
#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/ki_verbindung.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/kontext/abschnitte.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/umgebung/arbeitsumgebung.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kRundenVerdichtet =
    "Abgeschlossene Runden sind mit Originalbelegen verdichtet.";
inline constexpr std::string_view kNichtsZuVerdichten =
    "Kein geeigneter abgeschlossener Abschnitt; letzte Runden und laufende Aufträge bleiben "
    "erhalten.";

// Stale briefings shown as their notice, calendar answers with their evidence.
[[nodiscard]] std::vector<kontext::Verlaufsregel> verlaufsregeln(MitarbeiterDb& db,
                                                                 app::Betrieb& betrieb);

// True when a section was stored; false when nothing could be compacted, the job was cancelled
// or the memory changed meanwhile. The call's usage stands in `meta` afterwards, a failed call's
// too.
[[nodiscard]] Ergebnis<bool> gespraech_verdichten(
    MitarbeiterDb& db, const agent::KiVerbindung& modell, const KontextEinstellungen& einstellungen,
    std::int64_t arbeit, bool erzwingen, std::int64_t jetzt,
    std::span<const kontext::Verlaufsregel> regeln, std::stop_token stopp = {});

// The same with the settings as they stand and the usage booked.
[[nodiscard]] Ergebnis<bool> verlauf_verdichten(MitarbeiterDb& db,
                                                const agent::KiVerbindung& modell,
                                                app::Betrieb& betrieb, std::int64_t arbeit,
                                                bool erzwingen, std::int64_t jetzt,
                                                std::stop_token stopp = {});

// {"hinweis","verdichtet"} for the model.
[[nodiscard]] nlohmann::json verdichtung_ergebnis(bool verdichtet);

// The compaction the memory tool runs for the job of `k`, forced, with the configured model:
// {"hinweis","verdichtet"}. The run hands it to the tools' bodies in their call context.
[[nodiscard]] Ergebnis<nlohmann::json> verdichtung_ausfuehren(Werkzeugkontext& k);

}  // namespace kelvo::mitarbeiter
