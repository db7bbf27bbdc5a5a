#pragma once

// The program's modules lie beside it and are opened when first needed, so that a start maps
// their libraries only once something uses them. Each gives its German reason when it is
// missing, cannot be loaded or belongs to another build.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kelvo::platform {

struct Modulangabe {
    std::string_view datei;        // "kelvo-desktop.so"
    std::string_view bezeichnung;  // "Das Desktop-Modul"
    std::string_view fehlt;        // what a missing file means, after "fehlt; "
    const char* einstieg;          // the one exported function
};

// The module at `pfad`, loaded for the life of the process (its tables and objects stay in use).
// `tabelle` calls the entry function and answers its table, null when the entry refuses.
[[nodiscard]] std::expected<const void*, std::string> modul_oeffnen(
    const std::filesystem::path& pfad, const Modulangabe& modul,
    const std::function<const void*(void* einstieg)>& tabelle);

// Where the module lies beside the running program.
[[nodiscard]] std::expected<std::filesystem::path, std::string> modul_beim_programm(
    const Modulangabe& modul);

}  // namespace kelvo::platform
