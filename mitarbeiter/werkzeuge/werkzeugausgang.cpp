/*
 * Converts failures by overload: an AppError wrapped in an executor failure goes through the first
 * function, since taking only its text would lose the kind speicher.
 */
#include "mitarbeiter/werkzeuge/werkzeugausgang.hpp"

namespace kelvo::mitarbeiter {

kontext::Mitarbeiterfehler als_mitarbeiterfehler(const app::AppError& e) {
    if (e.kind == app::AppError::Kind::Store) return {kontext::Fehlerart::speicher, e.text()};
    return kontext::Mitarbeiterfehler(e.text());
}

kontext::Mitarbeiterfehler als_mitarbeiterfehler(const app::werkzeugruf::Werkzeugfehler& f) {
    if (const auto* e = std::get_if<app::AppError>(&f.inhalt)) return als_mitarbeiterfehler(*e);
    return kontext::Mitarbeiterfehler(app::werkzeugruf::werkzeugfehler_text(f));
}

}  // namespace kelvo::mitarbeiter
