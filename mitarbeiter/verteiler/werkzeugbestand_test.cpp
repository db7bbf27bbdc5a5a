/*
 * Pins down what the registry of this build offers: which tool names it knows, what text the model
 * is shown, and how each co-worker card is entered. The first test samples names, among them one
 * that must stay unknown. The second compares the catalogue and a chat offer with recorded files.
 * The third walks the cards and asks the registry for each, so that a card and its entry cannot
 * drift apart.
 */
#include "mitarbeiter/verteiler/werkzeugbestand.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// This build's registry knows what the router and job processing serve.
TEST(Werkzeugkatalog, DiesesBuildKenntWasRouterUndLaufTragen) {
    const struct {
        const char* name;
        bool bekannt;
    } faelle[] = {
        {"mail.lesen", true},        {"agent.token_usage", true}, {"gedaechtnis.merken", true},
        {"gedaechtnis.lesen", true}, {"gedaechtnis.akte", true},  {"gedaechtnis.unbekannt", false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(ist_bekanntes_werkzeug(werkzeugregister(), f.name), f.bekannt) << f.name;
}

// What the model is shown stays what it was, byte for byte: the whole catalogue and the offer of
// a chat with a titled plan.
TEST(Werkzeugkatalog, KatalogUndAngebotGleichenDenAufgenommenen) {
    // The recorded files are read from the source tree, so the test fails outright when
    // KELVO_SOURCE_DIR is not set.
    const char* quelle = std::getenv("KELVO_SOURCE_DIR");
    ASSERT_NE(quelle, nullptr);
    const std::string ordner = std::string(quelle) + "/mitarbeiter/testdata/";
    const struct {
        const char* datei;
        json ist;
    } faelle[] = {
        {"werkzeugkatalog.json", werkzeugkatalog(werkzeugregister())},
        {"werkzeugangebot.json",
         werkzeugangebot(werkzeugregister(),
                         Angebotslage{.chat = true, .titelplaene = true, .proaktiv = true})},
    };
    for (const auto& f : faelle) {
        const auto erwartet = platform::test::dateiinhalt(ordner + f.datei);
        ASSERT_FALSE(erwartet.empty()) << f.datei;
        // The comparison is on text: dump(1) indents by one space and the recorded file ends in a
        // newline, so a file written with another indentation fails even when its JSON is equal.
        EXPECT_EQ(f.ist.dump(1) + "\n", erwartet) << f.datei;
    }
}

TEST(Mitarbeiterkarte, DasRegisterDiesesBuildsHaeltGenauDieGetragenenKarten) {
    const auto& r = werkzeugregister();
    for (const auto& k : mitarbeiterkarten()) {
        SCOPED_TRACE(std::string(k.name));
        const auto* e = r.finden(k.name);
        // A card without a carrier must be absent and any other must be present; as an ASSERT it
        // also stops the test before a missing entry is dereferenced.
        ASSERT_EQ(e != nullptr, k.traeger != Traeger::Keiner);
        if (!e) continue;
        EXPECT_EQ(e->abschnitt, k.abschnitt);
        EXPECT_EQ(katalogeintrag(*e->definition), katalogeintrag(kartendefinition(k)));
        // An entry holds the router's function or a body of its own, depending on the carrier, and
        // never both.
        EXPECT_EQ(static_cast<bool>(*e->verteiler), k.traeger == Traeger::Verteiler);
        EXPECT_EQ(static_cast<bool>(*e->koerper), k.traeger == Traeger::Selbst);
        EXPECT_EQ(eingebautes_werkzeug_ist_lesend(r, k.name), k.lesend);
        EXPECT_EQ(werkzeug_braucht_freigabe(r, k.name, nlohmann::json::object()), k.freigabe);
    }
}

}  // namespace
}  // namespace kelvo::mitarbeiter
