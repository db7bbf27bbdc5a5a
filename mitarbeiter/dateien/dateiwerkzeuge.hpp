#pragma once

// The co-worker's file tools over the granted working folders: list and revoke the folders,
// search, read, find files of equal content, save and list versions, import a work document.
// Nothing here changes a file in a folder.

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// True for the file tools this module carries out.
[[nodiscard]] bool dateiwerkzeug_vorhanden(std::string_view name);

// One call of `name` for the conversation of `db`; `datenordner` holds our own databases,
// which no tool opens.
[[nodiscard]] Ergebnis<nlohmann::json> dateiwerkzeug_ausfuehren(
    MitarbeiterDb& db, const std::filesystem::path& datenordner, std::string_view name,
    const nlohmann::json& argumente);

}  // namespace kelvo::mitarbeiter
