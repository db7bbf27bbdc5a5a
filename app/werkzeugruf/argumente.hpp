#pragma once

// Tool arguments are read after the schema check into one record per tool, declared
// `.lenient()` with the field options of core/json: a value that is not an object behaves like
// an object without fields, a field of another kind like a missing one, and reading fails
// only where a field is required, with that field's own text. A call that did not pass the
// schema check (a command, an MCP call, a plugin page) gets the same texts.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/werkzeugruf/werkzeugfehler.hpp"
#include "core/json.hpp"

namespace kelvo::app::werkzeugruf {

// A text that must not be blank: "Das Feld „{}" fehlt oder ist leer.".
inline constexpr auto pflichttext = core::json::required("Das Feld „{}“ fehlt oder ist leer.");
// A JSON integer that fits the member (1.0 does not): "Das Feld „{}" fehlt oder ist keine Zahl.".
inline constexpr auto pflichtzahl =
    core::json::required("Das Feld „{}“ fehlt oder ist keine Zahl.");
// A text that must not be blank, kept as written: "Das Feld {} fehlt." (the mail
// administration tools and the draft a call names).
inline constexpr auto pflichtfeld = core::json::required("Das Feld {} fehlt.");
// `grenze`: a non-negative integer, else the record's default; then kept within 1 to 100.
inline constexpr auto grenze_1_bis_100 = core::json::clamped(1, 100);

// Tools that take nothing but an account: `konto` as written, none when empty.
struct Kontowahl {
    std::optional<std::string> konto;
    static constexpr auto json_fields() {
        return core::json::record("Kontowahl", core::json::field("konto", &Kontowahl::konto,
                                                                 core::json::empty_is_none))
            .lenient();
    }
};

// The account a provider-bound tool names, as written (also empty).
struct Kontoangabe {
    std::optional<std::string> konto;
    static constexpr auto json_fields() {
        return core::json::record("Kontoangabe", core::json::field("konto", &Kontoangabe::konto))
            .lenient();
    }
};

// Reads a tool's arguments into its record.
template <class T>
[[nodiscard]] Werkzeugergebnis<T> argumente_lesen(const nlohmann::json& argumente) {
    auto gelesen = core::json::tool_arguments<T>(argumente);
    if (!gelesen) return meldung(gelesen.error().text());
    return std::move(*gelesen);
}

// Event or task records ordered by their time key (`beginnMs`, `faelligMs`): records without a
// usable key (missing, null, not an integer that fits 64 signed bits) first, then ascending;
// stable among equals.
void nach_zeitschluessel_ordnen(std::vector<nlohmann::json>& eintraege,
                                std::string_view schluessel);

}  // namespace kelvo::app::werkzeugruf
