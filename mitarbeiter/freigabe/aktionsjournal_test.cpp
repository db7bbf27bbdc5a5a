#include "mitarbeiter/freigabe/aktionsjournal.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "mitarbeiter/werkzeuge/testdata/test_werkzeuge.hpp"

namespace kelvo::mitarbeiter {
namespace {

using test::Ablage;

constexpr std::string_view kKopf =
    "Aktionsprotokoll · Stand 19.12.2026 05:00:00 UTC\n\nNur tatsächlich protokollierte Aufrufe. "
    "Die Zeit bezeichnet den Aufruf; der Status nennt den bestätigten Ausgang. Eine Serverannahme "
    "beim Versand ist keine Zustell- oder Lesebestätigung.\n\n";
constexpr std::int64_t kJetzt = 1'797'656'400'000;  // 19.12.2026 05:00:00 UTC

TEST(Aktionsjournal, LeerGesprächUndAuftrag) {
    Ablage a;
    a.sql(
        "INSERT INTO aktionen(arbeit,werkzeug,argumente,status,zeit,gespraech) "
        "VALUES(5,'','{}','erledigt',0,1)");
    const std::string leer = std::string(kKopf) + "\n" + std::string(kJournalLeer) + "\n";
    EXPECT_EQ(*aktionsjournal_erstellen(a.db, std::nullopt, kJetzt), leer);
    EXPECT_EQ(*aktionsjournal_erstellen(a.db, 5, kJetzt), leer);
}

TEST(Aktionsjournal, EintraegeMitBezugUndBezeichnungen) {
    Ablage a;
    a.sql(
        R"(INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) VALUES
      (3,5,'mail.senden','{"konto":"k1","betreff":"A|b`c\r\nd","titel":"T"}','erledigt','{"ordner":{"name":"Gesendet"}}',1797656400000,1),
      (4,5,'agent.create_topic','{}','ausgang_pruefen','{"created":false}',-99999999999999999,1),
      (5,6,'x.y','kein json','erledigt',NULL,0,1),
      (6,5,'mail.verschieben','{"betreff":"","titel":"T","_kelvoMailPreview":{"subject":"S","targetFolder":"Archiv","sender":7},"_kelvoOperationPreview":{"rows":[{"label":"Datei","value":"a.txt"},{"value":"b"},{"label":"x","value":1}]}}','queued',NULL,0,1),
      (7,5,'mail.senden','{}','erledigt',NULL,0,2))");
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
    EXPECT_NE(nur6->find("**Referenz:** 5"), std::string::npos);
    EXPECT_EQ(nur6->find("**Referenz:** 3"), std::string::npos);
}

TEST(Aktionsjournal, Bezeichnungstabellen) {
    EXPECT_EQ(werkzeug_bezeichnung("mail.revise_draft"), "Entwurf ablegen");
    EXPECT_EQ(werkzeug_bezeichnung("desktop.save_document"),
              "Unterlage über die Speicherauswahl speichern");
    EXPECT_EQ(werkzeug_bezeichnung("Mail.senden"), "Protokollierter Arbeitsschritt");
    EXPECT_EQ(aktionsstatus_bezeichnung("cancelled"), "Abgebrochen beziehungsweise abgelehnt");
    EXPECT_EQ(aktionsstatus_bezeichnung("waiting_user"), "Eingereiht – Ergebnis ausstehend");
    EXPECT_EQ(aktionsstatus_bezeichnung("wartet"), "Keine bestätigte Ausführung");
}

TEST(Erledigungsbehauptung, Beispielantworten) {
    const struct {
        const char* text;
        bool behauptet;
    } faelle[] = {
        {"Ich habe die Mail verschoben.", true},
        {"Verschoben.", true},
        {"  Regel gespeichert.", true},
        {"Alles erledigt.", true},
        {"Die Regel ist gespeichert.", false},
        {"Der Termin wurde abgesagt.", false},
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
        const Unerledigt u{"Nicht ausgeführt: x — abgelehnt.", {}, f.werkzeug};
        const auto aus = antwort_mit_fehlschlaegen(std::string("Gut. ") + f.satz, {u});
        EXPECT_EQ(aus.find(f.satz) == std::string::npos, f.faellt) << f.werkzeug << ": " << aus;
    }
}

TEST(Erledigungsbehauptung, AbsaetzeWerdenBelegtErsetzt) {
    Ablage a;
    // The job has no journal rows, so no tool is classed: any registry does.
    const auto r = test::vollregister();
    int aufrufe = 0;
    const Arbeitsbeschreibung belegt = [&](MitarbeiterDb&,
                                           std::int64_t arbeit) -> Ergebnis<std::string> {
        ++aufrufe;
        return "Belegt für " + std::to_string(arbeit);
    };
    const struct {
        const char* antwort;
        const char* ergebnis;
    } faelle[] = {
        {"  ", "Belegt für 9"},
        {" Aktionsprotokoll · Stand …", "Belegt für 9"},
        {"Ich habe nachgesehen.", "Ich habe nachgesehen."},
        {"Die Mail\n\nist verschoben.", "Die Mail\n\nist verschoben."},
        {"Hallo\n\nIch habe die Mail verschoben.\n\nMehr\n\nDer Ordner ist angelegt.\n\nGruß",
         "Hallo\n\nBelegt für 9\n\nMehr\n\nGruß"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(*erledigungsbehauptung_belegen(a.db, 9, f.antwort, belegt, r), f.ergebnis)
            << f.antwort;
    const Arbeitsbeschreibung kaputt = [](MitarbeiterDb&, std::int64_t) -> Ergebnis<std::string> {
        return std::unexpected("database is locked");
    };
    EXPECT_EQ(erledigungsbehauptung_belegen(a.db, 9, "Erledigt.", kaputt, r).error().text,
              "database is locked");
    // No action at all: the claim becomes that nothing is confirmed, never an empty answer.
    const Arbeitsbeschreibung nichts = [](MitarbeiterDb&, std::int64_t) -> Ergebnis<std::string> {
        return std::string();
    };
    EXPECT_EQ(
        *erledigungsbehauptung_belegen(a.db, 9, "Erledigt, der Stand ist aktuell.", nichts, r),
        kKeineAktionBestaetigt);
    EXPECT_EQ(*erledigungsbehauptung_belegen(a.db, 9, "Hallo\n\nIch habe die Mail verschoben.",
                                             nichts, r),
              "Hallo\n\nIch habe nichts verschoben.");
    EXPECT_EQ(*erledigungsbehauptung_belegen(a.db, 9,
                                             "Ich habe die Mail verschickt. Sonst noch "
                                             "etwas?",
                                             nichts, r),
              "Ich habe nichts gesendet. Sonst noch etwas?");
    EXPECT_EQ(*erledigungsbehauptung_belegen(a.db, 9, " ", nichts, r), "");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
