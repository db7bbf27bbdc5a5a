#pragma once

// The commands of the application frame: windows, privacy, reminders,
// feedback circumstances, the media server, the viewer's local files and the
// change stamp and sync progress.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/pim/erinnerungen.hpp"
#include "shell/app_state.hpp"
#include "shell/dispatch.hpp"

namespace kelvo::shell {

struct DatenschutzStandDto {
    bool aktiv = false;
    bool angefordert = false;
    std::optional<std::string> fehler;

    friend bool operator==(const DatenschutzStandDto&, const DatenschutzStandDto&) = default;
    static constexpr auto json_fields() {
        using T = DatenschutzStandDto;
        return core::json::record("DatenschutzStandDto", core::json::field("aktiv", &T::aktiv),
                                  core::json::field("angefordert", &T::angefordert),
                                  core::json::field("fehler", &T::fehler));
    }
};

[[nodiscard]] DatenschutzStandDto datenschutz_stand(Zustand<AppState> state);
[[nodiscard]] std::expected<void, std::string> datenschutz_anfordern(Zustand<AppState> state);

[[nodiscard]] std::expected<std::vector<app::Kalendererinnerung>, std::string> erinnerungen_befehl(
    Zustand<AppState> state);
[[nodiscard]] std::expected<std::int32_t, std::string> erinnerung_vorlauf(
    Zustand<AppState> state, std::optional<std::string> konto);
[[nodiscard]] std::expected<void, std::string> erinnerung_einstellen(
    Zustand<AppState> state, std::optional<std::string> konto, std::int32_t minuten);
[[nodiscard]] std::expected<void, std::string> erinnerung_quittieren(
    Zustand<AppState> state, std::string konto, std::string schluessel,
    std::optional<std::uint32_t> schlummer_minuten);

[[nodiscard]] std::expected<app::RueckmeldungUmstaendeDto, std::string> rueckmeldung_umstaende(
    Zustand<AppState> state);

// Enters the commands above (and the window, media and viewer commands of
// this frame) into the table.
void rahmenbefehle_eintragen(Befehlstabelle& tabelle);

}  // namespace kelvo::shell
