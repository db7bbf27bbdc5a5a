#pragma once

// The tool families of the core executor; each serves the names the executor's table gives it
// and answers a JSON object. Internal to werkzeugruf/.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/laufzeit/aufrufer.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/werkzeugruf/werkzeugfehler.hpp"
#include "store/store.hpp"

namespace kelvo::app::werkzeugruf {

using Werkzeugantwort = Werkzeugergebnis<nlohmann::json>;

// Each in the one shape the cards point at (`Kernausfuehrung`): the caller's runtime and what it
// holds, the store it works on under the reader.

// mail.liste, mail.lesen, mail.suchen, mail.ordner, mail.gespraech, mail.postausgang,
// mail.aktionsstand
[[nodiscard]] Werkzeugantwort mail_lesend_ausfuehren(Betrieb& b, const Aufrufer& aufrufer,
                                                     store::Store& store, std::string_view name,
                                                     const nlohmann::json& argumente,
                                                     std::int64_t jetzt_ms);
// mail.markieren, mail.kategorien, mail.verschieben, mail.entfernen, through the runtime's
// change entries on `store`, with their flushes
[[nodiscard]] Werkzeugantwort mail_aendernd_ausfuehren(Betrieb& b, const Aufrufer& aufrufer,
                                                       store::Store& store, std::string_view name,
                                                       const nlohmann::json& argumente,
                                                       std::int64_t jetzt_ms);
// mail.senden, mail.entwurf, mail.revise_draft, through the send entry on `store`
[[nodiscard]] Werkzeugantwort mail_schreibend_ausfuehren(Betrieb& b, const Aufrufer& aufrufer,
                                                         store::Store& store, std::string_view name,
                                                         const nlohmann::json& argumente,
                                                         std::int64_t jetzt_ms);
// the recipients' salutation styles
[[nodiscard]] Werkzeugantwort empfaengerstil_ausfuehren(Betrieb& b, const Aufrufer& aufrufer,
                                                        store::Store& store, std::string_view name,
                                                        const nlohmann::json& argumente,
                                                        std::int64_t jetzt_ms);
// the calendar, contact, task and note reading tools
[[nodiscard]] Werkzeugantwort pim_lesend_ausfuehren(Betrieb& b, const Aufrufer& aufrufer,
                                                    store::Store& store, std::string_view name,
                                                    const nlohmann::json& argumente,
                                                    std::int64_t jetzt_ms);
// zeit.umrechnen
[[nodiscard]] Werkzeugantwort zeit_umrechnen(Betrieb& b, const Aufrufer& aufrufer,
                                             store::Store& store, std::string_view name,
                                             const nlohmann::json& argumente,
                                             std::int64_t jetzt_ms);
// the shell's file tools, which this executor refuses by name
[[nodiscard]] Werkzeugantwort huellenwerkzeug_ausfuehren(Betrieb& b, const Aufrufer& aufrufer,
                                                         store::Store& store, std::string_view name,
                                                         const nlohmann::json& argumente,
                                                         std::int64_t jetzt_ms);

}  // namespace kelvo::app::werkzeugruf
