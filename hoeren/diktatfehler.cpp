/*
 * Chooses the German sentence for each kind of failure and appends the detail where the kind
 * carries one.
 */
#include "hoeren/diktatfehler.hpp"

namespace kelvo::hoeren {

std::string diktatfehler_text(const DiktatFehler& f) {
    using A = DiktatFehler::Art;
    // No default branch, so a compiler that warns about unhandled enumerators can point out a new
    // kind.
    switch (f.art) {
        case A::KeinModell:
            return "Es ist kein Diktatmodell eingespielt. Unter Einstellungen → Erweiterungen "
                   "lässt "
                   "sich eines nachinstallieren.";
        case A::ModellUnbrauchbar:
            return "Das Diktatmodell ist unbrauchbar: " + f.text;
        case A::AufnahmeUnbrauchbar:
            return "Die Aufnahme ist unbrauchbar: " + f.text;
        case A::AufnahmeLeer:
            return "Die Aufnahme ist leer.";
        case A::Rechenfehler:
            return "Beim Rechnen ist etwas schiefgegangen: " + f.text;
    }
    // Reached only by a value outside the enumeration.
    return {};
}

}  // namespace kelvo::hoeren
