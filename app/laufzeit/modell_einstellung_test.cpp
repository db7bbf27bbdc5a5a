/*
 * Tests saving, loading, the start-up read, the connection and the booking against stores in
 * memory or in a temporary directory. Odd values are placed with the helper `meta`, which goes
 * round the trimming done on saving. Store failures are provoked by dropping the table that the
 * tested function needs.
 */
#include "app/laufzeit/modell_einstellung.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/testdata/testordner.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;
using store::test::zahl;

// None deletes the key, so a test can tell an absent value from an empty one. A failing ASSERT
// leaves only this helper, not the test that called it.
void meta(store::Store& s, std::string_view key, std::optional<std::string> wert) {
    if (wert) {
        ASSERT_TRUE(store::store_set_meta(s, key, *wert));
    } else {
        ASSERT_TRUE(s.db().stapel("DELETE FROM meta WHERE key = '" + std::string(key) + "'"));
    }
}

TEST(ModellEinstellung, SpeichernTrimmtLadenNimmtWieGespeichert) {
    auto s = store::store_open_in_memory().value();
    EXPECT_EQ(modell_einstellung_laden(s).value(), ModellEinstellung{});

    // The address starts with a space and a no-break space (U+00A0), so trimming has to cover more
    // than ASCII blanks.
    ASSERT_TRUE(modell_einstellung_speichern(s, {" \u00a0http://gw:4000/v1 \n", "\tqwen3 ", true}));
    EXPECT_EQ(store::store_get_meta(s, "llm_url").value(), "http://gw:4000/v1");
    EXPECT_EQ(store::store_get_meta(s, "llm_denken").value(), "1");
    EXPECT_EQ(modell_einstellung_laden(s).value(),
              (ModellEinstellung{"http://gw:4000/v1", "qwen3", true}));
    // This also stores an empty model name, which the loop below expects back in every case.
    ASSERT_TRUE(modell_einstellung_speichern(s, {"", "", false}));
    EXPECT_EQ(store::store_get_meta(s, "llm_denken").value(), "0");

    // Loading repairs nothing: blanks and odd values come back as stored.
    struct Fall {
        std::optional<std::string> denken;
        bool an;
    };
    for (const auto& f : {Fall{"1", true}, Fall{"1 ", false}, Fall{"true", false}, Fall{"0", false},
                          Fall{std::nullopt, false}}) {
        meta(s, "llm_denken", f.denken);
        meta(s, "llm_url", "  x  ");
        EXPECT_EQ(modell_einstellung_laden(s).value(), (ModellEinstellung{"  x  ", "", f.an}))
            << f.denken.value_or("(fehlt)");
    }
}

TEST(ModellEinstellung, FehlerDesSpeichersKommtZurueck) {
    auto s = store::store_open_in_memory().value();
    // Without the table the first access already fails, for reading and for writing.
    ASSERT_TRUE(s.db().stapel("DROP TABLE meta"));
    EXPECT_FALSE(modell_einstellung_laden(s));
    EXPECT_FALSE(modell_einstellung_speichern(s, {"u", "m", true}));
}

TEST(ModellEinstellung, VerbindungMitGrenzenUndDenkmodus) {
    for (const bool denken : {false, true}) {
        const auto v = ki_verbindung_bauen({"http://gw/pfad///", "m", denken}, "k");
        // The function returns the base type, so the cast is needed to read the endpoint's values;
        // a null result stops the test before it is dereferenced.
        const auto* e = dynamic_cast<const agent::EndpunktVerbindung*>(v.get());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->basis_url(), "http://gw/pfad");
        EXPECT_EQ(e->modell(), "m");
        EXPECT_EQ(e->schluessel(), "k");
        EXPECT_EQ(e->denken(), denken);
        EXPECT_EQ(e->zeitlimit(), std::chrono::seconds(600));
        EXPECT_EQ(e->stillstandslimit(), std::chrono::seconds(90));
    }
    // An address of slashes only becomes empty; building still never fails.
    const auto leer = ki_verbindung_bauen({"///", "m", false}, std::nullopt);
    // A cast to a reference throws on the wrong type instead of giving null, so no separate check
    // is needed.
    EXPECT_EQ(dynamic_cast<const agent::EndpunktVerbindung&>(*leer).basis_url(), "");
}

TEST(ModellEinstellung, GespeicherteEinstellungBeimStart) {
    platform::test::Testordner ordner;
    const fs::path d = ordner.pfad() / "TARVEX";
    {
        // This store stays open while the function opens a second connection to the same
        // directory, so the values must be visible across connections.
        auto s = store::store_open_in_data_dir(d).value();
        EXPECT_EQ(gespeicherte_modelleinstellung_lesen(d), std::nullopt);
        meta(s, "llm_url", "   ");
        EXPECT_EQ(gespeicherte_modelleinstellung_lesen(d), std::nullopt);
        // The setting keeps the trailing slashes; they are removed only when a connection is built
        // from it.
        meta(s, "llm_url", "http://gw/v1///");
        meta(s, "llm_modell", " \t");
        // "1 " is not exactly "1", so thinking is expected to be off below, just as the blank
        // model name is expected to become "qwen3".
        meta(s, "llm_denken", "1 ");
    }
    EXPECT_EQ(gespeicherte_modelleinstellung_lesen(d),
              (ModellEinstellung{"http://gw/v1///", "qwen3", false}));
    {
        auto s = store::store_open_in_data_dir(d).value();
        meta(s, "llm_modell", " m ");
        meta(s, "llm_denken", "1");
    }
    EXPECT_EQ(gespeicherte_modelleinstellung_lesen(d),
              (ModellEinstellung{"http://gw/v1///", " m ", true}));

    // A store that does not open counts as nothing stored.
    std::ofstream(ordner.pfad() / "datei") << "x";
    // "datei" is a regular file, so no directory can exist beneath it and opening the store fails.
    EXPECT_EQ(gespeicherte_modelleinstellung_lesen(ordner.pfad() / "datei" / "TARVEX"),
              std::nullopt);
}

TEST(ModellEinstellung, BuchenSchreibtJedeZeile) {
    auto s = store::store_open_in_memory().value();
    ASSERT_TRUE(llm_verbrauch_buchen(s, "", "modellprobe", "qwen3", 0, 0, 7));
    // 4'000'000'000 fits std::uint32_t but exceeds the signed 32-bit maximum of 2'147'483'647, so
    // a detour through a signed type would show.
    ASSERT_TRUE(llm_verbrauch_buchen(s, "a@x", "auftrag", "qwen3", 4'000'000'000u, 5, 8));
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM llm_verbrauch"), 2);
    // quote() turns the missing conversation into the text NULL; joining a bare NULL with || would
    // make the whole result NULL.
    EXPECT_EQ(
        store::test::text(s,
                          "SELECT konto || '|' || anlass || '|' || modell || '|' || "
                          "eingabe_token || '|' || ausgabe_token || '|' || wann_ms || "
                          "'|' || quote(conversation_id) FROM llm_verbrauch WHERE wann_ms = 8"),
        "a@x|auftrag|qwen3|4000000000|5|8|NULL");
    ASSERT_TRUE(s.db().stapel("DROP TABLE llm_verbrauch"));
    const auto r = llm_verbrauch_buchen(s, "a", "x", "m", 1, 1, 1);
    ASSERT_FALSE(r);
    // The prefix shows that the failure was passed on as a store error.
    EXPECT_TRUE(r.error().text().starts_with("Speicher: ")) << r.error().text();
}

}  // namespace
}  // namespace kelvo::app
