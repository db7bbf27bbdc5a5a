#pragma once

// The two holders of the language-model connection (the core, behind the
// core lock, and the model slot of AppState, from which the co-worker takes
// it without waiting for a sync pass), the booking of a model call's tokens
// under the reader, and the model and embedding settings applied at start.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "agent/einbettung.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/hinweis.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "platform/schluesselbund.hpp"

namespace kelvo::app {

// The credential-store entry whose secret is the model's access key.
inline constexpr std::string_view kModellSchluesselEintrag = "tarvex:modell";
// The answer of a poisoned model slot.
inline constexpr std::string_view kModellplatzVergiftet =
    "poisoned lock: another task failed inside";

// Puts the connection (or none) into the core; the previous one is released,
// calls already running keep theirs.
void ki_verbindung_setzen(Kernzustand& kern, std::shared_ptr<const KiVerbindung> verbindung);

// The connection of the AppState model slot, or none; the slot's lock is
// held only while the handle is copied.
[[nodiscard]] std::expected<std::shared_ptr<const KiVerbindung>, std::string> ki_verbindung_holen(
    Betrieb& state);

// Books one model call of the account `konto` as `verbrauch_ohne_warten_buchen` does: while a
// sync pass writes tarvex.db the row waits in the runtime's slot, and the reader is not held
// waiting for the pass (every other holder of the reader would wait behind it). A call that
// reported no usage (0 and 0) is not booked; without a reader nothing is.
void verbrauch_buchen(Betrieb& b, std::string_view konto, std::string_view anlass,
                      std::string_view modell, std::uint32_t eingabe_token,
                      std::uint32_t ausgabe_token);

// Books one call of the co-worker (and the rows kept from before) under the
// reader without waiting for the reader or another writer of tarvex.db: while
// either is held, the rows wait in the runtime's slot for the next booking or
// `verbrauch_nachtragen`. Other failures go to standard error only.
void verbrauch_ohne_warten_buchen(Betrieb& b, store::LlmVerbrauch zeile);
// Writes the kept rows the same way; nothing when none are kept.
void verbrauch_nachtragen(Betrieb& b);
// Writes them as any booking did, waiting for another writer (at most the
// connection's timeout): once no later booking will come for them.
void verbrauch_zuletzt_nachtragen(Betrieb& b);

// Sets the embedding client of the core with the index's vector width
// `breite` (0 keeps the width). Without a client the core's is cleared.
// Answers how many stored vectors a width change dropped (0 without one);
// on a failure the core keeps its previous client.
[[nodiscard]] AppResult<std::uint64_t> einbettung_setzen(Kernzustand& kern,
                                                         std::optional<agent::Einbetter> client,
                                                         std::uint64_t breite);

// Start-up, after the accounts are connected: the stored endpoint with its key
// from the credential store replaces the environment's connection in the core
// and is answered for the AppState model slot; with a stored embedding model
// the embedding client is set too (a failure becomes the notice). None when
// nothing is stored: the core keeps what the environment gave it.
[[nodiscard]] std::shared_ptr<const KiVerbindung> modelleinstellungen_anwenden(
    Kernzustand& kern, std::shared_ptr<platform::Schluesselbund> anmeldespeicher,
    const std::filesystem::path& datenordner, Hinweisfach& hinweis);

}  // namespace kelvo::app
