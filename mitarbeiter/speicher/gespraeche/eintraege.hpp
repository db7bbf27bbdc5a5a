#pragma once

// Small rules over the entries of tool results and lists: the readable text
// of one entry, the texts of the last entries, and finding an entry by its
// id. Pure; none changes its input.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvo::mitarbeiter {

// The text parts of `content` (under `inhalt` when present), a string as it
// is, anything else as indented JSON with sorted keys.
[[nodiscard]] std::string eintragstext(const nlohmann::json& eintrag);
// The `eintragstext` of the last `n` entries of an array, oldest first.
[[nodiscard]] std::vector<std::string> letzte_eintragstexte(const nlohmann::json& liste,
                                                            std::size_t n);
// An object whose `id` is exactly the text and whose `conversationId` is that integer.
[[nodiscard]] bool eintrag_zu_id_und_gespraech(const nlohmann::json& eintrag, std::string_view id,
                                               std::int64_t gespraech);
// An array holding an object whose `id` is that integer.
[[nodiscard]] bool id_in_liste(const nlohmann::json& liste, std::int64_t id);

}  // namespace kelvo::mitarbeiter
