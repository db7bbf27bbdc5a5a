#pragma once

// The tool families of the core executor; each serves the names the executor's table gives it
// and answers a JSON object. Internal to werkzeugruf/.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/laufzeit/aufrufer.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/werkzeuge/werkzeugkarte.hpp"
#include "app/werkzeugruf/werkzeugfehler.hpp"
#include "store/store.hpp"

namespace kelvo::app::werkzeugruf {

using Werkzeugantwort = Werkzeugergebnis<nlohmann::json>;

// mail.senden, mail.entwurf, mail.revise_draft, through the send entry on `store`
[[nodiscard]] Werkzeugantwort mail_schreibend_ausfuehren(Betrieb& b, const Aufrufer& aufrufer,
                                                         store::Store& store, std::string_view name,
                                                         const nlohmann::json& argumente,
                                                         std::int64_t jetzt_ms);
// zeit.umrechnen
[[nodiscard]] Werkzeugantwort zeit_umrechnen(const nlohmann::json& argumente);

// The entries in the one shape the cards point at (`Kernausfuehrung`): one per tool over the
// local store, then those for the recipient styles, the mailbox's own tools and the shell's file
// tools.
using Kerneintrag = Werkzeugantwort(Betrieb& b, const Aufrufer& aufrufer, store::Store& store,
                                    std::string_view name, const nlohmann::json& argumente,
                                    std::int64_t jetzt_ms);
// mailwerkzeuge.cpp
Kerneintrag mail_liste_eintrag;
Kerneintrag mail_lesen_eintrag;
Kerneintrag mail_suchen_eintrag;
Kerneintrag mail_ordner_eintrag;
Kerneintrag mail_gespraech_eintrag;
Kerneintrag mail_postausgang_eintrag;
Kerneintrag mail_aktionsstand_eintrag;
Kerneintrag mail_markieren_eintrag;
Kerneintrag mail_kategorien_eintrag;
Kerneintrag mail_verschieben_eintrag;
Kerneintrag mail_entfernen_eintrag;
// pimwerkzeuge.cpp
Kerneintrag kalender_termine_eintrag;
Kerneintrag kalender_konflikte_eintrag;
Kerneintrag kontakte_liste_eintrag;
Kerneintrag kontakte_suchen_eintrag;
Kerneintrag kontakte_ordner_eintrag;
Kerneintrag kontakte_lesen_eintrag;
Kerneintrag aufgaben_liste_eintrag;
Kerneintrag aufgaben_ordner_eintrag;
Kerneintrag aufgaben_lesen_eintrag;
Kerneintrag notizen_ordner_eintrag;
Kerneintrag notizen_suchen_eintrag;
Kerneintrag notizen_lesen_eintrag;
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
