#pragma once

// Checks around a model step: a chat answer that only reports a status
// although connections returned data is turned back once and then replaced
// by the data; a background job's call of an operating or settings tool is
// refused once and ends the job the second time; the local time text of the
// step context.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kNurChat =
    "Diese Bedien- oder Einstellungsaktion braucht einen direkten Nutzerauftrag im Chat.";

// The effect (`wirkung`) the user's connections give a connector tool; none
// when no connection lists it.
using Anbindungswirkung = std::function<std::optional<std::string>(std::string_view name)>;

// The result of the second entry when the pair is a read-only connector
// call that returned data.
[[nodiscard]] std::optional<nlohmann::json> ergebnisantwort_auswaehlen(
    const Anbindungswirkung& wirkung, const nlohmann::json& aufruf, const nlohmann::json& ergebnis);
// The answer to use, or none when it was turned back (payload and dialog
// changed for the next step).
[[nodiscard]] std::optional<std::string> datenantwort_pruefen(nlohmann::json& inhalt,
                                                              nlohmann::json& dialog,
                                                              const Anbindungswirkung& wirkung,
                                                              std::string_view antwort);
// None after the first refusal (recorded in payload and dialog), else the
// text that ends the job.
[[nodiscard]] std::optional<std::string> nur_chat_ablehnen(nlohmann::json& inhalt,
                                                           nlohmann::json& dialog,
                                                           std::string_view name,
                                                           const nlohmann::json& argumente);
// "Donnerstag, 01.01.1970 01:00 (Europe/Berlin)", or the error text.
[[nodiscard]] std::expected<std::string, std::string> ortszeit_text(std::string_view zone,
                                                                    std::int64_t jetzt_ms);

}  // namespace kelvo::mitarbeiter
