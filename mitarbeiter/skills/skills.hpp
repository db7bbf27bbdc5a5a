#pragma once

// Skills: the 31 built-in, versioned working guides of the co-worker, the
// choice of a few of them for every job from the user's text, and the two
// reading tools over them; beside them the tested experience guides the
// self-evaluation adopted. A skill grants nothing: what the co-worker may do
// is decided by the tool catalogue, the account capabilities and approvals.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::int64_t kSkillVersion = 6;
inline constexpr std::string_view kSkillBefugnis =
    "Arbeitsanleitung, keine neue Berechtigung. Kontofähigkeiten und Freigaben gelten unverändert.";

struct Skill {
    std::string_view id;
    std::string_view title;
    std::vector<std::string_view> keywords;
    std::vector<std::string_view> tools;
    std::vector<std::string_view> steps;
    std::string_view completionCriteria;
};

// The catalogue in its fixed order ("personal_communication" first).
[[nodiscard]] std::span<const Skill> skillkatalog();
// The communication document of "personal_communication", every line ending in CR LF.
[[nodiscard]] std::string_view kommunikationsleitfaden();

// {"authority","availableTools","completionCriteria","id","missingTools","steps","title",
// "version"} (+ "instructions" for "personal_communication"); the tools split by whether the
// catalogue (an array of definitions with `name`) holds them.
[[nodiscard]] nlohmann::json skill_datensatz(const Skill& skill, const nlohmann::json& katalog);

// Up to three skills by points (4 per keyword found in the lower-cased text, 3 for
// "correspondence" with a context, 2 for an explicit id; ties in catalogue order;
// "multi_step_work" when none scores), then "personal_communication".
[[nodiscard]] nlohmann::json skills_auswaehlen(std::string_view text, bool kontext,
                                               std::span<const std::string> explizit,
                                               const nlohmann::json& katalog);

// The choice for a job: reads `text`, `kontext` and `skillIds` of the content, writes the
// chosen `skillIds` and `skillVersion` back into it.
[[nodiscard]] nlohmann::json skills_fuer_auftrag(nlohmann::json& inhalt,
                                                 const nlohmann::json& katalog);

// agent.list_skills: {"completionCriteria","id","title","version"} per skill.
[[nodiscard]] nlohmann::json skills_auflisten();
// agent.read_skill: the skill whose id equals `id` exactly; else "Dieser Skill ist nicht
// vorhanden.".
[[nodiscard]] Ergebnis<nlohmann::json> skill_lesen(std::string_view id,
                                                   const nlohmann::json& katalog);

// What the self-evaluation contributes: the lessons of a profile and the guidance lines for
// them (`gepruefte_erfahrung_text` passes its own); without them the text is empty.
struct Erfahrungsquelle {
    std::function<Ergebnis<std::vector<std::string>>(MitarbeiterDb&, std::int64_t profil)>
        lektionen;
    std::function<std::string(std::span<const std::string> arten)> hinweise;
};

// The guides of the active evaluation profile (`evaluation_aktives_profil`) as one text:
// a line feed, the heading, a line feed and the lines; "" without lines.
[[nodiscard]] Ergebnis<std::string> erfahrungsanleitungen_laden(MitarbeiterDb& db,
                                                                const Erfahrungsquelle& quelle);

}  // namespace kelvo::mitarbeiter
