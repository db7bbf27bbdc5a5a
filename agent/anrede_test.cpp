/*
 * Checks the address detection at two levels: whole mails go through anrede_erkennen and are
 * compared by decision or by the exact list of hints, while the helpers are called directly with
 * single lines. Lines for grussformel_erkennen are given already folded, as that function expects.
 * Several inputs sit right at a limit, so changing a weight, a length or a threshold shows up
 * here.
 */
#include "agent/anrede.hpp"

#include <gtest/gtest.h>

namespace kelvo::agent {
namespace {

using E = Anredeentscheidung;
using F = Anredeform;

// `form` is compared only when a decision is expected; in rows without one it is just a filler.
struct Fall {
    const char* name;
    std::string text;
    std::optional<E> entscheidung;
    F form;
};

TEST(Anrede, Entscheidungen) {
    // In "hallo_und_lg" the greeting and the sign-off give 1 each, just enough for a decision.
    // "du_vier_sie_zwei" comes to 1 + 2 + 2 = 5 against 2, and as 5 is less than 3 * 2 it stays
    // `unsicher`. "du_klar" reaches 1 + 2 + 2 + 1 = 6 against 0.
    const Fall faelle[] = {
        {"sehr_geehrt_allein", "Sehr geehrte Frau Meier,\n\nanbei.", E::sicher, F::sie},
        {"hallo_und_lg", "Hallo Jan,\n\nanbei.\n\nLG", E::unsicher, F::du},
        {"du_vier_sie_zwei", "Hallo Jan,\nkannst du das? Ich danke dir, wie Sie wissen.",
         E::unsicher, F::du},
        {"du_klar", "Hallo Jan,\nkannst du mir das schicken? Ich danke dir.\nLiebe Grüße",
         E::sicher, F::du},
        // Two "Sie" weigh 2, not 4: each key counts once.
        {"sie_zweimal", "Guten Tag,\nkönnen Sie und nochmal Sie", E::unsicher, F::sie},
        {"sie_satzanfang", "Guten Tag,\nanbei. Sie finden es unten.\nBis dann", std::nullopt,
         F::du},
        {"sie_dritte_person", "Guten Tag,\nfrag Anna, ob Sie hat was sie braucht", std::nullopt,
         F::du},
        {"sie_nach_komma", "Sehr geehrter Herr Ober,\nwie besprochen senden wir,\nSie wissen es.",
         E::sicher, F::sie},
        {"gruppe_keine_anrede", "Hallo zusammen,\nanbei der Plan.", std::nullopt, F::du},
        {"englisch", "Hi Jan, you know that we have to do this for the team and you will.",
         std::nullopt, F::du},
        {"zitat_zaehlt_nicht", "Danke.\n\nAm 3. Mai schrieb Max:\n> Hallo du, wie geht es dir?",
         std::nullopt, F::du},
        {"signatur_zaehlt_nicht", "Hi Jan,\nanbei.\n--\nDu erreichst mich unter 0123.",
         std::nullopt, F::du},
        {"nach_grussformel_schluss", "Hi Jan,\nanbei.\nViele Grüße\nMax\nDu bist toll dich dir",
         std::nullopt, F::du},
        {"leer", "", std::nullopt, F::du},
    };
    for (const auto& f : faelle) {
        const auto e = anrede_erkennen(f.text);
        EXPECT_EQ(e.entscheidung, f.entscheidung) << f.name;
        if (f.entscheidung) {
            EXPECT_EQ(e.form, f.form) << f.name;
        }
    }
}

TEST(Anrede, HinweiseMitGruendenInReihenfolge) {
    // The greeting is cut after 48 characters, the last being the blank behind "Abteilung"; it is
    // trimmed, which leaves 47 and the "…". The second "Sie" adds nothing, since it follows a full
    // stop and its key is already taken.
    const auto e = anrede_erkennen(
        "Sehr geehrter Herr Dr. Müller aus der Abteilung Einkauf und Logistik,\n"
        "danke, dass Sie und Ihre Kollegen kamen. Sie waren da.\nMit freundlichen Grüßen");
    // ASSERT ends the test on a wrong count, so the indexing below cannot run past the vector.
    ASSERT_EQ(e.hinweise.size(), 4u);
    EXPECT_EQ(
        e.hinweise[0],
        (AnredeHinweis{"Anrede „Sehr geehrter Herr Dr. Müller aus der Abteilung…“", 4, F::sie}));
    EXPECT_EQ(e.hinweise[1], (AnredeHinweis{"„Sie“ mitten im Satz", 2, F::sie}));
    EXPECT_EQ(e.hinweise[2], (AnredeHinweis{"„Ihre“ mitten im Satz", 1, F::sie}));
    EXPECT_EQ(e.hinweise[3], (AnredeHinweis{"Grussformel „Mit freundlichen Grüßen“", 1, F::sie}));
    EXPECT_EQ(e.entscheidung, E::sicher);
}

TEST(Anrede, Grussformeln) {
    // "gruss" with 36 more letters has 41 characters, one over the limit for phrases; "lg " with
    // 18 more has 21, one over the limit for abbreviations.
    const std::pair<std::string, Grussklasse> faelle[] = {
        {"mit freundlichen gruessen", Grussklasse::sie},
        {"liebe gruesse aus berlin", Grussklasse::du},
        {"viele gruesse", Grussklasse::neutral},
        {"mfg", Grussklasse::sie},
        {"mfg, max", Grussklasse::sie},
        {"lgbt", Grussklasse::keine},
        {"lg max", Grussklasse::du},
        {"vlg", Grussklasse::du},
        {"danke", Grussklasse::keine},
        {"gruss" + std::string(36, 'x'), Grussklasse::keine},
        {"lg " + std::string(18, 'x'), Grussklasse::keine},
    };
    for (const auto& [n, k] : faelle) EXPECT_EQ(grussformel_erkennen(n), k) << n;
}

TEST(Anrede, Hilfen) {
    EXPECT_EQ(anrede_vergleichsform("Grüße ÄÖÜ STRASSE ß"), "gruesse aeoeue strasse ss");
    // Letters beyond ASCII and the German ones take the full lower-casing.
    EXPECT_EQ(anrede_vergleichsform("ÉCOLE Grüße ΣΟΦΊΑ"), "école gruesse σοφία");
    EXPECT_TRUE(enthaelt_adresse_in_klammern("max <max@x.de> schrieb"));
    EXPECT_FALSE(enthaelt_adresse_in_klammern("<max at x>"));
    EXPECT_FALSE(enthaelt_adresse_in_klammern("<m @x.de>"));
    EXPECT_FALSE(enthaelt_adresse_in_klammern("<>"));
    EXPECT_EQ(belegtext_kuerzen(std::string(48, 'a')), std::string(48, 'a'));
    // Of these 50 characters the first 48 are 47 letters and a blank, and the blank is trimmed
    // before "…" is added.
    EXPECT_EQ(belegtext_kuerzen(std::string(47, 'a') + "  b"), std::string(47, 'a') + "…");
    // Twelve characters are fewer than the 40 an estimate needs, so "und" is not even looked up.
    EXPECT_EQ(sprache_schaetzen("kurz und gut"), std::nullopt);
    EXPECT_EQ(sprache_schaetzen("Das ist nicht, was wir von der Firma und dem Team wollten."),
              "de");
    EXPECT_EQ(sprache_schaetzen("Nous avons reçu votre lettre avec les documents pour vous."),
              "fr");
    EXPECT_EQ(anredeform_text(F::sie), "sie");
}

}  // namespace
}  // namespace kelvo::agent
