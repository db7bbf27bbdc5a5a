#pragma once

// Small helpers of command bodies and background tasks: the starting places
// of the file browser, the flag that says whether a language model is set
// up, and the whole performance log for a feedback report.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/dateien/sichten_dateien.hpp"
#include "app/laufzeit/sperren.hpp"

namespace kelvo::app {

// Appends a place when the path names an existing directory (links
// followed); the path is shown with invalid characters as U+FFFD.
void dateiort_anfuegen(std::vector<DateiortDto>& orte, std::string name,
                       std::filesystem::path pfad);

// The model-available flag; a poisoned lock answers false.
[[nodiscard]] bool modell_verfuegbar(core::Gesperrt<bool>& flagge);

// The whole current performance log; none without a log, when it cannot be
// read, or when it is not UTF-8.
[[nodiscard]] std::optional<std::string> protokoll_text_lesen();

// The same for a given file (what protokoll_text_lesen reads).
[[nodiscard]] std::optional<std::string> protokoll_text_lesen(const std::filesystem::path& datei);

}  // namespace kelvo::app
