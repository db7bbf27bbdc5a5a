/*
 * Checks the session store through its public functions, mostly by comparing whole error texts,
 * because the text is what tells one way of losing a session from another. Each session test
 * builds its own store and passes creation times as plain numbers, so age and order are exact and
 * nothing waits on a clock. The helpers create sessions and turn a lookup into its error text; the
 * last test covers the rules for file extensions and document types.
 */
#include "app/bearbeitung/sitzungen.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace kelvo::app {
namespace {

// These three reasons are spelled out again rather than shared with the implementation, so a
// change of wording there fails the tests.
constexpr std::string_view kVerdraengt =
    "Es waren zu viele Editor-Fenster gleichzeitig offen — zusammen mehr als 400 MB, und dann "
    "weicht das älteste. Mit weniger offenen Fenstern passiert das nicht.";
constexpr std::string_view kAbgelaufen =
    "Es stand länger als 12 Stunden offen, und so lange wird eine Bearbeitung nicht aufgehoben.";
constexpr std::string_view kUnbekannt = "Vielleicht wurde sie schon angehängt oder verworfen.";

// The leading "Ablage: " is not part of the message built in sitzungen.cpp; it appears in what
// text() of the error returns.
std::string fehlertext(std::string_view schluessel, std::string_view grund) {
    return "Ablage: Zu diesem Editor-Fenster liegt keine Sitzung mehr vor (" +
           std::string(schluessel) + "). " + std::string(grund) +
           " Schliesse das Fenster und öffne die Datei neu.";
}

// Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. On failure
// the key is empty, and the lookups that follow fail as well.
std::string anlegen(Bearbeitungsablage& a, std::uint64_t ms, std::string inhalt = "PK",
                    std::string name = "a.docx") {
    auto k = bearbeitung_anlegen(a, std::move(name), "x", std::move(inhalt), std::nullopt,
                                 std::nullopt, ms);
    EXPECT_TRUE(k.has_value()) << (k ? "" : k.error().text());
    return k.value_or("");
}

// Returns an empty string when the session is there, so comparing with "" asserts that it is still
// alive.
std::string stand_fehler(Bearbeitungsablage& a, std::string_view k) {
    auto s = bearbeitung_holen(a, k);
    return s ? "" : s.error().text();
}

TEST(Bearbeitungen, DokumentgroesseVonEinemByteBisSechzigMiB) {
    Bearbeitungsablage a;
    auto leer = bearbeitung_anlegen(a, "x.docx", "x", "", std::nullopt, std::nullopt, 1);
    ASSERT_FALSE(leer);
    EXPECT_EQ(leer.error().text(), "Ablage: „x.docx“ ist leer — da gibt es nichts zu bearbeiten.");
    // Exactly 62,914,560 bytes are still accepted, since only a greater size is refused.
    EXPECT_TRUE(bearbeitung_anlegen(a, "x.docx", "x", std::string(kBearbeitungHoechstBytes, 'a'),
                                    std::nullopt, std::nullopt, 1));
    // One byte more is refused, yet the message says 60 MB, because 62,914,561 / 1,048,576 rounds
    // down to 60.
    auto gross =
        bearbeitung_anlegen(a, "x.docx", "x", std::string(kBearbeitungHoechstBytes + 1, 'a'),
                            std::nullopt, std::nullopt, 1);
    ASSERT_FALSE(gross);
    EXPECT_EQ(gross.error().text(),
              "Ablage: „x.docx“ ist 60 MB gross — der eingebaute Editor nimmt bis 60 MB." +
                  std::string(18, ' ') + "Öffne die Datei im Standardprogramm.");
}

// Keys are 32 random bytes: whoever reaches loopback must not guess one.
TEST(Bearbeitungen, SchluesselSindZufaelligUndVollstaendigVerglichen) {
    Bearbeitungsablage a;
    const std::regex form("[0-9a-f]{64}");
    std::set<std::string> gesehen;
    for (int i = 0; i < 20; ++i) {
        // Time, content and name are the same in every round, so distinct keys cannot come from
        // the input.
        const auto k = anlegen(a, 5, "PK", "gleich.docx");
        EXPECT_TRUE(std::regex_match(k, form)) << k;
        gesehen.insert(k);
    }
    EXPECT_EQ(gesehen.size(), 20u);
    const auto k = *gesehen.begin();
    auto stand = bearbeitung_holen(a, k);
    ASSERT_TRUE(stand);
    EXPECT_EQ(stand->schluessel, k);
    // A prefix, a longer text or one wrong digit finds nothing.
    for (const auto& falsch : {k.substr(0, 63), k + "0",
                               k.substr(0, 63) + (k.back() == '0' ? "1" : "0"), std::string()}) {
        EXPECT_EQ(stand_fehler(a, falsch), fehlertext(falsch, kUnbekannt));
    }
}

TEST(Bearbeitungen, ZuVieleSitzungenVerdraengenDieAeltesteUndDerGrundVerblasst) {
    Bearbeitungsablage a;
    std::vector<std::string> k;
    // Fills the store to its limit of 64 without dropping anything; k[0] is the oldest, at 100.
    for (std::uint64_t i = 0; i < 64; ++i) k.push_back(anlegen(a, 100 + i));
    // The store holds 64 before this insert, so one session goes, and that is k[0].
    const auto fuenfundsechzigste = anlegen(a, 500);
    EXPECT_EQ(stand_fehler(a, k[0]), fehlertext(k[0], kVerdraengt));
    EXPECT_EQ(stand_fehler(a, k[1]), "");
    EXPECT_EQ(stand_fehler(a, fuenfundsechzigste), "");
    // 64 further ends push the first reason out; the next is still known.
    for (std::uint64_t i = 0; i < 64; ++i) anlegen(a, 1000 + i);
    // The 64 new sessions drop k[1] to k[63] and then the one from 500. With k[0] that makes 65
    // ends for a list of 64, so only the reason of k[0] is gone.
    EXPECT_EQ(stand_fehler(a, k[0]), fehlertext(k[0], kUnbekannt));
    EXPECT_EQ(stand_fehler(a, k[1]), fehlertext(k[1], kVerdraengt));
}

TEST(Bearbeitungen, AllesZusammenHoechstens400MiBMitGespeichertemErgebnis) {
    Bearbeitungsablage a;
    const std::string sechzig(kBearbeitungHoechstBytes, 'a');
    std::vector<std::string> k;
    for (std::uint64_t i = 0; i < 6; ++i) k.push_back(anlegen(a, 10 + i, sechzig));  // 360 MiB
    // A result larger than its document counts whole: 5 × 60 + 61 + 1 > 400 MiB.
    ASSERT_TRUE(bearbeitung_ergebnis_setzen(a, k[5], std::string(61 * 1'048'576, 'r')));
    auto stand = bearbeitung_holen(a, k[5]);
    ASSERT_TRUE(stand);
    EXPECT_TRUE(stand->gespeichert);
    // The size shown is that of the result alone, not the 121 MiB this session weighs against the
    // total.
    EXPECT_EQ(stand->groesse, 61u * 1'048'576);
    // The documents and the result come to 421 MiB here. Dropping k[0] leaves 361 MiB, the two new
    // bytes fit, and k[1] stays.
    anlegen(a, 20, "PK");
    EXPECT_EQ(stand_fehler(a, k[0]), fehlertext(k[0], kVerdraengt));
    EXPECT_EQ(stand_fehler(a, k[1]), "");
}

TEST(Bearbeitungen, AlteSitzungWeichtErstWennEineNeueKommt) {
    Bearbeitungsablage a;
    const auto alt = anlegen(a, 1000);
    // At this insert the first session is one millisecond short of 12 hours and therefore
    // survives.
    const auto jung = anlegen(a, 1000 + kBearbeitungHoechstalterMs - 1);
    EXPECT_EQ(stand_fehler(a, alt), "");
    // Now the first session is exactly 12 hours old, which is enough to drop it, while the second
    // has an age of 1 ms. Lookups never expire a session, so it takes this insert.
    anlegen(a, 1000 + kBearbeitungHoechstalterMs);
    EXPECT_EQ(stand_fehler(a, alt), fehlertext(alt, kAbgelaufen));
    EXPECT_EQ(stand_fehler(a, jung), "");
}

TEST(Bearbeitungen, EntnehmenNurNachDemSpeichernUndOhneSpur) {
    Bearbeitungsablage a;
    const auto k = anlegen(a, 1, "PK", "Neu.docx");
    // The refusal must leave the session in place; the steps below go on with the same key.
    auto vorher = bearbeitung_entnehmen(a, k);
    ASSERT_FALSE(vorher);
    EXPECT_EQ(vorher.error().text(),
              "Ablage: „Neu.docx“ wurde im Editor noch nicht gespeichert — erst speichern, dann "
              "anhängen.");
    auto leer = bearbeitung_ergebnis_setzen(a, k, "");
    ASSERT_FALSE(leer);
    EXPECT_EQ(leer.error().text(),
              "Ablage: Der Editor hat für „Neu.docx“ eine leere Datei abgeliefert — das wird "
              "nicht angehängt.");
    ASSERT_TRUE(bearbeitung_ergebnis_setzen(a, k, "PK neu"));
    auto kopie = bearbeitung_ergebnis_kopieren(a, k);
    ASSERT_TRUE(kopie);
    EXPECT_EQ(kopie->second, "PK neu");
    // The working copy stays as it began.
    auto dokument = bearbeitung_dokument(a, k);
    ASSERT_TRUE(dokument);
    EXPECT_EQ(dokument->inhalt, "PK");
    auto genommen = bearbeitung_entnehmen(a, k);
    ASSERT_TRUE(genommen);
    EXPECT_EQ(genommen->ergebnis, "PK neu");
    // Taking a session out notes no end, so the lookup falls back to the general reason.
    EXPECT_EQ(stand_fehler(a, k), fehlertext(k, kUnbekannt));
    const auto weg = anlegen(a, 2);
    bearbeitung_entfernen(a, weg);
    // The second call finds no such key and must simply return.
    bearbeitung_entfernen(a, weg);
    EXPECT_EQ(stand_fehler(a, weg), fehlertext(weg, kUnbekannt));
}

TEST(Bearbeitungen, VergifteteAblageNenntIhrenText) {
    Bearbeitungsablage a;
    const auto k = anlegen(a, 1);
    (*a.sitzungen.sperren()).vergiften();
    const std::string text =
        "Ablage: Die Ablage der Editor-Sitzungen ist nicht mehr lesbar — bitte das Editor-Fenster "
        "neu öffnen.";
    // A store that cannot be locked gives its own text, not the one for a missing session,
    // although the key was valid.
    EXPECT_EQ(stand_fehler(a, k), text);
    // The content is not empty and far below the limit, so the call passes both size checks and
    // fails at the lock.
    auto neu = bearbeitung_anlegen(a, "b", "x", "PK", std::nullopt, std::nullopt, 2);
    ASSERT_FALSE(neu);
    EXPECT_EQ(neu.error().text(), text);
    bearbeitung_entfernen(a, k);  // never fails
}

TEST(Dateiendung, RegelnDerEndung) {
    struct Fall {
        std::string_view name;
        std::optional<std::string> endung;
        std::string_view art;
    };
    const std::string_view oct = "application/octet-stream";
    // The cases sit on the borders of the rule: eight letters pass and nine do not, a dot at the
    // very start or end gives nothing, and "ö" fails as non-ASCII. "abcdefgh" is a valid extension
    // of no known type, so it gets the general type.
    for (const auto& f : std::initializer_list<Fall>{
             {"Bericht.DOCX", "docx",
              "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
             {"  mappe.xlsx \t", "xlsx",
              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
             {"f.pptx", "pptx",
              "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
             {"a.b.pdf", "pdf", "application/pdf"},
             {"t.odt", "odt", "application/vnd.oasis.opendocument.text"},
             {"Bericht", std::nullopt, oct},
             {"ende.", std::nullopt, oct},
             {".docx", std::nullopt, oct},
             {"x.abcdefghi", std::nullopt, oct},
             {"x.abcdefgh", "abcdefgh", oct},
             {"x.do_x", std::nullopt, oct},
             {"x.dö", std::nullopt, oct},
         }) {
        EXPECT_EQ(dateiendung(f.name), f.endung) << f.name;
        EXPECT_EQ(dokument_mime_typ(f.name), f.art) << f.name;
    }
    const std::vector<std::string> endungen = {"docx", "xlsx"};
    // The upper-case name matches the lower-case list because the extension is lowered first.
    EXPECT_TRUE(dateiendung_unterstuetzt(endungen, "A.XLSX"));
    EXPECT_FALSE(dateiendung_unterstuetzt(endungen, "a.pptx"));
    // A bare "docx" has no dot and therefore no extension, even though the word is in the list.
    EXPECT_FALSE(dateiendung_unterstuetzt(endungen, "docx"));
}

}  // namespace
}  // namespace kelvo::app
