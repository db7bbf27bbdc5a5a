#pragma once

// Calendar notices in the chat: the appointments of an event job get their
// local date and time before the model is asked (`calendarFacts`), and an
// answer about appointments only is replaced by a `notices` block built from
// those facts alone.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// The appointments are read under the runtime's reader.
[[nodiscard]] Ergebnis<void> kalenderhinweise_vorbereiten(app::Betrieb& b, nlohmann::json& inhalt,
                                                          std::string_view zone,
                                                          std::int64_t jetzt_ms);

// One notice of the `notices` block.
[[nodiscard]] nlohmann::json kalenderhinweis_eintrag(const nlohmann::json& fakt);

// None when the model's answer stays.
[[nodiscard]] std::optional<std::string> kalenderhinweis_antwort(const nlohmann::json& inhalt,
                                                                 std::string_view antwort);

}  // namespace kelvo::mitarbeiter
