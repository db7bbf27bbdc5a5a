/*
 * Checks that the shared move, delete and count operations behave alike for tasks, notes and
 * contacts, and that deleting a contact takes its addresses along. `fuellen` writes the same three
 * items into whichever table is asked for, through that table's own upsert, and the tests then
 * work on them through the shared operations.
 */
#include "store/pim/pim_eintraege.hpp"

#include <gtest/gtest.h>

#include "store/pim/aufgaben.hpp"
#include "store/pim/kontakte.hpp"
#include "store/pim/notizen.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

// Items "x", "y" in account "a" and "x" in account "b" of the table.
void fuellen(Store& s, PimEintraege tabelle) {
    // Only the first element spells out its type; the braces after it are read as the same pair of
    // C strings.
    for (const auto& [konto, id] : {std::pair{"a", "x"}, {"a", "y"}, {"b", "x"}}) {
        // Starts out as success, so a branch has to assign it only when there is an error to
        // report.
        std::expected<void, StoreError> r;
        switch (tabelle) {
            case PimEintraege::aufgaben:
                r = store_upsert_aufgabe(s, core::Task{id, konto, "T", {}, false, {}, "", {}});
                break;
            case PimEintraege::notizen: {
                auto n = test::notiz(id, 1, "N");
                n.account = konto;
                r = store_upsert_notiz(s, n);
                break;
            }
            case PimEintraege::kontakte: {
                core::Contact k;
                k.id = id;
                k.account = konto;
                k.display_name = "K";
                k.emails = {std::string(id) + "@example.org"};
                auto geschrieben = store_upsert_kontakt(s, k);
                // The contact upsert answers with another result type, so only its error is
                // carried over.
                if (!geschrieben) r = std::unexpected(geschrieben.error());
                break;
            }
        }
        ASSERT_TRUE(r) << r.error().text();
    }
}

TEST(PimEintraege, VerschiebenZaehlenLoeschenJeTabelle) {
    for (const auto tabelle :
         {PimEintraege::aufgaben, PimEintraege::notizen, PimEintraege::kontakte}) {
        // Names the table by its enum number in a failure message, since the same lines run for
        // all three.
        SCOPED_TRACE(static_cast<int>(tabelle));
        auto s = test::speicher_mit_konten();
        fuellen(s, tabelle);

        // " G\t" and the plain "G" of the next move must end in one group, which is why the count
        // below is 2 and not 1 and 1.
        EXPECT_TRUE(store_move_pim_eintrag(s, tabelle, "a", "x", " G\t").value());
        EXPECT_TRUE(store_move_pim_eintrag(s, tabelle, "a", "y", "G").value());
        EXPECT_TRUE(store_move_pim_eintrag(s, tabelle, "b", "x", "H").value());
        EXPECT_FALSE(store_move_pim_eintrag(s, tabelle, "a", "fehlt", "G").value());
        EXPECT_EQ(store_count_pim_eintraege_by_ordner(s, tabelle, "a").value(),
                  (std::vector<OrdnerAnzahl>{{"G", 2}}));

        // Back into the standard folder: no longer counted.
        EXPECT_TRUE(store_move_pim_eintrag(s, tabelle, "a", "y", "").value());
        EXPECT_EQ(store_count_pim_eintraege_by_ordner(s, tabelle, "a").value(),
                  (std::vector<OrdnerAnzahl>{{"G", 1}}));

        // x was the last item in "G" and y is back in the standard folder, so the group vanishes
        // instead of showing 0.
        EXPECT_TRUE(store_delete_pim_eintrag(s, tabelle, "a", "x").value());
        EXPECT_FALSE(store_delete_pim_eintrag(s, tabelle, "a", "x").value());
        EXPECT_TRUE(store_count_pim_eintraege_by_ordner(s, tabelle, "a").value().empty());
        // The other account's item of the same id stays.
        EXPECT_EQ(store_count_pim_eintraege_by_ordner(s, tabelle, "b").value(),
                  (std::vector<OrdnerAnzahl>{{"H", 1}}));
    }
}

TEST(PimEintraege, KontaktGehtMitSeinenAdressen) {
    auto s = test::speicher_mit_konten();
    fuellen(s, PimEintraege::kontakte);
    EXPECT_TRUE(store_delete_pim_eintrag(s, PimEintraege::kontakte, "a", "x").value());
    // x and y had one address each; the one left belongs to y.
    EXPECT_EQ(test::zahl(s, "SELECT COUNT(*) FROM kontakt_adressen WHERE account = 'a'"), 1);
    // Account b still has a contact with this very address, so the lookup must keep to the account
    // it is given.
    EXPECT_FALSE(store_find_kontakt_by_adresse(s, "a", "x@example.org").value().has_value());
}

}  // namespace
}  // namespace kelvo::store
