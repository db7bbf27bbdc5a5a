/*
 * Drives the registry directly, without a real loader: each test plays the window, the loader and
 * the sender by calling their steps in turn. Times are passed in as plain numbers, so age limits
 * are checked without waiting. States are compared as one line of text from zustaende, refusals by
 * their full message.
 */
#include "app/mail/versand/uebernahme.hpp"

#include <gtest/gtest.h>

namespace kelvo::app {
namespace {

std::string text(const AppResult<void>& r) { return r ? "ok" : r.error().text(); }
template <class T>
std::string text(const AppResult<T>& r) {
    return r ? "ok" : r.error().text();
}

// Gives for example "a1=offen a2=offen laeuft", or "ruht sendbar" for an empty list. On failure it
// returns the error text, so a mismatch shows the reason.
std::string zustaende(UebernahmeVorrat& v, const std::string& marke) {
    auto stand = weiterleitung_holen(v, marke);
    if (!stand) return stand.error().text();
    std::string s;
    for (const auto& a : stand->anhaenge) s += a.anhang + "=" + a.zustand + " ";
    s += stand->laeuft ? "laeuft" : "ruht";
    s += stand->sendbar ? " sendbar" : "";
    return s;
}

const std::vector<core::Attachment> kZwei = {{"a1", "plan.pdf", "application/pdf", 10},
                                             {"a2", "bild.png", "image/png", 20}};

// The registry keeps 16 hand-overs: the 17th drops the oldest (ties by
// marke), and a hand-over of 12 hours is gone; a future creation is young.
TEST(Uebernahme, GrenzenNachAnzahlUndAlter) {
    UebernahmeVorrat v;
    std::vector<std::string> marken;
    for (int i = 0; i < 16; ++i) {
        // The first two share the time 100 and the others run from 102 to 115, so the oldest is a
        // tie that only the marke can settle.
        auto m = weiterleitung_anlegen(v, std::nullopt, "m" + std::to_string(i), {}, false,
                                       i < 2 ? 100 : 100 + i);
        ASSERT_TRUE(m);
        EXPECT_TRUE(m->starts_with("wl-")) << *m;
        marken.push_back(*m);
    }
    // The marke contains a hash of the mail id, so which of the two sorts first is not evident
    // from the ids. Comparing the strings follows the map's own order.
    const auto erste = std::min(marken[0], marken[1]);
    const auto zweite = std::max(marken[0], marken[1]);
    ASSERT_TRUE(weiterleitung_anlegen(v, std::nullopt, "neu", {}, false, 200));
    EXPECT_TRUE(weiterleitung_holen(v, zweite));
    EXPECT_EQ(text(weiterleitung_holen(v, erste)),
              "Ablage: Zu diesem Verfassen-Fenster liegen keine übernommenen Anhänge (mehr) "
              "bereit (" +
                  erste +
                  "). Das passiert, wenn es sehr lange offen stand. Schliesse "
                  "es und leite die Nachricht neu weiter — dann gehen die Anhänge wieder mit.");

    UebernahmeVorrat alt;
    auto zukunft = weiterleitung_anlegen(alt, std::nullopt, "z", {}, false, 90'000'000);
    auto grenze = weiterleitung_anlegen(alt, std::nullopt, "g", {}, false, 1);
    auto knapp = weiterleitung_anlegen(alt, std::nullopt, "k", {}, false, 2);
    ASSERT_TRUE(zukunft && grenze && knapp);
    // Seen from 43'200'001, grenze is exactly 43'200'000 old and goes, knapp is one millisecond
    // younger and stays, and zukunft has a negative age.
    ASSERT_TRUE(weiterleitung_anlegen(alt, std::nullopt, "x", {}, false, 43'200'001));
    EXPECT_FALSE(weiterleitung_holen(alt, *grenze));
    EXPECT_TRUE(weiterleitung_holen(alt, *knapp));
    EXPECT_TRUE(weiterleitung_holen(alt, *zukunft));
}

// The attachments' states as the loader, the window and the sender move
// them, with the refusals the sender answers.
TEST(Uebernahme, ZustaendeUndNehmen) {
    UebernahmeVorrat v;
    auto marke = weiterleitung_anlegen(v, "k", "m1", kZwei, false, 1);
    ASSERT_TRUE(marke);
    EXPECT_EQ(zustaende(v, *marke), "a1=offen a2=offen laeuft");
    EXPECT_EQ(text(weiterleitung_anhaenge_nehmen(v, *marke)),
              "Ablage: „plan.pdf“ wird noch geholt — einen Moment, dann geht die Nachricht mit "
              "allen Anhängen hinaus.");

    auto erster = weiterleitung_naechster_anhang(v, *marke);
    ASSERT_TRUE(erster && *erster);
    EXPECT_EQ((*erster)->first, "a1");
    // Discarding during the fetch must win over the delivery that follows: that call succeeds but
    // leaves a1 verworfen.
    ASSERT_TRUE(weiterleitung_anhang_verwerfen(v, *marke, "a1"));  // while it is fetched
    ASSERT_TRUE(weiterleitung_anhang_bereit(v, *marke, "a1", "text/plain", "spät"));
    // a1 is no longer offen, so the next claim yields a2.
    auto zweiter = weiterleitung_naechster_anhang(v, *marke);
    ASSERT_TRUE(zweiter && *zweiter);
    ASSERT_TRUE(weiterleitung_anhang_fehler(v, *marke, "a2", "Zeitüberschreitung"));
    EXPECT_EQ(zustaende(v, *marke), "a1=verworfen a2=fehler ruht");
    EXPECT_EQ(text(weiterleitung_anhaenge_nehmen(v, *marke)),
              "Ablage: „bild.png“ liess sich nicht holen: Zeitüberschreitung — Fenra Kelvo "
              "schickt die Weiterleitung nicht stillschweigend ohne ihn hinaus. Entweder noch "
              "einmal versuchen oder den Anhang aus der Liste nehmen.");

    // The fallback 99 turns an error into a count that cannot match. Only a2 is counted, as the
    // discarded a1 is not retried.
    EXPECT_EQ(weiterleitung_erneut_versuchen(v, *marke).value_or(99), 1u);
    ASSERT_TRUE(weiterleitung_naechster_anhang(v, *marke));
    // The blank type must leave image/png in place, and the three bytes of content replace the
    // listed size of 20.
    ASSERT_TRUE(weiterleitung_anhang_bereit(v, *marke, "a2", " ", "PNG"));
    EXPECT_EQ(zustaende(v, *marke), "a1=verworfen a2=bereit ruht sendbar");
    auto genommen = weiterleitung_anhaenge_nehmen(v, *marke);
    ASSERT_TRUE(genommen);
    EXPECT_EQ(*genommen, (std::vector<MimeAnhang>{{"bild.png", "image/png", "PNG"}}));
    EXPECT_EQ(weiterleitung_holen(v, *marke)->anhaenge[1].groesse, 3u);
    // Nothing has failed any more, so the ready attachment is left alone and the count is 0.
    EXPECT_EQ(weiterleitung_erneut_versuchen(v, *marke).value_or(99), 0u);
    EXPECT_EQ(text(weiterleitung_anhang_verwerfen(v, *marke, "a9")),
              "Ablage: Anhang a9 gehört nicht zu " + *marke + ".");
}

// A mail whose list is missing is not sendable until the loader delivered
// the list or its failure; retrying a failed lookup asks for the list again.
TEST(Uebernahme, FehlendeListe) {
    UebernahmeVorrat v;
    auto marke = weiterleitung_anlegen(v, std::nullopt, "m1", {}, true, 1);
    ASSERT_TRUE(marke);
    auto stand = weiterleitung_holen(v, *marke);
    ASSERT_TRUE(stand);
    EXPECT_TRUE(stand->laeuft);
    EXPECT_FALSE(stand->klage.empty());
    EXPECT_EQ(text(weiterleitung_anhaenge_nehmen(v, *marke)),
              "Ablage: Die Anhänge dieser Nachricht werden gerade nachgeschlagen — einen Moment, "
              "dann geht sie mit allem hinaus.");

    ASSERT_TRUE(weiterleitung_liste_fehlgeschlagen(v, *marke, "weg"));
    // The second failure must not add a second placeholder; the state line below shows a single
    // entry with an empty id.
    ASSERT_TRUE(weiterleitung_liste_fehlgeschlagen(v, *marke, "wieder weg"));
    EXPECT_EQ(zustaende(v, *marke), "=fehler ruht");
    EXPECT_EQ(weiterleitung_erneut_versuchen(v, *marke).value_or(99), 1u);
    // The placeholder is gone and no attachment is listed, so laeuft comes from liste_fehlt alone.
    EXPECT_EQ(zustaende(v, *marke), "laeuft");
    ASSERT_TRUE(weiterleitung_liste_setzen(v, *marke, kZwei));
    ASSERT_TRUE(weiterleitung_liste_setzen(v, *marke, kZwei));  // no doubles
    EXPECT_EQ(zustaende(v, *marke), "a1=offen a2=offen laeuft");

    // A mail known to have no attachments is sendable at once, unlike one whose list is still
    // missing.
    auto leer = weiterleitung_anlegen(v, std::nullopt, "m2", {}, false, 2);
    ASSERT_TRUE(leer);
    EXPECT_EQ(zustaende(v, *leer), "ruht sendbar");
    weiterleitung_entfernen(v, *leer);
    // Removing an unknown marke does nothing, so a repeated call is harmless.
    weiterleitung_entfernen(v, *leer);
    EXPECT_FALSE(weiterleitung_holen(v, *leer));
}

}  // namespace
}  // namespace kelvo::app
