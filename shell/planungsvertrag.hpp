#pragma once

// The planning tools' contract report: a one-line JSON object that tells a
// build or installation check whether the co-worker's tool catalogue knows
// the eight planning tools.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::shell {

inline constexpr std::string_view kVertragSchalter = "--check-planning-contract";
inline constexpr std::string_view kVertragName = "RAVELO_PLANNING_CONTRACT_V2";
// The tools the contract names, in its order (the planning cards' place in it).
[[nodiscard]] std::vector<std::string_view> planungsvertrag_werkzeuge();

// Whether the tool catalogue has a tool of exactly this name.
using Werkzeugkatalog = std::function<bool(std::string_view name)>;

// The co-worker's tool registry of this build: a name counts once its
// family has a body (the planning tools come with the core tools).
[[nodiscard]] Werkzeugkatalog werkzeugkatalog();

// {"contract":…,"tools":[…],"valid":…} without white space or line break.
[[nodiscard]] std::string planungsvertrag_bericht(const Werkzeugkatalog& katalog, bool& gueltig);

// Contract mode of `main`: writes the report to `pfad` (replacing the file)
// and answers the exit status, 0 when valid, 1 when not, 101 with a message
// on standard error when the file cannot be written.
[[nodiscard]] int planungsvertrag_pruefen(const std::filesystem::path& pfad,
                                          const Werkzeugkatalog& katalog);

}  // namespace kelvo::shell
