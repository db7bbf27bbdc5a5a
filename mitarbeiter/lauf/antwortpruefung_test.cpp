/*
 * Table-driven checks of the answer guard, the refusal of chat-bound tools and the local time
 * text. A dialog is built here as a JSON array in which a call entry is followed by its result
 * entry, and the functions change payload and dialog in place. The guard cases therefore work on
 * copies of the dialog, while the refusal test passes the same payload and dialog twice to see the
 * count carry over.
 */
#include "mitarbeiter/lauf/antwortpruefung.hpp"

#include <gtest/gtest.h>

#include "core/utf8.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

const std::string kCrm = "anbindung.crm.kunden";

json aufruf(const std::string& werkzeug) {
    return {{"werkzeug", werkzeug}, {"argumente", json::object()}};
}

TEST(Antwortpruefung, StatusantwortNachDaten) {
    // Lists a single tool as reading, so `anbindung.crm.anlegen` gets no effect and its result
    // must not trigger a correction.
    const Anbindungswirkung lesen = [](std::string_view n) -> std::optional<std::string> {
        if (n == "anbindung.crm.kunden") return "lesen";
        return std::nullopt;
    };
    struct Fall {
        std::string antwort;
        json dialog;
        bool abgewiesen;
    };
    const json daten = json::array({aufruf(kCrm), {{"ergebnis", {{"treffer", 3}}}}});
    // A bare status or a blank answer over data is turned back. The answer passes when it carries
    // content ("3 Treffer"), when the tool is no listed connector, or when the result says
    // `readOnly` false, holds `fehler`, or has `isError` inside `inhalt`.
    const std::vector<Fall> faelle{
        {"Erledigt!", daten, true},
        {"  ", daten, true},
        {"Erledigt, 3 Treffer.", daten, false},
        {"Erledigt!", json::array({aufruf("mail.lesen"), {{"ergebnis", {{"a", 1}}}}}), false},
        {"Erledigt!", json::array({aufruf(kCrm), {{"ergebnis", {{"readOnly", false}}}}}), false},
        {"Erledigt!", json::array({aufruf(kCrm), {{"ergebnis", {{"fehler", "x"}}}}}), false},
        {"Erledigt!",
         json::array({aufruf(kCrm), {{"ergebnis", {{"inhalt", {{"isError", true}}}}}}}), false},
        {"Erledigt!", json::array({aufruf("anbindung.crm.anlegen"), {{"ergebnis", {{"a", 1}}}}}),
         false},
    };
    for (const auto& f : faelle) {
        json inhalt = json::object();
        json dialog = f.dialog;
        const auto r = datenantwort_pruefen(inhalt, dialog, lesen, f.antwort);
        EXPECT_EQ(!r.has_value(), f.abgewiesen) << f.antwort << f.dialog.dump();
        if (r) {
            EXPECT_EQ(*r, f.antwort);
        }
        if (!r) {
            EXPECT_EQ(inhalt["dataAnswerCorrections"], 1);
            EXPECT_EQ(dialog.back()["answerRejected"],
                      "Die reine Statusmeldung beantwortet den Datenauftrag nicht.");
        }
    }
}

TEST(Antwortpruefung, ErsatzantwortZeigtDieDaten) {
    // Four pairs go in and the expected text shows values 2 to 4, so the oldest is left out. The
    // backticks inside the values come back as a different character, otherwise they would close
    // the surrounding text block early.
    json dialog = json::array();
    for (int i = 1; i <= 4; ++i) {
        dialog.push_back(aufruf(kCrm));
        dialog.push_back(
            {{"ergebnis", {{"readOnly", true}, {"inhalt", "Wert ```" + std::to_string(i)}}}});
    }
    // Neither zero, a negative number nor the string "1" counts as an earlier correction, so the
    // answer is still turned back instead of replaced.
    for (const json& korrigiert : {json(0), json(-1), json("1")}) {
        json inhalt = {{"dataAnswerCorrections", korrigiert}};
        json d = dialog;
        EXPECT_FALSE(datenantwort_pruefen(inhalt, d, {}, "fertig")) << korrigiert.dump();
    }
    json inhalt = {{"dataAnswerCorrections", 1}};
    const auto r = datenantwort_pruefen(inhalt, dialog, {}, "fertig");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r,
              "Die Abfrage hat Daten geliefert. Eine passende Auswertung zu deinem Auftrag fehlt "
              "noch. Hier ist die zurückgegebene Information:\n\n```text\nWert ˋˋˋ2\n\nWert "
              "ˋˋˋ3\n\nWert ˋˋˋ4\n```");
    // One character over the limit: 10,001 go in and 10,000 are shown, together with the notice
    // about the excerpt.
    json gross = json::array(
        {aufruf(kCrm), {{"ergebnis", {{"readOnly", true}, {"inhalt", std::string(10'001, 'z')}}}}});
    const auto lang = datenantwort_pruefen(inhalt, gross, {}, "fertig");
    ASSERT_TRUE(lang);
    EXPECT_NE(lang->find("ein gekürzter Auszug; das vollständige Ergebnis bleibt gespeichert:"),
              std::string::npos);
    // The line breaks on both sides pin the length exactly; an uncut run of 10,001 would not
    // match.
    EXPECT_NE(lang->find("\n" + std::string(10'000, 'z') + "\n```"), std::string::npos);
}

TEST(Antwortpruefung, NurImChat) {
    json inhalt = json::object();
    json dialog = json::array();
    EXPECT_FALSE(nur_chat_ablehnen(inhalt, dialog, "mitarbeiter.einstellen", {{"aktiv", true}}));
    ASSERT_EQ(dialog.size(), 2U);
    EXPECT_EQ(dialog[0]["werkzeug"], "mitarbeiter.einstellen");
    EXPECT_EQ(dialog[1]["ergebnis"]["ausgefuehrt"], false);
    // The arguments differ from the first call, yet this one ends the job, and the dialog keeps
    // its two entries.
    EXPECT_EQ(nur_chat_ablehnen(inhalt, dialog, "mitarbeiter.einstellen", {}), kNurChat);
    EXPECT_EQ(dialog.size(), 2U);
}

TEST(Antwortpruefung, Ortszeit) {
    EXPECT_EQ(ortszeit_text("Europe/Berlin", 0), "Donnerstag, 01.01.1970 01:00 (Europe/Berlin)");
    // 1,765,890,300 seconds are 13:05 UTC; Berlin is one hour ahead in December, hence 14:05.
    EXPECT_EQ(ortszeit_text("Europe/Berlin", 1'765'890'300'000),
              "Dienstag, 16.12.2025 14:05 (Europe/Berlin)");
    // Floor toward the past before 1970.
    EXPECT_EQ(ortszeit_text("UTC", -1), "Mittwoch, 31.12.1969 23:59 (UTC)");
    EXPECT_EQ(ortszeit_text("Mars/Olympus", 0).error(), "Kalenderzeitzone ist ungültig.");
    EXPECT_EQ(ortszeit_text("UTC", std::numeric_limits<std::int64_t>::max()).error(),
              "Ungültige aktuelle Zeit.");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
