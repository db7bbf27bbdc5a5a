/*
 * Exercises the settings questions against a real test database, from the spread of the intervals
 * to the tool that sets a wish. The plain TESTs call functions that need no database, while the
 * fixture tests start with no area rows and fill them through `rueckfragen_nutzung_erfassen`,
 * `nur_faellig` or the tool itself. Time is passed in as a number, so days go by through a larger
 * `jetzt` or by rewriting `faellig` in SQL. Since an asked question both starts the shared pause
 * and moves its area, the tests delete the pause from meta wherever the due time alone should
 * decide.
 */
#include "mitarbeiter/rueckfragen/rueckfragen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mitarbeiter/rueckfragen/testdata/test_rueckfragen.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::kStart;
using test::kTag;
using test::Rueckfragen;

TEST(RueckfrageAbstand, StreuungInDenGrenzen) {
    struct Fall {
        std::int64_t tage, von, bis;
    };
    // The spread adds 0 up to half the days (rounded down) minus one: 7 gives 7 + 0..2, so 7 to 9,
    // and 120 gives 120 + 0..59, so 120 to 179. For 1 to 3 days nothing is left to spread and the
    // interval is exact.
    const std::vector<Fall> faelle = {{1, 1, 1},    {2, 2, 2},    {3, 3, 3},    {7, 7, 9},
                                      {14, 14, 20}, {30, 30, 44}, {60, 60, 89}, {120, 120, 179}};
    for (const auto& f : faelle) {
        std::int64_t kleinster = INT64_MAX, groesster = 0;
        // Both ends must be hit exactly, not just respected, so enough different times are needed
        // to reach each end of the widest case with its 60 possible values. The inputs are fixed,
        // so the outcome is the same on every run.
        for (std::int64_t t = 0; t < 400; ++t) {
            const auto ms = rueckfrage_abstand_ms("briefing", kStart + t * 7919, f.tage);
            // Only whole days may come out; otherwise the divisions below would round a stray
            // remainder away unnoticed.
            ASSERT_EQ(ms % kTag, 0);
            kleinster = std::min(kleinster, ms / kTag);
            groesster = std::max(groesster, ms / kTag);
        }
        EXPECT_EQ(kleinster, f.von) << f.tage;
        EXPECT_EQ(groesster, f.bis) << f.tage;
    }
    EXPECT_EQ(rueckfrage_abstand_ms("gesamt", 5, 7), rueckfrage_abstand_ms("gesamt", 5, 7));
    // Saturates instead of wrapping.
    EXPECT_EQ(rueckfrage_abstand_ms("x", 0, INT64_MAX / 2), INT64_MAX);
}

// The preposition follows the label: "zum", "zur" or a bare "zu" for a plural. The wording matters
// beyond grammar, because a full reply is recognised by its text. The order is fixed too: index 0
// reviews together, 1 postpones, 2 keeps asking now and then, 3 stops.
TEST(RueckfrageAntworten, ArtikelJeBereich) {
    EXPECT_EQ(rueckfrage_antworten("Tagesbriefing"),
              (std::array<std::string, 4>{"Die Einstellungen zum Tagesbriefing gemeinsam prüfen.",
                                          "Zum Tagesbriefing später noch einmal fragen.",
                                          "Zum Tagesbriefing gelegentlich nachfragen.",
                                          "Zum Tagesbriefing nie wieder fragen."}));
    EXPECT_EQ(rueckfrage_antworten("Arbeitsweise")[3], "Zur Arbeitsweise nie wieder fragen.");
    EXPECT_EQ(rueckfrage_antworten("Wiedervorlagen")[0],
              "Die Einstellungen zu Wiedervorlagen gemeinsam prüfen.");
}

// A newly recorded area is first due after the 14-day interval, so between day 14 and day 20,
// which is why day 1 below finds nothing.
TEST_F(Rueckfragen, ErsteAufnahmeUndReihenfolge) {
    ASSERT_TRUE(rueckfragen_nutzung_erfassen(a.db, kStart));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM rueckfragen"), 4);
    for (const char* b : {"briefing", "wiedervorlagen", "gedaechtnis", "arbeitsweise"}) {
        const auto f = faellig(b);
        EXPECT_GE(f, kStart + 14 * kTag) << b;
        EXPECT_LE(f, kStart + 20 * kTag) << b;
    }
    // Nothing due yet; then two at the same moment go in key order.
    auto keine = rueckfrage_waehlen(a.db, kStart + kTag);
    // Two layers are checked: the call itself succeeded, and the optional inside is empty. Nothing
    // being due is a normal result, not an error.
    ASSERT_TRUE(keine);
    EXPECT_FALSE(*keine);
    // Both areas share one due time and the other two move to day 300, so only the key can decide:
    // "arbeitsweise" sorts before "briefing".
    a.sql("UPDATE rueckfragen SET faellig=" + std::to_string(kStart + 30 * kTag) +
          " WHERE bereich IN ('briefing','arbeitsweise')");
    a.sql("UPDATE rueckfragen SET faellig=" + std::to_string(kStart + 300 * kTag) +
          " WHERE bereich NOT IN ('briefing','arbeitsweise')");
    // Asked exactly at the due time: the limit is inclusive.
    auto f = rueckfrage_waehlen(a.db, kStart + 30 * kTag);
    ASSERT_TRUE(f && *f);
    EXPECT_EQ((*f)->first, "arbeitsweise");
    // The text opens with the current state of the settings and ends in a `vorschlaege` block, a
    // JSON array with the four replies in their fixed order.
    EXPECT_EQ(
        (*f)->second,
        "Meine Hintergrundarbeit ist pausiert. Sollen wir prüfen, ob Antwortstil, Vorschläge und "
        "Tageslimit noch zu deiner Arbeitsweise passen? Du kannst auch entscheiden, ob ich später, "
        "gelegentlich oder nie wieder dazu fragen soll.\n\n```vorschlaege\n[\"Die Einstellungen "
        "zur "
        "Arbeitsweise gemeinsam prüfen.\",\"Zur Arbeitsweise später noch einmal fragen.\",\"Zur "
        "Arbeitsweise gelegentlich nachfragen.\",\"Zur Arbeitsweise nie wieder fragen.\"]\n```");
    // Asking alone leaves the wish as it was; only a reply or the tool changes it.
    EXPECT_EQ(modus("arbeitsweise"), "gelegentlich");
}

TEST_F(Rueckfragen, PauseNachJederFrageUndWachsenderAbstand) {
    nur_faellig("wiedervorlagen", kStart);
    // A second due area is needed: without it, an empty result during the pause could simply mean
    // that nothing is due.
    a.sql("UPDATE rueckfragen SET faellig=" + std::to_string(kStart) + " WHERE bereich='briefing'");
    std::int64_t jetzt = kStart;
    auto f = rueckfrage_waehlen(a.db, jetzt);
    ASSERT_TRUE(f && *f);
    // The pause is the 7-day interval with its spread, counted from the question, hence 7 to 9
    // days.
    const auto ruhe = std::stoll(a.text("SELECT wert FROM meta WHERE id='rueckfragen:ruheBis'"));
    EXPECT_GE(ruhe, jetzt + 7 * kTag);
    EXPECT_LE(ruhe, jetzt + 9 * kTag);
    // One millisecond before the end still yields nothing although the second area is due; at the
    // end itself that area is asked. The first is not, since its own question has already moved it
    // further out.
    auto waehrend = rueckfrage_waehlen(a.db, ruhe - 1);
    ASSERT_TRUE(waehrend);
    EXPECT_FALSE(*waehrend);
    auto danach = rueckfrage_waehlen(a.db, ruhe);
    ASSERT_TRUE(danach && *danach);
    EXPECT_NE((*danach)->first, (*f)->first);

    // Ignored questions push the area further out, then it rests.
    a.sql("DELETE FROM meta WHERE id='rueckfragen:ruheBis'");
    const std::string b = (*f)->first;
    std::vector<std::int64_t> abstaende;
    // Two rounds on top of the question asked at the start make the three unanswered ones counted
    // below.
    for (int i = 1; i < 3; ++i) {
        // Each round jumps to the area's own due time, lifts the pause and pushes the others
        // another 1000 days out, so this area alone is due.
        jetzt = faellig(b);
        a.sql("DELETE FROM meta WHERE id='rueckfragen:ruheBis'");
        a.sql("UPDATE rueckfragen SET faellig=faellig+" + std::to_string(1000 * kTag) +
              " WHERE bereich!='" + b + "'");
        auto w = rueckfrage_waehlen(a.db, jetzt);
        ASSERT_TRUE(w && *w);
        EXPECT_EQ((*w)->first, b);
        abstaende.push_back((faellig(b) - jetzt) / kTag);
    }
    // The base grows with each ignored question: at least 60 days after the second and 120 after
    // the third. Only the lower ends are checked, as the spread comes on top.
    EXPECT_GE(abstaende[0], 60);
    EXPECT_GE(abstaende[1], 120);
    EXPECT_EQ(a.zahl("SELECT unbeantwortet FROM rueckfragen WHERE bereich='" + b + "'"), 3);
    // Read before the update below overwrites every due time with 0.
    const auto spaeter = faellig(b) + kTag;
    a.sql("DELETE FROM meta WHERE id='rueckfragen:ruheBis'");
    a.sql("UPDATE rueckfragen SET faellig=0");
    auto ruht = rueckfrage_waehlen(a.db, spaeter);
    ASSERT_TRUE(ruht && *ruht);
    EXPECT_NE((*ruht)->first, b);
}

// A short reply such as "Später." counts only with the id of the message that asked, whereas a
// full reply names its area and needs no message before it.
TEST_F(Rueckfragen, KurzeUndVolleAntworten) {
    nur_faellig("wiedervorlagen", kStart);
    const auto frage = fragen(kStart);
    const std::int64_t jetzt = kStart + kTag;
    // Read only: the check changes nothing.
    auto vorliegend = rueckfrage_antwort_vorliegend(a.db, "Später.", frage, jetzt);
    ASSERT_TRUE(vorliegend);
    EXPECT_TRUE(*vorliegend);
    EXPECT_EQ(modus("wiedervorlagen"), "gelegentlich");
    // The same word after any other message is ordinary chat and must not change a wish.
    auto fremd = rueckfrage_antwort_vorliegend(a.db, "später", frage + 1, jetzt);
    ASSERT_TRUE(fremd);
    EXPECT_FALSE(*fremd);

    auto r = rueckfrage_antwort_erkennen(a.db, "Später.", frage, jetzt);
    ASSERT_TRUE(r);
    EXPECT_TRUE(*r);
    EXPECT_EQ(modus("wiedervorlagen"), "spaeter");
    // Without a number of days, "spaeter" uses the 14-day interval, which is why the stored answer
    // speaks of two weeks.
    EXPECT_GE(faellig("wiedervorlagen"), jetzt + 14 * kTag);
    EXPECT_LE(faellig("wiedervorlagen"), jetzt + 20 * kTag);
    EXPECT_EQ(letzte_antwort(),
              "Zu Wiedervorlagen frage ich frühestens in zwei Wochen bei einem passenden Gespräch "
              "wieder nach. Die Funktion selbst bleibt unverändert.");

    struct Fall {
        std::string text;
        bool genommen;
        std::string bereich, modus;
    };
    // Case (umlauts included), outer spaces and closing punctuation are ignored, but an extra word
    // such as "bitte" makes the text no reply. The cases run in order on one database, each taken
    // one on a different area.
    const std::vector<Fall> faelle = {
        {"  zum tagesbriefing SPÄTER noch einmal fragen!! ", true, "briefing", "spaeter"},
        {"zur arbeitsweise nie wieder fragen", true, "arbeitsweise", "nie"},
        {"Zu Kontext und Gedächtnis gelegentlich nachfragen.", true, "gedaechtnis", "gelegentlich"},
        {"nie wieder", false, "", ""},  // no open question on the message before
        {"Zum Tagesbriefing nie wieder fragen, bitte", false, "", ""},
    };
    for (const auto& f : faelle) {
        auto e = rueckfrage_antwort_erkennen(a.db, f.text, std::nullopt, jetzt);
        ASSERT_TRUE(e) << f.text;
        EXPECT_EQ(*e, f.genommen) << f.text;
        if (f.genommen) {
            EXPECT_EQ(modus(f.bereich), f.modus) << f.text;
        }
    }

    // "gemeinsam prüfen" marks the area used and goes on to the model.
    const auto vorher = faellig("gedaechtnis");
    auto pruefen = rueckfrage_antwort_erkennen(
        a.db, "Die Einstellungen zu Kontext und Gedächtnis gemeinsam prüfen.", std::nullopt,
        jetzt + 100 * kTag);
    ASSERT_TRUE(pruefen);
    EXPECT_FALSE(*pruefen);
    // Use at day 100 sets the next question at least 30 days later, so day 130 at the earliest,
    // and never pulls an already later due time forward.
    EXPECT_GE(faellig("gedaechtnis"), std::max(vorher, jetzt + 130 * kTag));
    EXPECT_EQ(a.zahl("SELECT genutzt FROM rueckfragen WHERE bereich='gedaechtnis'"),
              jetzt + 100 * kTag);
}

// Both conditions have to hold, a chat job and a tool belonging to an area. If one is missing the
// call still succeeds and marks nothing.
TEST_F(Rueckfragen, WerkzeugnutzungNurImChatUndOhneFehler) {
    ASSERT_TRUE(rueckfragen_nutzung_erfassen(a.db, kStart));
    const auto chat = *arbeit_einreihen(a.db, "chat", json{{"text", "x"}}, kStart);
    const auto ereignis = *arbeit_einreihen(a.db, "ereignis", json::object(), kStart);
    const std::int64_t jetzt = kStart + kTag;
    ASSERT_TRUE(rueckfragen_werkzeugnutzung(a.db, ereignis, "briefing.einstellen", jetzt));
    ASSERT_TRUE(rueckfragen_werkzeugnutzung(a.db, chat, "mail.lesen", jetzt));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM rueckfragen WHERE genutzt IS NOT NULL"), 0);
    ASSERT_TRUE(rueckfragen_werkzeugnutzung(a.db, chat, "wiedervorlagen.speichern", jetzt));
    EXPECT_EQ(a.zahl("SELECT genutzt FROM rueckfragen WHERE bereich='wiedervorlagen'"), jetzt);
    EXPECT_GE(faellig("wiedervorlagen"), jetzt + 14 * kTag);
}

TEST_F(Rueckfragen, WerkzeugeArgumenteUndDirekterChat) {
    struct Fall {
        std::string name;
        json argumente;
        std::string fehler;  // empty: accepted
    };
    // A `fehler` of "?" accepts any error text. Days run from 1 to 365, so 0 and 366 are refused
    // and 365 passes; an explicit null is refused as well, unlike leaving the key out.
    const std::vector<Fall> faelle = {
        {"rueckfragen.liste", json::object(), ""},
        {"rueckfragen.liste", {{"x", 1}}, "?"},
        {"rueckfragen.einstellen",
         {{"bereich", "briefing"}, {"modus", "nie"}, {"tage", 5}},
         std::string(kNieOhneZeitraum)},
        {"rueckfragen.einstellen",
         {{"bereich", "briefing"}, {"modus", "nie"}, {"tage", nullptr}},
         "?"},
        {"rueckfragen.einstellen",
         {{"bereich", "briefing"}, {"modus", "spaeter"}, {"tage", 0}},
         "?"},
        {"rueckfragen.einstellen",
         {{"bereich", "briefing"}, {"modus", "spaeter"}, {"tage", 366}},
         "?"},
        {"rueckfragen.einstellen", {{"bereich", "kalender"}, {"modus", "nie"}}, "?"},
        {"rueckfragen.einstellen", {{"bereich", "briefing"}}, "?"},
        {"rueckfragen.einstellen",
         {{"bereich", "briefing"}, {"modus", "spaeter"}, {"tage", 365}},
         ""},
        {"rueckfragen.andere", json::object(), std::string(kRueckfragenWerkzeugUnbekannt)},
    };
    for (const auto& f : faelle) {
        auto r = rueckfragen_argumente_pruefen(f.name, f.argumente);
        EXPECT_EQ(r.has_value(), f.fehler.empty()) << f.argumente.dump();
        if (!r && f.fehler != "?") {
            EXPECT_EQ(r.error().text, f.fehler) << f.argumente.dump();
        }
    }

    const std::int64_t jetzt = kStart + 3;
    const auto chat = *arbeit_einreihen(a.db, "chat", json{{"text", "Frag mich später"}}, kStart);
    const auto ereignis = *arbeit_einreihen(a.db, "ereignis", json::object(), kStart);
    auto fern =
        rueckfragen_einstellen(a.db, ereignis, {{"bereich", "briefing"}, {"modus", "nie"}}, jetzt);
    EXPECT_EQ(fern.error().text, kNurImDirektenChat);
    // The refusal comes before any area is recorded, so the table is still empty.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM rueckfragen"), 0);

    auto spaeter = rueckfragen_einstellen(
        a.db, chat, {{"bereich", "briefing"}, {"modus", "spaeter"}, {"tage", 10}}, jetzt);
    ASSERT_TRUE(spaeter) << spaeter.error().text;
    // Days given with "spaeter" are taken exactly, without spread: 10 × 86,400,000 ms =
    // 864,000,000.
    EXPECT_EQ(faellig("briefing"), jetzt + 864'000'000);
    ASSERT_EQ((*spaeter)["bereiche"].size(), 4u);
    // The list is in key order, so "briefing" stands at index 1.
    EXPECT_EQ((*spaeter)["bereiche"][0]["bereich"], "arbeitsweise");
    EXPECT_EQ((*spaeter)["bereiche"][1]["titel"], "Tagesbriefing");
    EXPECT_EQ((*spaeter)["bereiche"][1]["fruehestensMs"], jetzt + 864'000'000);
    EXPECT_TRUE((*spaeter)["bereiche"][1]["mindestabstandTage"].is_null());
    EXPECT_EQ((*spaeter)["hinweis"], kRueckfragenHinweis);

    ASSERT_TRUE(rueckfragen_einstellen(
        a.db, chat, {{"bereich", "briefing"}, {"modus", "gelegentlich"}, {"tage", 10}}, jetzt));
    // With "gelegentlich" the same 10 days are a recurring base that is spread, 10 + 0..4, and
    // kept in `intervall`.
    EXPECT_GE(faellig("briefing"), jetzt + 10 * kTag);
    EXPECT_LE(faellig("briefing"), jetzt + 14 * kTag);
    EXPECT_EQ(a.zahl("SELECT intervall FROM rueckfragen WHERE bereich='briefing'"), 10);
    // The tool opens its own transaction, so none may be left open on the handle.
    EXPECT_FALSE(a.db.verbindung.in_transaktion());
}

}  // namespace
}  // namespace kelvo::mitarbeiter
