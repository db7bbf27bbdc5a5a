/*
 * Checks the classification of tool names in two ways: totals over all table rows, and single
 * names at the edges of the rules. The totals notice a card that changes its group, while the
 * single names also cover the fallback for names that have no card. A new row needs the totals
 * adjusted.
 */
#include "app/werkzeugruf/zustaendigkeit.hpp"

#include <gtest/gtest.h>

#include "app/werkzeugruf/werkzeugtabelle.hpp"

namespace kelvo::app::werkzeugruf {
namespace {

using Z = Zustaendigkeit;

TEST(Zustaendigkeit, TeiltDieTabelle50Zu34Zu19) {
    int synchron = 0, asynchron = 0, huelle = 0, verwaltung = 0, ohne_abruf = 0, aendernd = 0;
    for (const auto& w : KERN_WERKZEUGE) {
        // There is no default branch, so a value outside the three would be counted nowhere and
        // the sums would fall short of the 103 rows (50 + 34 + 19).
        switch (werkzeug_zustaendigkeit(w.name)) {
            case Z::KernSynchron:
                ++synchron;
                break;
            case Z::KernAsynchron:
                ++asynchron;
                break;
            case Z::Huelle:
                ++huelle;
                break;
        }
        // A true result adds 1, a false one 0.
        verwaltung += ist_verwaltungswerkzeug(w.name);
        ohne_abruf += verwaltungswerkzeug_ohne_abruf(w.name);
        aendernd += werkzeug_aendert_konto(w.name);
    }
    EXPECT_EQ(synchron, 50);
    EXPECT_EQ(asynchron, 34);
    EXPECT_EQ(huelle, 19);
    EXPECT_EQ(verwaltung, 36);
    // The gap to the 36 above is the three fetching tools.
    EXPECT_EQ(ohne_abruf, 33);
    EXPECT_EQ(aendernd, 25);
}

TEST(Zustaendigkeit, GrenzfaelleDerNamen) {
    // The "planning." prefix counts only with its dot and in lower case, and nothing needs to
    // follow it. `dateien.lesen` does not have that prefix, so its shell answer comes from its
    // card.
    const std::vector<std::pair<std::string_view, Z>> faelle = {
        {"planning.", Z::Huelle},
        {"planning.irgendwas", Z::Huelle},
        {"planning", Z::KernSynchron},
        {"planningX", Z::KernSynchron},
        {"Planning.move_event", Z::KernSynchron},
        {"dateien.lesen", Z::Huelle},
        {"dateien.ordner", Z::Huelle},
        {"dateien.schreiben", Z::KernSynchron},
        {"quarantaene.liste", Z::Huelle},
        {"quarantaene.", Z::KernSynchron},
        {"quarantaene.neu", Z::KernSynchron},
        {"mail.list_page", Z::KernSynchron},
        {"mail.sync_folder", Z::KernAsynchron},
        {"office.sync", Z::KernAsynchron},
        {"mail.revise_draft", Z::KernSynchron},
        {"buero.funktionen", Z::KernAsynchron},
        {"mail.recipient_styles", Z::KernSynchron},
        {"aufgaben.speichern", Z::KernAsynchron},
        {"", Z::KernSynchron},
    };
    for (const auto& [name, z] : faelle) EXPECT_EQ(werkzeug_zustaendigkeit(name), z) << name;
    // False has two meanings for this function: a fetching administration tool, or no
    // administration tool at all.
    EXPECT_FALSE(verwaltungswerkzeug_ohne_abruf("mail.list_page"));
    EXPECT_FALSE(verwaltungswerkzeug_ohne_abruf("mail.sync_folder"));
    EXPECT_TRUE(verwaltungswerkzeug_ohne_abruf("office.sync"));
    EXPECT_FALSE(ist_verwaltungswerkzeug("mail.revise_draft"));
    // Changing the account is independent of who serves the call: `mail.revise_draft` runs
    // synchronously and changes it, while `aufgaben.speichern` runs asynchronously and does not
    // count as changing it.
    EXPECT_TRUE(werkzeug_aendert_konto("mail.revise_draft"));
    EXPECT_FALSE(werkzeug_aendert_konto("aufgaben.speichern"));
    EXPECT_TRUE(werkzeug_aendert_konto("aufgaben.ordner_anlegen"));
    EXPECT_FALSE(ist_verwaltungswerkzeug("") || verwaltungswerkzeug_ist_asynchron("") ||
                 verwaltungswerkzeug_ohne_abruf("") || werkzeug_aendert_konto(""));
}

}  // namespace
}  // namespace kelvo::app::werkzeugruf
