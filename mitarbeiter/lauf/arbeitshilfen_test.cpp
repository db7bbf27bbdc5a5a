/*
 * Exercises the job helpers together with the storage functions they work beside: re-queueing,
 * action status, seen marks and the job lock. Tests that need the database create their own
 * `test::Ablage`, seed rows by SQL where needed and check stored values as text. The others build
 * small dialogs with `lesung` or `aufrufe` and run them through tables of cases. Several checks
 * depend on the state left by the call before them, so the order of calls within a test matters.
 */
#include "mitarbeiter/lauf/arbeitshilfen.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "mitarbeiter/freigabe/belege.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "mitarbeiter/umgebung/kernsperre.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// A cancelled job keeps its payload and status: a late re-queue must not revive it.
TEST(Warteschlange, ErneutEinreihenLaesstAbgebrocheneLiegen) {
    test::Ablage a;
    a.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status) VALUES(1,'chat','{\"alt\":1}',1,"
        "'abgebrochen'),(2,'chat','{}',1,'laeuft')");
    // Success is expected for the cancelled job too: leaving it alone is not an error.
    ASSERT_TRUE(arbeit_erneut_einreihen(a.db, 1, {{"neu", 2}}));
    ASSERT_TRUE(arbeit_erneut_einreihen(a.db, 2, {{"bereitMs", 5}, {"neu", 2}}));
    EXPECT_EQ(a.text("SELECT inhalt||' '||status FROM arbeit WHERE id=1"),
              "{\"alt\":1} abgebrochen");
    // The new payload replaces the old `{}` completely. Its keys come out in sorted order because
    // the JSON type keeps objects sorted, which lets the text be compared directly.
    EXPECT_EQ(a.text("SELECT inhalt||' '||status FROM arbeit WHERE id=2"),
              "{\"bereitMs\":5,\"neu\":2} wartet");
}

// "erledigt" follows the result's receipt; any other status stands as given.
TEST(Warteschlange, AktionsstatusFolgtDemBeleg) {
    test::Ablage a;
    a.sql(
        "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit) "
        "VALUES(1,1,'mail.senden','{}','laeuft',1)");
    const json unsicher = {{"receipt", {{"state", "uncertain"}}}};
    // Given as "erledigt", an uncertain receipt turns into "ausgang_pruefen" and a submitted
    // result into "queued". The last row has the same uncertain receipt but keeps "abgelehnt".
    const std::vector<std::tuple<std::string, json, std::string>> faelle{
        {"erledigt", unsicher, "ausgang_pruefen"},
        {"erledigt", {{"ok", true}}, "erledigt"},
        {"erledigt", {{"eingereiht", true}}, "queued"},
        {"abgelehnt", unsicher, "abgelehnt"},
    };
    // All cases write to the same row, so each starts from the status the previous one left and
    // not from "laeuft".
    for (const auto& [status, ergebnis, erwartet] : faelle) {
        ASSERT_TRUE(aktion_status_setzen(a.db, 1, status, ergebnis));
        EXPECT_EQ(a.text("SELECT status FROM aktionen WHERE id=1"), erwartet) << ergebnis.dump();
        // The result is stored as given, even where the status was derived from it.
        EXPECT_EQ(a.text("SELECT ergebnis FROM aktionen WHERE id=1"), ergebnis.dump());
    }
}

TEST(Warteschlange, GesehenNurEinmalNeu) {
    test::Ablage a;
    EXPECT_TRUE(*als_gesehen_merken(a.db, "termin", "a@x.de", "7"));
    EXPECT_FALSE(*als_gesehen_merken(a.db, "termin", "a@x.de", "7"));
    // The kind belongs to the key: the same address and number are new again under "notiz".
    EXPECT_TRUE(*als_gesehen_merken(a.db, "notiz", "a@x.de", "7"));
}

// A job cancelled while it waited for the lock gets nothing and must not go on.
TEST(Warteschlange, SperreNurFuerOffeneArbeit) {
    test::Ablage a;
    a.sql("INSERT INTO arbeit(id,art,inhalt,zeit,status) VALUES(1,'chat','{}',1,'laeuft')");
    core::Gesperrt<int> sperre(std::in_place, 0);
    // The outer value tells whether the check itself worked, the inner one whether the lock was
    // handed out.
    auto gehalten = arbeit_sperren_wenn_offen(a.db, 1, sperre);
    ASSERT_TRUE(gehalten && *gehalten);
    // The cancellation comes in over a second database handle while this thread still holds the
    // lock, as it would from another part of the program.
    std::thread abbrechen([&] {
        auto db = mitarbeiter_db_oeffnen(a.ordner.pfad());
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->verbindung.ausfuehren("UPDATE arbeit SET status='abgebrochen' WHERE id=1"));
    });
    // Joining before the release fixes the order: the status is already changed when the lock is
    // asked for again. Without it the outcome would depend on timing.
    abbrechen.join();
    // Destroys the guard and so frees the lock for the next attempt.
    gehalten->reset();
    auto danach = arbeit_sperren_wenn_offen(a.db, 1, sperre);
    ASSERT_TRUE(danach);
    // An empty inner value, not an error, tells the caller that the job is no longer open.
    EXPECT_FALSE(danach->has_value());
    EXPECT_TRUE(sperre.versuchen().has_value());  // released again
}

// A dialog with one completed call: entry 0 is the call, entry 1 its result.
json lesung(std::string werkzeug, json argumente, json ergebnis) {
    return json::array({{{"werkzeug", std::move(werkzeug)}, {"argumente", std::move(argumente)}},
                        {{"ergebnis", std::move(ergebnis)}}});
}

TEST(Schleifenschutz, NurDieLetzteErfolgreicheLesungZaehlt) {
    // Enough to count as a success for `mail.lesen`, but not for a connector, whose result must
    // carry `readOnly` true.
    const json gelesen = {{"ausgefuehrt", true}};
    const json sieben = {{"id", 7}};
    struct Fall {
        std::string name;
        json dialog;
        std::string werkzeug;
        json argumente;
        bool wiederholt;
    };
    // A finished read of 7 followed by a call of 9 without a result. The open call must not hide
    // the finished one, so asking for 7 again is still a repetition.
    json offen = lesung("mail.lesen", sieben, gelesen);
    offen.push_back({{"werkzeug", "mail.lesen"}, {"argumente", {{"id", 9}}}});
    // The first row is the plain repetition, and most others change one thing about it. The order
    // of argument keys does not matter, but 7 and 7.0 differ. A result stored as JSON text is
    // parsed first, so "Text" repeats while "kaputt" does not. Error marks, `ausgefuehrt` false
    // and null mean that the read did not succeed and may be tried again. `aufgaben.lesen` is not
    // watched, so even an exact repetition passes.
    const std::vector<Fall> faelle{
        {"gleich", lesung("mail.lesen", sieben, gelesen), "mail.lesen", sieben, true},
        {"andere id", lesung("mail.lesen", sieben, gelesen), "mail.lesen", {{"id", 8}}, false},
        {"7.0", lesung("mail.lesen", sieben, gelesen), "mail.lesen", {{"id", 7.0}}, false},
        {"anderes Werkzeug", lesung("mail.lesen", sieben, gelesen), "kontakte.lesen", sieben,
         false},
        {"Reihenfolge", lesung("mail.lesen", {{"a", 1}, {"b", 2}}, gelesen), "mail.lesen",
         json::parse(R"({"b":2,"a":1})"), true},
        {"Text", lesung("mail.lesen", sieben, gelesen.dump()), "mail.lesen", sieben, true},
        {"kein JSON", lesung("mail.lesen", sieben, "kaputt"), "mail.lesen", sieben, false},
        {"fehler", lesung("mail.lesen", sieben, {{"fehler", "x"}}), "mail.lesen", sieben, false},
        {"error", lesung("mail.lesen", sieben, {{"error", "x"}}), "mail.lesen", sieben, false},
        {"isError", lesung("mail.lesen", sieben, {{"inhalt", {{"isError", true}}}}), "mail.lesen",
         sieben, false},
        {"nicht ausgefuehrt", lesung("mail.lesen", sieben, {{"ausgefuehrt", false}}), "mail.lesen",
         sieben, false},
        {"null", lesung("mail.lesen", sieben, nullptr), "mail.lesen", sieben, false},
        {"Anbindung ohne readOnly", lesung("anbindung.crm.kunde", sieben, gelesen),
         "anbindung.crm.kunde", sieben, false},
        {"Anbindung lesend", lesung("anbindung.crm.kunde", sieben, {{"readOnly", true}}),
         "anbindung.crm.kunde", sieben, true},
        {"offener Aufruf übersprungen", offen, "mail.lesen", sieben, true},
        {"nicht beobachtet", lesung("aufgaben.lesen", sieben, gelesen), "aufgaben.lesen", sieben,
         false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(ist_wiederholtes_lesen(f.dialog, f.werkzeug, f.argumente), f.wiederholt)
            << f.name;
}

TEST(Schleifenschutz, DritteWiederholungBeendetDenAuftrag) {
    json inhalt = json::object();
    // The payload is carried through all three calls; the counter in it is what makes the third
    // one return the stop text.
    EXPECT_FALSE(schleifenschutz_vermerken(inhalt, "mail.lesen"));
    EXPECT_EQ(inhalt["loopRecovery"]["attempts"], 1);
    EXPECT_FALSE(schleifenschutz_vermerken(inhalt, "mail.lesen"));
    auto stopp = schleifenschutz_vermerken(inhalt, "mail.lesen");
    ASSERT_TRUE(stopp);
    // Sizes are in bytes, so an umlaut counts as two. Changing the wording of either text means
    // changing its number here.
    EXPECT_EQ(stopp->size(), 279u);
    // The record is complete even when the job ends: count, hint and tool are written before the
    // stop text is returned.
    EXPECT_EQ(inhalt["loopRecovery"],
              json({{"attempts", 3}, {"hint", kSchleifenHinweis}, {"tool", "mail.lesen"}}));
    EXPECT_EQ(kSchleifenHinweis.size(), 395u);
    // A negative number, a fraction and a string are no valid counts, so counting begins again at
    // 1.
    for (const json& alt : {json(-1), json(2.5), json("2")}) {
        json neu = {{"loopRecovery", {{"attempts", alt}}}};
        EXPECT_FALSE(schleifenschutz_vermerken(neu, "mail.lesen"));
        EXPECT_EQ(neu["loopRecovery"]["attempts"], 1) << alt.dump();
    }
}

TEST(Fortschritt, PaarNachErstemAbschnitt) {
    // The first segment decides, so "workspace.unread_mail" belongs to the files although its name
    // contains "mail". "Mail.lesen" shows that case matters, and "internet" that a name without a
    // dot works. The two "auftrag" rows share a segment but differ in phrase, because remembering
    // is recognised by the tool's way.
    const std::vector<std::tuple<std::string, std::string, std::string>> faelle{
        {"mail.list_page", "search", "durchsucht das Postfach …"},
        {"mail.anhang_speichern", "read", "liest eine Mail …"},
        {"mail.senden", "mail", "arbeitet im Postfach …"},
        {"kalender.lesen", "calendar", "sieht im Kalender nach …"},
        {"planning.move_event", "calendar", "sieht im Kalender nach …"},
        {"auftrag.merken", "remember", "merkt sich etwas …"},
        {"auftrag.anderes", "tool", "nutzt ein Werkzeug …"},
        {"Mail.lesen", "tool", "nutzt ein Werkzeug …"},
        {"internet", "web", "recherchiert im Internet …"},
        {"anbindung.crm.kunde", "tool", "fragt eine Anbindung ab …"},
        {"workspace.unread_mail", "files", "sieht in den Dateien nach …"},
        {"dokumente.lesen", "document", "arbeitet an einem Dokument …"},
        {"aufgaben.speichern", "tasks", "sieht in Aufgaben und Notizen nach …"},
        {"quarantaene.liste", "mail", "arbeitet im Postfach …"},
        {"gedaechtnis.suchen", "memory", "schlägt im Gedächtnis nach …"},
        {"kontakte.suchen", "contacts", "sieht in den Kontakten nach …"},
        {"computer.click", "desktop", "arbeitet am Bildschirm …"},
        {"arbeitsplan.lesen", "plan", "plant die Schritte …"},
    };
    for (const auto& [name, phase, text] : faelle) {
        const auto f = werkzeug_fortschritt(name);
        EXPECT_EQ(f.phase, phase) << name;
        EXPECT_EQ(f.text, text) << name;
    }
}

// The chat reads `doing`: one entry per new phrase of the running job, the
// same phrase again adds nothing, another job's entries go.
TEST(Fortschritt, MeldenFuehrtDieListeDesAuftrags) {
    test::Ablage a;
    ASSERT_TRUE(fortschritt_melden(a.db, 4, "calendar", "sieht im Kalender nach …", 10));
    // The same phrase for the same job adds nothing, which is why time 11 is absent from the list
    // expected below.
    ASSERT_TRUE(fortschritt_melden(a.db, 4, "calendar", "sieht im Kalender nach …", 11));
    ASSERT_TRUE(fortschritt_melden(a.db, 4, "read", "liest eine Mail …", 12));
    EXPECT_EQ(
        json::parse(a.text("SELECT wert FROM meta WHERE id='doing:1'")),
        json::parse(
            R"([{"at":10,"job":4,"phase":"calendar","seq":1,"text":"sieht im Kalender nach …"},
                              {"at":12,"job":4,"phase":"read","seq":2,"text":"liest eine Mail …"}])"));
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='status'"), "Kel liest eine Mail …");
    // The phrase equals the last one stored, but that one belongs to job 4. Its entries are
    // filtered out first, so there is nothing left to compare with and the entry is added. The
    // number goes on to 3 instead of starting again.
    ASSERT_TRUE(fortschritt_melden(a.db, 5, "read", "liest eine Mail …", 13));
    EXPECT_EQ(
        json::parse(a.text("SELECT wert FROM meta WHERE id='doing:1'")),
        json::parse(R"([{"at":13,"job":5,"phase":"read","seq":3,"text":"liest eine Mail …"}])"));
}

// Gives n calls, each with an empty result, so the dialog has 2n entries. None of them is a plan
// step, which leaves the count as the only reason to change the stage.
json aufrufe(int n) {
    json d = json::array();
    for (int i = 0; i < n; ++i) {
        d.push_back({{"werkzeug", "mail.lesen"}, {"argumente", {{"id", i}}}});
        d.push_back({{"ergebnis", json::object()}});
    }
    return d;
}

TEST(Etappe, GrenzeNachAnzahlUndPlanschritt) {
    // 40 - 10 = 30 calls stay below the limit of 32, and 40 - 8 = 32 just reach it. A start of 50
    // lies beyond the count and gives 0.
    EXPECT_FALSE(etappe_wechseln({{"dialog", aufrufe(40)}, {"stageStart", 10}}));
    EXPECT_TRUE(etappe_wechseln({{"dialog", aufrufe(40)}, {"stageStart", 8}}));
    EXPECT_FALSE(etappe_wechseln({{"dialog", aufrufe(40)}, {"stageStart", 50}}));
    // Puts a completed plan step after `vorher` ordinary calls, without a `stageStart`, so every
    // call counts. A null result stands for a last entry that holds no result at all.
    const auto mit_plan = [](int vorher, json ergebnis) {
        json d = aufrufe(vorher);
        d.push_back({{"werkzeug", "ablauf.schritt"}, {"argumente", {{"aktion", "abschliessen"}}}});
        if (!ergebnis.is_null())
            d.push_back({{"ergebnis", std::move(ergebnis)}});
        else
            d.push_back({{"anderes", 1}});
        return json{{"dialog", std::move(d)}};
    };
    const json offen = {{"schritte", json::array({{{"status", "offen"}}})}};
    const json fertig = {{"schritte", json::array({{{"status", "erledigt"}}})}};
    EXPECT_TRUE(etappe_wechseln(mit_plan(9, offen)));
    // The result may also be stored as JSON text and must lead to the same decision.
    EXPECT_TRUE(etappe_wechseln(mit_plan(9, offen.dump())));
    // With no step left open there is nothing to continue in a new stage.
    EXPECT_FALSE(etappe_wechseln(mit_plan(9, fertig)));
    // 6 calls and the plan step make 7, one short of the 8 needed for the early change.
    EXPECT_FALSE(etappe_wechseln(mit_plan(6, offen)));
    EXPECT_FALSE(etappe_wechseln(mit_plan(9, nullptr)));
}

TEST(Etappe, QuelleUndTextteile) {
    // Missing fields appear as null, so the six keys are there in any case; `mehr` is dropped.
    EXPECT_EQ(quelle_kurzfassung({{"url", "https://x.de"}, {"mehr", 1}}),
              json::parse(R"({"abgerufen":null,"aktualisiert":null,"kennung":null,"stelle":null,
                              "titel":null,"url":"https://x.de"})"));
    // The image part is skipped in spite of its text, and the last part because its text is a
    // number. The array needs a name here, since the views returned point into it.
    const json teile = json::parse(
        R"([{"type":"image","text":"nein"},{"type":"text","text":"ja"},{"type":"text","text":3}])");
    EXPECT_EQ(textteile_sammeln(teile), (std::vector<std::string_view>{"ja"}));
    EXPECT_TRUE(textteile_sammeln(json::object()).empty());
}

}  // namespace
}  // namespace kelvo::mitarbeiter
