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
// mailwerkzeuge.cpp
Kernausfuehrungsform mail_liste_eintrag;
Kernausfuehrungsform mail_lesen_eintrag;
Kernausfuehrungsform mail_suchen_eintrag;
Kernausfuehrungsform mail_ordner_eintrag;
Kernausfuehrungsform mail_gespraech_eintrag;
Kernausfuehrungsform mail_postausgang_eintrag;
Kernausfuehrungsform mail_aktionsstand_eintrag;
Kernausfuehrungsform mail_markieren_eintrag;
Kernausfuehrungsform mail_kategorien_eintrag;
Kernausfuehrungsform mail_verschieben_eintrag;
Kernausfuehrungsform mail_entfernen_eintrag;
// pimwerkzeuge.cpp
Kernausfuehrungsform kalender_termine_eintrag;
Kernausfuehrungsform kalender_konflikte_eintrag;
Kernausfuehrungsform kontakte_liste_eintrag;
Kernausfuehrungsform kontakte_suchen_eintrag;
Kernausfuehrungsform kontakte_ordner_eintrag;
Kernausfuehrungsform kontakte_lesen_eintrag;
Kernausfuehrungsform aufgaben_liste_eintrag;
Kernausfuehrungsform aufgaben_ordner_eintrag;
Kernausfuehrungsform aufgaben_lesen_eintrag;
Kernausfuehrungsform notizen_ordner_eintrag;
Kernausfuehrungsform notizen_suchen_eintrag;
Kernausfuehrungsform notizen_lesen_eintrag;
Kernausfuehrungsform zeit_eintrag;
Kernausfuehrungsform empfaengerstil_eintrag;
Kernausfuehrungsform huellen_eintrag;

}  // namespace kelvo::app::werkzeugruf
