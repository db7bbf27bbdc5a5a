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

// Each in the one shape the cards point at (`Kernausfuehrung`): the caller's runtime and what it
// holds, the store it works on under the reader.

// mail.liste, mail.lesen, mail.suchen, mail.ordner, mail.gespraech, mail.postausgang,
// mail.aktionsstand
Kernausfuehrungsform mail_lesend_ausfuehren;
// mail.markieren, mail.kategorien, mail.verschieben, mail.entfernen, through the runtime's
// change entries on `store`, with their flushes
Kernausfuehrungsform mail_aendernd_ausfuehren;
// mail.senden, mail.entwurf, mail.revise_draft, through the send entry on `store`
Kernausfuehrungsform mail_schreibend_ausfuehren;
// the recipients' salutation styles
Kernausfuehrungsform empfaengerstil_ausfuehren;
// the calendar, contact, task and note reading tools
Kernausfuehrungsform pim_lesend_ausfuehren;
// zeit.umrechnen
Kernausfuehrungsform zeit_umrechnen;
// the shell's file tools, which this executor refuses by name
Kernausfuehrungsform huellenwerkzeug_ausfuehren;

}  // namespace kelvo::app::werkzeugruf
