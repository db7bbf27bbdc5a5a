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

// mail.liste, mail.lesen, mail.suchen, mail.ordner, mail.gespraech, mail.postausgang,
// mail.aktionsstand
[[nodiscard]] Werkzeugantwort mail_lesend_ausfuehren(store::Store& store, std::string_view name,
                                                     const nlohmann::json& argumente);
// mail.markieren, mail.kategorien, mail.verschieben, mail.entfernen
[[nodiscard]] Werkzeugantwort mail_aendernd_ausfuehren(store::Store& store, std::string_view name,
                                                       const nlohmann::json& argumente,
                                                       std::int64_t jetzt_ms);
// mail.senden, mail.entwurf, mail.revise_draft, through the send entry on `store`
[[nodiscard]] Werkzeugantwort mail_schreibend_ausfuehren(Betrieb& b, const Aufrufer& aufrufer,
                                                         store::Store& store, std::string_view name,
                                                         const nlohmann::json& argumente,
                                                         std::int64_t jetzt_ms);
// the calendar, contact, task and note reading tools
[[nodiscard]] Werkzeugantwort pim_lesend_ausfuehren(store::Store& store, std::string_view name,
                                                    const nlohmann::json& argumente);
// zeit.umrechnen
[[nodiscard]] Werkzeugantwort zeit_umrechnen(const nlohmann::json& argumente);

// The entries in the one shape the cards point at, for the families above that take no runtime,
// and for the recipient styles, the mailbox's own tools and the shell's file tools.
[[nodiscard]] Werkzeugantwort mail_lesend_eintrag(Betrieb& b, const Aufrufer& aufrufer,
                                                  store::Store& store, std::string_view name,
                                                  const nlohmann::json& argumente,
                                                  std::int64_t jetzt_ms);
[[nodiscard]] Werkzeugantwort pim_lesend_eintrag(Betrieb& b, const Aufrufer& aufrufer,
                                                 store::Store& store, std::string_view name,
                                                 const nlohmann::json& argumente,
                                                 std::int64_t jetzt_ms);
[[nodiscard]] Werkzeugantwort mail_aendernd_eintrag(Betrieb& b, const Aufrufer& aufrufer,
                                                    store::Store& store, std::string_view name,
                                                    const nlohmann::json& argumente,
                                                    std::int64_t jetzt_ms);
[[nodiscard]] Werkzeugantwort verwaltung_eintrag(Betrieb& b, const Aufrufer& aufrufer,
                                                 store::Store& store, std::string_view name,
                                                 const nlohmann::json& argumente,
                                                 std::int64_t jetzt_ms);
[[nodiscard]] Werkzeugantwort zeit_eintrag(Betrieb& b, const Aufrufer& aufrufer,
                                           store::Store& store, std::string_view name,
                                           const nlohmann::json& argumente, std::int64_t jetzt_ms);
[[nodiscard]] Werkzeugantwort empfaengerstil_eintrag(Betrieb& b, const Aufrufer& aufrufer,
                                                     store::Store& store, std::string_view name,
                                                     const nlohmann::json& argumente,
                                                     std::int64_t jetzt_ms);
[[nodiscard]] Werkzeugantwort huellen_eintrag(Betrieb& b, const Aufrufer& aufrufer,
                                              store::Store& store, std::string_view name,
                                              const nlohmann::json& argumente,
                                              std::int64_t jetzt_ms);

}  // namespace kelvo::app::werkzeugruf
