#pragma once

// Before a co-worker tool writes a file into a folder a language model named,
// the folder is checked: only an existing local folder given from "/" is
// accepted, and never one where a saved file could change how the system,
// the desktop session or this application behaves (system folders, autostart
// folders, the program's and the data folder, everything below them). Paths
// are compared as lists of components after the file system resolved them,
// so ".", "..", links and doubled separators do not matter.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

using Pfadteile = std::vector<std::string>;

// "/" first for an absolute path, then the names byte for byte (Linux names are case-sensitive);
// "." drops out, ".." removes the last entry while two or more are left. The file system is
// not asked.
[[nodiscard]] Pfadteile pfad_komponenten(std::string_view pfad);
// The components of the path as the file system resolves it; none for a relative path, one that
// does not resolve, or "/" alone.
[[nodiscard]] std::optional<Pfadteile> pfad_kanonisch_komponenten(std::string_view pfad);
// The path as messages quote it: unchanged, ill-formed UTF-8 replaced.
[[nodiscard]] std::string pfad_anzeigen(std::string_view pfad);

// The folder's resolved display path when attachments may be saved there, else the German
// refusal. `datenordner` is the application's data folder; nothing is created or changed.
[[nodiscard]] Ergebnis<std::string> protected_path_kind(std::string_view ordner,
                                                        const std::filesystem::path& datenordner);

}  // namespace kelvo::mitarbeiter
