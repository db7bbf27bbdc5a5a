// The user's maintenance of a topic's memory in a real mitarbeiter.db.

#include <gtest/gtest.h>

#include "mitarbeiter/arbeit/gedaechtnisbefehle.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/gedaechtnispflege.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/speicher/testdata/test_gedaechtnis.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::Faeden;
namespace k = kontext;
namespace b = kontext::befehl;

// Follows the revision through a rename and its undo. A command carries the revision its sender
// last saw, each successful change raises it by one, and an undo works only while nothing else has
// happened since.
TEST(Gedaechtnispflege, UmbenennenRueckgaengigUndRevision) {
    Faeden a;
    const auto vorher = a.struktur();
    const auto r0 = a.revision();
    // A view older than the counter changes nothing and logs nothing.
    EXPECT_EQ(
        k::gedaechtnis_pflegen(a.db.verbindung, 1, r0 - 1,
                               b::Umbenennen{.faden = 1, .titel = "Finanzen"}, a.ordner.pfad())
            .error()
            .text,
        k::kPflegeRevisionAlt);
    EXPECT_EQ(a.struktur(), vorher);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_pflege_protokoll"), 0);

    // Blanks and tabs around the title are removed before it is stored.
    ASSERT_TRUE(a.pflegen(b::Umbenennen{.faden = 1, .titel = "  Finanzen \t"}));
    EXPECT_EQ(a.text("SELECT titel FROM gedaechtnis_faeden WHERE id=1"), "Finanzen");
    EXPECT_EQ(a.revision(), r0 + 1);
    auto liste = *k::pflegeprotokoll_lesen(a.db.verbindung, 1);
    ASSERT_EQ(liste.size(), 1u);
    EXPECT_EQ(liste[0]["art"], "Themenfaden umbenannt");
    EXPECT_EQ(liste[0]["rueckgaengigMoeglich"], true);
    const auto eintrag = liste[0]["id"].get<std::int64_t>();

    ASSERT_TRUE(a.pflegen(b::Rueckgaengig{.id = eintrag}));
    EXPECT_EQ(a.struktur(), vorher);
    // The undo restores the old structure but counts forwards, from r0 + 1 to r0 + 2. A view from
    // before the rename therefore stays outdated, although the content looks the same again.
    EXPECT_EQ(a.revision(), r0 + 2);
    // An entry can be undone once. The undo was itself a change, so a second attempt is refused
    // like any other late one, and the log stops offering it.
    EXPECT_EQ(a.pflegen(b::Rueckgaengig{.id = eintrag}).error().text, k::kWeitergearbeitet);
    EXPECT_EQ((*k::pflegeprotokoll_lesen(a.db.verbindung, 1))[0]["rueckgaengigMoeglich"], false);

    // Any later change of the memory ends the undo, also one without a log entry.
    ASSERT_TRUE(a.pflegen(b::Umbenennen{.faden = 2, .titel = "Reisen"}));
    // The log lists the newest entry first, so index 0 is the rename of thread 2.
    const auto zweiter =
        (*k::pflegeprotokoll_lesen(a.db.verbindung, 1))[0]["id"].get<std::int64_t>();
    ASSERT_TRUE(a.pflegen(b::IndexLeeren{}));
    EXPECT_EQ(a.pflegen(b::Rueckgaengig{.id = zweiter}).error().text, k::kWeitergearbeitet);
    // The refused undo leaves the newer title in place.
    EXPECT_EQ(a.text("SELECT titel FROM gedaechtnis_faeden WHERE id=2"), "Reisen");
}

TEST(Gedaechtnispflege, TitelUndFadenpruefungen) {
    Faeden a;
    const auto vorher = a.struktur();
    const auto r0 = a.revision();
    const std::string zu_lang(121, 'x');
    // The upper limit applies before trimming: 1 + 119 + 1 makes 121 and is refused, although the
    // 119 characters left after trimming would fit. The lower limit applies after trimming, which
    // is why a title of blanks fails too.
    const std::string mit_rand = " " + std::string(119, 'x') + " ";  // 121 with its blanks
    struct Fall {
        k::Befehl befehl;
        std::string_view fehler;
    };
    // Titles are compared trimmed and without regard to ASCII case, so " REISE " collides with
    // thread 2, "Reise". A split-off is held to the same rule as a rename. Merging needs two
    // different threads that both belong to the topic.
    const Fall faelle[] = {
        {b::Umbenennen{.faden = 1, .titel = " \t "}, k::kTitelLaenge},
        {b::Umbenennen{.faden = 1, .titel = zu_lang}, k::kTitelLaenge},
        {b::Umbenennen{.faden = 1, .titel = mit_rand}, k::kTitelLaenge},
        {b::Umbenennen{.faden = 1, .titel = " REISE "}, k::kTitelVorhanden},
        {b::Umbenennen{.faden = 9, .titel = "Neu"}, k::kFadenFremd},
        {b::Abtrennen{.id = 1, .titel = "reise"}, k::kTitelVorhanden},
        {b::Zusammenfuehren{.quelle = 1, .ziel = 1}, k::kZweiFaeden},
        {b::Zusammenfuehren{.quelle = 1, .ziel = 9}, k::kFadenFremd},
        {b::Zuordnen{.id = 7, .ziel = 2}, k::kErinnerungFremd},
    };
    for (const auto& f : faelle) {
        auto r = a.pflegen(f.befehl);
        // Stops the test on an unexpected success, because the next line reads the error, which a
        // successful result does not have.
        ASSERT_FALSE(r) << f.fehler;
        EXPECT_EQ(r.error().text, f.fehler);
    }
    // Checked once after the loop: none of the nine refusals may have changed the structure or
    // moved the revision.
    EXPECT_EQ(a.struktur(), vorher);
    EXPECT_EQ(a.revision(), r0);
    // 120 characters, its own title in other case and a non-ASCII case difference are free;
    // the ASCII letters around it still compare without case.
    ASSERT_TRUE(a.pflegen(b::Umbenennen{.faden = 1, .titel = std::string(120, 'x')}));
    // A thread does not collide with itself, so changing just the case of its own title is
    // allowed.
    ASSERT_TRUE(a.pflegen(b::Umbenennen{.faden = 1, .titel = std::string(120, 'X')}));
    ASSERT_TRUE(a.pflegen(b::Umbenennen{.faden = 2, .titel = "Ärger"}));
    ASSERT_TRUE(a.pflegen(b::Umbenennen{.faden = 1, .titel = "ärger"}));
    // "ÄRGER" and "Ärger" of thread 2 share the same "Ä", and the remaining ASCII letters match
    // without case, so they collide. "ärger" was accepted just before because "ä" and "Ä" count as
    // different.
    EXPECT_EQ(a.pflegen(b::Umbenennen{.faden = 1, .titel = "ÄRGER"}).error().text,
              k::kTitelVorhanden);
}

TEST(Gedaechtnispflege, ZusammenfuehrenUndAbtrennenWerdenZurueckgenommen) {
    Faeden a;
    const auto vorher = a.struktur();
    ASSERT_TRUE(a.pflegen(b::Zusammenfuehren{.quelle = 2, .ziel = 1}));
    const auto m1 = std::to_string(a.m1), m2 = std::to_string(a.m2);
    // The snapshot has four parts: threads with their titles, memory>thread,
    // message>thread@weight, and merged thread>target. The merge moves memory 2 and message m2 to
    // thread 1, keeps the weight of 0.8 and records 2>1, while the row of thread 2 remains.
    EXPECT_EQ(a.struktur(), "1:Budget 2:Reise|1>1 2>1|" + m1 + ">1@0.9 " + m2 + ">1@0.8|2>1");
    // A merged thread disappears from the topic's list, but its id still resolves to the target,
    // so older references to thread 2 lead to thread 1.
    auto faeden = *k::faeden_des_themas(a.db.verbindung, 1);
    ASSERT_EQ(faeden.size(), 1u);
    EXPECT_EQ(faeden[0]["id"], 1);
    EXPECT_EQ(*k::faden_aufloesen(a.db.verbindung, 1, 2), 1);
    // The merged-away title stays taken.
    EXPECT_EQ(a.pflegen(b::Abtrennen{.id = 1, .titel = "Reise"}).error().text, k::kTitelVorhanden);
    // The split-off refused just before left no log entry, so index 0 is still the merge and its
    // undo is still possible.
    auto liste = *k::pflegeprotokoll_lesen(a.db.verbindung, 1);
    ASSERT_TRUE(a.pflegen(b::Rueckgaengig{.id = liste[0]["id"].get<std::int64_t>()}));
    EXPECT_EQ(a.struktur(), vorher);

    // A split-off makes a thread in the command's conversation; undoing it deletes the thread.
    ASSERT_TRUE(a.pflegen(b::Abtrennen{.id = 1, .titel = " Kosten "}));
    // Memory 1 takes its evidence along to the new thread 3. Message m1 is now assigned with
    // weight 1.0 instead of 0.9, and the last part is empty because nothing is merged. The undo
    // must bring the 0.9 back as well.
    EXPECT_EQ(a.struktur(), "1:Budget 2:Reise 3:Kosten|1>3 2>2|" + m1 + ">3@1.0 " + m2 + ">2@0.8|");
    liste = *k::pflegeprotokoll_lesen(a.db.verbindung, 1);
    EXPECT_EQ(liste[0]["art"], "Neuen Themenfaden abgetrennt");
    ASSERT_TRUE(a.pflegen(b::Rueckgaengig{.id = liste[0]["id"].get<std::int64_t>()}));
    EXPECT_EQ(a.struktur(), vorher);

    // Moving a memory keeps evidence another memory of the old thread still has.
    a.sql(
        "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell) "
        "VALUES(3,1,1,'budget2',3);"
        "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
        "VALUES(3,3,1,'auch'," +
        m1 + ",'Budget','Nutzer',3);");
    ASSERT_TRUE(a.pflegen(b::Zuordnen{.id = 1, .ziel = 2}));
    // Memory 3 in thread 1 also cites m1. Moving memory 1 therefore adds the assignment to thread
    // 2 without removing the one to thread 1, which would leave memory 3 without its evidence
    // there.
    EXPECT_EQ(a.text("SELECT group_concat(faden) FROM (SELECT faden FROM gedaechtnis_zuordnung "
                     "WHERE nachricht=" +
                     m1 + " ORDER BY faden)"),
              "1,2");
}

TEST(Gedaechtnispflege, EinordnenUndZugriffskreis) {
    Faeden a;
    ASSERT_TRUE(a.pflegen(b::Einordnen{.id = 1,
                                       .kategorie = k::Erinnerungsart::entscheidung,
                                       .zustand = k::Erinnerungszustand::erledigt}));
    EXPECT_EQ(a.text("SELECT art||','||zustand FROM gedaechtnis_ordnung WHERE erinnerung=1"),
              "entscheidung,erledigt");
    // A classification is recorded in its own history with the user's decision as its source. The
    // maintenance log stays empty, so there is no entry that an undo could name.
    EXPECT_EQ(a.text("SELECT quelle FROM gedaechtnis_ordnung_verlauf ORDER BY id DESC LIMIT 1"),
              "Nutzerentscheidung");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_pflege_protokoll"), 0);

    const auto kreise = [&] { return a.zahl("SELECT count(*) FROM gedaechtnis_kreise"); };
    const auto anzahl = kreise();
    // 80 characters but 160 bytes. This title is accepted further down and is refused with one
    // more "ä", so the limit for a circle's title is 80 characters, not bytes.
    std::string umlaute;
    for (int i = 0; i < 80; ++i) umlaute += "ä";
    struct Fall {
        std::optional<std::int64_t> kreis;
        std::optional<std::string> titel;
        std::string_view fehler;
    };
    // A move names either an existing circle or a title. Neither, both, a blank title and a title
    // of 81 characters count as no valid choice, whereas an unknown circle id gets its own error.
    const Fall faelle[] = {
        {std::nullopt, std::nullopt, k::kKreisWahl}, {1, "Team", k::kKreisWahl},
        {std::nullopt, "  ", k::kKreisWahl},         {std::nullopt, umlaute + "ä", k::kKreisWahl},
        {99, std::nullopt, k::kKreisFremd},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(a.pflegen(b::Zugriffskreis{.kreis = f.kreis, .titel = f.titel}).error().text,
                  f.fehler);
    // A circle of that title owned by someone else is reused and refused; nothing stays.
    a.sql("INSERT INTO gedaechtnis_kreise(titel,eigentuemer) VALUES('Fremd','jemand')");
    EXPECT_EQ(a.pflegen(b::Zugriffskreis{.kreis = std::nullopt, .titel = " Fremd "}).error().text,
              k::kKreisFremd);
    // The one additional row is the circle inserted above. The trimmed title found it, so the
    // refused move did not create a second one.
    EXPECT_EQ(kreise(), anzahl + 1);

    // Puts a stored context state for conversation 1 and a vector in place, so that the move can
    // be seen to clear both. Without these rows the zero counts below would prove nothing.
    a.sql(
        "INSERT INTO meta VALUES('kontextStand:1','x');"
        "INSERT INTO gedaechtnis_vektoren(raum,version,hash,breite,vektor) "
        "VALUES('r',1,'h',1,'[0]')");
    ASSERT_TRUE(a.pflegen(b::Zugriffskreis{.kreis = std::nullopt, .titel = "  " + umlaute + " "}));
    // Goes from the conversation to its topic and on to the circle, which shows that the topic was
    // moved and that the new circle carries the trimmed title.
    EXPECT_EQ(a.text("SELECT k.titel FROM gedaechtnis_themen t JOIN gedaechtnis_kreise k ON "
                     "k.id=t.kreis JOIN gespraech_themen g ON g.thema=t.id WHERE g.gespraech=1"),
              umlaute);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_vektoren"), 0);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM meta WHERE id='kontextStand:1'"), 0);

    // Work waiting anywhere blocks every move.
    ASSERT_TRUE(arbeit_einreihen(a.db, "chat", json::object(), 1));
    EXPECT_EQ(a.pflegen(b::Zugriffskreis{.kreis = 1, .titel = std::nullopt}).error().text,
              k::kKreisOffeneArbeit);
}

TEST(Gedaechtnispflege, BefehlWirdStrengGelesen) {
    struct Fall {
        const char* json;
        // A piece of text the error must contain, usually the offending key or value, so that the
        // message tells the sender what to correct.
        const char* fehler_enthaelt;  // empty: read
    };
    // Reading checks the form and not the sense: a zugriffskreis without circle and title is read
    // here, although carrying it out is refused. The order of keys does not matter, names are
    // case-sensitive, and 1.0 is not an integer. An extra key is tolerated for index_leeren but
    // refused for rueckgaengig and inside einstellung.
    const Fall faelle[] = {
        {R"({"art":"umbenennen","faden":1,"titel":"x"})", ""},
        {R"({"titel":"x","art":"abtrennen","id":2})", ""},
        {R"({"art":"zugriffskreis","kreis":null,"titel":"Team"})", ""},
        {R"({"art":"zugriffskreis"})", ""},
        {R"({"art":"index_leeren","egal":[1,2]})", ""},
        {R"({"art":"einstellen","id":1,"einstellung":{"wichtig":true,"intervallTage":0}})", ""},
        {R"({"art":"Einordnen","id":1,"kategorie":"fakt","zustand":"aktiv"})", "Einordnen"},
        {R"({"art":"index-leeren"})", "index-leeren"},
        {R"({"art":"rueckgaengig","id":1,"titel":"x"})", "titel"},
        {R"({"art":"einordnen","id":1,"kategorie":"Fakt","zustand":"aktiv"})", "Fakt"},
        {R"({"art":"zuordnen","id":1})", "ziel"},
        {R"({"art":"zuordnen","id":1.0,"ziel":2})", "i64"},
        {R"({"art":"einstellen","id":1,"einstellung":{"wichtig":true,"intervallTage":1,"x":1}})",
         "x"},
        {R"({"id":1})", "art"},
        {R"("umbenennen")", "Befehl"},
    };
    for (const auto& f : faelle) {
        auto r = k::befehl_lesen(json::parse(f.json));
        if (*f.fehler_enthaelt == '\0') {
            // The streamed r.error() is evaluated only if the expectation fails, so it is not
            // touched while r holds a command.
            EXPECT_TRUE(r) << f.json << ": " << r.error().text;
        } else {
            ASSERT_FALSE(r) << f.json;
            EXPECT_NE(r.error().text.find(f.fehler_enthaelt), std::string::npos)
                << f.json << ": " << r.error().text;
        }
    }
}

TEST(Gedaechtnisbefehle, RahmenUndAufbewahrung) {
    Faeden a;
    const auto r0 = a.revision();
    EXPECT_EQ(
        aufbewahrung_einstellen(a.ordner.pfad(), 77, r0, {.aktiv = true, .tage = 30}).error().text,
        kGespraechFehlt);
    struct Fall {
        std::uint32_t tage;
        std::int64_t revision;
        std::string_view fehler;
    };
    // Both ends of the range are tested from outside, with 0 and 36501. The third case breaks two
    // rules at once and gets the message about the days, so the range is checked before the
    // revision.
    const Fall faelle[] = {
        {0, r0, "Aufbewahrung: 1 bis 36.500 Tage wählen."},
        {36501, r0, "Aufbewahrung: 1 bis 36.500 Tage wählen."},
        {0, r0 - 1, "Aufbewahrung: 1 bis 36.500 Tage wählen."},
        {30, r0 - 1, "Gedächtnis wurde geändert. Bitte neu laden."},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(
            aufbewahrung_einstellen(a.ordner.pfad(), 1, f.revision, {.aktiv = true, .tage = f.tage})
                .error()
                .text,
            f.fehler);
    EXPECT_EQ(a.revision(), r0);
    // The upper limit itself is valid, and saving the setting raises the revision by one like a
    // maintenance command.
    ASSERT_TRUE(aufbewahrung_einstellen(a.ordner.pfad(), 1, r0, {.aktiv = true, .tage = 36500}));
    EXPECT_EQ(a.revision(), r0 + 1);
    EXPECT_EQ(a.text("SELECT aktiv||','||tage FROM gedaechtnis_aufbewahrung"), "1,36500");
    // Switching the retention off still stores the number of days sent along, here 1, and replaces
    // the earlier 36500.
    ASSERT_TRUE(aufbewahrung_einstellen(a.ordner.pfad(), 1, r0 + 1, {.aktiv = false, .tage = 1}));
    EXPECT_EQ(a.text("SELECT aktiv||','||tage FROM gedaechtnis_aufbewahrung"), "0,1");

    // The same maintenance sent twice with one revision: the second is refused.
    const k::Befehl umbenennen = b::Umbenennen{.faden = 1, .titel = "Finanzen"};
    // The two saved settings have moved the counter to r0 + 2. This command raises it to r0 + 3,
    // which is why the identical second call arrives outdated.
    ASSERT_TRUE(gedaechtnis_befehl_ausfuehren(a.ordner.pfad(), 1, r0 + 2, umbenennen));
    EXPECT_EQ(gedaechtnis_befehl_ausfuehren(a.ordner.pfad(), 1, r0 + 2, umbenennen).error().text,
              k::kPflegeRevisionAlt);
    // The revision is current this time, so the missing conversation 5 is the reason for the
    // refusal.
    EXPECT_EQ(gedaechtnis_befehl_ausfuehren(a.ordner.pfad(), 5, r0 + 3, umbenennen).error().text,
              kGespraechFehlt);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
