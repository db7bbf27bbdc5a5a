#pragma once

// The argument readers of the tool executors. A value that is not an object behaves like an
// object without fields; the readers never fail except where a field is required.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/werkzeugruf/werkzeugfehler.hpp"

namespace kelvo::app::werkzeugruf {

// The field's string trimmed of Unicode white space; empty when absent or not a string.
[[nodiscard]] std::string argument_text(const nlohmann::json& argumente, std::string_view feld);
// Like `argument_text`; empty fails: "Das Feld „{}" fehlt oder ist leer.".
[[nodiscard]] Werkzeugergebnis<std::string> argument_pflichttext(const nlohmann::json& argumente,
                                                                 std::string_view feld);
// A JSON integer that fits 64 signed bits (1.0 does not); else "Das Feld „{}" fehlt oder ist
// keine Zahl.".
[[nodiscard]] Werkzeugergebnis<std::int64_t> argument_ganzzahl(const nlohmann::json& argumente,
                                                               std::string_view feld);
// A text split at commas, or an array's strings; pieces trimmed, empty ones dropped.
[[nodiscard]] std::vector<std::string> argument_textliste(const nlohmann::json& argumente,
                                                          std::string_view feld);
// `grenze`: a non-negative integer, else the default; then kept within 1 to 100.
[[nodiscard]] std::uint32_t argument_grenze(const nlohmann::json& argumente,
                                            std::uint32_t standard);
// `konto` when it is a string of at least one byte, untrimmed; else none.
[[nodiscard]] std::optional<std::string> konto_ungetrimmt(const nlohmann::json& argumente);
// `konto` trimmed; none when that leaves nothing.
[[nodiscard]] std::optional<std::string> konto_getrimmt(const nlohmann::json& argumente);
// The field when it is a JSON string, unchanged.
[[nodiscard]] std::optional<std::string> argument_zeichenkette(const nlohmann::json& argumente,
                                                               std::string_view feld);

// Event or task records ordered by their time key (`beginnMs`, `faelligMs`): records without a
// usable key (missing, null, not an integer that fits 64 signed bits) first, then ascending;
// stable among equals.
void nach_zeitschluessel_ordnen(std::vector<nlohmann::json>& eintraege,
                                std::string_view schluessel);


}  // namespace kelvo::app::werkzeugruf
