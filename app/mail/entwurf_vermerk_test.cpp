/*
 * Checks which stored JSON texts read back as a draft note and which account is used when none is
 * given. Contents are written through the store function, since entwurf_vermerk_speichern builds
 * its own JSON and could not produce the malformed cases.
 */
#include "app/mail/entwurf_vermerk.hpp"

#include <gtest/gtest.h>

#include "store/konten.hpp"
#include "store/mail/assistenz.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

// A stored note that does not read as the record is no note; an extra key is skipped.
TEST(EntwurfVermerk, LesenNachDenRegelnDesDatensatzes) {
    auto db = store::test::speicher_mit_konten();
    ASSERT_TRUE(store::store_add_account(db, "k", "k", "k", "graph"));
    // An empty erwartet means a successful read without a note, not an error.
    struct Fall {
        const char* name;
        std::string inhalt;
        std::optional<EntwurfVermerkDto> erwartet;
    };
    // The array form fills the fields by position: betreff, text, wannMs. It needs all three, just
    // as the object form does.
    const std::vector<Fall> faelle{
        {"gueltig mit Leerraum", "{\"betreff\":\"B\",\"text\":\"T\",\"wannMs\":5} \n\t",
         EntwurfVermerkDto{"B", "T", 5}},
        {"weiterer Schluessel", R"({"betreff":"B","modell":"x","text":"T","wannMs":5})",
         EntwurfVermerkDto{"B", "T", 5}},
        {"als Feld", R"(["B","T",-7])", EntwurfVermerkDto{"B", "T", -7}},
        {"Feld zu kurz", R"(["B","T"])", std::nullopt},
        {"leeres Objekt", "{}", std::nullopt},
        {"Bruch", R"({"betreff":"B","text":"T","wannMs":1.5})", std::nullopt},
        {"betreff null", R"({"betreff":null,"text":"T","wannMs":5})", std::nullopt},
        {"ohne text", R"({"betreff":"B","wannMs":5})", std::nullopt},
        {"doppelt", R"({"betreff":"B","betreff":"C","text":"T","wannMs":5})", std::nullopt},
        {"Text danach", "{\"betreff\":\"B\",\"text\":\"T\",\"wannMs\":5}x", std::nullopt},
    };
    // All cases share one account, mail and kind, so each save replaces the content of the round
    // before.
    for (const auto& f : faelle) {
        ASSERT_TRUE(
            store::store_save_assist_ergebnis(db, "k", "m1", "entwurf", "s", f.inhalt, "m", 1));
        EXPECT_EQ(entwurf_vermerk_lesen(db, "k", "m1").value(), f.erwartet) << f.name;
    }
    EXPECT_EQ(entwurf_vermerk_lesen(db, "k", "fehlt").value(), std::nullopt);
    // Without an account the main account's note.
    store::test::sql(db, "INSERT INTO meta VALUES ('ms_konto', 'k')");
    // The last table case, with text after the object, is still stored, so the main account has no
    // readable note until the next save.
    EXPECT_EQ(entwurf_vermerk_lesen(db, std::nullopt, "m1").value(), std::nullopt);
    ASSERT_TRUE(
        store::store_save_assist_ergebnis(db, "k", "m1", "entwurf", "s", R"(["B","T",1])", "m", 1));
    EXPECT_EQ(entwurf_vermerk_lesen(db, std::nullopt, "m1").value(),
              (EntwurfVermerkDto{"B", "T", 1}));
}

}  // namespace
}  // namespace kelvo::app
