/*
 * Runs the entries that save, delete or answer PIM items against a test core and checks which
 * changes move the stamp in `b.stand` and which error a failure hands back. The fixture builds a
 * new `Betrieb` for each test, with its own core behind a lock and a stamp at 0. One test walks a
 * table of cases over that single `Betrieb`; the other breaks first the store and then the lock
 * and reads the errors.
 */
#include "app/pim/pimaenderungen.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/pim/notizen.hpp"

namespace kelvo::app {
namespace {

struct Pimaenderungen : ::testing::Test {
    std::shared_ptr<test::TestAnbieter> anbieter = std::make_shared<test::TestAnbieter>();
    Betrieb b;
    void SetUp() override {
        // The capabilities are set before `kern_mit` gets the provider, so building the core
        // already sees the full set.
        anbieter->faehigkeiten = test::volle_faehigkeiten();
        b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
            std::in_place, Kernzustand{test::kern_mit(anbieter), nullptr, std::nullopt, nullptr});
        b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
    }
};

// A task, note or invitation change that went through raises the stamp once, so the views
// refresh; a refused one leaves it, and events and contacts, whose views reload themselves.
TEST_F(Pimaenderungen, DurchgegangeneAenderungErhoehtDenStand) {
    // `erfolg` alone does not settle the stamp: "Termin" and "Aufgabe" both succeed, but only the
    // latter has `zaehlt` set.
    struct Fall {
        const char* name;
        std::function<bool(Betrieb&)> aendern;
        bool erfolg;
        bool zaehlt;
    };
    const auto termin = [](std::string titel) {
        TerminEingabe e;
        e.titel = std::move(titel);
        e.beginn_ms = 1000;
        e.ende_ms = 2000;
        return e;
    };
    const Fall faelle[] = {
        {"Termin",
         [&](Betrieb& b) {
             return termin_speichern(b, std::nullopt, termin("Treffen")).has_value();
         },
         true, false},
        {"Termin ohne Titel",
         [&](Betrieb& b) { return termin_speichern(b, std::nullopt, termin(" ")).has_value(); },
         false, false},
        {"Kontakt",
         [](Betrieb& b) {
             KontaktEingabe e;
             e.name = "Erna";
             e.adressen = {"e@x.de"};
             return kontakt_speichern(b, std::nullopt, e).has_value();
         },
         true, false},
        {"Kontakt ohne Kennung",
         [](Betrieb& b) { return kontakt_entfernen(b, std::nullopt, " ").has_value(); }, false,
         false},
        {"Aufgabe",
         [](Betrieb& b) {
             AufgabeEingabe e;
             e.titel = "Angebot schicken";
             return aufgabe_speichern(b, std::nullopt, 1000, e).has_value();
         },
         true, true},
        {"Notiz",
         [](Betrieb& b) {
             return notiz_speichern(b, std::nullopt, std::nullopt, "Ablauf", "Zuerst die Liste", "",
                                    1000, false)
                 .has_value();
         },
         true, true},
        {"Einladung ohne Nachricht",
         [](Betrieb& b) {
             return einladung_beantworten(b, std::nullopt, " ", core::Einladungsantwort::zusagen,
                                          std::nullopt, true)
                 .has_value();
         },
         false, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // The cases share one stamp, so each compares with the value just before it: the task case
        // goes from 0 to 1, the note case from 1 to 2.
        const auto vorher = b.stand->load();
        EXPECT_EQ(f.aendern(b), f.erfolg);
        EXPECT_EQ(b.stand->load(), vorher + (f.zaehlt ? 1 : 0));
    }
}

// The entries hand a failure on with its kind, for the tool executor and the co-worker that
// decide by it; a poisoned core answers its text alone.
TEST_F(Pimaenderungen, FehlerBehaltenIhreArt) {
    AufgabeEingabe e;
    e.titel = "Angebot schicken";
    {
        // The guard `k` lives only in this block, so the lock is free again before
        // `aufgabe_speichern` is called.
        auto k = b.kern->sperren();
        ASSERT_TRUE(k);
        // The title is filled in, so with the table gone the save fails in the store and not on
        // its input.
        ASSERT_TRUE((*k)->api.haupt.speicher.db().stapel("DROP TABLE aufgaben"));
    }
    auto r = aufgabe_speichern(b, std::nullopt, 1000, e);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, AppError::Kind::Store) << r.error().text();

    b.kern->sperren()->vergiften();
    auto vergiftet = aufgabe_speichern(b, std::nullopt, 1000, e);
    ASSERT_FALSE(vergiftet);
    // The table is still missing, so this text in place of the store's error shows that the
    // poisoned lock is reported first.
    EXPECT_EQ(vergiftet.error().text(), kKernUnklar);
}

}  // namespace
}  // namespace kelvo::app
