/*
 * Checks each kind of error against its exact text, through the free function
 * kel_server_fehler_text, which forwards to text().
 */
#include "auth/kel_server_fehler.hpp"

#include <gtest/gtest.h>

namespace kelvo::auth {
namespace {

TEST(KelServerFehler, Texte) {
    using A = KelServerFehler::Art;
    const struct {
        KelServerFehler fehler;
        const char* text;
    } faelle[] = {
        {{A::KeineAntwort, {}}, "Der Kel-Server antwortet nicht."},
        {{A::SchluesselAbgelehnt, {}},
         "Der Kel-Server lehnt den Zugangsschlüssel ab. Er ist falsch, erneuert oder gesperrt."},
        {{A::KeinRecht, "Kein Recht."}, "Kein Recht."},
        {{A::EintragUnbekannt, {}}, "Der Kel-Server kennt diesen Eintrag nicht."},
        {{A::Konflikt, "Schon da."}, "Schon da."},
        {{A::Antwortfehler, "Unbrauchbar."}, "Unbrauchbar."},
        {{A::Vorbereitung, "Falsche Adresse."}, "Falsche Adresse."},
    };
    // EXPECT_EQ compares contents although f.text is a const char*, because the left side is a
    // std::string. The kinds with a fixed sentence get an empty meldung here.
    for (const auto& f : faelle) EXPECT_EQ(kel_server_fehler_text(f.fehler), f.text);
}

}  // namespace
}  // namespace kelvo::auth
