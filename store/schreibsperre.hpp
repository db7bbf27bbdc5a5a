#pragma once

// Why this process cannot write its data folder, as start-up found it: another
// process of the program holds the folder, or the folder is read-only. A store
// error of a refused write then names that cause instead of the engine's text.

#include <optional>
#include <string_view>

#include "store/fehler.hpp"

namespace kelvo::store {

enum class Schreibsperre { keine, gehalten, schreibgeschuetzt };

inline constexpr std::string_view kDatenordnerGehalten =
    "Fenra Kelvo läuft schon und hält diesen Datenordner; Änderungen nur dort.";
inline constexpr std::string_view kDatenordnerSchreibgeschuetzt =
    "Der Datenordner ist schreibgeschützt; Kelvo kann nichts speichern.";

// For the whole process; set once at start.
void schreibsperre_setzen(Schreibsperre sperre);
[[nodiscard]] Schreibsperre schreibsperre();

// The sentence of the known cause; none while no cause is known.
[[nodiscard]] std::optional<std::string_view> schreibsperre_text();

// The sentence for an error of a refused write (SQLITE_READONLY, or a file that
// would not open while a cause is known); none for any other error.
[[nodiscard]] std::optional<std::string_view> schreibsperre_text(const StoreError& fehler);

}  // namespace kelvo::store
