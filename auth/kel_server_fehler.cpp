/*
 * Picks the sentence for an error by its kind: three kinds have a fixed text and ignore meldung,
 * the others return meldung unchanged.
 */
#include "auth/kel_server_fehler.hpp"

namespace kelvo::auth {

std::string KelServerFehler::text() const {
    switch (art) {
        case Art::KeineAntwort:
            return "Der Kel-Server antwortet nicht.";
        case Art::SchluesselAbgelehnt:
            return "Der Kel-Server lehnt den Zugangsschlüssel ab. Er ist falsch, erneuert oder "
                   "gesperrt.";
        case Art::EintragUnbekannt:
            return "Der Kel-Server kennt diesen Eintrag nicht.";
        case Art::KeinRecht:
        case Art::Konflikt:
        case Art::Antwortfehler:
        case Art::Vorbereitung:
            return meldung;
    }
    // Reached only when art holds a value outside the enumerators.
    return meldung;
}

}  // namespace kelvo::auth
