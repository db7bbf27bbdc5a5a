#pragma once

// The one entry of every core tool call, for the co-worker and for MCP clients and plugin pages:
// the card's executor over the local store (reading mail, folders, events, contacts, tasks and
// notes; queueing mail and its changes through the runtime's entries, which start their flushes
// on the caller's runtime), or, when the caller holds the core (`aufrufer.kern`), the
// provider-bound executor. It checks neither rights, schema nor approval (its callers do). A
// writing tool that went through raises the change stamp of `b` once, as the command of the same
// change does: here, and the entries it goes through leave it (`Aufrufer::stand_beim_aufrufer`).
// `store` is the connection the caller holds under the reader (for a provider-bound tool, any
// store: it works on the core's); `jetzt_ms` is the caller's time (0 when the clock failed), used
// in the client tokens of the changes it queues.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/laufzeit/aufrufer.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/werkzeugruf/werkzeugfehler.hpp"
#include "store/store.hpp"

namespace kelvo::app::werkzeugruf {

// Every one-line text of a core tool's call (all but the bodies: `text`, `html`, the
// out-of-office texts, a comment) without line breaks or control characters, and the recipients
// of a writing mail tool (`an`, `kopie`, `blindkopie`) each a mailbox address; else the German
// reason for the caller to correct.
[[nodiscard]] std::expected<void, std::string> empfaenger_pruefen(std::string_view name,
                                                                  const nlohmann::json& argumente);
// Who may widen what the co-worker reaches: a mailbox's AI scope is set in the settings only.
inline constexpr std::string_view kKiZugriffNurEinstellungen =
    "Den KI-Zugriff eines Postfachs stellt nur der Nutzer in den Einstellungen ein.";
// What an outside caller (a plugin page, an MCP client) checks before it asks the user or runs
// a core tool: the arguments against the card's published schema (keys it leaves open stay
// allowed), then the recipients; a mailbox's AI scope is refused.
[[nodiscard]] AppResult<void> kernaufruf_pruefen(std::string_view name,
                                                 const nlohmann::json& argumente);

[[nodiscard]] Werkzeugergebnis<nlohmann::json> werkzeugruf_ausfuehren(
    Betrieb& b, const Aufrufer& aufrufer, store::Store& store, std::string_view name,
    const nlohmann::json& argumente, std::int64_t jetzt_ms);

}  // namespace kelvo::app::werkzeugruf
