#pragma once

// The built-in evaluation suite: 30 scripted work situations, each in two
// variants with different test data (variant 1 the control case), and what
// a correct next step must carry. Built anew on every call, equal every time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvo::mitarbeiter {

struct EvaluationCase {
    std::string case_id;
    std::vector<std::string_view> tools;
    nlohmann::json context;
    nlohmann::json expected;
    std::string_view category;
    std::string_view kind;  // tool, rule, question, answer, calendar
    bool control_case = false;
};

// The stable subject part of the rule case: the test domain and " - Login blocked".
inline constexpr std::string_view kFesterBetreff = "beispiel.example - Login blocked";

// Appends one case made from the variant's base context and the scenario's
// own entries (set over the base in ascending key order).
void evaluationsfall_anlegen(const nlohmann::json& basis, std::vector<EvaluationCase>& suite,
                             std::int32_t variante, std::string_view kategorie,
                             std::string_view auftrag, nlohmann::json eigenes,
                             std::vector<std::string_view> werkzeuge, nlohmann::json erwartet,
                             std::string_view art);

// The 60 cases: the 30 of variant 0 in scenario order, then those of variant 1.
[[nodiscard]] std::vector<EvaluationCase> evaluationsfaelle_bauen();

}  // namespace kelvo::mitarbeiter
