/*
 * Builds errors through their factories and compares the finished sentences word for word, so a
 * changed display text has to be changed here too.
 */
#include "auth/anmeldefehler.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace kelvo::auth {
namespace {

TEST(Anmeldefehler, Texte) {
    using F = Anmeldefehler;
    const struct {
        Anmeldefehler fehler;
        const char* text;
    } faelle[] = {
        {F::nicht_erreichbar("Zeitlimit"), "Anmeldedienst nicht erreichbar: Zeitlimit"},
        {F::abgelehnt("access_denied", ""), "Anmeldung abgelehnt (access_denied): "},
        {F::unlesbar("kaputt"), "Antwort des Anmeldedienstes unlesbar: kaputt"},
        {F::fremder_rueckruf(),
         "Der Rückruf gehört nicht zu dieser Anmeldung und wurde verworfen."},
        {F::zeitablauf(300), "Die Anmeldung wurde nicht innerhalb von 300 Sekunden abgeschlossen."},
        {F::speicher("Anmeldespeicher ist nicht verfügbar."),
         "Anmeldespeicher: Anmeldespeicher ist nicht verfügbar."},
        {F::kein_mandant("hallo"),
         "Aus 'hallo' laesst sich kein Mandant ableiten. Bitte die vollstaendige Mailadresse "
         "angeben."},
    };
    // Going through `anmeldefehler_text` covers the free function and `text()` together. The
    // rejected sign-in without a description keeps its trailing colon and space.
    for (const auto& f : faelle) EXPECT_EQ(anmeldefehler_text(f.fehler), f.text);
    // Only the start is fixed, because the rest is the operating system's wording for the error
    // number.
    EXPECT_TRUE(F::ein_ausgabe(EADDRINUSE).text().starts_with("Ein-/Ausgabe: "));
}

}  // namespace
}  // namespace kelvo::auth
