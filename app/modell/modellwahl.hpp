#pragma once

// The chat model setting of the settings page: setting the endpoint after a
// probe (or switching the assistant off), reading the setting back,
// switching thinking mode, and the model-present flag.
//
// The access key belongs to one origin: the stored key is reused only for an
// endpoint with the origin of the stored `llm_url`; any other endpoint is
// probed without it, and committing that endpoint removes the stored key.
// The commit runs under the core in the order keyring, settings (one
// transaction), core, slot, flag; a failed step puts the keyring back.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "agent/modellfehler.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/sichten_status.hpp"
#include "auth/speicher.hpp"

namespace kelvo::app {

// The answer of `modell_denkmodus_setzen`, `modell_vergleichen` and
// `einbett_modell_setzen` when the core is busy.
inline constexpr std::string_view kModellAbgleichLaeuft =
    "Gerade läuft ein Abgleich. Die Einstellungen zum Modell stehen gleich danach wieder bereit.";
inline constexpr std::string_view kKeinEndpunkt = "Es ist kein Endpunkt eingerichtet.";

// One tiny structured question ("Sage hallo.", 4000 tokens); its token usage,
// or the model error. An unreadable answer that cost tokens says so on
// standard error.
[[nodiscard]] std::expected<agent::Verbrauch, agent::ModellFehler> modell_probe(
    const KiVerbindung& verbindung);

// Probes `url` with `modell` (without thinking, then with it after a 400 or
// 422) and commits the setting; a blank URL switches the assistant off.
[[nodiscard]] std::expected<void, std::string> modell_setzen(
    Betrieb& b, const auth::Anmeldeablage& ablage, std::string_view url, std::string_view modell,
    const std::optional<std::string>& schluessel);

// Tries the core once: the stored setting, the key's presence and the
// embedding state.
[[nodiscard]] std::expected<ModellStandDto, std::string> modell_lesen(
    Betrieb& b, const auth::Anmeldeablage& ablage);

// Tries the core once: stores the thinking mode and installs a new
// connection with the stored key.
[[nodiscard]] std::expected<void, std::string> modell_denkmodus_setzen(
    Betrieb& b, const auth::Anmeldeablage& ablage, bool denken);

// The model-present flag.
[[nodiscard]] std::expected<bool, std::string> has_model(Betrieb& b);

// Books one call's tokens under the reader for the main account; without
// one, with a poisoned reader or on a store error nothing is booked.
void modellverbrauch_buchen(Betrieb& b, std::string_view anlass, std::string_view modell,
                            agent::Verbrauch verbrauch);

// A sum of token counts that stops at 4,294,967,295.
[[nodiscard]] std::uint32_t token_summe(std::uint32_t a, std::uint32_t b);

}  // namespace kelvo::app
