#pragma once

// A planning calendar as a working EWS connection: signed in as its own
// account (`parent`), acting on the calendar's mailbox (`address`). Every
// call builds a new transport; nothing is cached.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "auth/speicher.hpp"
#include "ews/backend.hpp"

namespace kelvo::app {

// What the planning calls need of the application: the data directory and the stored sign-ins.
struct Planungsumgebung {
    std::filesystem::path datenordner;
    auth::Anmeldeablage anmeldungen;
};

inline constexpr std::string_view kEwsKontoFehlt =
    "Das zugehörige EWS-Konto fehlt. Bitte unter Einstellungen → Konten verbinden.";
inline constexpr std::string_view kKalenderOhneNamen = "Kalender ohne Namen";

[[nodiscard]] std::expected<std::unique_ptr<ews::EwsAdapter>, std::string> planning_kalender_finden(
    const Planungsumgebung& umgebung, std::string_view konto, std::string_view postfach);

// The calendar's own name when usable, else the one Exchange resolves, else "Kalender ohne Namen".
[[nodiscard]] std::string planning_postfach_aufloesen(std::string_view parent,
                                                      std::string_view address,
                                                      std::string_view name,
                                                      const Planungsumgebung& umgebung);

}  // namespace kelvo::app
