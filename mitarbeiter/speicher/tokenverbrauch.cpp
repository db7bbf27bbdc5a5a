/*
 * Turns one model call's token counts into a usage row with an empty account, then hands it to the
 * runtime's booking, with no result for the caller.
 */
#include "mitarbeiter/speicher/tokenverbrauch.hpp"

#include <algorithm>
#include <string>

#include "app/laufzeit/modellzugang.hpp"
#include "core/zeit/zeit.hpp"
#include "store/verbrauch.hpp"

namespace kelvo::mitarbeiter {

// Both views are copied into the row's own strings, so they need to stay valid only during this
// call. A negative clock reading is clamped, -5 to 0. Without a conversation, conversation_id
// stays unset.
void tokenverbrauch_speichern(app::Betrieb& b, std::optional<std::int64_t> gespraech,
                              std::string_view modell, std::string_view anlass,
                              std::uint32_t eingabe_token, std::uint32_t ausgabe_token) {
    // The step goes on at once; a sync pass writing tarvex.db only delays the row.
    app::verbrauch_ohne_warten_buchen(
        b, store::LlmVerbrauch{.konto = "",
                               .anlass = std::string(anlass),
                               .modell = std::string(modell),
                               .eingabe_token = eingabe_token,
                               .ausgabe_token = ausgabe_token,
                               .wann_ms = std::max<std::int64_t>(core::jetzt_ms(), 0),
                               .conversation_id = gespraech});
}

}  // namespace kelvo::mitarbeiter
