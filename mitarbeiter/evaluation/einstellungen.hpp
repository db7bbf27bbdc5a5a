#pragma once

// The self-evaluation's settings: whether it runs, its daily budget of model
// calls and reserved tokens, the hours between runs and whether a better
// profile is adopted without review. Stored as compact JSON under the meta
// key `evaluationSettings`; every reader loads it anew.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/json.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kEvaluationsbudgetUngueltig =
    "Prüfbudget: 1–64 Aufrufe, 20.000–2.000.000 Tokens, Abstand 1–168 Stunden.";

struct EvaluationSettings {
    bool enabled = true;
    std::uint32_t dailyCalls = 32;
    std::uint32_t dailyTokens = 2'000'000;
    std::uint32_t intervalHours = 24;
    bool autoAdopt = true;

    friend bool operator==(const EvaluationSettings&, const EvaluationSettings&) = default;
    static constexpr auto json_fields() {
        using E = EvaluationSettings;
        namespace j = core::json;
        return j::record("EvaluationSettings", j::field("enabled", &E::enabled, j::defaulted),
                         j::field("dailyCalls", &E::dailyCalls, j::defaulted),
                         j::field("dailyTokens", &E::dailyTokens, j::defaulted),
                         j::field("intervalHours", &E::intervalHours, j::defaulted),
                         j::field("autoAdopt", &E::autoAdopt, j::defaulted));
    }
};

// The stored text (one value, white space around it only) and the command's
// parsed value; object or array form, the reader's failure text.
[[nodiscard]] Ergebnis<EvaluationSettings> evaluationseinstellungen_lesen(std::string_view text);
[[nodiscard]] Ergebnis<EvaluationSettings> evaluationseinstellungen_aus_wert(
    const nlohmann::json& wert);
// The whole record, compact, in field order.
[[nodiscard]] std::string evaluationseinstellungen_text(const EvaluationSettings& e);

// The stored record, the defaults when none is stored; the ranges of the
// configuration command are not checked here.
[[nodiscard]] Ergebnis<EvaluationSettings> evaluation_einstellungen_laden(MitarbeiterDb& db);
[[nodiscard]] Ergebnis<void> evaluation_einstellungen_speichern(MitarbeiterDb& db,
                                                                const EvaluationSettings& e);

// The body of `agent_evaluation_configure` after the window rule: the ranges,
// then the whole record on a connection of its own.
[[nodiscard]] Ergebnis<void> evaluation_konfigurieren(const std::filesystem::path& datenordner,
                                                      const EvaluationSettings& e);

}  // namespace kelvo::mitarbeiter
