/*
 * Asks the platform's installer for a newer version and, in the second function, installs it and
 * restarts. Both set up the installer, then check, and stop at the first step that fails.
 */
#include "app/modell/aktualisierung.hpp"

#include "app/rueckmeldung.hpp"

namespace kelvo::app {

namespace {

constexpr std::string_view kSucheGingNicht = "Die Suche nach Aktualisierungen ging nicht: ";

}  // namespace

std::expected<UpdateStand, std::string> update_pruefen(
    platform::AktualisiererEinrichten einrichten) {
    UpdateStand stand;
    stand.jetzige = std::string(kFassung);
    auto installer = einrichten();
    if (!installer) return stand;
    stand.eingerichtet = true;
    auto neu = (*installer)->pruefen();
    if (!neu) return std::unexpected(std::string(kSucheGingNicht) + neu.error());
    // A failed check has already returned; an empty optional here means that the check worked and
    // found nothing newer, so verfuegbar stays false and neue stays empty.
    if (*neu) {
        stand.verfuegbar = true;
        stand.neue = std::move((*neu)->fassung);
        stand.hinweise = std::move((*neu)->hinweise);
    }
    return stand;
}

std::expected<void, std::string> update_einspielen(platform::AktualisiererEinrichten einrichten) {
    auto installer = einrichten();
    if (!installer)
        return std::unexpected("Der Update-Weg ist nicht eingerichtet: " + installer.error());
    auto neu = (*installer)->pruefen();
    if (!neu) return std::unexpected(std::string(kSucheGingNicht) + neu.error());
    if (!*neu) return std::unexpected(std::string("Es liegt keine neuere Fassung bereit."));
    // The restart is reached only after a successful install; a refused one returns here and the
    // application keeps running.
    if (auto r = (*installer)->einspielen(**neu); !r)
        return std::unexpected("Die Aktualisierung liess sich nicht einspielen: " + r.error());
    (*installer)->neu_starten();
    return {};
}

}  // namespace kelvo::app
