#pragma once

// Dictation as the interface uses it: which installed plugin brings the
// speech model, and one recording turned into text with it. The speech
// recognition itself lives in hoeren/; this folder finds its files.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/laufzeit/sichten_status.hpp"
#include "app/plugins/installiert.hpp"
#include "hoeren/diktat.hpp"

namespace kelvo::app {

// The first loaded plugin of kind "modell" whose `modell.zweck` is exactly
// "diktat"; load errors and other purposes are skipped.
[[nodiscard]] std::optional<InstalliertesPlugin> diktatmodell_suchen(
    const std::vector<PluginLadung>& ladungen);

// The same over the plugins installed now.
[[nodiscard]] std::optional<InstalliertesPlugin> diktatmodell_plugin_finden();

// The plugin's three files inside its folder, as its manifest names them.
[[nodiscard]] hoeren::Diktatdateien diktatdateien(const InstalliertesPlugin& p);

// {hier, name} from the current plugin list. Never fails.
[[nodiscard]] DiktatLageDto diktat_lage();

// The text of one recording (WAV bytes), or the German failure text. Blocks
// for the whole computation: the caller runs it on the blocking pool.
// "Das Diktat brach ab: …" when the computation ends without an outcome.
[[nodiscard]] std::expected<std::string, std::string> diktat_hier(
    std::span<const std::uint8_t> aufnahme, hoeren::NetzBauer bauen = &hoeren::whisper_bauen);

}  // namespace kelvo::app
