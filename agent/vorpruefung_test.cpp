/*
 * Checks the pre-check mostly through the sentence the user would see, so a case fixes the chosen
 * reason and its wording together. The helper grund chains vorpruefung_mail and
 * vorpruefungsgrund_text; the tests cover the block list, the precedence of the reasons and the
 * mass mail weights in turn. A few direct calls at the end of the tests pin down the counting,
 * address and domain helpers.
 */
#include "agent/vorpruefung.hpp"

#include <gtest/gtest.h>

namespace kelvo::agent {
namespace {

using core::Einladungsart;

// The shown reason, or "" when the mail is assessed.
std::string grund(std::string_view absender, std::string_view betreff, std::string_view text,
                  std::optional<Einladungsart> besprechung = std::nullopt,
                  const std::vector<std::string>& sperre = {},
                  const std::vector<std::string>& eigene = {}) {
    const auto g = vorpruefung_mail(absender, betreff, text, besprechung, sperre, eigene);
    return g ? vorpruefungsgrund_text(*g) : "";
}

// Has 40 visible characters and none of the mass mail phrases, so a case using it trips neither
// the length check nor a body marker by accident.
const std::string kGenug = "Können wir den Termin am Dienstag verschieben?";

TEST(Vorpruefung, Sperrliste) {
    // The blank entry must match nobody, not even the sender "ohne-at" with its empty domain. The
    // padded one shows that entries are trimmed and compared without regard to case, yet shown in
    // their own spelling.
    const std::vector<std::string> liste = {"", "  @Shop.Example ", "chef@firma.de", "news.de"};
    struct Fall {
        const char* absender;
        std::string erwartet;
    };
    // Near misses stand beside the hits: "myshop.example" and "fakenews.de" merely end like an
    // entry, and an address entry does not extend to a subdomain.
    const Fall faelle[] = {
        {"info@shop.example", "@Shop.Example steht auf der Sperrliste"},
        {"a@mail.SHOP.example", "@Shop.Example steht auf der Sperrliste"},
        {"a@myshop.example", ""},
        {"Der Chef <CHEF@Firma.de>", "chef@firma.de steht auf der Sperrliste"},
        {"chef@sub.firma.de", ""},
        {"x@letter.news.de", "news.de steht auf der Sperrliste"},
        {"x@fakenews.de", ""},
        {"ohne-at", ""},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(grund(f.absender, "Frage", kGenug, {}, liste), f.erwartet) << f.absender;
    // Blocked comes before own mail.
    EXPECT_EQ(grund("chef@firma.de", "x", kGenug, {}, liste, {"chef@firma.de"}),
              "chef@firma.de steht auf der Sperrliste");
}

TEST(Vorpruefung, ReihenfolgeDerGruende) {
    // The second own address matches despite its padding, its capitals and the sender's display
    // name.
    EXPECT_EQ(grund("Ich <Ich@Firma.de>", "x", kGenug, {}, {}, {"x@y.de", " ICH@firma.de "}),
              "Von dir selbst (ICH@firma.de) — an eigener Post ist nichts einzuschätzen");
    // The sender would weigh 2 as mass mail and the body is empty, but the meeting is checked
    // earlier.
    EXPECT_EQ(grund("noreply@x.de", "Einladung", "", Einladungsart::anfrage),
              "Eine Besprechungsanfrage — die Angaben stehen im Balken darüber");
    EXPECT_EQ(grund("a@x.de", "", "", Einladungsart::antwort),
              "Die Zu- oder Absage eines Teilnehmers — mehr steht nicht darin");
    EXPECT_EQ(grund("a@x.de", "", "", Einladungsart::absage),
              "Eine abgesagte Besprechung — mehr steht nicht darin");
    EXPECT_EQ(grund("a@x.de", "", "", Einladungsart::aktualisierung),
              "Eine geänderte Besprechung — die Angaben stehen im Balken darüber");
    // Sender and body alone would be enough for mass mail; the subject marker still wins, and it
    // is shown in lower case.
    EXPECT_EQ(grund("noreply@x.de", "AW: Abwesenheitsnotiz: Urlaub",
                    "Newsletter abbestellen unsubscribe"),
              "Automatische Antwort — „abwesenheitsnotiz“ steht im Betreff");
    EXPECT_EQ(grund("a@x.de", "Gelesen: Angebot", kGenug),
              "Eine Bestätigung zur eigenen Post — „gelesen“ steht im Betreff");
    // 5 visible characters in the subject and 10 in the body make 15, below the required 20.
    EXPECT_EQ(grund("a@x.de", "Hallo", "Zu kurz hier"), "Zu wenig Text für eine Zusammenfassung");
    // 19 visible characters are too few, 20 enough; white space never counts.
    EXPECT_EQ(grund("a@x.de", "12345 6789", "\u00a0abcde\u3000fghij"),
              "Zu wenig Text für eine Zusammenfassung");
    // 9 + 11 = 20 just reaches the minimum; the case before it has one letter less in the body.
    EXPECT_EQ(grund("a@x.de", "12345 6789", "abcde fghijk"), "");
    // Counts characters, not bytes: "ä" takes two bytes in UTF-8 but counts once, and the no-break
    // and ideographic spaces do not count.
    EXPECT_EQ(sichtbare_zeichen_zaehlen(" ä\u00a0b\u3000\t"), 2u);
}

TEST(Vorpruefung, Massenpost) {
    struct Fall {
        const char* name;
        const char* absender;
        const char* betreff;
        std::string text;
        std::string erwartet;
    };
    // The expected lists follow the tables, not the text: "webansicht" comes before "automatisch
    // generiert" although it appears later in the body. "unsubscribe" is listed twice, once as an
    // unsubscribe word with weight 1 and once as a strong phrase with weight 2.
    const Fall faelle[] = {
        {"ein schwaches Merkmal reicht nicht", "mailer@x.de", "Frage", kGenug, ""},
        {"zwei schwache", "mailer@x.de", "Jetzt sparen", kGenug,
         "Sieht nach Rundschreiben aus (Absender „mailer“, Betreff „jetzt sparen“)"},
        {"ein starkes", "Shop <No-Reply@shop.de>", "Frage", kGenug,
         "Sieht nach Rundschreiben aus (Absender „no-reply“)"},
        {"Domaene", "info@news.bounces.shop.de", "Frage", kGenug,
         "Sieht nach Rundschreiben aus (Domäne „bounces“)"},
        {"Abmeldezeile", "a@x.de", "Frage",
         kGenug + "\r\nHier klicken, um sich abzumelden: abmelden\r\n",
         "Sieht nach Rundschreiben aus (Abmelden-Link)"},
        {"Zeile mit anderem Wort: nur schwach", "a@x.de", "Black Friday",
         kGenug + "\nBitte hier abmelden, danke",
         "Sieht nach Rundschreiben aus (Betreff „black friday“, „abmelden“ im Text)"},
        {"unsubscribe ist immer stark", "a@x.de", "Frage", kGenug + " To unsubscribe write us.",
         "Sieht nach Rundschreiben aus („unsubscribe“ im Text, „unsubscribe“ im Text)"},
        {"Textphrasen in Reihenfolge", "a@x.de", "Frage",
         kGenug + " Diese E-Mail wurde automatisch generiert. Zur Webansicht.",
         "Sieht nach Rundschreiben aus („diese e-mail wurde automatisch“ im Text, "
         "„webansicht“ im Text, „automatisch generiert“ im Text)"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(grund(f.absender, f.betreff, f.text), f.erwartet) << f.name;

    EXPECT_EQ(absender_normalisieren(" Max <Max@X.de> "), "max@x.de");
    // Empty brackets hold no address, so the whole text is kept, brackets included.
    EXPECT_EQ(absender_normalisieren("<> Max@X.de"), "<> max@x.de");
    EXPECT_TRUE(domaene_passt("a.b.de", "b.de"));
    // "ab.de" ends with "b.de", but no dot stands before it.
    EXPECT_FALSE(domaene_passt("ab.de", "b.de"));
    EXPECT_FALSE(domaene_passt("", ""));
}

}  // namespace
}  // namespace kelvo::agent
