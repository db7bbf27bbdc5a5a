/*
 * Checks splitting, rebuilding, replacing and deleting of connection keys against an in-memory
 * credential store, and one round trip against the Secret Service. Some tests write through the
 * functions under test and then look at the raw entries; others put raw entries in and read them
 * back as a key. The fixture gives each of its tests a fresh folder and store.
 */
#include "app/anbindungen/schluessel.hpp"

#include <gtest/gtest.h>

#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::app {
namespace {

class Anbindungsschluessel : public ::testing::Test {
  protected:
    platform::test::Testordner ordner;
    platform::SchluesselbundImSpeicher bund;

    // Takes the value without a check, which holds because the test folder exists.
    std::string kopf(std::string_view kennung) {
        return *anbindungsschluessel_eintrag(ordner.pfad(), kennung);
    }
    std::optional<std::string> eintrag(const std::string& benutzer) {
        // The star removes the error layer and keeps the inner optional, so a missing entry shows
        // as nullopt.
        return *bund.lesen(kAnbindungsdienst, benutzer);
    }
};

TEST_F(Anbindungsschluessel, StueckeUndKopf) {
    // One character over the piece limit: 900 go into piece 0 and 1 into piece 1.
    const std::string schluessel(901, 'k');
    ASSERT_TRUE(anbindungsschluessel_schreiben(bund, ordner.pfad(), "crm", schluessel));
    EXPECT_EQ(eintrag(kopf("crm")), "#kelvo-anbindung-v1:2");
    EXPECT_EQ(eintrag(kopf("crm") + "#0"), std::string(900, 'k'));
    EXPECT_EQ(eintrag(kopf("crm") + "#1"), "k");
    EXPECT_EQ(*anbindungsschluessel_lesen(bund, ordner.pfad(), "crm"), schluessel);
    // 24 hexadecimal digits, then the colon and the three letters of crm.
    EXPECT_EQ(kopf("crm").size(), 24u + 4u);
}

TEST_F(Anbindungsschluessel, ZeichenAusserhalbDerEbeneBeginntNeuesStueck) {
    // The four bytes are one character that takes two UTF-16 units. 899 + 2 is 901, so it moves
    // whole into piece 1 and piece 0 stays one unit short.
    const std::string schluessel = std::string(899, 'a') + "\xF0\x9F\x94\x91";
    ASSERT_TRUE(anbindungsschluessel_schreiben(bund, ordner.pfad(), "crm", schluessel));
    EXPECT_EQ(eintrag(kopf("crm")), "#kelvo-anbindung-v1:2");
    EXPECT_EQ(eintrag(kopf("crm") + "#1"), "\xF0\x9F\x94\x91");
    EXPECT_EQ(*anbindungsschluessel_lesen(bund, ordner.pfad(), "crm"), schluessel);
}

TEST_F(Anbindungsschluessel, GrenzenUndErsetzen) {
    constexpr std::string_view kUngueltig =
        "Der Verbindungsschlüssel ist leer, zu lang oder enthält Zeilenumbrüche.";
    for (const auto& falsch : {std::string(), std::string(32'001, 'x'), std::string("a\nb")})
        EXPECT_EQ(anbindungsschluessel_schreiben(bund, ordner.pfad(), "crm", falsch).error(),
                  kUngueltig);
    // The refused keys left nothing behind, so the checks run before the first write.
    EXPECT_EQ(bund.anzahl(), 0u);
    ASSERT_TRUE(
        anbindungsschluessel_schreiben(bund, ordner.pfad(), "crm", std::string(32'000, 'x')));
    // 35 full pieces hold 31'500 characters; the other 500 make the 36th.
    EXPECT_EQ(eintrag(kopf("crm")), "#kelvo-anbindung-v1:36");
    ASSERT_TRUE(anbindungsschluessel_schreiben(bund, ordner.pfad(), "crm", std::string("kurz")));
    EXPECT_EQ(bund.anzahl(), 2u);  // head and piece 0; the 35 others are gone
    ASSERT_TRUE(anbindungsschluessel_schreiben(bund, ordner.pfad(), "crm", std::nullopt));
    EXPECT_EQ(bund.anzahl(), 0u);
    EXPECT_EQ(*anbindungsschluessel_lesen(bund, ordner.pfad(), "crm"), std::nullopt);
    // Deleting what is already gone succeeds as well.
    EXPECT_TRUE(anbindungsschluessel_schreiben(bund, ordner.pfad(), "crm", std::nullopt));
}

TEST_F(Anbindungsschluessel, KopfzeilenVonHand) {
    // The order matters: the last row leaves a head that counts three pieces in the store, and the
    // lines after the loop build on it. -1 and x fail as numbers, while 0 and 65 are numbers
    // outside 1 to 64.
    const std::pair<std::string_view, std::string_view> faelle[] = {
        {"#kelvo-anbindung-v1:0", "Der hinterlegte Verbindungsschlüssel ist ungültig."},
        {"#kelvo-anbindung-v1:65", "Der hinterlegte Verbindungsschlüssel ist ungültig."},
        {"#kelvo-anbindung-v1:", "Der hinterlegte Verbindungsschlüssel ist unvollständig."},
        {"#kelvo-anbindung-v1:-1", "Der hinterlegte Verbindungsschlüssel ist unvollständig."},
        {"#kelvo-anbindung-v1:x", "Der hinterlegte Verbindungsschlüssel ist unvollständig."},
        {"#kelvo-anbindung-v1:+3",
         "Ein Teil des Verbindungsschlüssels fehlt. Bitte den Schlüssel neu hinterlegen."},
    };
    for (const auto& [geheimnis, text] : faelle) {
        ASSERT_TRUE(bund.schreiben(kAnbindungsdienst, kopf("crm"), geheimnis));
        EXPECT_EQ(anbindungsschluessel_lesen(bund, ordner.pfad(), "crm").error(), text)
            << geheimnis;
    }
    // Supplies the three pieces the +3 head was missing, so the same head now reads.
    for (int j = 0; j < 3; ++j)
        ASSERT_TRUE(bund.schreiben(kAnbindungsdienst, kopf("crm") + "#" + std::to_string(j), "ab"));
    EXPECT_EQ(*anbindungsschluessel_lesen(bund, ordner.pfad(), "crm"), "ababab");
    // Without the mark the secret itself is the key; the three pieces still stored are ignored.
    ASSERT_TRUE(bund.schreiben(kAnbindungsdienst, kopf("crm"), "von Hand"));
    EXPECT_EQ(*anbindungsschluessel_lesen(bund, ordner.pfad(), "crm"), "von Hand");
}

TEST_F(Anbindungsschluessel, ProfilUndStoerungen) {
    platform::test::Testordner anderer;
    ASSERT_TRUE(anbindungsschluessel_schreiben(bund, ordner.pfad(), "crm", std::string("a")));
    // Same store and same identifier, but another folder gives another prefix, so no head is
    // found.
    EXPECT_EQ(*anbindungsschluessel_lesen(bund, anderer.pfad(), "crm"), std::nullopt);
    EXPECT_EQ(anbindungsschluessel_lesen(bund, ordner.pfad() / "fehlt", "crm").error(),
              "Das Kelvo-Profil ist nicht verfügbar.");
    bund.stoerung_setzen(platform::SchluesselbundFehler::Art::lesen);
    EXPECT_EQ(anbindungsschluessel_lesen(bund, ordner.pfad(), "crm").error(),
              "Der Verbindungsschlüssel konnte nicht gelesen werden.");
    bund.stoerung_setzen(platform::SchluesselbundFehler::Art::schreiben);
    EXPECT_EQ(anbindungsschluessel_schreiben(bund, ordner.pfad(), "crm", std::string("b")).error(),
              "Der Verbindungsschlüssel konnte nicht gespeichert werden.");
    bund.stoerung_setzen(platform::SchluesselbundFehler::Art::entfernen);
    // The message names a piece because deletion starts with the pieces and stops at the first
    // failure, before the head.
    EXPECT_EQ(anbindungsschluessel_schreiben(bund, ordner.pfad(), "crm", std::nullopt).error(),
              "Ein Schlüsselteil konnte nicht entfernt werden.");
}

// The same rules against the desktop's Secret Service (gnome-keyring in a private session).
TEST(AnbindungsschluesselSecretService, SpeichernLesenEntfernen) {
    // Without the session the test fails instead of being skipped.
    ASSERT_TRUE(platform::test::gemeinsame_sitzung().bereit())
        << "kein gnome-keyring in privater Sitzung";
    auto bund = platform::schluesselbund_secret_service();
    platform::test::Testordner ordner;
    const std::string schluessel(901, 'g');
    ASSERT_TRUE(anbindungsschluessel_schreiben(*bund, ordner.pfad(), "crm", schluessel));
    const auto kopf = *anbindungsschluessel_eintrag(ordner.pfad(), "crm");
    EXPECT_EQ(*bund->lesen(kAnbindungsdienst, kopf), "#kelvo-anbindung-v1:2");
    EXPECT_EQ(*anbindungsschluessel_lesen(*bund, ordner.pfad(), "crm"), schluessel);
    ASSERT_TRUE(anbindungsschluessel_schreiben(*bund, ordner.pfad(), "crm", std::nullopt));
    EXPECT_EQ(*bund->benutzer_auflisten(kAnbindungsdienst, kopf), std::vector<std::string>{});
}

}  // namespace
}  // namespace kelvo::app
