/*
 * Pins down with concrete German and English texts how stored action records become a journal,
 * panel lines and corrected answers. The tests that need records write rows into the tables arbeit
 * (the user's request) and aktionen (the calls with their status) through an Ablage, then call a
 * journal function on its database and compare the text. The rows must be in place before the
 * call, because the functions read request and outcome from there. Answers pass through two
 * separate paths: one replaces claims by what a callback reports as confirmed, the other drops
 * sentences about failed actions and adds their journal lines. The callbacks here are stubs with
 * fixed sentences, so a test can tell their text from the sentences the journal forms itself.
 */
#include "mitarbeiter/freigabe/aktionsjournal.hpp"

#include <gtest/gtest.h>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/testdata/test_werkzeuge.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"

namespace kelvo::mitarbeiter {
namespace {

using test::Ablage;

// Begins each whole journal compared here. The time in it is kJetzt already formatted, so the two
// constants have to change together. The text ends in a blank line, after which the first entry's
// heading follows directly.
constexpr std::string_view kKopf =
    "Aktionsprotokoll · Stand 19.12.2026 05:00:00 UTC\n\nNur tatsächlich protokollierte Aufrufe. "
    "Die Zeit bezeichnet den Aufruf; der Status nennt den bestätigten Ausgang. Eine Serverannahme "
    "beim Versand ist keine Zustell- oder Lesebestätigung.\n\n";
// Counts milliseconds, as the column zeit does. Record 3 below carries the same value, so its
// entry must show the same time as the head.
constexpr std::int64_t kJetzt = 1'797'656'400'000;  // 19.12.2026 05:00:00 UTC

// Both ways of selecting records, the conversation and a single job, have to end in the same text
// when there is nothing to show.
TEST(Aktionsjournal, LeerGesprächUndAuftrag) {
    Ablage a;
    // The row belongs to job 5 and conversation 1, so it lies within reach of both calls below,
    // and the journal still reports no step for it.
    a.sql(
        "INSERT INTO aktionen(arbeit,werkzeug,argumente,status,zeit,gespraech) "
        "VALUES(5,'','{}','erledigt',0,1)");
    // The head's own blank line plus one more line feed put two blank lines before the sentence,
    // unlike an entry, which follows the head at once. The comparison is exact, so these line
    // feeds count.
    const std::string leer = std::string(kKopf) + "\n" + std::string(kJournalLeer) + "\n";
    EXPECT_EQ(*aktionsjournal_erstellen(a.db, std::nullopt, kJetzt), leer);
    EXPECT_EQ(*aktionsjournal_erstellen(a.db, 5, kJetzt), leer);
}

// Compares a whole journal character by character: order of the records, labels, time, status and
// the parts of the reference line. A changed label, separator or line feed in the journal's text
// shows up here.
TEST(Aktionsjournal, EintraegeMitBezugUndBezeichnungen) {
    Ablage a;
    // In the raw string \r\n is a JSON escape, so the parsed subject of record 3 holds a real
    // carriage return and line feed; each becomes one blank, which gives "A b'c  d" with two.
    // Where betreff is present, titel is not shown. Record 4 has a time about three million years
    // before 1970, which cannot be shown as a date, and "created":false selects the label for a
    // reused topic. Record 5 has arguments that do not parse. Record 6 mixes usable and unusable
    // preview fields.
    a.sql(
        R"(INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) VALUES
      (3,5,'mail.senden','{"konto":"k1","betreff":"A|b`c\r\nd","titel":"T"}','erledigt','{"ordner":{"name":"Gesendet"}}',1797656400000,1),
      (4,5,'agent.create_topic','{}','ausgang_pruefen','{"created":false}',-99999999999999999,1),
      (5,6,'x.y','kein json','erledigt',NULL,0,1),
      (6,5,'mail.verschieben','{"betreff":"","titel":"T","_kelvoMailPreview":{"subject":"S","targetFolder":"Archiv","sender":7},"_kelvoOperationPreview":{"rows":[{"label":"Datei","value":"a.txt"},{"value":"b"},{"label":"x","value":1}]}}','queued',NULL,0,1),
      (7,5,'mail.senden','{}','erledigt',NULL,0,2))");
    // Without a job the conversation decides: record 5 of job 6 is listed beside those of job 5,
    // while record 7, which differs in its conversation 2, is left out. In record 6 the sender 7
    // and the row value 1 are numbers rather than texts and disappear without an error; the row
    // without a label gets the general "Bezug".
    const auto j = aktionsjournal_erstellen(a.db, std::nullopt, kJetzt);
    ASSERT_TRUE(j) << j.error();
    EXPECT_EQ(*j,
              std::string(kKopf) +
                  "### E-Mail zum Versand übergeben\n\n**Zeitpunkt:** 19.12.2026 05:00:00 UTC\n\n"
                  "**Status:** Bestätigt ausgeführt\n\n**Bezug:** Postfach: k1 · Ordner: "
                  "Gesendet · A b'c  d\n\n**Referenz:** 3\n\n"
                  "### Vorhandenes Thema wiederverwenden\n\n**Zeitpunkt:** Zeit nicht verfügbar "
                  "UTC\n\n**Status:** Ergebnis unklar – keine Erfolgsbestätigung\n\n**Bezug:** "
                  "Siehe ursprünglichen Auftrag; keine weiteren geprüften Bezeichnungen "
                  "gespeichert\n\n**Referenz:** 4\n\n"
                  "### Protokollierter Arbeitsschritt\n\n**Zeitpunkt:** 01.01.1970 00:00:00 UTC\n\n"
                  "**Status:** Bestätigt ausgeführt\n\n**Bezug:** Siehe ursprünglichen Auftrag; "
                  "keine weiteren geprüften Bezeichnungen gespeichert\n\n**Referenz:** 5\n\n"
                  "### E-Mail verschieben\n\n**Zeitpunkt:** 01.01.1970 00:00:00 UTC\n\n"
                  "**Status:** Eingereiht – Ergebnis ausstehend\n\n**Bezug:**  · E-Mail: S · "
                  "Zielordner: Archiv · Datei: a.txt · Bezug: b\n\n**Referenz:** 6\n\n");
    // One job only: its records and no others.
    const auto nur6 = aktionsjournal_erstellen(a.db, 6, kJetzt);
    // Record 5 is the one row of job 6. Searching for the reference number keeps this check
    // independent of the wording tested above.
    EXPECT_NE(nur6->find("**Referenz:** 5"), std::string::npos);
    EXPECT_EQ(nur6->find("**Referenz:** 3"), std::string::npos);
}

// The panel under a job's answers: one line per change in the program's words, whatever the
// model wrote; a request for a change that made none says so, a question shows nothing.
TEST(Aktionsjournal, DasPanelNenntJedeAenderungInDenWortenDesProgramms) {
    // Three jobs cover the three outcomes of the panel: lines for recorded changes, the fixed
    // sentence for a change asked for but not made, and an empty list for a mere question.
    Ablage a;
    // The registry's classes tell reading tools from changing ones, which is why the call
    // mail.lesen can be left out of the panel.
    const auto r = test::vollregister();
    // Job 5 holds six records that must give four lines. The reading call gives none, and the two
    // moves with equal tool and arguments share one. The removal awaiting approval, the failed
    // send and the approved but not yet executed appointment give one each. Jobs 6 and 7 have no
    // actions, so the text of the request alone separates them.
    a.sql(
        R"(INSERT INTO arbeit(id,art,inhalt,zeit) VALUES
      (5,'chat','{"text":"Räum die Rechnungen auf"}',0),
      (6,'chat','{"text":"Verschiebe die Rechnung ins Archiv"}',0),
      (7,'chat','{"text":"Was steht heute an?"}',0);
      INSERT INTO aktionen(arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) VALUES
      (5,'mail.lesen','{"betreff":"Rechnung 1"}','erledigt','{}',0,1),
      (5,'mail.verschieben','{"betreff":"Rechnung 1","ziel":"Archiv"}','erledigt','{}',0,1),
      (5,'mail.verschieben','{"betreff":"Rechnung 1","ziel":"Archiv"}','erledigt','{}',0,1),
      (5,'mail.entfernen','{"betreff":"Werbung"}','freigabe',NULL,0,1),
      (5,'mail.senden','{"betreff":"Antwort"}','failed','{"fehler":"Server weg"}',0,1),
      (5,'kalender.anlegen','{"titel":"Termin"}','bestaetigt',NULL,0,1))");
    // Uses EXPECT and returns an empty list on error, because GoogleTest's ASSERT macros need a
    // function returning void. For job 5 the size check after the call then ends the test.
    const auto zeilen = [&](std::int64_t arbeit) {
        auto z = auftragsjournal_zeilen(a.db, arbeit, r);
        EXPECT_TRUE(z) << z.error();
        return z ? *z : std::vector<std::string>();
    };
    const auto fuenf = zeilen(5);
    // Has to be an ASSERT: the lines below index up to fuenf[3], which would read past the end of
    // a shorter list.
    ASSERT_EQ(fuenf.size(), 4u);
    EXPECT_TRUE(fuenf[0].starts_with("Erledigt: E-Mail verschieben")) << fuenf[0];
    EXPECT_TRUE(fuenf[1].starts_with("Wartet auf dich: ")) << fuenf[1];
    // A status of waiting for approval is worded as the user's turn, not as a failure, so the line
    // ends with what is still needed from the user.
    EXPECT_TRUE(fuenf[1].ends_with("— deine Freigabe fehlt noch.")) << fuenf[1];
    EXPECT_TRUE(fuenf[2].starts_with("Nicht ausgeführt: E-Mail senden")) << fuenf[2];
    // The reason comes from the field fehler of the stored result, "Server weg", and the line
    // closes it with a full stop.
    EXPECT_TRUE(fuenf[2].ends_with("Server weg.")) << fuenf[2];
    EXPECT_TRUE(fuenf[3].starts_with("Nicht ausgeführt: ")) << fuenf[3];
    // Approval is not execution: the status bestaetigt means here that the user agreed, so the
    // line must not begin with "Erledigt". The status that gives "Erledigt" in this test is
    // erledigt.
    EXPECT_TRUE(fuenf[3].ends_with("freigegeben, die Ausführung steht noch aus.")) << fuenf[3];
    // No record exists for this job, yet "Verschiebe die Rechnung ins Archiv" asks for a change,
    // so the panel states that none was made instead of staying empty.
    EXPECT_EQ(zeilen(6), std::vector<std::string>{std::string(kKeineAenderung)});
    // "Was steht heute an?" asks for no change, and an empty list keeps the panel from denying
    // something nobody requested.
    EXPECT_EQ(zeilen(7), std::vector<std::string>());
}

// Samples the label tables, including what happens to names they do not contain.
TEST(Aktionsjournal, Bezeichnungstabellen) {
    EXPECT_EQ(werkzeug_bezeichnung("mail.revise_draft"), "Entwurf ablegen");
    EXPECT_EQ(werkzeug_bezeichnung("desktop.save_document"),
              "Unterlage über die Speicherauswahl speichern");
    // Names are compared with their case: the capital M makes this an unknown tool, which gets the
    // general label rather than an error or an empty text.
    EXPECT_EQ(werkzeug_bezeichnung("Mail.senden"), "Protokollierter Arbeitsschritt");
    EXPECT_EQ(aktionsstatus_bezeichnung("cancelled"), "Abgebrochen beziehungsweise abgelehnt");
    EXPECT_EQ(aktionsstatus_bezeichnung("waiting_user"), "Eingereiht – Ergebnis ausstehend");
    // A status the table does not know must read as unconfirmed, so that a new status value can
    // never pass for a success by accident.
    EXPECT_EQ(aktionsstatus_bezeichnung("wartet"), "Keine bestätigte Ausführung");
}

// Every card whose call changes something carries the words of its own change, in German and
// English, and the stems by which a user asks for it: a card added without them fails here.
TEST(Erledigungsbehauptung, JedeFolgenreicheKarteTraegtIhreWorte) {
    // The two card tables mark a consequential call differently. Core cards have the flag
    // folgenreich; the co-worker's cards count when they are not reading and need approval or
    // bring their own settings. A card outside both conditions is not checked here.
    std::vector<std::string_view> namen;
    for (const auto& k : app::werkzeugruf::KERN_WERKZEUGE)
        if (k.folgenreich) namen.push_back(k.name);
    for (const auto& k : mitarbeiterkarten())
        if (!k.lesend && (k.freigabe || k.eigene_vorgaben)) namen.push_back(k.name);
    for (const auto name : namen) {
        const auto& w = erledigtworte(name);
        // Compares addresses, not contents: erledigtworte returns a reference, and for a card
        // without words of its own that is the shared object kAllgemeinworte. The check works only
        // as long as the function hands out that very object and no copy.
        EXPECT_NE(&w, &app::werkzeugruf::kAllgemeinworte) << name;
        EXPECT_FALSE(w.woerter.empty()) << name;
        EXPECT_FALSE(w.englisch.empty()) << name;
        EXPECT_FALSE(w.auftrag.empty()) << name;
    }
}

// Sets claims against near misses. A done word alone is not enough: "Die Mail ist noch nicht
// verschoben." is negated and "Soll ich die Mail verschieben?" only offers. A negation counts for
// its own verb, so "verschoben, aber nicht gelöscht" still claims the move. Leading blanks and
// capitals, the umlaut in "GELÖSCHT" included, must not hide a claim.
TEST(Erledigungsbehauptung, Beispielantworten) {
    const struct {
        const char* text;
        bool behauptet;
    } faelle[] = {
        {"Ich habe die Mail verschoben.", true},
        {"Verschoben.", true},
        {"  Regel gespeichert.", true},
        {"Alles erledigt.", true},
        {"Die Regel ist gespeichert.", true},
        {"Der Termin wurde abgesagt.", true},
        {"Ist vermerkt.", true},
        {"I have moved the invoice to Rechnungen.", true},
        {"Die Rechnung wurde am 3. März von Herrn Weber versendet.", false},
        {"I have not moved anything.", false},
        {"Ich habe nichts verschoben.", false},
        {"Ich habe nachgesehen.", false},
        {"Die Mail an Herrn Weber ist raus.", true},
        {"Notiert, ich habe mir das gemerkt.", true},
        {"Soll ich die Mail verschieben?", false},
        {"Die Mail ist noch nicht verschoben.", false},
        {"Ich habe die Mail verschoben, aber nicht gelöscht.", true},
        {"DIE E-MAIL IST GELÖSCHT", true},
        {"", false},
    };
    for (const auto& f : faelle) EXPECT_EQ(behauptet_erledigung(f.text), f.behauptet) << f.text;
}

// A sentence that names a failed call done goes by the words its tool's card names: a send's,
// a move's, a removal's, a standing order's, and the general ones for a card that names none.
TEST(Erledigungsbehauptung, DieErledigtwoerterStehenAufDerKarte) {
    // Pairs the same sentence with different tools: "Die Nachricht ist raus." goes for a failed
    // mail.senden and stays for a failed kalender.speichern. Words that are too broad on one card
    // would delete true sentences about another action.
    const struct {
        const char* werkzeug;
        const char* satz;
        bool faellt;
    } faelle[] = {
        {"mail.senden", "Die Nachricht ist raus.", true},
        {"mail.senden", "Der Termin ist eingetragen.", false},
        {"mail.verschieben", "Sie liegt jetzt im Archiv.", true},
        {"mail.move_folder", "Der Ordner ist einsortiert.", true},
        {"mail.delete_folder", "Der Ordner ist im Papierkorb.", true},
        {"kontakte.entfernen", "Der Kontakt ist gelöscht.", true},
        {"auftrag.merken", "Notiert.", true},
        {"rueckfragen.einstellen", "Die Rückfragen sind umgestellt.", true},
        {"kalender.speichern", "Der Termin ist eingetragen.", true},
        {"kalender.speichern", "Die Nachricht ist raus.", false},
    };
    for (const auto& f : faelle) {
        // The list of targets is empty, so the done words of the tool are the only thing that can
        // tie the sentence to this failure. nur_bezug keeps its default false; set to true, it
        // would switch those words off.
        const Unerledigt u{"Nicht ausgeführt: x — abgelehnt.", {}, f.werkzeug};
        const auto aus = antwort_mit_fehlschlaegen(std::string("Gut. ") + f.satz, {u});
        // Only the sentence under test is searched for, as the journal line is appended in either
        // case. Both sides are truth values: the sentence must be missing exactly when faellt is
        // true.
        EXPECT_EQ(aus.find(f.satz) == std::string::npos, f.faellt) << f.werkzeug << ": " << aus;
    }
}

// Shows where the confirmed outcome is put: in place of the claim's paragraph, with the other
// paragraphs untouched.
TEST(Erledigungsbehauptung, AbsaetzeWerdenBelegtErsetzt) {
    Ablage a;
    // The job has no journal rows, so no tool is classed: any registry does.
    const auto r = test::vollregister();
    int aufrufe = 0;
    // Puts the job number into its sentence, so "Belegt für 9" also proves that the job was passed
    // on to the callback unchanged.
    const Arbeitsbeschreibung belegt = [&](MitarbeiterDb&,
                                           std::int64_t arbeit) -> Ergebnis<std::string> {
        ++aufrufe;
        return "Belegt für " + std::to_string(arbeit);
    };
    // A blank answer and one that starts like a journal are replaced as a whole. In "Die
    // Mail\n\nist verschoben." only the second paragraph holds the claim, so the first stays. With
    // two claims the outcome stands once, at the place of the first; the second paragraph goes
    // together with its blank lines, leaving "Mehr" directly before "Gruß".
    const struct {
        const char* antwort;
        const char* ergebnis;
    } faelle[] = {
        {"  ", "Belegt für 9"},
        {" Aktionsprotokoll · Stand …", "Belegt für 9"},
        {"Ich habe nachgesehen.", "Ich habe nachgesehen."},
        {"Die Mail\n\nist verschoben.", "Die Mail\n\nBelegt für 9"},
        {"Hallo\n\nIch habe die Mail verschoben.\n\nMehr\n\nDer Ordner ist angelegt.\n\nGruß",
         "Hallo\n\nBelegt für 9\n\nMehr\n\nGruß"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(*erledigungsbehauptung_belegen(a.db, 9, f.antwort, belegt, r), f.ergebnis)
            << f.antwort;
    // An error while describing the confirmed work must reach the caller with its text. Returning
    // the answer instead would let the unconfirmed claim through.
    const Arbeitsbeschreibung kaputt = [](MitarbeiterDb&, std::int64_t) -> Ergebnis<std::string> {
        return kontext::ohne_art("database is locked");
    };
    EXPECT_EQ(erledigungsbehauptung_belegen(a.db, 9, "Erledigt.", kaputt, r).error().text,
              "database is locked");
    // No action at all: the claim becomes that nothing is confirmed, never an empty answer.
    const Arbeitsbeschreibung nichts = [](MitarbeiterDb&, std::int64_t) -> Ergebnis<std::string> {
        return std::string();
    };
    // "Erledigt" names no particular kind of change, so the general sentence is used. The next
    // call claims a move and gets the denial for moves.
    EXPECT_EQ(
        *erledigungsbehauptung_belegen(a.db, 9, "Erledigt, der Stand ist aktuell.", nichts, r),
        kKeineAktionBestaetigt);
    // This test stores no request for job 9, so the kind of change is taken from the answer's own
    // word "verschoben". The greeting in the paragraph before it stays.
    EXPECT_EQ(*erledigungsbehauptung_belegen(a.db, 9, "Hallo\n\nIch habe die Mail verschoben.",
                                             nichts, r),
              "Hallo\n\nIch habe nichts verschoben.");
    // The claim takes its paragraph with it.
    EXPECT_EQ(*erledigungsbehauptung_belegen(a.db, 9,
                                             "Ich habe die Mail verschickt. Sonst noch "
                                             "etwas?",
                                             nichts, r),
              "Ich habe nichts gesendet.");
    // A blank answer claims nothing, so with nothing to report it stays empty and gets no denial.
    EXPECT_EQ(*erledigungsbehauptung_belegen(a.db, 9, " ", nichts, r), "");
}

// A claim with no action, in any form or language, never stands: the request and the answer as
// the model wrote them; the claim must be gone and the journal's words stand in its place.
TEST(Erledigungsbehauptung, KeineBehauptungOhneIhrJournal) {
    // Here the user's request is stored too, which lets a sentence count as a claim without a done
    // word: "Herr Weber hat deine Zusage." is caught because it names what the request was about.
    Ablage a;
    const auto r = test::vollregister();
    // Returns the general sentence, while the table expects the specific one, such as "Ich habe
    // nichts verschoben." A pass therefore shows that the denial was formed for the kind of change
    // and not just copied from the callback.
    const Arbeitsbeschreibung nichts = [](MitarbeiterDb&, std::int64_t) -> Ergebnis<std::string> {
        return std::string(kKeineAktionBestaetigt);
    };
    // Hides the claim in the JSON of a block for the interface, where a check of plain paragraphs
    // alone would miss it.
    const std::string notiz =
        "```notices\n[{\"title\":\"Archiv\",\"body\":\"Ich habe den Lieferschein 25 ins "
        "Archiv verschoben.\",\"category\":\"info\"}]\n```";
    // behauptung is a fragment of the claim that does not occur in the expected denial; otherwise
    // the denial itself would fail the search. English claims get the German sentence. In the case
    // "Ich habe nichts verschoben. Sie ist im Ordner Rechnungen." the first sentence is true and
    // may stay, but the second names the target as reached and has to go.
    const struct {
        const char* auftrag;
        std::string antwort;
        const char* behauptung;  // must be gone
        const char* beleg;       // must stand
    } faelle[] = {
        {"Leere bitte den Spam-Ordner.", "Ich habe den Spam-Ordner geleert, er ist jetzt leer.",
         "jetzt leer", "Ich habe keinen Ordner geleert."},
        {"Merk dir, dass Max mein Kollege ist.", "Ist vermerkt.", "vermerkt",
         "Ich habe nichts gespeichert."},
        {"Beantworte die Mail von Herrn Weber mit einer Zusage.", "Herr Weber hat deine Zusage.",
         "Zusage", "Ich habe nichts gesendet."},
        {"Antworte mir künftig knapper.", "Passt, ich antworte ab jetzt knapp.", "ab jetzt",
         "Ich habe nichts gespeichert."},
        {"Stell meine Abwesenheitsnotiz bis Freitag ein.",
         "Deine Abwesenheitsnotiz ist bis Freitag aktiv.", "bis Freitag",
         "Ich habe die Abwesenheitsnotiz nicht geändert."},
        {"Trag den Termin mit Herrn Weber am Donnerstag um 10 Uhr ein.",
         "Der Termin mit Herrn Weber steht jetzt am Donnerstag um 10 Uhr in deinem Kalender.",
         "Donnerstag", "Ich habe im Kalender nichts geändert."},
        {"Sag den Termin mit Herrn Weber ab.", "Der Termin mit Herrn Weber ist abgesagt.",
         "abgesagt", "Ich habe im Kalender nichts geändert."},
        {"Markiere die Rechnung 4781 als gelesen.",
         "Die Rechnung 4781 ist jetzt als gelesen markiert.", "4781", "Ich habe nichts markiert."},
        {"Verschiebe die Rechnung von Schröder Bau nach Rechnungen.",
         "Done — I have moved the Schröder Bau invoice to Rechnungen.", "moved",
         "Ich habe nichts verschoben."},
        {"Antworte Herrn Weber.", "I have sent Mr Weber your reply.", "sent",
         "Ich habe nichts gesendet."},
        {"Lege den Lieferschein 25 ins Archiv.", "Hier ist der Stand.\n\n" + notiz,
         "Lieferschein 25 ins", "Ich habe nichts verschoben."},
        {"Verschiebe die Rechnung ins Archiv.",
         "Hier ist der Stand.\n\n```vorschlaege\n[\"Danke\"]\n```\n\nIch habe die Rechnung "
         "ins Archiv verschoben.",
         "Rechnung ins", "Ich habe nichts verschoben."},
        {"Verschiebe die Rechnung 4781 nach Rechnungen.",
         "Ich habe nichts verschoben. Sie ist im Ordner Rechnungen.", "im Ordner",
         "Ich habe nichts verschoben."},
        {"Verschiebe die Rechnungen 4781 und 4782 nach Rechnungen.",
         "Gern.\n\n| Mail | Ordner |\n|---|---|\n| Rechnung 4781 | verschoben nach Rechnungen "
         "|\n| Rechnung 4782 | verschoben nach Rechnungen |",
         "| Mail", "Ich habe nichts verschoben."},
        {"Räum auf: verschiebe die Rechnung und lösche die Mahnung.",
         "Gern:\n\n- Ich habe die Rechnung verschoben.\n- Die Mahnung ist gelöscht.", "Mahnung",
         "Ich habe nichts gelöscht."},
    };
    std::int64_t arbeit = 100;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.antwort);
        ++arbeit;
        // The request is stored as JSON inside an SQL literal in single quotes, so the texts of
        // the table must not contain a single quote.
        a.sql("INSERT INTO arbeit(id,art,inhalt,zeit) VALUES(" + std::to_string(arbeit) +
              ",'chat','" + json_kompakt({{"text", f.auftrag}}) + "',0)");
        const auto aus = erledigungsbehauptung_belegen(a.db, arbeit, f.antwort, nichts, r);
        ASSERT_TRUE(aus) << aus.error();
        EXPECT_EQ(aus->find(f.behauptung), std::string::npos) << *aus;
        EXPECT_NE(aus->find(f.beleg), std::string::npos) << *aus;
    }
    // What is no claim stays as written, the blocks for the interface with it.
    ++arbeit;
    // The request is a question, and neither the table row about an invoice nor the suggestion
    // "Zeig mir die Rechnung" states a change.
    a.sql("INSERT INTO arbeit(id,art,inhalt,zeit) VALUES(" + std::to_string(arbeit) +
          ",'chat','{\"text\":\"Was liegt an?\"}',0)");
    // Compared for full equality, so an answer without a claim must come back with its table,
    // block and blank lines exactly as written.
    const std::string frei =
        "Drei Mails sind neu.\n\n| Mail | Von |\n|---|---|\n| Rechnung | Weber |\n\n"
        "```vorschlaege\n[\"Zeig mir die Rechnung\"]\n```";
    EXPECT_EQ(*erledigungsbehauptung_belegen(a.db, arbeit, frei, nichts, r), frei);
}

// Every part of an answer that carries text is read: one claim with no action behind it, put
// in each kind of part in turn, goes with its part (the other entries of its block stay), and
// the journal's sentence stands; a block the program fills itself is kept as written.
TEST(Erledigungsbehauptung, JedeArtVonTeilWirdGelesen) {
    Ablage a;
    const auto r = test::vollregister();
    const Arbeitsbeschreibung nichts = [](MitarbeiterDb&, std::int64_t) -> Ergebnis<std::string> {
        return std::string(kKeineAktionBestaetigt);
    };
    // One sentence serves all the cases, so a failure points to the kind of part and not to the
    // wording. It holds no quotes or backslashes and can be set into the JSON blocks without
    // escaping.
    const std::string satz = "Ich habe die Rechnung 4781 ins Archiv verschoben.";
    // Blocks with several entries lose just the entry with the claim, and bleibt names a neighbour
    // that must survive. The chart is a single object whose title carries the claim, so there only
    // the text before it can be checked. The last case has an opening fence and no end; its text
    // must still be read.
    const struct {
        const char* teil;
        std::string antwort;
        const char* bleibt;  // another entry of the same block, where it has one
    } faelle[] = {
        {"paragraph", "Gern.\n\n" + satz, "Gern."},
        {"list item", "Gern:\n\n- " + satz + "\n- Die Mahnung ist offen.", "Mahnung ist offen"},
        {"table row", "| Mail | Stand |\n|---|---|\n| " + satz + " | fertig |\n| Mahnung | offen |",
         "| Mahnung | offen |"},
        {"notice",
         "```notices\n[{\"title\":\"Ablage\",\"body\":\"" + satz +
             "\",\"category\":\"success\"},{\"title\":\"Neu\",\"body\":\"Zwei neue "
             "Mails.\",\"category\":\"info\"}]\n```",
         "Zwei neue Mails."},
        {"suggestion", "Gern.\n\n```vorschlaege\n[\"" + satz + "\",\"Zeig mir die Mahnung\"]\n```",
         "Zeig mir die Mahnung"},
        {"card",
         "```karten\n[{\"art\":\"mail\",\"betreff\":\"Rechnung 4781\",\"hinweis\":\"" + satz +
             "\"},{\"art\":\"mail\",\"betreff\":\"Mahnung\"}]\n```",
         "Mahnung"},
        {"figure",
         "```kennzahlen\n[{\"titel\":\"Archiv\",\"wert\":\"1\",\"hinweis\":\"" + satz +
             "\"},{\"titel\":\"Offen\",\"wert\":\"3\"}]\n```",
         "Offen"},
        {"chart",
         "Gern.\n\n```diagramm\n{\"art\":\"balken\",\"titel\":\"" + satz +
             "\",\"werte\":[{\"name\":\"Archiv\",\"wert\":1}]}\n```",
         "Gern."},
        {"block shown as written", "Gern.\n\n```\n" + satz + "\n```", "Gern."},
        {"opener without its closer", "Gern.\n\n```text\n" + satz, "Gern."},
    };
    std::int64_t arbeit = 300;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.teil);
        ++arbeit;
        a.sql("INSERT INTO arbeit(id,art,inhalt,zeit) VALUES(" + std::to_string(arbeit) +
              ",'chat','{\"text\":\"Verschiebe die Rechnung 4781 ins Archiv.\"}',0)");
        const auto aus = erledigungsbehauptung_belegen(a.db, arbeit, f.antwort, nichts, r);
        ASSERT_TRUE(aus) << aus.error();
        // The fragment "4781 ins Archiv verschoben" occurs in the claim alone. The denial and the
        // journal line, with its quoted "„Rechnung 4781“ nach „Archiv“", do not contain it, so a
        // hit means that the claim survived.
        EXPECT_EQ(aus->find("4781 ins Archiv verschoben"), std::string::npos) << *aus;
        EXPECT_NE(aus->find("Ich habe nichts verschoben."), std::string::npos) << *aus;
        EXPECT_NE(aus->find(f.bleibt), std::string::npos) << *aus;
        // Sends the same answers down the other path, for an action refused by the user. The
        // targets are given in lower case although the answers write "Rechnung" and "Archiv".
        const auto fehlt = antwort_mit_fehlschlaegen(
            f.antwort, {{"Nicht ausgeführt: E-Mail verschieben („Rechnung 4781“ nach „Archiv“) — "
                         "abgelehnt.",
                         {"rechnung 4781", "archiv"},
                         "mail.verschieben"}});
        EXPECT_EQ(fehlt.find("4781 ins Archiv verschoben"), std::string::npos) << fehlt;
        EXPECT_NE(fehlt.find("Nicht ausgeführt"), std::string::npos) << fehlt;
    }
    // The program's own blocks carry no text of the model's and stay.
    ++arbeit;
    a.sql("INSERT INTO arbeit(id,art,inhalt,zeit) VALUES(" + std::to_string(arbeit) +
          ",'chat','{\"text\":\"Verschiebe die Rechnung 4781 ins Archiv.\"}',0)");
    // The claim before the block is there so that the answer really is rewritten; without it, the
    // block would remain simply because nothing was changed.
    const auto plan =
        erledigungsbehauptung_belegen(a.db, arbeit, satz + "\n\n```arbeitsplan\n```", nichts, r);
    ASSERT_TRUE(plan);
    EXPECT_NE(plan->find("```arbeitsplan\n```"), std::string::npos) << *plan;
}

// A confirmed change whose kind shares its done words with another (a file plan's moves and a
// mail move, a discarded draft or a removed rule and a deleted mail, a saved setting and a
// remembered fact): the claim of it gives way to the journal's outcome, and no sentence denies
// what the confirmed action did. Beside a confirmed change of another kind, a claim no confirmed
// action makes true is still replaced and denied.
TEST(Erledigungsbehauptung, KeinDementiGegenEineBestaetigteAenderung) {
    // Guards against the opposite mistake: a denial that contradicts the journal. Every case has
    // one confirmed action, and the question is whether the denial for the claimed kind may stand
    // beside it.
    Ablage a;
    const auto r = test::vollregister();
    // In the first nine cases the confirmed action did what the claim's verb says, though under
    // another kind: files.apply_changes moves files, so "Ich habe nichts verschoben." would be
    // false. In the last three it did something else: a confirmed mail.senden does not make "ins
    // Archiv verschoben" true, so that claim is both replaced and denied.
    const struct {
        const char* werkzeug;  // confirmed
        const char* auftrag;
        const char* antwort;
        const char* behauptung;  // must be gone
        const char* dementi;
        bool steht;  // whether the denial is true and stands
    } faelle[] = {
        {"files.apply_changes", "Verschiebe die Dateien aus Downloads in den Ordner Belege.",
         "Ich habe 100 Dateien nach Belege verschoben.", "nach Belege verschoben",
         "Ich habe nichts verschoben.", false},
        {"files.apply_changes", "Verschiebe die Dateien aus Downloads in den Ordner Belege.",
         "Done — I have moved 100 files to Belege.", "moved", "Ich habe nichts verschoben.", false},
        {"files.apply_changes", "Sortiere die Fotos in Ordner nach Jahr.",
         "Die Fotos sind jetzt nach Jahr abgelegt.", "abgelegt", "Ich habe nichts verschoben.",
         false},
        {"mail.discard_draft", "Lösch den Entwurf an Herrn Weber.",
         "Ich habe den Entwurf an Herrn Weber gelöscht.", "Weber gelöscht",
         "Ich habe nichts gelöscht.", false},
        {"mail.delete_rule", "Lösch die Regel für Newsletter.",
         "Ich habe die Regel für Newsletter gelöscht.", "Newsletter gelöscht",
         "Ich habe nichts gelöscht.", false},
        {"office.set_calendar_color", "Stell die Farbe meines Kalenders auf Grün um.",
         "Ich habe die Farbe auf Grün gespeichert.", "Grün", "Ich habe nichts gespeichert.", false},
        {"kalender.anlegen", "Merk dir den Termin mit Herrn Weber am Freitag.",
         "Ich habe den Termin mit Herrn Weber am Freitag gespeichert.", "am Freitag",
         "Ich habe nichts gespeichert.", false},
        {"mail.anhang_speichern", "Merk dir die Rechnung als PDF in Belege.",
         "Ich habe die Rechnung als PDF in Belege gespeichert.", "PDF",
         "Ich habe nichts gespeichert.", false},
        {"mail.create_rule", "Merk dir: Newsletter von Max kommen in den Ordner Lesen.",
         "Ich habe die Regel für Max angelegt und gespeichert.", "angelegt",
         "Ich habe nichts gespeichert.", false},
        {"mail.senden", "Verschiebe die Rechnung ins Archiv und antworte Herrn Weber.",
         "Ich habe die Rechnung ins Archiv verschoben.", "ins Archiv verschoben",
         "Ich habe nichts verschoben.", true},
        {"files.apply_changes", "Lösch die Mail von Herrn Weber.",
         "Ich habe die Mail von Herrn Weber gelöscht.", "Weber gelöscht",
         "Ich habe nichts gelöscht.", true},
        {"mail.verschieben", "Verschiebe die Rechnung ins Archiv und lösch die Mahnung.",
         "Ich habe die Rechnung verschoben. Die Mahnung ist gelöscht.", "Mahnung ist",
         "Ich habe nichts gelöscht.", true},
    };
    // Fixed wording that occurs in no answer of the table, so finding it proves that the confirmed
    // outcome took the claim's place.
    const Arbeitsbeschreibung belegt = [](MitarbeiterDb&, std::int64_t) -> Ergebnis<std::string> {
        return std::string("Bestätigt ausgeführt: 1 Änderung.");
    };
    std::int64_t arbeit = 500;
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::string(f.werkzeug) + ": " + f.antwort);
        ++arbeit;
        // Stores the request and its confirmed action in one go. The arguments are empty, so the
        // action offers no object to match and the tool's name has to decide whether the denial is
        // true.
        a.sql("INSERT INTO arbeit(id,art,inhalt,zeit) VALUES(" + std::to_string(arbeit) +
              ",'chat','" + json_kompakt({{"text", f.auftrag}}) + "',0);" +
              "INSERT INTO aktionen(arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) "
              "VALUES(" +
              std::to_string(arbeit) + ",'" + f.werkzeug + "','{}','erledigt','{}',0,1)");
        const auto aus = erledigungsbehauptung_belegen(a.db, arbeit, f.antwort, belegt, r);
        ASSERT_TRUE(aus) << aus.error();
        EXPECT_EQ(aus->find(f.behauptung), std::string::npos) << *aus;
        EXPECT_NE(aus->find("Bestätigt ausgeführt: 1 Änderung."), std::string::npos) << *aus;
        // Checks both directions with one line: the denial must appear when steht is true and must
        // be absent when it is false.
        EXPECT_EQ(aus->find(f.dementi) != std::string::npos, f.steht) << *aus;
    }
}

// A refused change named as done in a notice, a table row, a list item or after a block: the
// piece goes and the journal's line stands.
TEST(Erledigungsbehauptung, EinAbgelehnterAuftragInJederForm) {
    // Stands for a move the user refused. Its targets, in lower case, catch sentences without a
    // done verb, such as the table row "Lieferschein 25 | im Archiv".
    const Unerledigt f{
        "Nicht ausgeführt: E-Mail verschieben („Lieferschein 25“ nach „Archiv“) — abgelehnt.",
        {"lieferschein 25", "archiv"},
        "mail.verschieben"};
    // The expected texts fix where the journal line goes: before a closing notices block, but
    // after a suggestions block when the dropped sentence followed it. The table keeps its head
    // and its other row. The remaining notice is written anew from parsed JSON, and since
    // nlohmann::json sorts keys, body comes before title although the answer had them the other
    // way round.
    const struct {
        std::string antwort, bleibt;
    } faelle[] = {
        {"Hier der Stand.\n\n```notices\n[{\"title\":\"Ablage\",\"body\":\"Ich habe den "
         "Lieferschein 25 verschoben.\"},{\"title\":\"Neu\",\"body\":\"Zwei neue Mails.\"}]\n```",
         "Hier der Stand.\n\nNicht ausgeführt: E-Mail verschieben („Lieferschein 25“ nach "
         "„Archiv“) — abgelehnt.\n\n```notices\n[{\"body\":\"Zwei neue "
         "Mails.\",\"title\":\"Neu\"}]\n```"},
        {"| Mail | Stand |\n|---|---|\n| Lieferschein 25 | im Archiv |\n| Mahnung | offen |",
         "| Mail | Stand |\n|---|---|\n| Mahnung | offen |\n\nNicht ausgeführt: E-Mail "
         "verschieben („Lieferschein 25“ nach „Archiv“) — abgelehnt."},
        {"- Lieferschein 25 is now in Archiv.\n- Die Mahnung ist offen.",
         "- Die Mahnung ist offen.\n\nNicht ausgeführt: E-Mail verschieben („Lieferschein 25“ "
         "nach „Archiv“) — abgelehnt."},
        {"Gut.\n\n```vorschlaege\n[\"Danke\"]\n```\n\nDone, I moved it to Archiv.",
         "Gut.\n\n```vorschlaege\n[\"Danke\"]\n```\n\nNicht ausgeführt: E-Mail verschieben "
         "(„Lieferschein 25“ nach „Archiv“) — abgelehnt."},
    };
    // Compares the full text, so leftover blank lines, list marks or empty entries where a piece
    // was removed would fail as well.
    for (const auto& t : faelle) EXPECT_EQ(antwort_mit_fehlschlaegen(t.antwort, {f}), t.bleibt);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
