/*
 * Checks the view forms of a stored message: occasion, shortened preview, initials and list row.
 * Tables pin named cases with their exact results. Preview and initials are also compared with
 * plain reference versions kept here, which walk the text one decoded character at a time, on
 * thousands of mixed texts. A change to either rule therefore has to be made in the tested
 * function and in its reference. The row test ties the parts together by comparing the whole JSON
 * text, field order included.
 */
#include "app/mail/mailzeile.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <vector>

#include "core/testdata/textmischung.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "platform/text.hpp"

namespace kelvo::app {
namespace {

using core::Einladungsart;
using core::Zusage;

// Makes an appointment starting at 1000, so that the cases differ in nothing but the invitation;
// `std::nullopt` gives one without any.
core::Anlass termin(std::optional<core::Einladung> e) {
    return core::anlass::Termin{1000, std::nullopt, std::nullopt, e};
}

// An occasion counts as answerable here when its invitation is a request or an update and its
// reply state is not `organisator`. A cancellation and a reply still carry both words, so the
// presence of `einladung` and `zusage` does not mean that an answer is possible.
TEST(Anlass, Beantwortbarkeit) {
    struct Fall {
        const char* name;
        core::Anlass anlass;
        std::optional<std::string> einladung, zusage;
        bool beantwortbar;
    };
    const Fall faelle[] = {
        {"anfrage_offen", termin(core::Einladung{Einladungsart::anfrage, Zusage::offen}), "anfrage",
         "offen", true},
        {"aktualisierung_zugesagt",
         termin(core::Einladung{Einladungsart::aktualisierung, Zusage::zugesagt}), "aktualisierung",
         "zugesagt", true},
        {"vorbehalt", termin(core::Einladung{Einladungsart::anfrage, Zusage::mit_vorbehalt}),
         "anfrage", "vorbehalt", true},
        {"organisator", termin(core::Einladung{Einladungsart::anfrage, Zusage::organisator}),
         "anfrage", "organisator", false},
        {"absage", termin(core::Einladung{Einladungsart::absage, Zusage::offen}), "absage", "offen",
         false},
        {"antwort", termin(core::Einladung{Einladungsart::antwort, Zusage::abgesagt}), "antwort",
         "abgesagt", false},
        {"ohne_einladung", termin(std::nullopt), std::nullopt, std::nullopt, false},
    };
    for (const auto& f : faelle) {
        const auto d = anlass_dto_bauen(f.anlass);
        EXPECT_EQ(d.art, "termin") << f.name;
        EXPECT_EQ(d.start, 1000) << f.name;
        EXPECT_EQ(d.einladung, f.einladung) << f.name;
        EXPECT_EQ(d.zusage, f.zusage) << f.name;
        EXPECT_EQ(d.beantwortbar, f.beantwortbar) << f.name;
    }
}

// An empty field is written as null rather than left out. A due time, 42 here, comes out as
// `start`.
TEST(Anlass, AufgabeOhneFaelligkeitSchreibtNull) {
    const auto d = anlass_dto_bauen(core::anlass::Aufgabe{});
    EXPECT_EQ(core::json::to_json(d),
              R"({"art":"aufgabe","start":null,"ende":null,"ort":null,"einladung":null,)"
              R"("zusage":null,"beantwortbar":false})");
    EXPECT_EQ(anlass_dto_bauen(core::anlass::Aufgabe{42}).start, 42);
}

// Repeats a whole string, which the fill constructor of `std::string` cannot do for a character of
// several bytes such as "ä".
std::string mal(std::string_view teil, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += teil;
    return s;
}

TEST(Vorschau, Kuerzen) {
    // 101 characters with the blank at index 60. The first 90 end inside the b's, and 60 lies past
    // the middle, 45, so the cut goes back to the 60 a's.
    const std::string lang90 = std::string(60, 'a') + " " + std::string(40, 'b');
    struct Fall {
        const char* name;
        std::string text;
        std::string erwartet;
    };
    // The limit counts characters after white space is collapsed, not bytes: 100 umlauts are cut
    // to 90 umlauts, which are 180 bytes. White space at the end is dropped before counting, so 90
    // x's followed by blanks stay whole and get no ellipsis. With the blank at index 10, short of
    // the middle, the text is cut hard at 90 instead.
    const Fall faelle[] = {
        {"leer", "", ""},
        {"leerraum_zusammen", "  Hallo\r\n\n  Welt\t! ", "Hallo Welt !"},
        {"genau_90", std::string(90, 'x'), std::string(90, 'x')},
        {"zurueck_zum_blank", lang90, std::string(60, 'a') + " …"},
        {"blank_zu_frueh", std::string(10, 'a') + " " + std::string(100, 'b'),
         std::string(10, 'a') + " " + std::string(79, 'b') + " …"},
        {"umlaute_zaehlen_als_zeichen", mal("ä", 100), mal("ä", 90) + " …"},
        {"genau_91", std::string(91, 'x'), std::string(90, 'x') + " …"},
        {"90_dann_leerraum", std::string(90, 'x') + "  \n\t ", std::string(90, 'x')},
        {"89_blank_eins", std::string(89, 'x') + "   y", std::string(89, 'x') + " …"},
        {"89_dann_leerraum", std::string(89, 'x') + " \u00a0 ", std::string(89, 'x')},
        {"unicode_leerraum", "a\u00a0\u3000b\u2009c\u0085", "a b c"},
        {"leerraum_vorn", "\u2028  \n\u00a0x", "x"},
        {"umlaut_an_der_grenze", std::string(89, 'x') + "äö", std::string(89, 'x') + "ä …"},
        {"steuerzeichen_zaehlen", "\x01\x7f" + std::string(89, 'y'),
         "\x01\x7f" + std::string(88, 'y') + " …"},
    };
    for (const auto& f : faelle) EXPECT_EQ(vorschau_kuerzen(f.text, 90), f.erwartet) << f.name;
}

// The preview as its rule says, one character at a time (an ill-formed byte is a character).
std::string vorschau_nach_regel(std::string_view text, std::size_t max) {
    std::vector<std::string_view> zeichen;
    bool luecke = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t anfang = pos;
        const char32_t c = core::utf8::naechstes(text, pos);
        if (platform::ist_leerraum(c)) {
            // White space only marks a gap here; the blank is added once another character
            // follows. Leading white space marks nothing because the list is still empty, and
            // trailing white space never turns into a blank that could push the text over the
            // limit.
            luecke = !zeichen.empty();
            continue;
        }
        if (luecke) zeichen.emplace_back(" ");
        luecke = false;
        // Keeps the original bytes rather than the decoded value, so an ill-formed byte reaches
        // the result unchanged. The entries are views into `text`, which outlives them.
        zeichen.push_back(text.substr(anfang, pos - anfang));
    }
    std::string anfang;
    for (std::size_t i = 0; i < zeichen.size() && i < max; ++i) anfang += zeichen[i];
    if (zeichen.size() <= max) return anfang;
    const auto blank = anfang.rfind(' ');
    // The comparison is strict. With `max` 2, "a bc" gives "a " with the blank at 1, which is not
    // greater than 1, so that blank stays and the ellipsis adds its own.
    if (blank != std::string::npos && blank > max / 2) anfang.resize(blank);
    return anfang + " …";
}

// Texts mixed from what a body holds around the cut: words of ASCII and of umlauts, single
// and doubled blanks, other white space, characters of three and four bytes, control bytes
// and ill-formed bytes, each at every place and length a walk of a fixed sequence gives.
TEST(Vorschau, JederGemischteTextWieNachDerRegel) {
    const std::string_view teile[] = {
        "a",
        "Wort",
        "x",
        " ",
        "  ",
        "\n",
        "\t",
        "\r\n",
        "ä",
        "ß",
        "Über",
        "\u00a0",
        "\u0085",
        "\u3000",
        "\u2009",
        "€",
        "😀",
        "\x01",
        "\x7f",
        "\xc3",
        "\x80",
        "\xc0\xaf",
        "\xed\xa0\x80",
        "\xf4\x90\x80\x80",
        "\xe2\x82",
        "\xc3\xa4\xa4",
        " \xc3\xa4",
        " \xc2\xa0",
        "\x1c",
        "Termin morgen bitte Kunden",
        "abcdefghijklmnopqrstuvwxyz",
        "-",
    };
    // The constant start value belongs to the fixed sequence, so a mismatch can be met again by
    // running the test again.
    core::test::Textmischung mischung(teile, 0x9E3779B97F4A7C15ull);
    for (int lauf = 0; lauf < 4'000; ++lauf) {
        const std::string text = mischung.text(120);
        // The small limits reach the edges that 90 rarely meets. With 1 the kept part is a single
        // character and never a blank; with 0 it is empty, so a text of white space alone gives ""
        // and every other text gives just the ellipsis.
        for (const std::size_t max :
             {std::size_t{90}, std::size_t{7}, std::size_t{2}, std::size_t{1}, std::size_t{0}})
            ASSERT_EQ(vorschau_kuerzen(text, max), vorschau_nach_regel(text, max))
                << "max " << max << ": " << core::json::quote(core::utf8::reparieren(text));
    }
}

TEST(Initialen, ErsteZeichenDerErstenZweiWoerter) {
    struct Fall {
        const char* name;
        const char* label;
        const char* erwartet;
    };
    // Words are split at white space only, so an address is one word and gives one initial. Marks
    // before the first letter are skipped, and "ß" upper-cases to two letters, so two words can
    // give three: "ßaß Öl" becomes "SSÖ".
    const Fall faelle[] = {
        {"zwei", "Anna Berg", "AB"},         {"drei", "anna maria berg", "AM"},
        {"eins", "anna@x.de", "A"},          {"satzzeichen_vorn", "(Anna) \"Berg\"", "AB"},
        {"ohne_buchstaben", "--- !!!", "?"}, {"leer", "", "?"},
        {"eszett", "ßaß Öl", "SSÖ"},         {"ziffer", "3M Firma", "3F"},
    };
    for (const auto& f : faelle) EXPECT_EQ(initialen_bilden(f.label), f.erwartet) << f.name;
}

// The initials as their rule says, one decoded character at a time, upper-cased by ICU.
std::string initialen_nach_regel(std::string_view label) {
    std::string aus;
    int woerter = 0;
    bool im_wort = false;
    bool genommen = false;
    for (std::size_t pos = 0; pos < label.size();) {
        const char32_t c = core::utf8::naechstes(label, pos);
        if (platform::ist_leerraum(c)) {
            im_wort = false;
            continue;
        }
        if (!im_wort) {
            // The third word ends the walk even if the first two gave nothing. A word of marks
            // uses up one of the two places: "--- Anna Berg" gives "A", not "AB".
            if (woerter == 2) break;
            ++woerter;
            im_wort = true;
            genommen = false;
        }
        // Once a word has given its initial, its other characters are passed over, but `im_wort`
        // stays set until white space comes.
        if (genommen || !core::ist_wortzeichen(c)) continue;
        genommen = true;
        std::string ein;
        // Upper-casing goes through a string because one character may become several, as "ß"
        // does. The root locale keeps the result independent of the machine's language; Turkish
        // rules, for instance, would turn "i" into a dotted capital.
        icu::UnicodeString(static_cast<UChar32>(c))
            .toUpper(icu::Locale::getRoot())
            .toUTF8String(ein);
        aus += ein;
    }
    return aus.empty() ? "?" : aus;
}

// Senders' labels mixed from names, addresses, white space of every kind, letters beyond ASCII
// (ß, whose upper case is two letters), digits, marks and ill-formed bytes.
TEST(Initialen, JedesGemischteEtikettWieNachDerRegel) {
    const std::string_view teile[] = {
        "Anna",   "berg", " ", "  ",     "\t",   "\n",   "\u00a0",       "\u3000", "\u2009",
        "\u0085", "ä",    "ß", "Ölwerk", "é",    "ǆ",    "3M",           "(",      "\"",
        "@x.de",  "-",    "😀", "字",     "\xc3", "\x80", "\xed\xa0\x80", "\x1c",   "x",
    };
    // Labels get their own start value, apart from the one of the preview texts.
    core::test::Textmischung mischung(teile, 0x2545F4914F6CDD1Dull);
    for (int lauf = 0; lauf < 4'000; ++lauf) {
        const std::string label = mischung.text(8);
        ASSERT_EQ(initialen_bilden(label), initialen_nach_regel(label))
            << core::json::quote(core::utf8::reparieren(label));
    }
}

// A stored name that is empty but present wins over the address, so the label is "" and the
// initials are "?". The preview is taken from the body with its white space collapsed, and a
// negative time passes through as it is.
TEST(MailZeile, AusGespeicherterZeile) {
    store::MessageRow r;
    r.id = "m1";
    r.folder = "INBOX";
    r.thread = "t1";
    r.from_email = "anna@x.de";
    r.from_name = "";  // an empty stored name is still the label
    r.subject = "Hallo";
    r.received_at = -5;
    r.body_text = "Erste  Zeile\nzweite";
    r.empfaenger = "Bernd, +1";
    r.antwort = core::Antwortstatus::allen_geantwortet;
    r.kategorien = {"Rot"};
    const auto z = mailzeile_bauen(r);
    EXPECT_EQ(core::json::to_json(z),
              R"({"id":"m1","folder":"INBOX","thread":"t1","fromLabel":"","fromEmail":"anna@x.de",)"
              R"("initials":"?","an":"Bernd, +1","subject":"Hallo","preview":"Erste Zeile zweite",)"
              R"("receivedAt":-5,"isRead":false,"isFlagged":false,"hasAttachments":false,)"
              R"("antwort":"allen","anlass":null,"kategorien":["Rot"]})");
    // Without a stored name the address becomes the label, and the initials follow the label.
    r.from_name.reset();
    r.antwort = core::Antwortstatus::keine;
    const auto ohne = mailzeile_bauen(r);
    EXPECT_EQ(ohne.fromLabel, "anna@x.de");
    EXPECT_EQ(ohne.initials, "A");
    EXPECT_EQ(ohne.antwort, "");
}

}  // namespace
}  // namespace kelvo::app
