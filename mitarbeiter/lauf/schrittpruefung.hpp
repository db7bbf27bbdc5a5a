#pragma once

// Between the model and the tools: reading a model step as a decision of a
// known tool with an argument object, checking the arguments against the
// definition that serves the tool, and writing a tool's result back for the
// model, whole or cut after 24,000 characters.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/entscheidung/entscheidung.hpp"
#include "mitarbeiter/internet/internet.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kWerkzeugFehlt = "Werkzeug fehlt.";
inline constexpr std::string_view kSchemaUngueltig = "Das Werkzeugschema ist ungültig.";
inline constexpr std::size_t kErgebnisZeichen = 24'000;

// A final answer as it stands; a tool step only with a known tool (or a
// connector name) and an argument text that is one JSON object.
[[nodiscard]] std::optional<Entscheidung> entscheidung_lesen(const Werkzeugregister& r,
                                                             std::string_view text);

// Nothing when the arguments fit the tool's own definition, else the text
// for the model. The internet tools check theirs here: `internet.suchen` is
// stamped with the connection `modell` answers. A connection's tool is
// checked against the configuration in `datenordner`, read afresh, and its
// arguments become the prepared ones. The work plan and the settings
// questions come with their own modules; until then they pass.
[[nodiscard]] std::optional<std::string> werkzeugargumente_nach_definition_pruefen(
    const Werkzeugregister& r, std::string_view name, nlohmann::json& argumente,
    const std::filesystem::path& datenordner, const Modellgeber& modell = {});

[[nodiscard]] std::string werkzeugergebnis_als_text(const Werkzeugregister& r,
                                                    std::string_view name, bool volltext,
                                                    const nlohmann::json& ergebnis);

}  // namespace kelvo::mitarbeiter
