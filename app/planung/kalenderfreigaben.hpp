#pragma once

// Who may see or edit a planning calendar: the permission set read whole,
// one person's entry granted (Editor, Reviewer) or withdrawn, the whole set
// written back against the revision the caller saw, and read again.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/planung/kalender.hpp"
#include "app/planung/postfach.hpp"
#include "ews/backend/calendar_permissions.hpp"

namespace kelvo::app {

// Trimmed and lower-cased, one "@" with text on both sides, no blanks, NUL, "<" or ">".
[[nodiscard]] std::expected<std::string, std::string> planungsadresse_pruefen(
    std::string_view text);

[[nodiscard]] std::vector<const ews::Freigabeeintrag*> freigabe_treffer(
    const std::vector<ews::Freigabeeintrag>& eintraege, std::string_view adresse);
[[nodiscard]] std::string freigaben_xml_ohne(const std::vector<ews::Freigabeeintrag>& eintraege,
                                             std::string_view adresse);
[[nodiscard]] nlohmann::json freigaben_json(const std::vector<ews::Freigabeeintrag>& eintraege,
                                            const Planungskalender& kalender);

// The bodies of planning.read_calendar_permissions and planning.set_calendar_permission.
[[nodiscard]] std::expected<nlohmann::json, std::string> planning_freigaben_lesen(
    const nlohmann::json& argumente, const Planungsumgebung& umgebung);
[[nodiscard]] std::expected<nlohmann::json, std::string> planning_freigabe_setzen(
    const nlohmann::json& argumente, const Planungsumgebung& umgebung);

}  // namespace kelvo::app
