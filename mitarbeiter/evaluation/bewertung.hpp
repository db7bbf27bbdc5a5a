#pragma once

// Grading one model answer against one evaluation case: nothing when it
// passes, else the German text of the first check it failed. It executes
// nothing and changes nothing; its schema check is a small validator of its
// own over a fixed subset of JSON Schema keywords.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "mitarbeiter/evaluation/faelle.hpp"

namespace kelvo::mitarbeiter {

[[nodiscard]] std::optional<std::string> evaluationsfall_bewerten(const EvaluationCase& fall,
                                                                  std::string_view antwort);

// `type`, `enum`, `minimum`/`maximum`, `minLength`/`maxLength`,
// `minItems`/`maxItems`, `uniqueItems`, `items`, `required`, `properties`,
// `additionalProperties`; other keywords are ignored.
[[nodiscard]] std::optional<std::string> evaluationsargumente_pruefen(const nlohmann::json& wert,
                                                                      const nlohmann::json& schema);

}  // namespace kelvo::mitarbeiter
