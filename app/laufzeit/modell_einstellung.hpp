#pragma once

// The language-model endpoint setting (meta keys llm_url, llm_modell,
// llm_denken of tarvex.db), the connection built from it and the booking of
// each model call's tokens in llm_verbrauch. The access key is never part of
// the setting: it lives in the credential store and is handed in.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "agent/ki_verbindung.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "store/store.hpp"

namespace kelvo::app {

struct ModellEinstellung {
    std::string url;
    std::string modell;
    bool denken = false;

    friend bool operator==(const ModellEinstellung&, const ModellEinstellung&) = default;
};

// The limits of every connection built from a setting or the environment.
inline constexpr std::chrono::seconds kModellZeitlimit{600};
inline constexpr std::chrono::seconds kModellStillstandslimit{90};

// The three keys as stored: absent keys give "" and thinking off; thinking
// is on only for exactly "1". Nothing is trimmed and no model name is made up.
[[nodiscard]] std::expected<ModellEinstellung, store::StoreError> modell_einstellung_laden(
    store::Store& store);

// Writes the address and the model name trimmed, thinking as "1" or "0", in
// this order; the first failure ends it (keys written before it stay).
[[nodiscard]] std::expected<void, store::StoreError> modell_einstellung_speichern(
    store::Store& store, const ModellEinstellung& einstellung);

// A new connection (600 s overall, 90 s silence) with thinking as set. Never fails.
[[nodiscard]] std::shared_ptr<const agent::KiVerbindung> ki_verbindung_bauen(
    const ModellEinstellung& einstellung, std::optional<std::string> schluessel);

// The setting as start-up reads it from tarvex.db in the data directory over
// a connection of its own: none when the store does not open or `llm_url` is
// absent, unreadable or blank; the model "qwen3" when `llm_modell` is absent,
// unreadable or blank.
[[nodiscard]] std::optional<ModellEinstellung> gespeicherte_modelleinstellung_lesen(
    const std::filesystem::path& datenordner);
// The same from an open store (a running program's reader: a store opened anew attaches the
// full-text index and waits while the index thread writes it).
[[nodiscard]] std::optional<ModellEinstellung> gespeicherte_modelleinstellung_lesen(
    store::Store& store);

// One row in llm_verbrauch (no conversation), also for 0 and 0.
[[nodiscard]] AppResult<void> llm_verbrauch_buchen(store::Store& store, std::string_view konto,
                                                   std::string_view anlass, std::string_view modell,
                                                   std::uint32_t eingabe_token,
                                                   std::uint32_t ausgabe_token,
                                                   std::int64_t wann_ms);

}  // namespace kelvo::app
