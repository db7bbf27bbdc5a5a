#pragma once

// What job processing does with a planned call before it may wait for
// approval: the model's own marker keys are dropped, and a refused
// preparation goes back to the model as the result of its call, the third
// refusal of a job ending it.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/entscheidung/entscheidung.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kVorbereitungHinweis =
    "Die Vorbereitung wurde vor jeder Ausführung abgewiesen. Vorhandene Postfächer, Ordner und "
    "Bedingungen lesen und die Argumente korrigieren. Bei unklarem Nutzerwunsch konkret im Chat "
    "nachfragen. Keine Aktion als erledigt melden.";

// Removes every top-level key beginning with `_kelvo`: only the host writes
// those (previews, stamps, markers), so that an approval card never shows
// what a prompt-injected model wrote. True when something was removed.
bool kelvo_schluessel_entfernen(nlohmann::json& argumente);

// The same on the model's step as read, before any check sees it; a step
// whose arguments are no JSON object is left for the checks to refuse.
void modellschritt_bereinigen(Entscheidung& schritt);

// Counts the refusal in `operationPreparationErrors`, drops `ausstehend` and
// appends the refused call with its result to `dialog`. Success for the
// first and second refusal; from the third the job's final error.
[[nodiscard]] Ergebnis<void> vorbereitung_abgewiesen_vermerken(nlohmann::json& inhalt,
                                                               std::string_view werkzeug,
                                                               const nlohmann::json& argumente,
                                                               std::string_view text);

}  // namespace kelvo::mitarbeiter
