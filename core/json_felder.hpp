#pragma once

// Single fields of a generic JSON value (tool arguments, stored payloads, a peer's answers):
// the one reader of a text field that every such lookup goes through, so no caller checks the
// kinds again.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::core::json {

// The value under `key` of an object; none when `object` is no object or lacks the key.
[[nodiscard]] const nlohmann::json* feld(const nlohmann::json& object, std::string_view key);
// The text under `key` of an object; none when `object` is no object, lacks the key or holds
// another kind of value there.
[[nodiscard]] const std::string* textfeld(const nlohmann::json& object, std::string_view key);
// The same text, or "" where `textfeld` finds none.
[[nodiscard]] std::string text_oder_leer(const nlohmann::json& object, std::string_view key);
// A copy of the same text; none where `textfeld` finds none.
[[nodiscard]] std::optional<std::string> textkopie(const nlohmann::json& object,
                                                   std::string_view key);
// The same copy, untrimmed, where the text is not blank (white space only is blank).
[[nodiscard]] std::optional<std::string> nichtleerer_text(const nlohmann::json& object,
                                                          std::string_view key);

}  // namespace kelvo::core::json
