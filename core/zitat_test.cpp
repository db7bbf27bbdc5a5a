/*
 * Runs tables of subjects and mail bodies through the quote search, the index text builder and the
 * two subject tests. Expected positions are byte offsets, while the length limits count
 * characters. Long bodies have no fixed expected text: the full search of `text_ohne_zitat` serves
 * as the reference for the shortened search inside `einbettungstext_bauen`. A last check of the
 * builder compares lengths and SHA-256 values from a file, found by a relative path, so the
 * working directory matters.
 */
#include "core/zitat.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/sha256.hpp"
#include "core/testdata/einbettungstext_faelle.hpp"
#include "core/utf8.hpp"

namespace kelvo::core {
namespace {

// Compares with optional positions and optional markers alike, so one name serves the tables of
// both kinds.
constexpr auto keiner = std::nullopt;

// The smallest candidate wins, and a separator line starts where its run of dashes and white space
// does. In `trennlinie_deutsch` the marker stands at byte 13; the walk back passes five hyphens
// and two line feeds and stops behind "Danke!", at 6. In `zweites_wort_zu_weit` "von:" stands at
// 6, so its window ends at 206, but "gesendet:" begins at 212.
TEST(Zitat, AnfangUndEigenerText) {
    const struct {
        const char* name;
        std::string text;
        std::optional<std::size_t> anfang;
        std::string eigen;  // empty: the whole text
    } faelle[] = {
        {"trennlinie_deutsch",
         "Danke!\n\n-----Urspr\u00fcngliche Nachricht-----\nVon: A\nGesendet: B", 6, "Danke!"},
        {"zitatzeichen", "Hallo\n> alter Text", 6, "Hallo"},
        {"zitatzeichen_als_entitaet", "Hallo\n&gt; alter Text", 6, "Hallo"},
        {"zuschreibung_deutsch", "Siehe unten.\nAm 12.03.2024 um 10:15 schrieb Max:\n> Text", 13,
         "Siehe unten."},
        {"marke_ohne_striche", "Urspr\u00fcngliche Nachricht ohne Striche", keiner, ""},
        {"weiterleitung_oben", "---------- Forwarded message ---------\nFrom: B", 0, ""},
        {"kopfzeile_oben", "Von: 10 Uhr bis 12 Uhr", 0, ""},
        {"ohne_zitat", "Text ohne Zitat", keiner, ""},
        {"leer", "", keiner, ""},
        // Flattened HTML: both header words share one line.
        {"kopfzeilenpaar_in_einer_zeile", "Gern. Von: Max Gesendet: Montag", 6, "Gern."},
        {"kopfzeilenpaar_englisch_gross", "Ok\nFROM: a DATE: b", 3, "Ok"},
        {"zweites_wort_zu_weit", "Gern. von: x" + std::string(200, ' ') + "gesendet: y", keiner,
         ""},
        {"zuschreibung_englisch", "Fine.\n\nOn Mon, 3 Jun 2024 at 10:00, Bob wrote:\n> hi", 7,
         "Fine."},
        {"verb_vor_praefix", "Er schrieb mir am Montag: nichts", keiner, ""},
        {"praefix_ohne_ziffer", "Wie am Montag besprochen schrieb Max: ok", keiner, ""},
        {"zuschreibung_ohne_doppelpunkt", "Text\nAm 12.03.2024 schrieb Max\nweiter", keiner, ""},
        {"zweites_verb_passt", "Er schrieb es.\nAm 1.2.2024 schrieb Eva:\nx", 15, "Er schrieb es."},
        {"eingerueckte_kopfzeile", "Hallo\n   From: someone", 9, "Hallo"},
        {"zitatzeichen_mit_cr", "Hallo\r\n> alt", 7, "Hallo"},
        // The 12-byte look-back starts inside the euro sign and moves past it.
        {"fenster_beginnt_im_zeichen", "\u20ac" + std::string(11, '-') + "Original Message", 3,
         "\u20ac"},
        {"lauf_endet_am_zeichen", "\u20ac\u20ac\u20ac\u20ac--Original Message--", 12,
         "\u20ac\u20ac\u20ac\u20ac"},
        {"kleinstes_gewinnt", "Ok\n> a\n-----Original Message-----", 3, "Ok"},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(zitat_anfang(f.text), f.anfang) << f.name;
        // A quote at position 0 leaves no own text, so the whole text is expected there too, not
        // an empty string.
        EXPECT_EQ(text_ohne_zitat(f.text), f.eigen.empty() ? f.text : f.eigen) << f.name;
    }
}

// The limit covers subject, line feed and body together: "Ärger", the feed and "ü" make 7
// characters in 9 bytes.
TEST(Zitat, Einbettungstext) {
    const struct {
        const char* name;
        std::string betreff;
        // No body and a body of white space alone both end without a line feed; an empty subject
        // before a real body keeps it.
        std::optional<std::string> text;
        std::size_t max;
        std::string erwartet;
    } faelle[] = {
        {"eigener_text", "  Angebot ", "Gern.\n> alt", 2000, "Angebot\nGern."},
        {"weiterleitung_ganz", "WG: Angebot", "\n-----Original Message-----\nText", 2000,
         "WG: Angebot\n-----Original Message-----\nText"},
        {"weitergeleitet_ganz", "Weitergeleitet von Max", "Hi\n> x", 2000,
         "Weitergeleitet von Max\nHi\n> x"},
        {"antwort_wird_gekuerzt", "AW: Angebot", "Ja\n> x", 2000, "AW: Angebot\nJa"},
        {"leerer_betreff", "", "Text", 2000, "\nText"},
        {"ohne_text", "Betreff", std::nullopt, 3, "Bet"},
        {"leerer_text", "Betreff", "  \n ", 2000, "Betreff"},
        {"zeichen_nicht_bytes", "\u00c4rger", "\u00fcber", 7, "\u00c4rger\n\u00fc"},
        {"max_null", "Betreff", "Text", 0, ""},
    };
    for (const auto& f : faelle) {
        // The view borrows the string in the table, which outlives the call.
        const std::optional<std::string_view> text =
            f.text ? std::optional<std::string_view>(*f.text) : std::nullopt;
        EXPECT_EQ(einbettungstext_bauen(f.betreff, text, f.max), f.erwartet) << f.name;
    }
}

// Long mails: only the kept characters are searched for the quote (and a
// little beyond), with the result the whole text gives. Quotes of each kind
// before, at and after the end of the kept part, leading white space longer
// than the search window, white space at the cut, multi-byte text.
TEST(Zitat, EinbettungstextLangerMailWieAusDemGanzenText) {
    // Repeats whole pieces until at least `bytes` are reached, so no multi-byte character is
    // split; 14-byte pieces for 6000 give 6006.
    const auto wiederholt = [](std::string_view stueck, std::size_t bytes) {
        std::string aus;
        while (aus.size() < bytes) aus += stueck;
        return aus;
    };
    // Long enough that the text runs past the kept part plus 512 bytes; a shorter one would be
    // searched whole and leave the window untested.
    const std::string danach = wiederholt("weiterer Text ", 6000);
    const std::string_view zitate[] = {
        "\nAm 12.03.2024 um 10:15 schrieb Max Muster:\n> alt\n",
        "\nVon: Max\nGesendet: Montag\nAn: Anna\n",
        "\n-----Urspr\u00fcngliche Nachricht-----\n",
        "\n> zitiert\n",
    };
    struct Fall {
        std::string name;
        std::string text;
        std::size_t max;
    };
    std::vector<Fall> faelle;
    // With 2000 characters kept, the window ends at byte 2512. A quote behind 2400 bytes is seen
    // but lies past the kept part; behind 2600 it is outside the window. From 2150 on, the cut at
    // 2000 falls right after a blank, which sends the search back to the whole text.
    for (const std::size_t eigen : {100u, 1990u, 2000u, 2150u, 2250u, 2400u, 2600u, 9000u}) {
        for (std::size_t z = 0; z < std::size(zitate); ++z) {
            faelle.push_back({"eigen " + std::to_string(eigen) + ", Zitat " + std::to_string(z),
                              wiederholt("Wort ", eigen) + std::string(zitate[z]) + danach, 2000});
        }
    }
    // The kept characters are counted from byte 3000, so the window reaches 5512 and the quote at
    // 3006 is found.
    faelle.push_back({"Leerraum vorn", std::string(3000, ' ') + "Hallo\n> alt\n" + danach, 2000});
    // The cut at 2000 lies among the blanks. Trimming there would leave 1507 characters with the
    // subject, where the whole text fills all 2000.
    faelle.push_back(
        {"Leerraum am Schnitt", wiederholt("Wort ", 1500) + std::string(900, ' ') + danach, 2000});
    // Each piece has 11 characters in 13 bytes, so 2000 characters end at byte 2364, on a letter,
    // and the kept part is returned without a search of the rest.
    faelle.push_back({"Umlaute", wiederholt("\u00fcber \u00c4rger ", 9000) + "\n> alt", 2000});
    // The quote at byte 41 lies within the 50 kept characters; the result is 47 long, so the quote
    // ends it and not the limit.
    faelle.push_back({"kleines Maximum", wiederholt("Wort ", 40) + "\n> alt\n" + danach, 50});
    faelle.push_back({"Zitat am Anfang", "> alt\n" + danach, 2000});
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // "Betreff" is no forward marker, so the builder does drop the quote. The cut comes after
        // joining because subject and line feed use 8 of the allowed characters.
        std::string ganz = "Betreff\n" + std::string(utf8::trimmen(text_ohne_zitat(f.text)));
        ganz.resize(utf8::zeichen_anfang(ganz, f.max).size());
        EXPECT_EQ(einbettungstext_bauen("Betreff", f.text, f.max), ganz);
    }
}

// Byte for byte what the earlier implementation (a restarted search for each
// candidate letter, characters counted one by one) made of each input: the
// file holds each output's length and SHA-256.
TEST(Zitat, EinbettungstextWieZuvor) {
    std::ifstream datei("testdata/einbettungstext_hashes.txt");
    ASSERT_TRUE(datei) << "testdata/einbettungstext_hashes.txt fehlt";
    std::map<std::string, std::pair<std::size_t, std::string>> soll;
    for (std::string zeile; std::getline(datei, zeile);) {
        // Fields are split at white space, so a case name must not contain any, and an empty line
        // fails the test.
        std::istringstream felder(zeile);
        std::string name;
        std::size_t laenge = 0;
        std::string hash;
        ASSERT_TRUE(felder >> name >> laenge >> hash) << zeile;
        soll.emplace(name, std::pair(laenge, hash));
    }
    const auto faelle = testdaten::einbettungsfaelle();
    // `emplace` keeps the first of two equal names, so a doubled line in the file shows up here as
    // a count that is too small.
    ASSERT_EQ(soll.size(), faelle.size());
    for (const auto& f : faelle) {
        const auto it = soll.find(f.name);
        ASSERT_NE(it, soll.end()) << f.name;
        const std::optional<std::string_view> text =
            f.text ? std::optional<std::string_view>(*f.text) : std::nullopt;
        const std::string aus = einbettungstext_bauen(f.betreff, text, f.max);
        // Checked apart from the hash, so a failure shows whether the length changed or only the
        // content.
        EXPECT_EQ(aus.size(), it->second.first) << f.name;
        EXPECT_EQ(sha256_hex(aus), it->second.second) << f.name << ": " << aus.substr(0, 200);
    }
}

// Each subject goes through both tests. At most three reply prefixes are removed, so the fourth
// "RE:" hides "Gelesen:". "Abwesend" without a colon is an ordinary word, while "Delivery Status
// Notification" needs none. "Automatic reply:" does not match the shorter "auto", since no colon
// follows it there.
TEST(Zitat, AutomatischeNachrichtUndEmpfangsbestaetigung) {
    const struct {
        const char* betreff;
        std::optional<std::string_view> automatisch;
        std::optional<std::string_view> bestaetigung;
    } faelle[] = {
        {"Automatische Antwort: Urlaub", "automatische antwort", keiner},
        {"AW: WG: Out of Office : bis Montag", "out of office", keiner},
        {"Abwesend bis Montag", keiner, keiner},
        {"Undeliverable: Angebot", "undeliverable", keiner},
        {"Mail delivery failed: returning message", "mail delivery failed", keiner},
        {"Gelesen: Angebot", keiner, "gelesen"},
        {"Nicht gelesen: Angebot", keiner, "nicht gelesen"},
        {"Read receipt: Offer", keiner, "read receipt"},
        {"RE: RE: RE: RE: Gelesen: X", keiner, keiner},
        {"  fwd : re:Autoreply: x", "autoreply", keiner},
        {"R\u00c9PONSE AUTOMATIQUE: absent", "r\u00e9ponse automatique", keiner},
        {"\u00dcBERMITTELT: Ihre Nachricht", keiner, "\u00fcbermittelt"},
        {"Auto: x", "auto", keiner},
        {"Automatic reply: x", "automatic reply", keiner},
        {"Rechnung: Mai", keiner, keiner},
        {"Delivery Status Notification (Failure)", "delivery status notification", keiner},
        {"Zugestellt  : Angebot", keiner, "zugestellt"},
        {"", keiner, keiner},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(ist_automatische_nachricht(f.betreff), f.automatisch) << f.betreff;
        EXPECT_EQ(ist_empfangsbestaetigung(f.betreff), f.bestaetigung) << f.betreff;
    }
}

}  // namespace
}  // namespace kelvo::core
