#pragma once

// Which group a tool name belongs to, for the router and job processing.
// Every test compares the whole name byte for byte. The module tests build
// the module's current definitions on every call, so they agree with what
// the model is offered; the others compare with short fixed lists.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/werkzeuge/verteilerkontext.hpp"

namespace kelvo::mitarbeiter {

[[nodiscard]] bool ist_computer_werkzeug(const Werkzeugdelegaten& d, std::string_view name);
[[nodiscard]] bool ist_desktop_werkzeug(const Werkzeugdelegaten& d, std::string_view name);

// The cards of the Office documents' family.
[[nodiscard]] bool ist_office_dokument_werkzeug(std::string_view name);
// The writing cards of the working plan's family.
[[nodiscard]] bool ist_arbeitsplan_werkzeug(std::string_view name);
// The cards of the open questions' family.
[[nodiscard]] bool ist_rueckfrage_werkzeug(std::string_view name);

// One of the three mail writers with at least one entry in
// `anhaenge`, or else in `dokumentAnhaenge`.
[[nodiscard]] bool mail_mit_anhaengen(std::string_view name, const nlohmann::json& argumente);

// The catalogue filters: in place, the rest keeps its order. A definition
// without a string `name` has the empty name.
void computerwerkzeuge_entfernen(const Werkzeugdelegaten& d, nlohmann::json& katalog);
void ablaufschritt_entfernen(nlohmann::json& katalog);  // the workflow's step
void themenanlage_entfernen(nlohmann::json& katalog);   // the new topic
// The first definition named exactly `name`, taken out of the list.
[[nodiscard]] std::optional<nlohmann::json> werkzeugdefinition_finden(nlohmann::json katalog,
                                                                      std::string_view name);

}  // namespace kelvo::mitarbeiter
