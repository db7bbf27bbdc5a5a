/*
 * Pins down the wording, limits and edge cases of the feedback functions: mailbox counts, log
 * shortening, report checks, HTML and the finished mail. The mailbox test runs against an
 * in-memory store, and the others work on plain strings. Expected texts are written out in full,
 * so a changed message, label or tag in the code has to be changed here too.
 */
#include "app/rueckmeldung.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/konten.hpp"

namespace kelvo::app {
namespace {

using ::testing::StartsWith;

TEST(PostfachUebersicht, ZaehltNachBezeichnung) {
    auto db = store::store_open_in_memory();
    ASSERT_TRUE(db);
    EXPECT_EQ(postfach_uebersicht(*db).value(), "keins verbunden");
    // `nullopt` writes no setting at all, while "" stores an empty one. The two are counted
    // differently: b ends up as Microsoft 365, e as unbekannt.
    const std::vector<std::pair<const char*, std::optional<const char*>>> konten{
        {"a", "ews"}, {"b", std::nullopt}, {"c", "graph"}, {"d", "imap"}, {"e", ""}, {"f", "eas"}};
    for (const auto& [id, protokoll] : konten) {
        ASSERT_TRUE(store::store_add_account(*db, id, id, id, "graph"));
        if (protokoll) {
            ASSERT_TRUE(store::store_set_account_setting(*db, id, "protokoll", *protokoll));
        }
    }
    // b has no setting and counts as "graph".
    EXPECT_EQ(postfach_uebersicht(*db).value(),
              "2× Exchange, 2× Microsoft 365, 1× anderes, 1× unbekannt");
}

TEST(ProtokollEnde, Kuerzen) {
    const std::string genau(4'000, 'x');
    // 2 + 3,996 + 2 characters are exactly 4,000, so the text is not cut and loses its blanks at
    // both ends.
    EXPECT_EQ(protokoll_ende_getrimmt("  " + genau.substr(4) + "  "), genau.substr(4));
    EXPECT_EQ(protokoll_ende_getrimmt(genau), genau);

    // 4,001 characters: the cut begins after the first line break of the last 4,000.
    std::string lang = "ab\n" + std::string(3'997, 'y') + "\n";
    ASSERT_EQ(lang.size(), 4'001u);
    // The last 4,000 characters start at "b"; "b" and its line break go as the partial line, and
    // trimming removes the final line break.
    EXPECT_EQ(protokoll_ende_getrimmt(lang), "… (gekürzt)\n" + std::string(3'997, 'y'));

    // Characters, not bytes, are counted.
    std::string umlaute;
    // 4,000 characters but 8,000 bytes, so a limit in bytes would cut this text.
    for (int i = 0; i < 4'000; ++i) umlaute += "ä";
    EXPECT_EQ(protokoll_ende_getrimmt(umlaute), umlaute);
    EXPECT_THAT(protokoll_ende_getrimmt("x" + umlaute), StartsWith("… (gekürzt)\n"));
}

TEST(Rueckmeldung, Pruefungen) {
    struct Fall {
        const char* name;
        std::string titel;
        std::string text;
        std::string art;
        std::optional<std::string> fehler;
    };
    // Exactly the longest title allowed; the third case adds one blank and fails.
    const std::string t160(160, 't');
    const std::vector<Fall> faelle{
        {"gut", t160, "Text", "fehler", std::nullopt},
        {"ohne Titel", "  ", "Text", "fehler",
         "Ohne Überschrift lässt sich der Vorgang später nicht wiederfinden."},
        {"Titel zu lang mit Leerzeichen", " " + t160, "Text", "fehler",
         "Die Überschrift ist zu lang — sie soll in eine Zeile passen."},
        {"ohne Text", "T", "\n ", "frage",
         "Ohne Beschreibung steht im Vorgang nur eine Überschrift."},
        {"Art gross", "T", "Text", "Frage",
         "Bitte wähle, ob es ein Fehler, ein Wunsch oder eine Frage ist."},
        {"Art mit Leerraum", "T", "Text", " wunsch ", std::nullopt},
    };
    for (const auto& f : faelle) {
        // The braces fill Rueckmeldung by position, so a new or moved field there shifts these
        // values. The last four stay empty because the checks ignore them.
        const auto r = rueckmeldung_pruefen({f.titel, f.text, f.art, "", "", "", ""});
        EXPECT_EQ(r.has_value(), !f.fehler) << f.name;
        if (f.fehler) {
            EXPECT_EQ(r.error(), *f.fehler) << f.name;
        }
    }
    EXPECT_EQ(rueckmeldung_betreff(" wunsch ").value(), "Fenra-Kelvo / Wunsch");
}

TEST(Rueckmeldung, Html) {
    // Each field covers one case: characters to escape, mixed line ends with an empty line
    // between, a missing version, blanks around the system, and a log with trailing line breaks.
    Rueckmeldung r{" <b>& ",
                   "a\r\n\nb  \n",
                   "fehler",
                   "",
                   " Linux ",
                   "1× anderes",
                   "12:00:00.000\tstart\t0\tFenra Kelvo 0.4.15\n\n"};
    EXPECT_EQ(rueckmeldung_html(r),
              "<div><b>&lt;b&gt;&amp;</b></div><div><br></div>"
              "<div>a</div><div><br></div><div>b</div>"
              "<div><br></div>"
              "<div>Fassung: —</div><div>System: Linux</div><div>Postfächer: 1× anderes</div>"
              "<div><br></div><div>Leistungsprotokoll (letzte Zeilen):</div>"
              "<pre style=\"font-family:Consolas,monospace;font-size:12px;white-space:pre-wrap\">"
              "12:00:00.000\tstart\t0\tFenra Kelvo 0.4.15</pre>");
    // A log of nothing but whitespace counts as left out.
    r.protokoll = " \n";
    EXPECT_EQ(rueckmeldung_html(r).find("Leistungsprotokoll"), std::string::npos);

    // The empty version does not stop the mail, since title, text and kind are all that is
    // checked.
    const auto mail = rueckmeldung_mail_bauen(r);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->empfaenger, kSupportAdresse);
    EXPECT_EQ(mail->betreff, "Fenra-Kelvo / Fehler");
    r.art = "lob";
    EXPECT_FALSE(rueckmeldung_mail_bauen(r));
}

}  // namespace
// Calls protokoll_ende directly, so unlike in the tests of protokoll_ende_getrimmt no trimming
// takes part in the result.
TEST(Rueckmeldung, ProtokollEnde) {
    const std::string kurz(4000, 'x');
    EXPECT_EQ(protokoll_ende(kurz), kurz);
    EXPECT_EQ(protokoll_ende(""), "");

    // Characters count, not bytes: 4,000 two-byte characters stay whole.
    std::string umlaute = "a\n";
    // "a", a line break and 3,998 umlauts make 4,000 characters, which is still within the limit.
    for (int i = 0; i < 3998; ++i) umlaute += "\u00e4";
    EXPECT_EQ(protokoll_ende(umlaute), umlaute);
    // One more: the last 4,000 begin with the line break, which goes with
    // the (empty) partial line.
    const std::string laenger = "x" + umlaute;
    // Of the 4,001 characters the leading "x" falls to the limit. The line "a" then goes with its
    // line break, which leaves the 3,998 umlauts that substr(2) yields.
    EXPECT_EQ(protokoll_ende(laenger), "\u2026 (gek\u00fcrzt)\n" + umlaute.substr(2));

    const std::string ohne_umbruch = "ab" + std::string(4000, 'q');
    // 4,002 characters without a line break: "ab" is cut off, and all of the last 4,000 stay.
    EXPECT_EQ(protokoll_ende(ohne_umbruch), "\u2026 (gek\u00fcrzt)\n" + std::string(4000, 'q'));
}

}  // namespace kelvo::app
