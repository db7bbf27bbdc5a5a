/*
 * Tests loading and saving of the MCP settings with a store and a key ring held in memory. The
 * first test feeds raw texts into the store to fix which settings are readable. The second follows
 * one access key through its life, and its steps build on each other: no key, first key, reuse,
 * renewal, switching off, and replacement of a short key.
 */
#include "app/mcp/konfig.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "core/json.hpp"

namespace kelvo::app {
namespace {

// Built anew in each test, so no key or setting carries over from one to the other.
struct Umgebung {
    store::Store store = store::store_open_in_memory().value();
    auth::Anmeldeablage ablage{.speicher = std::make_shared<platform::SchluesselbundImSpeicher>()};
};

TEST(McpKonfig, LiestNurVollstaendigeEinstellungen) {
    Umgebung u;
    EXPECT_EQ(mcp_konfig_laden(u.store).value(), Konfig{});
    struct Fall {
        std::string text;
        // Without a value, the text must be rejected.
        std::optional<Konfig> konfig;
    };
    // The order of keys is free and `automatisch` may be absent, but a missing `rechte`, a
    // repeated key, an unknown right or a wrong type makes the whole text unreadable.
    const std::vector<Fall> faelle = {
        {R"({"rechte":["mail-lesen"],"aktiv":true})",
         Konfig{.aktiv = true, .rechte = {Recht::mail_lesen}, .automatisch = {}}},
        {R"({"aktiv":true})", std::nullopt},
        {R"({"aktiv":true,"rechte":[],"rechte":[]})", std::nullopt},
        {R"({"aktiv":true,"rechte":["mail-lesen","post-lesen"]})", std::nullopt},
        {R"({"aktiv":"ja","rechte":[]})", std::nullopt},
    };
    for (const auto& f : faelle) {
        ASSERT_TRUE(store::store_set_meta(u.store, kMcpKonfigSchluessel, f.text));
        auto k = mcp_konfig_laden(u.store);
        if (f.konfig) {
            ASSERT_TRUE(k) << f.text << ": " << k.error();
            EXPECT_EQ(*k, *f.konfig) << f.text;
        } else {
            EXPECT_FALSE(k) << f.text;
        }
    }
}

TEST(McpKonfig, DerSchluesselEntstehtEinmalUndWirdNurAufWunschErneuert) {
    Umgebung u;
    EXPECT_EQ(mcp_schluessel_laden(u.ablage).error(), "MCP wurde noch nicht aktiviert.");
    // Off: no key is made.
    EXPECT_EQ(mcp_konfig_speichern(Konfig{}, true, u.ablage, u.store).value(), std::nullopt);
    EXPECT_FALSE(mcp_schluessel_laden(u.ablage));

    const Konfig an{.aktiv = true,
                    .rechte = {Recht::mail_lesen, Recht::mail_schreiben},
                    .automatisch = {"mail.entwurf"}};
    auto erster = mcp_konfig_speichern(an, false, u.ablage, u.store).value();
    ASSERT_TRUE(erster);
    EXPECT_TRUE(std::regex_match(*erster, std::regex("[0-9a-f]{64}")));
    // Compared as text, which fixes the stored form: keys in declared order, no spaces, and
    // `automatisch` written out.
    EXPECT_EQ(
        store::store_get_meta(u.store, kMcpKonfigSchluessel).value(),
        R"({"aktiv":true,"rechte":["mail-lesen","mail-schreiben"],"automatisch":["mail.entwurf"]})");
    auto gespeichert = auth::abgelegte_anmeldung_laden(u.ablage, kMcpSchluesselEintrag).value();
    ASSERT_TRUE(gespeichert);
    EXPECT_EQ(gespeichert->refresh_token, *erster);
    EXPECT_EQ(u.ablage.dienst, "Fenra Kelvo");

    // Saving again without the wish for a new key must answer the same one, or clients already set
    // up would lose access.
    EXPECT_EQ(mcp_konfig_speichern(an, false, u.ablage, u.store).value(), erster);
    auto zweiter = mcp_konfig_speichern(an, true, u.ablage, u.store).value();
    EXPECT_NE(zweiter, erster);
    EXPECT_EQ(mcp_schluessel_laden(u.ablage).value(), *zweiter);

    // Switched off, the key stays and is still given out.
    EXPECT_EQ(mcp_konfig_speichern(Konfig{}, true, u.ablage, u.store).value(), std::nullopt);
    EXPECT_EQ(mcp_schluessel_laden(u.ablage).value(), *zweiter);

    // A stored key under 32 bytes is replaced without being asked.
    ASSERT_TRUE(auth::anmeldung_ablegen(u.ablage, {.name = std::string(kMcpSchluesselEintrag),
                                                   .refresh_token = std::string(31, 'a')}));
    // 31 bytes lie just below the limit of 32, so the key is replaced although `neuer_schluessel`
    // is false; the length of 64 shows the new one.
    auto dritter = mcp_konfig_speichern(an, false, u.ablage, u.store).value();
    ASSERT_TRUE(dritter);
    EXPECT_EQ(dritter->size(), 64u);
}

}  // namespace
}  // namespace kelvo::app
