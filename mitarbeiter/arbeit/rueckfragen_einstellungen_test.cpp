// The settings questions after the settings' save: without suggestions none is asked, and a change
// counts as use.

#include <gtest/gtest.h>

#include "mitarbeiter/arbeit/einstellungen_speichern.hpp"
#include "mitarbeiter/rueckfragen/testdata/test_rueckfragen.hpp"

namespace kelvo::mitarbeiter {
namespace {

using test::kStart;
using test::kTag;
using test::Rueckfragen;

// Switching suggestions off silences the questions only; a sentence from the user about them is
// still understood and answered.
TEST_F(Rueckfragen, OhneVorschlaegeKeineFrageAberAntworten) {
    auto e = mitarbeiter_einstellungen_laden(a.db);
    ASSERT_TRUE(e);
    e->proaktiv = false;
    ASSERT_TRUE(mitarbeiter_einstellungen_speichern(a.db, a.ordner.pfad(), *e));
    // With the briefing due, a missing question can only come from the switch.
    nur_faellig("briefing", kStart);
    auto f = rueckfrage_waehlen(a.db, kStart);
    ASSERT_TRUE(f);
    // The call succeeds and its inner value is empty: having no question is not an error.
    EXPECT_FALSE(*f);
    ASSERT_TRUE(rueckfrage_antwort_erkennen(a.db, "Zum Tagesbriefing gelegentlich nachfragen.",
                                            std::nullopt, kStart));
    EXPECT_EQ(
        letzte_antwort(),
        "Zum Tagesbriefing frage ich gelegentlich wieder nach, frühestens in 30 Tagen. Die "
        "Funktion selbst bleibt unverändert. Zusätzliche Vorschläge sind derzeit ausgeschaltet; "
        "solange bleibt auch diese Nachfrage aus.");
    auto liste = rueckfragen_liste(a.db);
    ASSERT_TRUE(liste);
    EXPECT_EQ((*liste)["aktiv"], false);
}

// Changed settings count as use of their areas and push their next question back, while an area
// without a change keeps its date.
TEST_F(Rueckfragen, EinstellungsaenderungZaehltAlsNutzung) {
    // Captured once before the save, so that the second capture has a change to find.
    ASSERT_TRUE(rueckfragen_nutzung_erfassen(a.db, kStart));
    ASSERT_TRUE(rueckfragen_modus_setzen(a.db, "gedaechtnis", "nie", std::nullopt, kStart));
    const auto wv = faellig("wiedervorlagen");
    auto e = mitarbeiter_einstellungen_laden(a.db);
    ASSERT_TRUE(e);
    e->briefing.uhrzeit = "07:15";
    e->kontext.fensterToken = 128'000;
    e->tageslimit = 200;
    ASSERT_TRUE(mitarbeiter_einstellungen_speichern(a.db, a.ordner.pfad(), *e));
    const std::int64_t jetzt = kStart + 2 * kTag;
    ASSERT_TRUE(rueckfragen_nutzung_erfassen(a.db, jetzt));
    // The 30 days run from the second capture, two days after kStart.
    EXPECT_GE(faellig("briefing"), jetzt + 30 * kTag);
    EXPECT_GE(faellig("arbeitsweise"), jetzt + 30 * kTag);
    // Set to "nie", the area stays without a due date even though its use is recorded.
    EXPECT_EQ(faellig("gedaechtnis"), -1);
    EXPECT_EQ(a.zahl("SELECT genutzt FROM rueckfragen WHERE bereich='gedaechtnis'"), jetzt);
    EXPECT_EQ(faellig("wiedervorlagen"), wv);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM rueckfragen WHERE genutzt IS NULL"), 1);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
