/*
 * Exercises the automatic reply against a test provider that records what it is given and can be
 * told to fail. One test writes word combinations and reads them back; the other checks which
 * records are refused before the provider is called, and which kind of error a provider or account
 * failure becomes.
 */
#include "app/mail/regeln/abwesenheit.hpp"

#include <gtest/gtest.h>

#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"

namespace kelvo::app {
namespace {

// The provider is declared before the core because members are initialised in that order and
// kern_mit needs it. The test keeps its own pointer to prepare and inspect it.
struct AbwesenheitFall : ::testing::Test {
    std::shared_ptr<test::TestAnbieter> anbieter = std::make_shared<test::TestAnbieter>();
    Kern kern = test::kern_mit(anbieter);
};

TEST_F(AbwesenheitFall, WoerterHinUndZurueck) {
    for (const char* stand : {"aus", "an", "geplant"}) {
        for (const char* kreis : {"niemand", "bekannte", "alle"}) {
            // A start of 1 without an end shows that an unset bound survives the round trip too.
            AbwesenheitDto neu{stand, 1, std::nullopt, "Bin weg", "", kreis};
            ASSERT_TRUE(abwesenheit_beim_anbieter_setzen(kern, std::nullopt, neu))
                << stand << kreis;
            EXPECT_EQ(abwesenheit_abrufen(kern, std::nullopt).value(), neu);
        }
    }
    // A default reply has to read as "aus" and "niemand", with unset times written as null.
    anbieter->abwesenheit = {};
    EXPECT_EQ(
        core::json::to_json(abwesenheit_abrufen(kern, std::nullopt).value()),
        R"({"stand":"aus","vonMs":null,"bisMs":null,"innen":"","aussen":"","aussenkreis":"niemand"})");
}

TEST_F(AbwesenheitFall, PruefungenVorDemAnbieter) {
    struct Fall {
        const char* name;
        AbwesenheitDto neu;
        const char* fehler;
    };
    // The first case also carries a bad circle word, so its message proves that the stand is
    // checked first. A null fehler means the record must reach the provider.
    const Fall faelle[] = {
        {"stand_gross",
         {"An", {}, {}, "x", "", "kaputt"},
         "„An“ ist kein Stand des Abwesenheits-Assistenten."},
        {"kreis",
         {"an", {}, {}, "x", "", "Alle"},
         "„Alle“ ist kein Kreis fuer die Antwort nach draussen."},
        {"innen_leer",
         {"an", {}, {}, " \n\t", "Text", "alle"},
         "Ohne Text verschickt der Assistent leere Antworten. Schreib wenigstens einen Satz."},
        {"aus_ohne_text", {"aus", {}, {}, "", "", "alle"}, nullptr},
        {"geplant_ohne_zeitraum", {"geplant", {}, {}, "x", "", "alle"}, nullptr},
    };
    for (const auto& f : faelle) {
        // Emptied for each case, so that a size of 1 below means this case's own write.
        anbieter->gesetzte_abwesenheit.clear();
        auto r = abwesenheit_beim_anbieter_setzen(kern, std::nullopt, f.neu);
        if (f.fehler) {
            ASSERT_FALSE(r) << f.name;
            EXPECT_EQ(r.error().text(), f.fehler) << f.name;
            EXPECT_TRUE(anbieter->gesetzte_abwesenheit.empty()) << f.name;
        } else {
            EXPECT_TRUE(r) << f.name;
            EXPECT_EQ(anbieter->gesetzte_abwesenheit.size(), 1u) << f.name;
        }
    }
    anbieter->fehler["set_auto_reply"] = core::BackendError::unsupported(
        "Dieses Postfach kann den Abwesenheits-Assistenten nicht einstellen.");
    // The record itself is valid, so the error can only come from the provider call.
    auto r = abwesenheit_beim_anbieter_setzen(kern, std::nullopt, {"aus", {}, {}, "", "", "alle"});
    EXPECT_EQ(r.error().kind, AppError::Kind::Sync);
    auto fremd = abwesenheit_abrufen(kern, "niemand@x.de");
    EXPECT_EQ(fremd.error().kind, AppError::Kind::Ablage);
}

}  // namespace
}  // namespace kelvo::app
