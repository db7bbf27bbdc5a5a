#pragma once

// Fetching and installing a plugin in the background, with the user's
// agreement in between, and asking a plugin's supply address for another
// version. One installation runs at a time; its state `PluginHolstand` is
// polled by the settings view.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/sperren.hpp"
#include "app/plugins/einspielen.hpp"
#include "app/plugins/manifest.hpp"
#include "app/plugins/sichten_plugins.hpp"
#include "core/gesperrt.hpp"
#include "core/laufzeit.hpp"

namespace kelvo::app {

// The largest package a download takes.
inline constexpr std::uint64_t kPaketHoechstens = 2'500'000'000ULL;
// The longest silence of a download before it is given up.
inline constexpr std::chrono::milliseconds kHolenStillstand{std::chrono::seconds(60)};

struct PluginHolstand {
    PluginHolStandDto stand;
    // Unpacked and checked, waiting for `plugin_einspielen_bestaetigen`.
    std::optional<VorbereitetesPaket> wartend;
};
using PluginHolstandGriff = std::shared_ptr<core::Gesperrt<PluginHolstand>>;

// `plugin_einspielen`: starts the job on the pool and returns at once. `gewaehlt`: the version
// the user chose (the supply's offer), which may be older than the installed one.
[[nodiscard]] std::expected<void, std::string> plugin_einspielen(
    const PluginHolstandGriff& stand, core::Laufzeit& laufzeit, std::string_view quelle,
    std::optional<std::string> gewaehlt = std::nullopt);
// `plugin_hol_stand`: a copy of the state.
[[nodiscard]] std::expected<PluginHolStandDto, std::string> plugin_hol_stand(
    core::Gesperrt<PluginHolstand>& stand);
// `plugin_einspielen_bestaetigen`: yes puts the waiting package in place (on the pool), no
// discards it.
[[nodiscard]] std::expected<void, std::string> plugin_einspielen_bestaetigen(
    const PluginHolstandGriff& stand, core::Laufzeit& laufzeit, bool ja);

// The background job: download (an address), signature, unpacking and check; it stops waiting
// for the agreement. `stillstand`: the download's longest silence.
void plugin_holen_und_einspielen(std::string quelle, const PluginHolstandGriff& stand,
                                 std::stop_token stopp,
                                 std::chrono::milliseconds stillstand = kHolenStillstand,
                                 const std::optional<std::string>& gewaehlt = std::nullopt);

// Downloads an https address into the open file `ziel`; the number of bytes written.
[[nodiscard]] AppResult<std::uint64_t> plugin_paket_herunterladen(
    std::string_view adresse, int ziel, const PluginHolstandGriff& stand, std::stop_token stopp,
    std::chrono::milliseconds stillstand = kHolenStillstand);

// Asks the supply address; none when it offers the installed version.
[[nodiscard]] AppResult<std::optional<Nachschub>> nachschub_erfragen(std::string_view adresse,
                                                                     std::string_view kennung,
                                                                     std::string_view fassung);
// The checks of a received answer.
[[nodiscard]] AppResult<std::optional<Nachschub>> nachschub_auswerten(std::string_view antwort,
                                                                      std::string_view adresse,
                                                                      std::string_view kennung,
                                                                      std::string_view fassung);

}  // namespace kelvo::app
